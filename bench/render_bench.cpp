// Cost of the 3D pass for a crowded arena: SceneRenderer::Draw plus glFinish for 2,000
// characters (a third of them armed for the red team, so helmets and rifles show), the arena,
// a leader and its circle, at 540 × 960 under whatever GL ES 3.0 the offscreen SDL driver gives
// (Mesa's llvmpipe on a machine without a GPU). Seen through a level's camera (most of the
// crowd culled) and from high above with every character in view; once without waiting for
// the GL work; and into a 4x multisampled target as the window asks for. Skips with a message
// when no context can be made. HudDraw is the 2D pass over level 1 with its canvas, every
// neutral character of the level made a follower of the player (each with its ring in the 3D
// pass and counted in the "+N"), the leaders' hit points, the goal, the indicators and the home
// marker: what the HUD reads from the game and lays out each frame.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "game/core/GameManager.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/crowd/CharacterStateController.h"
#include "game/crowd/CharacterTeamManager.h"
#include "game/player/PlayerManager.h"
#include "game/registry.h"
#include "render/CameraView.h"
#include "render/HudRenderer.h"
#include "render/SceneRenderer.h"
#include "render/Screenshot.h"
#include "tests/render/GlContext.h"

namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 960;

struct Arena {
    std::unique_ptr<engine::Engine> engine;
    std::string error;

    explicit Arena(int characters) {
        engine::Log::SetEcho(false);
        game::RegisterGameTypes();
        engine::EngineConfig config;
        config.assetsRoot = THRONG_DEFAULT_ASSETS;
        engine = std::make_unique<engine::Engine>(config);
        game::RegisterGameAssetKinds(engine->Assets());
        engine::Scene& scene = engine->ActiveScene();
        engine::Entity& match = scene.CreateEntity("Match");
        match.AddComponent<game::GameManager>()->bulletSpawnParent =
            engine::Ref<engine::Entity>(&scene.CreateEntity("Bullets"));

        const engine::Template* arena =
            engine->Assets().Get<engine::Template>("templates/arena", error);
        const engine::Template* camera =
            engine->Assets().Get<engine::Template>("templates/camera", error);
        const engine::Template* leader =
            engine->Assets().Get<engine::Template>("templates/leader", error);
        const engine::Template* character =
            engine->Assets().Get<engine::Template>("templates/character", error);
        game::TeamInfoes* red = engine->Assets().Get<game::TeamInfoes>("teams/Red", error);
        if (arena == nullptr || camera == nullptr || leader == nullptr || character == nullptr ||
            red == nullptr) {
            return;
        }
        const engine::Quat upright(1.0f, 0.0f, 0.0f, 0.0f);
        engine::Instantiate(arena);
        // The camera of a level, looking over the middle of the arena.
        engine::Instantiate(camera, engine::Vec3(0.0f, 14.0f, -12.0f), upright)
            ->SetRotation(engine::Euler(50.0f, 0.0f, 0.0f));
        engine::Entity& overview = scene.CreateEntity("Overview");
        overview.SetPosition(engine::Vec3(0.0f, 110.0f, 8.0f));
        overview.SetRotation(engine::Euler(90.0f, 0.0f, 0.0f));
        engine::Instantiate(leader, engine::Vec3(0.0f, 0.0f, 2.0f), upright);
        // A block of 50 columns, 1.2 apart, around the middle of the level camera's view.
        for (int i = 0; i < characters; ++i) {
            const engine::Vec3 at(static_cast<float>(i % 50) * 1.2f - 30.0f, 0.0f,
                                  static_cast<float>(i / 50) * 1.2f - 8.0f);
            engine::Ref<engine::Entity> c = engine::Instantiate(character, at, upright);
            if (i % 3 == 0) {
                c->GetComponent<game::CharacterTeamManager>()->AddToTeam(red);
            }
        }
        engine->RunFor(0.6f);
        error.clear();
    }
};

void SceneDraw(benchmark::State& state) {
    render_testing::GlContext* gl = render_testing::GlContext::Shared();
    if (gl == nullptr) {
        state.SkipWithError(
            ("no GL ES 3.0 context: " + render_testing::GlContext::Error()).c_str());
        return;
    }
    gl->MakeCurrent();
    Arena arena(static_cast<int>(state.range(0)));
    if (!arena.error.empty()) {
        state.SkipWithError(arena.error.c_str());
        return;
    }
    render_testing::RenderTarget target(kWidth, kHeight, static_cast<int>(state.range(3)));
    render::SceneRenderer renderer;
    std::string error;
    if (!target.Complete() || !renderer.Init(error)) {
        state.SkipWithError(("renderer not ready: " + error).c_str());
        return;
    }
    engine::Scene& scene = arena.engine->ActiveScene();
    if (state.range(2) != 0) {
        // Makes the overview the main camera.
        scene.FindEntitiesWithTag("MainCamera")[0]->SetTag("Untagged");
        scene.FindEntity("Overview")->SetTag("MainCamera");
    }
    const render::CameraView view =
        render::MainCameraView(scene, static_cast<float>(kWidth) / kHeight);
    const bool finish = state.range(1) != 0;
    // For instruction counts (callgrind, docs/rendering.md): THRONG_BENCH_FRAMES frames are drawn
    // before the measured ones, so that two runs differing only in it differ by those frames.
    if (const char* frames = std::getenv("THRONG_BENCH_FRAMES")) {
        for (int i = std::atoi(frames); i > 0; --i) {
            renderer.Draw(scene, view, kWidth, kHeight);
            glFinish();
        }
    }
    for (auto _ : state) {
        renderer.Draw(scene, view, kWidth, kHeight);
        if (finish) {
            glFinish();
        }
    }
    if (!finish) {
        glFinish();
    }
    // THRONG_BENCH_SHOT=DIR saves the last frame of each single-sampled case there as a PNG, to
    // look at what was measured.
    const char* shots = std::getenv("THRONG_BENCH_SHOT");
    if (shots != nullptr && state.range(3) == 0) {
        const std::string name =
            std::to_string(state.range(0)) + (state.range(2) != 0 ? "_overview.png" : "_level.png");
        if (!render::Screenshot::Capture(std::filesystem::path(shots) / name, kWidth, kHeight,
                                         error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const render::RenderStats& stats = renderer.Stats();
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["instances"] = stats.instances;
    state.counters["triangles"] = stats.triangles;
    state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

}  // namespace

// Args: characters, whether each frame waits for the GL work (glFinish), the overview camera,
// samples per pixel (0: not multisampled).
BENCHMARK(SceneDraw)
    ->Args({50, 1, 0, 0})
    ->Args({2000, 1, 0, 0})
    ->Args({50, 1, 1, 0})
    ->Args({2000, 1, 1, 0})
    ->Args({2000, 0, 1, 0})
    ->Args({2000, 1, 0, 4})
    ->Args({2000, 1, 1, 4})
    ->ArgNames({"characters", "finish", "overview", "samples"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace {

void HudDraw(benchmark::State& state) {
    render_testing::GlContext* gl = render_testing::GlContext::Shared();
    if (gl == nullptr) {
        state.SkipWithError(
            ("no GL ES 3.0 context: " + render_testing::GlContext::Error()).c_str());
        return;
    }
    gl->MakeCurrent();
    engine::Log::SetEcho(false);
    game::RegisterGameTypes();
    engine::EngineConfig config;
    config.assetsRoot = THRONG_DEFAULT_ASSETS;
    engine::Engine engine(config);
    game::RegisterGameAssetKinds(engine.Assets());
    engine::LoadError loadError;
    auto level = engine::SceneLoader::LoadScene(engine, "scenes/level2.json", loadError);
    if (!level) {
        state.SkipWithError(loadError.Message().c_str());
        return;
    }
    engine.SetActiveScene(std::move(level));
    engine.RunFor(0.5f);
    engine::Scene& scene = engine.ActiveScene();
    const auto players = scene.FindObjectsOfType<game::PlayerManager>();
    if (players.empty()) {
        state.SkipWithError("level 2 has no player");
        return;
    }
    game::TeamInfoes* team = players[0]->GetComponent<game::TeamMaster>()->TeamInfo();
    int followers = 0;
    for (const auto& c : scene.FindObjectsOfType<game::CharacterStateController>()) {
        if (c->TeamInfo() == nullptr) {
            c->ChangeToFollowState(team);
            ++followers;
        }
    }
    engine.RunFor(0.2f);
    render_testing::RenderTarget target(kWidth, kHeight);
    render::HudRenderer hud;
    std::string error;
    if (!target.Complete() ||
        !hud.Init(std::filesystem::path(THRONG_DEFAULT_ASSETS) / "fonts" / "DejaVuSans.ttf",
                  error)) {
        state.SkipWithError(("HUD not ready: " + error).c_str());
        return;
    }
    const render::CameraView view =
        render::MainCameraView(scene, static_cast<float>(kWidth) / kHeight);
    for (auto _ : state) {
        hud.Draw(scene, view, kWidth, kHeight, render::JoystickOverlay{});
        glFinish();
    }
    state.counters["followers"] = followers;
    state.counters["draw_calls"] = hud.Stats().drawCalls;
    state.counters["triangles"] = hud.Stats().triangles;
}

}  // namespace

BENCHMARK(HudDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
