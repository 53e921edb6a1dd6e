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

MeshData BuildShadow() {
    MeshData m;
    MeshBuilder b(m);
    b.Face(Vec3(0.0f, 1.0f, 0.0f), Vec3(0.5f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 0.5f), Vec3(0.0f));
    OrientOutward(m);
    return m;
}

}  // namespace render
