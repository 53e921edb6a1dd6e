// Cost of one physics step with N moving colliders in an arena of constant density.
//
// The mix follows a match: a third are triggers of radius 1-3 (on kinematic or dynamic bodies,
// or static zones), the rest are solid body colliders of radius 0.5 on the crowd layer (which
// does not meet itself), half dynamic with gravity and random velocities, half kinematic and
// moved by setting their position each step; plus the floor box and four walls. The arena's
// area grows with N so every collider keeps the same number of neighbours: the step should then
// cost about N times a constant, which is what the ratio of the 16000 and 1000 figures shows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"

namespace {

using namespace engine;

// Colliders per square metre of arena.
constexpr float kDensity = 0.5f;
constexpr float kDt = 0.02f;
constexpr int kCrowdLayer = 1;

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed * 2862933555777941757ull + 3037000493ull) {}
    float Range(float a, float b) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return a + (b - a) * static_cast<float>(state_ >> 40) / 16777216.0f;
    }

private:
    uint64_t state_;
};

struct Mover {
    BodyId body;
    Vec3 heading;  // kinematic: metres per second
};

class Arena {
public:
    explicit Arena(int n) : rng_(static_cast<uint64_t>(n)) {
        half_ = 0.5f * std::sqrt(static_cast<float>(n) / kDensity);
        float a = half_;
        world_.SetLayerCollision(kCrowdLayer, kCrowdLayer, false);
        AddStatic({0, -1, 0}, {a + 2, 1, a + 2});
        AddStatic({a + 0.5f, 2, 0}, {0.5f, 2, a + 2});
        AddStatic({-a - 0.5f, 2, 0}, {0.5f, 2, a + 2});
        AddStatic({0, 2, a + 0.5f}, {a + 2, 2, 0.5f});
        AddStatic({0, 2, -a - 0.5f}, {a + 2, 2, 0.5f});
        for (int i = 0; i < n; ++i) {
            bool trigger = i % 3 == 0;
            ColliderDesc d;
            d.order = order_++;
            if (trigger) {
                d.isTrigger = true;
                d.radius = rng_.Range(1.0f, 3.0f);
                int owner = (i / 3) % 3;  // kinematic body, dynamic body, static zone
                if (owner == 2) {
                    d.offset = RandomGround();
                } else {
                    d.body = AddBody(owner == 0);
                }
            } else {
                d.radius = 0.5f;
                d.layer = kCrowdLayer;
                d.body = AddBody(i % 2 == 0);
            }
            world_.AddCollider(d);
        }
        // Settle: the first steps hold every first enter, and the bodies take a second or so to
        // spread their headings.
        for (int i = 0; i < 100; ++i) {
            Step();
        }
    }

    void Step() {
        float a = half_ - 1.0f;
        for (Mover& m : kinematic_) {
            BodyState& s = world_.Body(m.body);
            Vec3 p = s.position + m.heading * kDt;
            if (std::fabs(p.x) > a) {
                m.heading.x = -m.heading.x;
            }
            if (std::fabs(p.z) > a) {
                m.heading.z = -m.heading.z;
            }
            s.position = p;
        }
        for (BodyId b : dynamic_) {
            // Turn back from the walls, which stopped them.
            BodyState& s = world_.Body(b);
            if (std::fabs(s.position.x) > a) {
                s.velocity.x = s.position.x > 0 ? -2.0f : 2.0f;
            }
            if (std::fabs(s.position.z) > a) {
                s.velocity.z = s.position.z > 0 ? -2.0f : 2.0f;
            }
        }
        world_.Step(kDt, events_);
    }

    const PhysicsWorld& World() const { return world_; }
    size_t Events() const { return events_.size(); }

private:
    Vec3 RandomGround() { return {rng_.Range(-half_, half_), 0.5f, rng_.Range(-half_, half_)}; }

    Vec3 RandomHeading() { return {rng_.Range(-3, 3), 0, rng_.Range(-3, 3)}; }

    BodyId AddBody(bool kinematic) {
        BodyState s;
        s.position = RandomGround();
        s.kinematic = kinematic;
        s.useGravity = !kinematic;
        s.velocity = kinematic ? Vec3(0.0f) : RandomHeading();
        BodyId b = world_.AddBody(s);
        if (kinematic) {
            kinematic_.push_back({b, RandomHeading()});
        } else {
            dynamic_.push_back(b);
        }
        return b;
    }

    void AddStatic(Vec3 centre, Vec3 half) {
        ColliderDesc d;
        d.kind = ShapeKind::Box;
        d.offset = centre;
        d.halfExtents = half;
        d.order = order_++;
        world_.AddCollider(d);
    }

    PhysicsWorld world_;
    Rng rng_;
    float half_ = 0.0f;
    uint64_t order_ = 1;
    std::vector<Mover> kinematic_;
    std::vector<BodyId> dynamic_;
    std::vector<PhysicsEvent> events_;
};

void BM_OverlapStep(benchmark::State& state) {
    Log::SetEcho(false);
    Arena arena(static_cast<int>(state.range(0)));
    size_t events = 0;
    for (auto _ : state) {
        arena.Step();
        events += arena.Events();
    }
    const PhysicsWorld& w = arena.World();
    state.counters["pairs"] = static_cast<double>(w.PairCount());
    state.counters["events/step"] =
        static_cast<double>(events) / static_cast<double>(state.iterations());
    state.counters["cell"] = w.BroadPhaseStats().cellSize;
    state.counters["levels"] = w.BroadPhaseStats().levels;
    state.counters["cells"] = static_cast<double>(w.BroadPhaseStats().cells);
}

BENCHMARK(BM_OverlapStep)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);

}  // namespace
