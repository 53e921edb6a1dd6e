// Cost of one frame (one physics step) of a leader walking with N followers in its rings: every
// follower's movement step, the physics world and the volume events, with the crowd layer matrix
// (crowd characters never pair with each other) and, for comparison, with every layer pairing.
// Outer rings stack slots on shared spots (ring 2 has 8 spots for 16 slots), so without the
// matrix the stacked followers' triggers pair with each other.
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/scene/SceneLoader.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/crowd/CharacterMovement.h"
#include "game/crowd/CharacterStateController.h"
#include "game/crowd/CrowdLayers.h"
#include "game/registry.h"

namespace {

constexpr float kStep = 0.02f;

void CrowdFollow(benchmark::State& state) {
    const int followers = static_cast<int>(state.range(0));
    const bool matrix = state.range(1) != 0;
    engine::Log::SetEcho(false);
    game::RegisterGameTypes();
    engine::PhysicsLayers::Reset();
    if (matrix) {
        game::CrowdLayers::Apply();
    }
    engine::EngineConfig config;
    config.assetsRoot = THRONG_DEFAULT_ASSETS;
    auto engine = std::make_unique<engine::Engine>(config);
    game::RegisterGameAssetKinds(engine->Assets());

    nlohmann::json doc = {
        {"name", "Bench"},
        {"entities",
         {{{"name", "Match"}, {"components", {{{"type", "GameManager"}}}}},
          {{"template", "templates/leader"},
           {"set", {{"TeamMaster", {{"teamInfo", {{"asset", "teams/Red"}}}}}}}}}}};
    engine::LoadError error;
    if (!engine::SceneLoader::BuildScene(engine->ActiveScene(), doc, "bench.json", error)) {
        state.SkipWithError(error.Message().c_str());
        return;
    }
    engine->Frame(kStep);
    engine::Entity* leader = engine->ActiveScene().FindEntity("Leader");
    std::string err;
    const engine::Template* character =
        engine->Assets().Get<engine::Template>("templates/character", err);
    game::TeamInfoes* red = engine->Assets().Get<game::TeamInfoes>("teams/Red", err);
    for (int i = 0; i < followers; ++i) {
        engine::Ref<engine::Entity> c = engine::Instantiate(
            character, engine::Vec3(0.0f, 0.0f, -200.0f), engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
        c->GetComponent<game::CharacterStateController>()->ChangeToFollowState(red);
    }
    // Teleport everybody onto their slots, then settle.
    for (engine::Entity* e : engine->ActiveScene().FindEntitiesWithTag("CollectableCharacter")) {
        auto* m = e->GetComponent<game::CharacterMovement>().Get();
        if (m != nullptr && m->target) {
            e->SetPosition(m->target->Position());
        }
    }
    engine->RunFrames(10, kStep);

    for (auto _ : state) {
        leader->SetPosition(leader->Position() + engine::Vec3(0.1f, 0.0f, 0.0f));
        engine->Frame(kStep);
    }
    state.counters["pairs"] =
        static_cast<double>(engine->ActiveScene().Physics().World().PairCount());
    state.counters["us_per_follower"] = benchmark::Counter(
        static_cast<double>(followers),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    engine.reset();
    engine::PhysicsLayers::Reset();
}

}  // namespace

BENCHMARK(CrowdFollow)
    ->ArgNames({"followers", "matrix"})
    ->ArgsProduct({{500, 2000, 5000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);
