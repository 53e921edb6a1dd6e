// Cost of one physics step of a scene: N entities with colliders moved by their positions or
// velocities, synchronised into the physics world, stepped, and their volume events delivered to
// scripts. The arena grows with N (constant density), as a match with more people is a bigger one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/SceneLoader.h"
#include "tests/support/TempDir.h"

namespace {

constexpr float kDensity = 0.5f;  // colliders per square metre

// Counts the volume events its entity receives, like a recruiting character would look at them.
struct Counter : engine::Script {
    int events = 0;
    void onVolumeEnter(engine::Collider&) override { ++events; }
    void onVolumeExit(engine::Collider&) override { ++events; }
};

struct Mover {
    engine::Entity* entity;
    engine::RigidBody* body;  // a dynamic body turns its velocity at the arena's edge
    engine::Vec3 heading;
};

void BM_EngineOverlapStep(benchmark::State& state) {
    engine::Log::SetEcho(false);
    const int n = static_cast<int>(state.range(0));
    engine::PhysicsLayers::Reset();
    engine::PhysicsLayers::SetCollision("Crowd", "Crowd", false);
    engine::Engine eng;
    engine::Scene& scene = eng.ActiveScene();
    const float half = 0.5f * std::sqrt(static_cast<float>(n) / kDensity);
    engine::Entity& floor = scene.CreateEntity("Floor");
    floor.SetPosition({0, -0.5f, 0});
    floor.AddComponent<engine::BoxCollider>()->size = {2 * half + 4, 1, 2 * half + 4};

    std::vector<Mover> movers;
    for (int i = 0; i < n; ++i) {
        engine::Entity& e = scene.CreateEntity("c");
        e.SetPosition(
            {engine::Random::Range(-half, half), 0.5f, engine::Random::Range(-half, half)});
        auto body = e.AddComponent<engine::RigidBody>();
        auto sphere = e.AddComponent<engine::SphereCollider>();
        e.AddComponent<Counter>();
        if (i % 3 == 0) {
            sphere->isTrigger = true;
            sphere->radius = engine::Random::Range(1.0f, 3.0f);
            body->isKinematic = true;
        } else {
            e.SetLayer("Crowd");
            sphere->radius = 0.5f;
            body->isKinematic = i % 2 == 0;
        }
        engine::Vec3 heading{engine::Random::Range(-2.0f, 2.0f), 0,
                             engine::Random::Range(-2.0f, 2.0f)};
        if (!body->isKinematic) {
            body->velocity = heading;
        }
        movers.push_back({&e, body->isKinematic ? nullptr : body.Get(), heading});
    }
    eng.Frame(1.0f / 60.0f);  // begins
    const float dt = eng.TimeData().fixedDeltaTime;
    for (auto _ : state) {
        for (Mover& m : movers) {
            engine::Vec3 p = m.entity->Position() + m.heading * dt;
            if (std::abs(p.x) > half) {
                m.heading.x = -m.heading.x;
            }
            if (std::abs(p.z) > half) {
                m.heading.z = -m.heading.z;
            }
            if (m.body != nullptr) {
                m.body->velocity = m.heading;
            } else {
                m.entity->SetPosition(p);
            }
        }
        eng.TimeData().inPhysicsStep = true;
        scene.PhysicsStep();
        eng.TimeData().inPhysicsStep = false;
    }
    state.counters["colliders"] = n;
    state.counters["pairs"] = static_cast<double>(scene.Physics().World().PairCount());
}

BENCHMARK(BM_EngineOverlapStep)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);

// A scene whose one template entry lists N positions (a one-entity template with a collider, an
// id per copy and a "set" override): N root entities.
struct PositionsScene {
    explicit PositionsScene(int n) {
        engine::Log::SetEcho(false);
        engine::RegisterEngineTypes();
        assets.Write(
            "templates/dot.json",
            R"({"name": "Dot", "components": [{"type": "SphereCollider", "radius": 0.5}]})");
        engine::Json positions = engine::Json::array();
        for (int i = 0; i < n; ++i) {
            positions.push_back({static_cast<float>(i % 1000), 0.0f, static_cast<float>(i / 1000)});
        }
        doc = {{"entities",
                {{{"template", "templates/dot"},
                  {"id", "dot"},
                  {"positions", positions},
                  {"set", {{"SphereCollider", {{"radius", 0.25}}}}}}}}};
        cfg.assetsRoot = assets.Path();
        eng = std::make_unique<engine::Engine>(cfg);
    }

    std::unique_ptr<engine::Scene> Build(benchmark::State& state) const {
        auto scene = std::make_unique<engine::Scene>(*eng, "bench");
        engine::LoadError error;
        if (!engine::SceneLoader::BuildScene(*scene, doc, "bench", error)) {
            state.SkipWithError(error.Message().c_str());
            return nullptr;
        }
        return scene;
    }

    testing_support::TempDir assets;
    engine::Json doc;
    engine::EngineConfig cfg;
    std::unique_ptr<engine::Engine> eng;
};

void CountPerEntity(benchmark::State& state, int n) {
    state.counters["entities"] = n;
    state.counters["s_per_entity"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    state.SetComplexityN(n);
}

// Loading that scene: the cost per copy must not grow with N.
void BM_LoadTemplatePositions(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    PositionsScene setup(n);
    for (auto _ : state) {
        auto scene = setup.Build(state);
        if (scene == nullptr) {
            break;
        }
        benchmark::DoNotOptimize(scene->EntityCount());
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    CountPerEntity(state, n);
}

BENCHMARK(BM_LoadTemplatePositions)
    ->RangeMultiplier(4)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Unloading it (destroying N roots in creation order): linear too.
void BM_UnloadRoots(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    PositionsScene setup(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = setup.Build(state);
        state.ResumeTiming();
        if (scene == nullptr) {
            break;
        }
        scene.reset();
    }
    CountPerEntity(state, n);
}

BENCHMARK(BM_UnloadRoots)
    ->RangeMultiplier(4)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
