// The 3D pass drawn into an offscreen framebuffer of a real GL ES 3.0 context (Mesa's software
// renderer): batching that does not grow with the crowd, the colours that reach the pixels, what
// is left out (inactive parts, invisible materials), particle bursts and the arena. The mesh
// shapes and the poses are checked without GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/anim/Material.h"
#include "engine/anim/MeshRenderer.h"
#include "engine/anim/ParticleEffect.h"
#include "engine/core/Math.h"
#include "render/CameraView.h"
#include "render/CharacterPose.h"
#include "render/Meshes.h"
#include "render/SceneRenderer.h"
#include "tests/game/crowd/CrowdFixture.h"
#include "tests/render/GlContext.h"
#include "tests/render/MeshChecks.h"

using engine::MeshKind;
using engine::Vec3;
using render_testing::GlContext;
using render_testing::RenderTarget;

namespace {

// ---- Without GL: the unit shapes and the poses ----

struct ShapeCase {
    MeshKind kind;
    Vec3 min;
    Vec3 max;
    bool closed;  // a solid whose normals all point away from its centre
};

TEST(SceneRendererMeshes, UnitShapesHaveTheirDocumentedSizeAndValidTriangles) {
    const ShapeCase cases[] = {
        {MeshKind::Box, Vec3(-0.5f), Vec3(0.5f), true},
        {MeshKind::Sphere, Vec3(-0.5f), Vec3(0.5f), true},
        {MeshKind::Capsule, Vec3(-0.5f, -1.0f, -0.5f), Vec3(0.5f, 1.0f, 0.5f), true},
        {MeshKind::Cylinder, Vec3(-0.5f, -1.0f, -0.5f), Vec3(0.5f, 1.0f, 0.5f), true},
        {MeshKind::Cone, Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f), true},
        {MeshKind::Ring, Vec3(-0.5f, 0.0f, -0.5f), Vec3(0.5f, 0.0f, 0.5f), false},
        {MeshKind::Plane, Vec3(-5.0f, 0.0f, -5.0f), Vec3(5.0f, 0.0f, 5.0f), false},
        {MeshKind::Quad, Vec3(-0.5f, -0.5f, 0.0f), Vec3(0.5f, 0.5f, 0.0f), false},
        {MeshKind::SoftRing, Vec3(-0.5f, -0.5f, 0.0f), Vec3(0.5f, 0.5f, 0.0f), false},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(engine::MeshKindName(c.kind));
        const render::MeshData m = render::BuildMesh(c.kind);
        ASSERT_FALSE(m.indices.empty());
        ASSERT_EQ(m.indices.size() % 3, 0u);
        Vec3 lo(1e9f), hi(-1e9f);
        for (const render::MeshVertex& v : m.vertices) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
            EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
            if (c.closed) {
                const Vec3 center = 0.5f * (c.min + c.max);
                EXPECT_GE(glm::dot(v.normal, v.position - center), -1e-4f);
            }
        }
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(lo[axis], c.min[axis], 1e-4f) << "axis " << axis;
            EXPECT_NEAR(hi[axis], c.max[axis], 1e-4f) << "axis " << axis;
        }
        render_testing::ExpectTrianglesFaceOut(m);
    }
    // A flat shape is seen from both sides.
    const render::MeshData quad = render::BuildMesh(MeshKind::Quad);
    bool front = false, back = false;
    for (const render::MeshVertex& v : quad.vertices) {
        front = front || v.normal.z < -0.5f;
        back = back || v.normal.z > 0.5f;
    }
    EXPECT_TRUE(front && back);
}

// Where the top of a character's head goes under each pose, in the character's frame.
Vec3 HeadUnder(render::PoseKind kind, float timeInState) {
    const render::CharacterPose pose = render::PoseAt(kind, 0.7f, 0.0f, timeInState);
    return Vec3(pose.body * glm::vec4(0.0f, 1.9f, 0.0f, 1.0f));
}

TEST(SceneRendererPoses, EachAnimatorPoseMovesTheBodyItsOwnWay) {
    EXPECT_EQ(render::PoseKindOf("run_shoot"), render::PoseKind::RunShoot);
    EXPECT_EQ(render::PoseKindOf("die"), render::PoseKind::Dead);
    EXPECT_EQ(render::PoseKindOf("no such pose"), render::PoseKind::Neutral);

    // Upright while standing, leaning forward (+Z) while running.
    EXPECT_GT(HeadUnder(render::PoseKind::Neutral, 0.0f).y, 1.85f);
    EXPECT_GT(HeadUnder(render::PoseKind::Run, 0.0f).z, 0.2f);
    // The fall of the death pose: upright on entering, flat on the ground after the fall.
    EXPECT_GT(HeadUnder(render::PoseKind::Dead, 0.0f).y, 1.85f);
    EXPECT_LT(HeadUnder(render::PoseKind::Dead, 2.0f).y, 0.4f);
    // Shooting raises the muzzle of what is held; idle holds it level.
    const glm::vec4 muzzle(0.35f, 1.1f, 0.6f, 1.0f);
    const glm::vec4 grip(0.35f, 1.1f, 0.0f, 1.0f);
    auto rise = [&](render::PoseKind kind) {
        const render::CharacterPose p = render::PoseAt(kind, 0.7f, 0.0f, 0.0f);
        return (p.held * muzzle).y - (p.held * grip).y;
    };
    EXPECT_GT(rise(render::PoseKind::Shoot), 0.1f);
    EXPECT_GT(rise(render::PoseKind::RunShoot), 0.1f);
    EXPECT_NEAR(rise(render::PoseKind::Idle), 0.0f, 1e-5f);
}

// ---- With GL ----

constexpr int kWidth = 270;
constexpr int kHeight = 480;

class SceneRendererTest : public crowd_testing::CrowdFixture {
protected:
    void SetUp() override {
        gl_ = GlContext::Shared();
        if (gl_ == nullptr) {
            GTEST_SKIP() << "no GL ES 3.0 context: " << GlContext::Error();
        }
        gl_->MakeCurrent();
        backdrop_ = std::make_unique<RenderTarget>(kWidth, kHeight);
        target_ = std::make_unique<RenderTarget>(kWidth, kHeight);
        ASSERT_TRUE(target_->Complete());
        ASSERT_TRUE(backdrop_->Complete());
        std::string error;
        ASSERT_TRUE(renderer_.Init(error)) << error;
    }

    // The main camera at `eye`, looking down the +Z way by `pitch` degrees.
    void Camera(const Vec3& eye, float pitch) {
        engine::Entity& cam = scene().CreateEntity("Main Camera");
        cam.SetTag("MainCamera");
        cam.SetPosition(eye);
        cam.SetRotation(engine::Euler(pitch, 0.0f, 0.0f));
    }
    render::CameraView View() {
        return render::MainCameraView(scene(), static_cast<float>(kWidth) / kHeight);
    }
    // Draws the scene, and an empty scene through the same camera for what is behind it all
    // (the sky and the meadow); the stats are the scene's.
    const render::RenderStats& Render() {
        engine::Scene empty(eng(), "Empty");
        backdrop_->Bind();
        renderer_.Draw(empty, View(), kWidth, kHeight);
        target_->Bind();
        renderer_.Draw(scene(), View(), kWidth, kHeight);
        return renderer_.Stats();
    }
    static engine::Vec2 Screen(const render::CameraView& view, const Vec3& world) {
        engine::Vec2 p;
        EXPECT_TRUE(view.WorldToScreen(world, kWidth, kHeight, p));
        return p;
    }
    RenderTarget::Pixel PixelAt(const Vec3& world) {
        const engine::Vec2 p = Screen(View(), world);
        return target_->At(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    // What the empty scene showed where `world` is.
    RenderTarget::Pixel BackdropAt(const Vec3& world) {
        const engine::Vec2 p = Screen(View(), world);
        return backdrop_->At(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    static int Distance(const RenderTarget::Pixel& a, const RenderTarget::Pixel& b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
    // How far apart (along its facing, +Z) the legs of a character at the origin are, seen from
    // its side: the span of the pixels at shin height that are not the backdrop.
    float LegsSpan() {
        float lo = 1e9f;
        float hi = -1e9f;
        for (int i = -60; i <= 60; ++i) {
            const float z = static_cast<float>(i) * 0.02f;
            const Vec3 p(0.0f, 0.4f, z);
            if (Distance(PixelAt(p), BackdropAt(p)) > 30) {
                lo = std::min(lo, z);
                hi = std::max(hi, z);
            }
        }
        return hi - lo;
    }
    // Nothing of the scene covers `world`'s pixel.
    bool ShowsBackdrop(const Vec3& world) {
        const RenderTarget::Pixel p = PixelAt(world);
        const RenderTarget::Pixel b = BackdropAt(world);
        const bool same = Distance(p, b) <= 6;
        EXPECT_TRUE(same) << p.r << ", " << p.g << ", " << p.b << " over the backdrop's " << b.r
                          << ", " << b.g << ", " << b.b;
        return same;
    }
    // A character of the red team: armed through the team manager, its pop finished.
    engine::Entity& RedCharacter(const Vec3& at) {
        engine::Entity& c = Character(at);
        Arming(c).AddToTeam(Team("Red"));
        return c;
    }
    engine::Entity& Prop(const std::string& name, MeshKind mesh, const Vec3& at,
                         engine::Material* material) {
        engine::Entity& e = scene().CreateEntity(name);
        e.SetPosition(at);
        engine::Ref<engine::MeshRenderer> r = e.AddComponent<engine::MeshRenderer>();
        r->mesh = mesh;
        r->material = material;
        return e;
    }

    static bool Reddish(const RenderTarget::Pixel& p) { return p.r > p.g + 40 && p.r > p.b + 40; }
    static bool Grey(const RenderTarget::Pixel& p) {
        return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) < 30 && p.r > 60;
    }

    GlContext* gl_ = nullptr;
    std::unique_ptr<RenderTarget> backdrop_;
    std::unique_ptr<RenderTarget> target_;
    render::SceneRenderer renderer_;
};

TEST_F(SceneRendererTest, DrawCallsStayTheSameFrom50To2000Characters) {
    std::string err;
    ASSERT_TRUE(engine::Instantiate(Template("templates/arena")));
    // Every kind of stand-in shows: a leader, a base pad, a gate frame with its panel.
    PlayerLeader("Red", Vec3(0.0f, 0.0f, -10.0f));
    ASSERT_TRUE(engine::Instantiate(Template("templates/base"), Vec3(20.0f, 0.0f, 20.0f),
                                    engine::Quat(1.0f, 0.0f, 0.0f, 0.0f)));
    ASSERT_TRUE(engine::Instantiate(Template("templates/gate"), Vec3(-20.0f, 0.0f, 20.0f),
                                    engine::Quat(1.0f, 0.0f, 0.0f, 0.0f)));
    Camera(Vec3(0.0f, 130.0f, 0.0f), 90.0f);  // straight down over the whole arena
    auto place = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            Character(Vec3(static_cast<float>(i % 50) * 1.5f - 37.0f, 0.0f,
                           static_cast<float>(i / 50) * 1.5f - 30.0f));
        }
    };
    place(0, 50);
    for (int i = 0; i < 5; ++i) {
        RedCharacter(Vec3(static_cast<float>(i) * 2.0f, 0.0f, 35.0f));
    }
    RunFor(0.6f);
    const render::RenderStats small = Render();
    place(50, 2000);
    Frame();
    const render::RenderStats large = Render();

    RecordProperty("draw_calls", large.drawCalls);
    EXPECT_GT(small.drawCalls, 0);
    EXPECT_EQ(large.drawCalls, small.drawCalls);
    // A neutral character draws its body and its shadow only: its helmet and rifle are inactive.
    EXPECT_EQ(large.instances - small.instances, 2 * 1950);
    EXPECT_GT(large.triangles, small.triangles);
}

struct PixelCase {
    const char* what;
    Vec3 point;
    bool (*expect)(const RenderTarget::Pixel&);
};

TEST_F(SceneRendererTest, TeamColoursReachThePixelsAndInactivePartsStayHidden) {
    RedCharacter(Vec3(-1.2f, 0.0f, 0.0f));
    Character(Vec3(1.2f, 0.0f, 0.0f));
    Camera(Vec3(0.0f, 4.0f, -7.0f), 20.0f);
    RunFor(0.6f);
    Render();
    const PixelCase cases[] = {
        {"red body", Vec3(-1.2f, 1.2f, 0.0f), Reddish},
        {"red helmet", Vec3(-1.2f, 1.8f, 0.0f), Reddish},
        {"neutral body", Vec3(1.2f, 1.2f, 0.0f), Grey},
        {"neutral hair, no helmet (inactive)", Vec3(1.2f, 1.8f, 0.0f),
         [](const RenderTarget::Pixel& p) { return !Reddish(p); }},
    };
    for (const PixelCase& c : cases) {
        const RenderTarget::Pixel p = PixelAt(c.point);
        EXPECT_TRUE(c.expect(p)) << c.what << ": " << p.r << ", " << p.g << ", " << p.b;
    }
    EXPECT_TRUE(ShowsBackdrop(Vec3(1.2f, 1.97f, 0.0f))) << "above the neutral's bare head";
    EXPECT_TRUE(ShowsBackdrop(Vec3(0.0f, 1.0f, 0.0f))) << "between them";
}

TEST_F(SceneRendererTest, TranslucentMaterialsBlendAndInvisibleOnesAreSkipped) {
    // Red, so that the sky behind (blue and green) shows through in the other channels.
    engine::Material half("Half", engine::Color(1.0f, 0.0f, 0.0f, 0.5f));
    engine::Material none("None", engine::Color(1.0f, 0.0f, 0.0f, 0.0f));
    engine::Material solid("Solid", engine::Color(1.0f, 0.0f, 0.0f, 2.0f));  // alpha above 1
    Camera(Vec3(0.0f, 1.0f, -6.0f), 0.0f);
    Prop("Half", MeshKind::Quad, Vec3(-1.5f, 1.0f, 0.0f), &half);
    Prop("None", MeshKind::Quad, Vec3(0.0f, 1.0f, 0.0f), &none);
    Prop("Solid", MeshKind::Quad, Vec3(1.5f, 1.0f, 0.0f), &solid);
    const render::RenderStats& stats = Render();
    EXPECT_EQ(stats.instances, 2);
    // The opaque and the blended quads are separate passes.
    EXPECT_EQ(stats.drawCalls, 2 + render::SceneRenderer::kBackdropDrawCalls);

    const RenderTarget::Pixel halfPx = PixelAt(Vec3(-1.5f, 1.0f, 0.0f));
    const RenderTarget::Pixel solidPx = PixelAt(Vec3(1.5f, 1.0f, 0.0f));
    EXPECT_TRUE(ShowsBackdrop(Vec3(0.0f, 1.0f, 0.0f)));
    const RenderTarget::Pixel behind = BackdropAt(Vec3(-1.5f, 1.0f, 0.0f));
    // Half way between what is behind and the lit red of the opaque quad.
    EXPECT_NEAR(halfPx.b, 0.5f * static_cast<float>(behind.b + solidPx.b), 3.0f);
    EXPECT_NEAR(halfPx.g, 0.5f * static_cast<float>(behind.g + solidPx.g), 3.0f);
    EXPECT_GT(behind.g, solidPx.g + 60);
}

TEST_F(SceneRendererTest, TheCrowdCircleIsASoftRingInItsMaterialsColour) {
    std::string err;
    engine::Material* circle = eng().Assets().Get<engine::Material>("materials/Circle", err);
    ASSERT_NE(circle, nullptr) << err;
    // Flat on the ground as the leader's circle lies, 6 across, seen from straight above.
    Camera(Vec3(0.0f, 14.0f, 0.0f), 90.0f);
    engine::Entity& ring = Prop("Circle", MeshKind::SoftRing, Vec3(0.0f, 0.05f, 0.0f), circle);
    ring.SetRotation(engine::Euler(90.0f, 0.0f, 0.0f));
    ring.SetLocalScale(Vec3(6.0f, 6.0f, 1.0f));
    const render::RenderStats& stats = Render();
    EXPECT_EQ(stats.instances, 1);
    EXPECT_EQ(stats.drawCalls, 1 + render::SceneRenderer::kBackdropDrawCalls);

    // How far a point's colour is from the meadow behind it.
    auto fromBehind = [&](const Vec3& at) { return Distance(PixelAt(at), BackdropAt(at)); };
    const Vec3 band(2.7f, 0.05f, 0.0f);
    const Vec3 bandOtherSide(0.0f, 0.05f, -2.7f);
    const Vec3 middle(0.0f, 0.05f, 0.0f);
    for (const Vec3& at : {band, bandOtherSide}) {
        // The player's blue over the green meadow: blue stays well above red and green.
        const RenderTarget::Pixel p = PixelAt(at);
        EXPECT_GT(p.b, p.r + 60) << p.r << ", " << p.g << ", " << p.b;
        EXPECT_GT(p.b, p.g + 10) << p.r << ", " << p.g << ", " << p.b;
        EXPECT_GT(p.b, BackdropAt(at).b + 40) << p.b;
    }
    // Inside the band only a faint fill; beyond the rim, corners of the quad included, nothing.
    EXPECT_LT(fromBehind(middle), 0.4f * fromBehind(band));
    EXPECT_GT(fromBehind(middle), 0) << "the covered area is filled faintly";
    EXPECT_TRUE(ShowsBackdrop(Vec3(3.3f, 0.05f, 0.0f))) << "beyond the rim";
    EXPECT_TRUE(ShowsBackdrop(Vec3(2.8f, 0.05f, 2.8f))) << "the quad's corner";
}

TEST_F(SceneRendererTest, AParticleBurstFliesOutWhilePlayingAndIsGoneAfter) {
    Camera(Vec3(0.0f, 2.0f, -8.0f), 5.0f);
    engine::Entity& e = scene().CreateEntity("Burst");
    e.SetPosition(Vec3(0.0f, 1.0f, 0.0f));
    engine::Ref<engine::ParticleEffect> fx = e.AddComponent<engine::ParticleEffect>();
    fx->duration = 0.5f;
    fx->burstCount = 20;
    fx->color = engine::Color(1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(Render().instances, 0);

    fx->Play();
    Frame(0.1f);
    const render::RenderStats& playing = Render();
    EXPECT_EQ(playing.instances, 20);
    EXPECT_EQ(playing.drawCalls, 1 + render::SceneRenderer::kBackdropDrawCalls);
    int red = 0;
    for (int y = 0; y < kHeight; y += 2) {
        for (int x = 0; x < kWidth; x += 2) {
            red += Reddish(target_->At(x, y)) ? 1 : 0;
        }
    }
    EXPECT_GT(red, 0);

    Frames(10, 0.05f);
    EXPECT_EQ(Render().instances, 0);

    fx->burstCount = 100000;  // beyond the guard: drawn capped, not all of them
    fx->Play();
    Frame(0.05f);
    EXPECT_EQ(Render().instances, render::SceneRenderer::kMaxBurst);
}

TEST_F(SceneRendererTest, AFigureOutOfViewDrawsNothingButTheBurstsItPlays) {
    Camera(Vec3(0.0f, 2.0f, -8.0f), 5.0f);
    engine::Entity& c = RedCharacter(Vec3(-30.0f, 0.0f, 0.0f));
    RunFor(0.6f);
    EXPECT_EQ(Render().instances, 0);
    // A burst on one of its children, placed back in the view.
    engine::Entity& burst = scene().CreateEntity("Burst");
    burst.SetParent(&c, false);
    burst.SetLocalPosition(Vec3(30.0f, 1.0f, 0.0f));
    engine::Ref<engine::ParticleEffect> fx = burst.AddComponent<engine::ParticleEffect>();
    fx->duration = 0.5f;
    fx->burstCount = 20;
    fx->Play();
    Frame(0.1f);
    EXPECT_EQ(Render().instances, 20);
}

TEST_F(SceneRendererTest, TheArenaShowsItsFloorAndLowWalls) {
    ASSERT_TRUE(engine::Instantiate(Template("templates/arena")));
    Camera(Vec3(0.0f, 20.0f, 20.0f), 60.0f);
    const render::RenderStats& stats = Render();
    // The floor, and the walls in stretches between their posts: one draw each.
    EXPECT_EQ(stats.drawCalls, 2 + render::SceneRenderer::kBackdropDrawCalls);
    EXPECT_GT(stats.instances, 5);

    const RenderTarget::Pixel floor = PixelAt(Vec3(3.0f, 0.0f, 31.0f));
    EXPECT_GT(Distance(floor, BackdropAt(Vec3(3.0f, 0.0f, 31.0f))), 20) << "not the meadow";
    EXPECT_GT(floor.g, floor.r) << "the ground material is green-grey";
    const RenderTarget::Pixel wall = PixelAt(Vec3(3.0f, 0.3f, 40.2f));
    EXPECT_GT(Distance(wall, BackdropAt(Vec3(3.0f, 0.3f, 40.2f))), 20) << "not the meadow";
    EXPECT_GT(wall.b, wall.g - 10);
    EXPECT_FALSE(wall.g > wall.r + 10 && wall.g > wall.b + 10) << "the wall is not floor-coloured";
    // Low walls: a point above the wall's drawn height shows what is behind it.
    EXPECT_TRUE(ShowsBackdrop(Vec3(3.0f, 2.4f, 40.9f)));
}

TEST_F(SceneRendererTest, WallsOfAnyLengthDrawInOneCallWithPostsAtTheirSpacing) {
    // A bare solid box is a wall; along x or z, a short one and one ten times as long.
    auto wall = [&](const char* name, const Vec3& at, const Vec3& size) {
        engine::Entity& e = scene().CreateEntity(name);
        e.SetPosition(at);
        e.AddComponent<engine::BoxCollider>()->size = size;
    };
    Camera(Vec3(0.0f, 400.0f, 0.0f), 90.0f);  // straight down, far enough to see them whole
    wall("Short", Vec3(0.0f, 1.0f, -20.0f), Vec3(12.0f, 3.0f, 1.0f));
    const render::RenderStats shortWall = Render();
    wall("Long", Vec3(30.0f, 1.0f, 0.0f), Vec3(1.0f, 3.0f, 120.0f));
    const render::RenderStats both = Render();
    EXPECT_EQ(shortWall.drawCalls, 1 + render::SceneRenderer::kBackdropDrawCalls);
    EXPECT_EQ(both.drawCalls, shortWall.drawCalls);
    const float stretch = render::SceneRenderer::kWallStretch;
    EXPECT_EQ(shortWall.instances, static_cast<int>(std::lround(12.0f / stretch)));
    EXPECT_EQ(both.instances - shortWall.instances,
              static_cast<int>(std::lround(120.0f / stretch)));
}

TEST_F(SceneRendererTest, TheWallHasALighterCapADarkerBaseAndPostsProudOfIt) {
    engine::Entity& e = scene().CreateEntity("Wall");
    e.SetPosition(Vec3(0.0f, 1.0f, 6.0f));
    e.AddComponent<engine::BoxCollider>()->size = Vec3(8.0f, 3.0f, 1.0f);  // two stretches
    // Level with the wall's middle, in front of it.
    Camera(Vec3(1.0f, 0.3f, 2.0f), 0.0f);
    Render();
    auto brightness = [&](const Vec3& p) {
        const RenderTarget::Pixel px = PixelAt(p);
        return px.r + px.g + px.b;
    };
    const float front = 5.5f;  // the wall's face toward the camera
    const Vec3 body(1.0f, 0.25f, front);
    const Vec3 cap(1.0f, 0.55f, front - 0.02f);
    const Vec3 base(1.0f, 0.0f, front);
    EXPECT_GT(Distance(PixelAt(body), BackdropAt(body)), 20) << "the wall is drawn";
    EXPECT_GT(brightness(cap), brightness(body) + 15) << "the coping is lighter";
    EXPECT_LT(brightness(base), brightness(body) - 15) << "the base line is darker";
    // The posts meet where the two stretches do, at x = 0, and rise above the coping.
    const Vec3 post(0.0f, 0.625f, front);
    EXPECT_GT(Distance(PixelAt(post), BackdropAt(post)), 20) << "a post stands at the joint";
    EXPECT_TRUE(ShowsBackdrop(Vec3(1.0f, 0.625f, front))) << "none between";
}

TEST_F(SceneRendererTest, FiguresSmallOnTheScreenAreDrawnWithTheFarMeshes) {
    RedCharacter(Vec3(0.0f));
    RunFor(0.6f);
    // Near: the figure stands over half the target tall; far: a few pixels.
    Camera(Vec3(0.0f, 1.0f, -4.0f), 0.0f);
    const render::RenderStats near = Render();
    scene().FindEntity("Main Camera")->SetPosition(Vec3(0.0f, 1.0f, -60.0f));
    const render::RenderStats far = Render();
    EXPECT_EQ(far.instances, near.instances) << "the same body, helmet, rifle and shadow";
    EXPECT_LT(far.triangles * 2, near.triangles);
    EXPECT_TRUE(Reddish(PixelAt(Vec3(0.0f, 1.2f, 0.0f)))) << "still in its team's colour";
}

TEST_F(SceneRendererTest, ARunningCharacterStridesAStandingOneKeepsItsFeetTogether) {
    engine::Entity& c = Character(Vec3(0.0f));
    engine::Ref<engine::Animator> animator = c.GetComponentInChildren<engine::Animator>();
    ASSERT_TRUE(animator);
    // Seen from its left, level with its knees.
    engine::Entity& cam = scene().CreateEntity("Main Camera");
    cam.SetTag("MainCamera");
    cam.SetPosition(Vec3(-5.0f, 0.6f, 0.0f));
    cam.SetRotation(engine::Euler(0.0f, 90.0f, 0.0f));
    auto widest = [&](const char* pose) {
        float span = 0.0f;
        for (int i = 0; i < 12; ++i) {
            Frame(0.05f);
            EXPECT_EQ(animator->CurrentStateName(0), pose);
            Render();
            span = std::max(span, LegsSpan());
        }
        return span;
    };
    RunFor(0.6f);  // past its pop
    animator->SetBool("IsCollectable", false);
    Frame();
    const float standing = widest("Idle");
    animator->SetBool("Moving", true);
    Frame();
    const float running = widest("Run");
    EXPECT_GT(standing, 0.12f) << "the legs show";
    EXPECT_LT(standing, 0.35f) << "side by side";
    EXPECT_GT(running, standing + 0.4f) << "one leg ahead, the other behind";
}

TEST_F(SceneRendererTest, EveryCharacterCastsASoftShadowOnTheGround) {
    ASSERT_TRUE(engine::Instantiate(Template("templates/arena")));
    RedCharacter(Vec3(-1.0f, 0.0f, 0.0f));
    Character(Vec3(1.0f, 0.0f, 0.0f));
    Camera(Vec3(0.0f, 9.0f, -3.0f), 72.0f);
    RunFor(0.6f);
    Render();
    auto brightness = [&](const Vec3& at) {
        const RenderTarget::Pixel p = PixelAt(at);
        return p.r + p.g + p.b;
    };
    // Beside the feet on the camera's side, where the figure does not cover the ground: darker
    // than open ground, darkest nearest the feet.
    for (const float x : {-1.0f, 1.0f}) {
        SCOPED_TRACE(x);
        const int open = brightness(Vec3(x, 0.0f, -1.2f));
        const int near = brightness(Vec3(x - 0.25f, 0.0f, -0.12f));
        const int edge = brightness(Vec3(x - 0.38f, 0.0f, -0.12f));
        EXPECT_LT(near, open - 60) << near << " against " << open;
        EXPECT_LT(near, edge);
        EXPECT_LT(edge, open);
    }
}

TEST_F(SceneRendererTest, InstancesOutsideTheViewAreCulled) {
    engine::Material solid("Solid", engine::Color(1.0f));
    Camera(Vec3(0.0f, 1.0f, -6.0f), 0.0f);
    Prop("InFront", MeshKind::Box, Vec3(0.0f, 1.0f, 0.0f), &solid);
    Prop("Behind", MeshKind::Box, Vec3(0.0f, 1.0f, -9.0f), &solid);
    Prop("FarRight", MeshKind::Box, Vec3(30.0f, 1.0f, 0.0f), &solid);
    // Its centre is out of the view, its scaled box reaches into it.
    Prop("BigAtTheEdge", MeshKind::Box, Vec3(-6.0f, 1.0f, 0.0f), &solid).SetLocalScale(Vec3(8.0f));
    EXPECT_EQ(Render().instances, 2);
}

TEST_F(SceneRendererTest, DrawWithoutInitReportsOnceAndDrawsNothing) {
    render::SceneRenderer idle;
    engine::Material solid("Solid", engine::Color(1.0f));
    Prop("Box", MeshKind::Box, Vec3(0.0f), &solid);
    idle.Draw(scene(), View(), kWidth, kHeight);
    idle.Draw(scene(), View(), kWidth, kHeight);
    EXPECT_EQ(idle.Stats().drawCalls, 0);
    EXPECT_EQ(log.Count(engine::LogLevel::Error,
                        "SceneRenderer: Draw before a successful Init; nothing is drawn"),
              1);
}

}  // namespace
