// What a shot costs the engine before it flies: one bullet made from the shipped bullet template
// (templates/bullet) at a muzzle, under the match's bullet parent, as a gun makes it, and its
// destruction at a destroy pass as when it lands. Reported per bullet, both together.
//
//   BM_InstantiateBullet  batches of 256 bullets made, then destroyed by one frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "game/registry.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kBatch = 256;

void BM_InstantiateBullet(benchmark::State& state) {
    engine::Log::SetEcho(false);
    game::RegisterGameTypes();
    testing_support::TempDir dir;
    engine::EngineConfig config;
    config.assetsRoot = THRONG_DEFAULT_ASSETS;
    config.dataDir = dir.Path();
    config.seed = 1;
    engine::Engine eng(config);
    std::string err;
    const engine::Template* bullet = eng.Assets().Get<engine::Template>("templates/bullet", err);
    if (bullet == nullptr) {
        state.SkipWithError(err.c_str());
        return;
    }
    engine::Scene& scene = eng.ActiveScene();
    engine::Entity& parent = scene.CreateEntity("Bullets");
    const engine::Quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    int64_t made = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            engine::Ref<engine::Entity> b = engine::Instantiate(
                bullet, engine::Vec3(static_cast<float>(i % 16), 1.0f, 0.0f), identity, &parent);
            benchmark::DoNotOptimize(b);
            scene.Destroy(*b);
        }
        eng.Frame(1.0f / 60.0f);
        made += kBatch;
    }
    state.counters["per_bullet"] = benchmark::Counter(
        static_cast<double>(made), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InstantiateBullet)->Unit(benchmark::kMicrosecond);

}  // namespace
