#include "render/PeopleMeshes.h"

#include <cmath>
#include <vector>

#include "render/MeshBuilder.h"

namespace render {
namespace {

using engine::Vec2;
using engine::Vec3;

constexpr float kPi = 3.14159265358979f;

// Paints (render/Meshes.h): alpha 1 takes the instance's colour times rgb, alpha 0 keeps rgb.
const glm::vec4 kTeam(1.0f, 1.0f, 1.0f, 1.0f);
const glm::vec4 kTrousers(0.55f, 0.55f, 0.60f, 1.0f);
const glm::vec4 kCape(0.62f, 0.62f, 0.62f, 1.0f);
const glm::vec4 kSkin(0.95f, 0.76f, 0.60f, 0.0f);
const glm::vec4 kHair(0.30f, 0.21f, 0.14f, 0.0f);
const glm::vec4 kBoots(0.20f, 0.17f, 0.15f, 0.0f);
const glm::vec4 kGold(1.00f, 0.80f, 0.25f, 0.0f);
const glm::vec4 kWood(0.45f, 0.28f, 0.15f, 0.0f);

const Vec3 kHeadCenter(0.0f, 1.68f, 0.01f);
constexpr float kHeadRadius = 0.155f;

// An ellipsoid's profile (radius 1) from latitude `from` to `to` (degrees, -90 the bottom pole),
// in `steps` rings, scaled by `rx` across and `ry` up.
std::vector<ProfilePoint> Ellipse(float from, float to, int steps, float rx, float ry) {
    std::vector<ProfilePoint> p;
    for (int i = 0; i <= steps; ++i) {
        const float phi = (from + (to - from) * static_cast<float>(i) / steps) * kPi / 180.0f;
        const float c = std::cos(phi);
        const float s = std::sin(phi);
        // The normal of an ellipse (rx cos, ry sin) is (cos / rx, sin / ry).
        const glm::vec2 n = glm::normalize(glm::vec2(c / rx, s / ry));
        p.push_back({rx * c, ry * s, n.x, n.y});
    }
    return p;
}

// The legs and arms; `far` builds each part as a smooth block (the far person). The ends that
// lie inside the next part (a leg's top in the hips, its foot in the boot, the forearm's top in
// the sleeve) are left out. The soles and the sleeves' ends stay: a swinging leg shows its sole
// behind it, a raised arm the end of its sleeve around the forearm.
void Limbs(MeshBuilder& b, bool leader, bool far) {
    using Caps = MeshBuilder::Caps;
    const auto block = far ? &MeshBuilder::SharedBlock : &MeshBuilder::Block;
    const float hx = kHipJoint.x;
    const float sx = kShoulderJoint.x;
    for (int side = -1; side <= 1; side += 2) {
        const float s = static_cast<float>(side);
        const float leg = side < 0 ? kLeftLegPart : kRightLegPart;
        const float arm = side < 0 ? kLeftArmPart : kRightArmPart;
        b.Paint(kTrousers, leg);
        (b.*block)(Vec3(s * hx, 0.10f, 0.0f), Vec2(0.07f, 0.08f), Vec3(s * hx, 0.92f, 0.0f),
                   Vec2(0.09f, 0.105f), Caps::kNoCaps);
        b.Paint(kBoots, leg);
        (b.*block)(Vec3(s * hx, 0.0f, 0.035f), Vec2(0.075f, 0.135f), Vec3(s * hx, 0.14f, 0.02f),
                   Vec2(0.072f, 0.11f), Caps::kBothCaps);
        b.Paint(kTeam, arm);  // the sleeve
        (b.*block)(Vec3(s * sx, 1.04f, 0.0f), Vec2(0.062f, 0.065f), Vec3(s * sx, 1.46f, 0.0f),
                   Vec2(0.08f, 0.085f), Caps::kBothCaps);
        b.Paint(kSkin, arm);  // the hand and forearm
        (b.*block)(Vec3(s * sx, 0.80f, 0.0f), Vec2(0.05f, 0.055f), Vec3(s * sx, 1.05f, 0.0f),
                   Vec2(0.055f, 0.058f), Caps::kBottomCap);
        if (leader) {
            b.Paint(kGold, arm);  // a shoulder pad
            (b.*block)(Vec3(s * sx, 1.38f, 0.0f), Vec2(0.1f, 0.1f), Vec3(s * sx, 1.50f, 0.0f),
                       Vec2(0.085f, 0.09f), Caps::kBothCaps);
        }
    }
}

// A helmet of `steps` rings from the top down to the rim and `around` sides: from the top down to
// the rim, out over a brim, and (`underside`) the underside closing the shell, which only an eye
// below the brim sees between it and the head.
MeshData HelmetOf(int steps, int around, bool underside) {
    MeshData m;
    MeshBuilder b(m);
    const float r = kHeadRadius * 1.22f;
    std::vector<ProfilePoint> p = Ellipse(90.0f, 0.0f, steps, r, r * 0.95f);
    const glm::vec2 lip = glm::normalize(glm::vec2(0.3f, 1.0f));
    p.push_back({r + 0.03f, -0.01f, lip.x, lip.y});
    if (underside) {
        p.push_back({r + 0.03f, -0.01f, 0.0f, -1.0f});
        p.push_back({0.0f, -0.01f, 0.0f, -1.0f});
    }
    b.Lathe(p, around, kHeadCenter + Vec3(0.0f, 0.02f, 0.0f));
    OrientOutward(m);
    return m;
}

}  // namespace

std::string FigureJointsGlsl() {
    auto vec3 = [](float x, float y, float z) {
        return "vec3(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) +
               ")";
    };
    const FigureJoint h = kHipJoint;
    const FigureJoint s = kShoulderJoint;
    return "const vec3 kHipLeft = " + vec3(-h.x, h.y, h.z) + ";\n" +
           "const vec3 kHipRight = " + vec3(h.x, h.y, h.z) + ";\n" +
           "const vec3 kShoulderLeft = " + vec3(-s.x, s.y, s.z) + ";\n" +
           "const vec3 kShoulderRight = " + vec3(s.x, s.y, s.z) + ";\n" +
           "const float kRightArmRoll = " + std::to_string(kRightArmRoll) + ";\n";
}

MeshData BuildPerson(bool leader) {
    using Caps = MeshBuilder::Caps;
    MeshData m;
    MeshBuilder b(m);
    // The hips' top lies inside the torso, the torso's bottom inside the hips, the neck's ends
    // inside the torso and the head: none is built.
    b.Paint(kTrousers);  // hips
    b.Block(Vec3(0.0f, 0.78f, 0.0f), Vec2(0.2f, 0.12f), Vec3(0.0f, 0.98f, 0.0f),
            Vec2(0.205f, 0.125f), Caps::kBottomCap);
    b.Paint(kTeam);  // torso, wider at the shoulders
    b.Block(Vec3(0.0f, 0.95f, 0.0f), Vec2(0.2f, 0.125f), Vec3(0.0f, 1.46f, 0.0f),
            Vec2(0.25f, 0.14f), Caps::kTopCap);
    b.Paint(kSkin);
    b.Block(Vec3(0.0f, 1.42f, 0.0f), Vec2(0.06f, 0.06f), Vec3(0.0f, 1.56f, 0.0f),
            Vec2(0.055f, 0.055f), Caps::kNoCaps);
    b.Lathe(Ellipse(-90.0f, 90.0f, 6, kHeadRadius, kHeadRadius * 1.07f), 8, kHeadCenter);
    // Hair over the top and back of the head, a little out from the skin: a cap open at its
    // rim, where the head fills it.
    b.Paint(kHair);
    b.Lathe(Ellipse(90.0f, 15.0f, 3, kHeadRadius * 1.08f, kHeadRadius * 1.14f), 8,
            kHeadCenter + Vec3(0.0f, 0.0f, -0.02f));
    // ... and down the back of the head to the neck.
    b.Block(kHeadCenter + Vec3(0.0f, -0.12f, -0.1f), Vec2(0.11f, 0.05f),
            kHeadCenter + Vec3(0.0f, 0.1f, -0.11f), Vec2(0.14f, 0.06f));
    if (leader) {
        b.Paint(kCape);  // hangs from the shoulders behind the back, flaring toward the knees
        b.Block(Vec3(0.0f, 0.42f, -0.2f), Vec2(0.3f, 0.02f), Vec3(0.0f, 1.44f, -0.155f),
                Vec2(0.23f, 0.02f));
        b.Paint(kGold);  // belt
        b.Block(Vec3(0.0f, 0.93f, 0.0f), Vec2(0.212f, 0.132f), Vec3(0.0f, 1.01f, 0.0f),
                Vec2(0.212f, 0.132f));
    }
    Limbs(b, leader, false);
    OrientOutward(m);
    return m;
}

MeshData BuildFarPerson() {
    using Caps = MeshBuilder::Caps;
    MeshData m;
    MeshBuilder b(m);
    // As the person's, the hips' top and the torso's bottom are inside each other; the hips',
    // the head's and the hair's undersides face the ground.
    b.Paint(kTrousers);
    b.SharedBlock(Vec3(0.0f, 0.78f, 0.0f), Vec2(0.205f, 0.125f), Vec3(0.0f, 0.98f, 0.0f),
                  Vec2(0.21f, 0.13f), Caps::kNoCaps);
    b.Paint(kTeam);
    b.SharedBlock(Vec3(0.0f, 0.95f, 0.0f), Vec2(0.205f, 0.13f), Vec3(0.0f, 1.47f, 0.0f),
                  Vec2(0.255f, 0.145f), Caps::kTopCap);
    b.Paint(kSkin);  // the head, the neck hidden under it
    b.SharedBlock(kHeadCenter + Vec3(0.0f, -0.18f, 0.0f), Vec2(0.12f, 0.13f),
                  kHeadCenter + Vec3(0.0f, 0.13f, 0.0f), Vec2(0.14f, 0.15f), Caps::kTopCap);
    b.Paint(kHair);  // over the top and the back
    b.SharedBlock(kHeadCenter + Vec3(0.0f, 0.06f, -0.025f), Vec2(0.165f, 0.16f),
                  kHeadCenter + Vec3(0.0f, 0.18f, -0.03f), Vec2(0.13f, 0.135f), Caps::kTopCap);
    Limbs(b, false, true);
    OrientOutward(m);
    return m;
}

MeshData BuildFarHelmet() {
    return HelmetOf(2, 6, false);
}

MeshData BuildFarRifle() {
    MeshData m;
    MeshBuilder b(m);
    b.Paint(kWood);
    b.SmoothBlock(Vec3(0.0f, -0.45f, -0.35f), Vec2(0.4f, 0.15f), Vec3(0.0f, 0.3f, -0.35f),
                  Vec2(0.4f, 0.15f));
    b.Paint(kTeam);  // receiver and barrel in one, and the magazine
    b.SmoothBlock(Vec3(0.0f, -0.3f, 0.15f), Vec2(0.45f, 0.35f), Vec3(0.0f, 0.5f, 0.15f),
                  Vec2(0.4f, 0.35f));
    b.SmoothBlock(Vec3(0.0f, -1.1f, 0.06f), Vec2(0.3f, 0.07f), Vec3(0.0f, -0.3f, 0.09f),
                  Vec2(0.3f, 0.07f));
    OrientOutward(m);
    return m;
}

MeshData BuildHelmet() {
    return HelmetOf(4, 10, true);
}

MeshData BuildRifle() {
    MeshData m;
    MeshBuilder b(m);
    b.Paint(kWood);  // the stock
    b.Block(Vec3(0.0f, -0.45f, -0.35f), Vec2(0.4f, 0.15f), Vec3(0.0f, 0.3f, -0.35f),
            Vec2(0.4f, 0.15f));
    b.Paint(kTeam);  // receiver, barrel and magazine in the rifle's material
    b.Block(Vec3(0.0f, -0.3f, 0.0f), Vec2(0.5f, 0.2f), Vec3(0.0f, 0.5f, 0.0f), Vec2(0.5f, 0.2f));
    b.Block(Vec3(0.0f, 0.0f, 0.35f), Vec2(0.25f, 0.15f), Vec3(0.0f, 0.35f, 0.35f),
            Vec2(0.25f, 0.15f));
    b.Block(Vec3(0.0f, -1.1f, 0.06f), Vec2(0.3f, 0.07f), Vec3(0.0f, -0.3f, 0.09f),
            Vec2(0.3f, 0.07f));
    OrientOutward(m);
    return m;
}

MeshData BuildCrown() {
    MeshData m;
    MeshBuilder b(m);
    constexpr int kPoints = 5;
    constexpr int kAround = 2 * kPoints;
    // A band of radius 0.5 from the base up to a zig-zag rim: points at the top, dips half way.
    for (int i = 0; i < kAround; ++i) {
        const float a0 = 2.0f * kPi * static_cast<float>(i) / kAround;
        const float a1 = 2.0f * kPi * static_cast<float>(i + 1) / kAround;
        const float top0 = i % 2 == 0 ? 0.5f : 0.0f;
        const float top1 = i % 2 == 0 ? 0.0f : 0.5f;
        const Vec3 d0(std::cos(a0), 0.0f, std::sin(a0));
        const Vec3 d1(std::cos(a1), 0.0f, std::sin(a1));
        b.Quad(b.Vertex(0.5f * d0 + Vec3(0.0f, -0.5f, 0.0f), d0),
               b.Vertex(0.5f * d1 + Vec3(0.0f, -0.5f, 0.0f), d1),
               b.Vertex(0.5f * d1 + Vec3(0.0f, top1, 0.0f), d1),
               b.Vertex(0.5f * d0 + Vec3(0.0f, top0, 0.0f), d0));
    }
    OrientOutward(m);
    AddBackFaces(m);  // the inside of the band shows between the points
    return m;
}

}  // namespace render
