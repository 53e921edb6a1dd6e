#include "render/ArenaMeshes.h"

#include <cmath>

#include "render/MeshBuilder.h"

namespace render {
namespace {

using engine::Vec2;
using engine::Vec3;

constexpr int kPadAround = 40;  // a pad is 20 units across: its rim must read as round

}  // namespace

MeshData BuildBasePad() {
    // The unit cylinder spans y -1..1; a pad authored 0.1 high at 0.05 puts y = -0.35 just above
    // the arena floor and the rim's top at 0.22.
    constexpr float kFloorY = -0.35f;
    constexpr float kRimY = 1.7f;
    constexpr float kRimInner = 0.455f;
    MeshData m;
    MeshBuilder b(m);
    b.Paint(glm::vec4(1.0f, 1.0f, 1.0f, 0.7f));  // the team's colour lightened
    b.Lathe({{0.0f, kFloorY, 0.0f, 1.0f}, {0.30f, kFloorY, 0.0f, 1.0f}}, kPadAround);
    b.Paint(glm::vec4(1.0f, 1.0f, 1.0f, 0.2f));  // a near-white ring
    b.Lathe({{0.30f, kFloorY, 0.0f, 1.0f}, {0.32f, kFloorY, 0.0f, 1.0f}}, kPadAround);
    b.Paint(glm::vec4(1.0f, 1.0f, 1.0f, 0.7f));
    b.Lathe({{0.32f, kFloorY, 0.0f, 1.0f}, {kRimInner, kFloorY, 0.0f, 1.0f}}, kPadAround);
    b.Paint(glm::vec4(0.72f, 0.72f, 0.72f, 1.0f));  // the rim, a deeper shade
    const glm::vec2 slope = glm::normalize(glm::vec2(-1.0f, 0.25f));
    b.Lathe({{kRimInner, kFloorY, slope.x, slope.y},
             {0.46f, kRimY, slope.x, slope.y},
             {0.46f, kRimY, 0.0f, 1.0f},
             {0.5f, kRimY, 0.0f, 1.0f},
             {0.5f, kRimY, 1.0f, 0.0f},
             {0.5f, -1.0f, 1.0f, 0.0f},
             {0.5f, -1.0f, 0.0f, -1.0f},
             {0.0f, -1.0f, 0.0f, -1.0f}},
            kPadAround);
    OrientOutward(m);
    return m;
}

MeshData BuildGateFrame() {
    MeshData m;
    MeshBuilder b(m);
    for (int side = -1; side <= 1; side += 2) {
        const float x = 0.46f * static_cast<float>(side);
        b.Block(Vec3(x, -0.5f, 0.0f), Vec2(0.045f, 0.5f), Vec3(x, 0.45f, 0.0f), Vec2(0.04f, 0.45f));
        b.Paint(glm::vec4(0.75f, 0.75f, 0.75f, 1.0f));  // the feet, a deeper shade
        b.Block(Vec3(x, -0.5f, 0.0f), Vec2(0.065f, 1.3f), Vec3(x, -0.43f, 0.0f),
                Vec2(0.055f, 1.15f));
        b.Paint(glm::vec4(1.0f));
    }
    b.Block(Vec3(0.0f, 0.39f, 0.0f), Vec2(0.52f, 0.55f), Vec3(0.0f, 0.5f, 0.0f),
            Vec2(0.52f, 0.55f));
    OrientOutward(m);
    return m;
}

MeshData BuildGatePanel() {
    MeshData m;
    MeshBuilder b(m);
    b.Face(Vec3(0.0f, 0.0f, -1.0f), Vec3(0.415f, 0.0f, 0.0f), Vec3(0.0f, 0.445f, 0.0f),
           Vec3(0.0f, -0.055f, 0.0f));
    AddBackFaces(m);
    OrientOutward(m);
    return m;
}

MeshData BuildWall() {
    // Unit box space: x along the wall (-0.5..0.5 one stretch), y from the wall's foot (-0.5)
    // to its top (0.5), z across it. Paints tint the wall's colour: a darker base line, the
    // body, a lighter coping strip overhanging both faces, and a half post at either end (two
    // stretches side by side make one whole post) standing a little proud of the cap.
    constexpr float kPost = 0.05f;     // a half post's share of the stretch
    constexpr float kBaseTop = -0.3f;  // the base line's top
    constexpr float kCapBottom = 0.32f;
    MeshData m;
    MeshBuilder b(m);
    b.Paint(glm::vec4(0.62f, 0.62f, 0.64f, 1.0f));
    b.Block(Vec3(0.0f, -0.5f, 0.0f), Vec2(0.5f, 0.46f), Vec3(0.0f, kBaseTop, 0.0f),
            Vec2(0.5f, 0.46f));
    b.Paint(glm::vec4(1.0f));
    b.Block(Vec3(0.0f, kBaseTop, 0.0f), Vec2(0.5f, 0.42f), Vec3(0.0f, kCapBottom, 0.0f),
            Vec2(0.5f, 0.42f));
    b.Paint(glm::vec4(1.22f, 1.2f, 1.16f, 1.0f));
    b.Block(Vec3(0.0f, kCapBottom, 0.0f), Vec2(0.5f, 0.52f), Vec3(0.0f, 0.47f, 0.0f),
            Vec2(0.5f, 0.5f));
    b.Paint(glm::vec4(0.86f, 0.84f, 0.8f, 1.0f));
    for (int side = -1; side <= 1; side += 2) {
        const float x = static_cast<float>(side) * (0.5f - 0.5f * kPost);
        b.Block(Vec3(x, -0.5f, 0.0f), Vec2(0.5f * kPost, 0.55f), Vec3(x, 0.56f, 0.0f),
                Vec2(0.5f * kPost, 0.5f));
    }
    OrientOutward(m);
    return m;
}

MeshData BuildShadow() {
    // A polygon of kShadowSides sides around the shader's round shadow (radius 0.5), so that no
    // pixel beyond the circle's bounding polygon is blended; a fan from its first corner, the
    // fewest triangles that cover it.
    constexpr int kShadowSides = 8;
    constexpr float kPi = 3.14159265358979f;
    const float corner = 0.5f / std::cos(kPi / kShadowSides);
    MeshData m;
    MeshBuilder b(m);
    const Vec3 up(0.0f, 1.0f, 0.0f);
    for (int i = 0; i < kShadowSides; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / kShadowSides;
        b.Vertex(corner * Vec3(std::cos(a), 0.0f, std::sin(a)), up);
    }
    for (size_t i = 1; i + 1 < static_cast<size_t>(kShadowSides); ++i) {
        b.Triangle(0, i, i + 1);
    }
    OrientOutward(m);
    return m;
}

}  // namespace render
