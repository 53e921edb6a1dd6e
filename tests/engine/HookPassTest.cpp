// The per-step hook passes against the plain rule: a pass walks every script there was when it
// began, in creation order, and calls each one that runs (exists, is active, has begun) at the
// moment the walk reaches it. Scripts switch themselves and each other on and off, destroy and
// make entities from inside the hooks, following a seeded schedule; the same schedule is played
// once through the scene's own passes and once through such a walk, and the two must make the
// same calls in the same order.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "support/EngineFixture.h"
#include "support/TestRng.h"

using engine::Entity;
using engine::Ref;
using engine::Scene;

namespace {

enum HookId { kStep, kFrame, kLate, kActivate, kDeactivate };

struct Call {
    int hook;
    int script;
    bool operator==(const Call&) const = default;
};

class Actor;

// What one playing of the schedule makes and records.
struct World {
    explicit World(uint64_t seed) : rng(seed) {}
    Scene* scene = nullptr;
    testing_support::TestRng rng;
    std::vector<Call> calls;
    // Every script in creation (attach) order; the entities, without those gone before the
    // frame began.
    std::vector<Ref<Actor>> scripts;
    std::vector<Ref<Entity>> entities;
    bool crowded = false;  // more entities than the schedule keeps: it destroys rather than makes
    int depth = 0;         // actions inside actions stop here
    // The destroy pass's hooks do nothing: what they would make or move under an entity being
    // destroyed is the destroy pass's business, not the hook passes'.
    bool destroying = false;
    // The script whose per-step hook is running, and how many scripts there were when its pass
    // began; -1 between passes.
    int caller = -1;
    size_t passScripts = 0;
    // How often a script was switched on (able to run) or off during a pass, ahead of the
    // caller or behind it: the schedule must reach all four.
    int wokenAhead = 0;
    int wokenBehind = 0;
    int sleptAhead = 0;
    int sleptBehind = 0;

    void MakeEntity();
    void Act();
    void Toggle(Entity& e);
    Entity* AnyEntity();
};

class Actor : public engine::Script {
public:
    explicit Actor(World& w) : world_(&w) {}
    void onCreate() override {
        id_ = static_cast<int>(world_->scripts.size());
        world_->scripts.emplace_back(this);
    }
    void onActivate() override { Record(kActivate); }
    void onDeactivate() override { Record(kDeactivate); }
    int Id() const { return id_; }
    bool Running() const { return IsActive() && HasBegun(); }

protected:
    void Hook(HookId hook) {
        const int outer = world_->caller;
        world_->caller = id_;
        Record(hook);
        world_->caller = outer;
    }

private:
    void Record(HookId hook) {
        world_->calls.push_back(Call{hook, id_});
        world_->Act();
    }
    World* world_;
    int id_ = -1;
};

struct StepActor : Actor {
    using Actor::Actor;
    void onPhysicsStep() override { Hook(kStep); }
};
struct FrameActor : Actor {
    using Actor::Actor;
    void onFrame() override { Hook(kFrame); }
};
struct LateActor : Actor {
    using Actor::Actor;
    void onLateFrame() override { Hook(kLate); }
};
struct EveryHookActor : Actor {
    using Actor::Actor;
    void onPhysicsStep() override { Hook(kStep); }
    void onFrame() override { Hook(kFrame); }
    void onLateFrame() override { Hook(kLate); }
};
struct QuietActor : Actor {  // no per-step hook
    using Actor::Actor;
};

Entity* World::AnyEntity() {
    for (int tries = 0; tries < 4 && !entities.empty(); ++tries) {
        Ref<Entity>& e = entities[static_cast<size_t>(rng.Int(static_cast<int>(entities.size())))];
        if (e) {
            return e.Get();
        }
    }
    return nullptr;
}

void World::MakeEntity() {
    Entity* parent = rng.Chance(0.4f) ? AnyEntity() : nullptr;
    Entity& e = scene->CreateEntity("e", parent);
    entities.emplace_back(&e);
    for (int n = 1 + rng.Int(3); n > 0 && e.Exists(); --n) {
        switch (rng.Int(5)) {
            case 0:
                e.AddComponent<StepActor>(*this);
                break;
            case 1:
                e.AddComponent<FrameActor>(*this);
                break;
            case 2:
                e.AddComponent<LateActor>(*this);
                break;
            case 3:
                e.AddComponent<EveryHookActor>(*this);
                break;
            default:
                e.AddComponent<QuietActor>(*this);
                break;
        }
    }
}

// The scripts of the entity and of everything under it.
void ScriptsUnder(const Entity& e, std::vector<const Actor*>& out) {
    for (const auto& s : e.Scripts()) {
        out.push_back(static_cast<const Actor*>(s.get()));
    }
    for (const Entity* c : e.Children()) {
        ScriptsUnder(*c, out);
    }
}

void World::Toggle(Entity& e) {
    // Which scripts this switches on or off, seen from the running hook's place.
    std::vector<const Actor*> under;
    std::vector<bool> was;
    if (caller >= 0) {
        ScriptsUnder(e, under);
        for (const Actor* s : under) {
            was.push_back(s->Exists() && s->Running());
        }
    }
    e.SetActive(!e.ActiveSelf());
    for (size_t i = 0; i < under.size(); ++i) {
        const int id = under[i]->Id();
        const Ref<Actor>& s = scripts[static_cast<size_t>(id)];
        const bool now = s && s->Running();
        if (now == was[i] || static_cast<size_t>(id) >= passScripts) {
            continue;
        }
        const bool ahead = id > caller;
        (now ? (ahead ? wokenAhead : wokenBehind) : (ahead ? sleptAhead : sleptBehind)) += 1;
    }
}

void World::Act() {
    if (depth > 1 || destroying) {
        return;
    }
    ++depth;
    for (int n = rng.Int(3); n > 0; --n) {
        const int roll = rng.Int(100);
        Entity* e = AnyEntity();
        if (roll < 45) {
            if (e != nullptr) {
                Toggle(*e);
            }
        } else if (roll < 60 && !crowded) {
            MakeEntity();
        } else if (roll < 70) {
            if (e != nullptr) {
                scene->Destroy(*e);
            }
        } else if (roll < 78) {
            if (e != nullptr && !e->Scripts().empty()) {
                const auto& list = e->Scripts();
                scene->Destroy(*list[static_cast<size_t>(rng.Int(static_cast<int>(list.size())))]);
            }
        } else if (roll < 88) {
            Entity* parent = rng.Chance(0.3f) ? nullptr : AnyEntity();
            if (e != nullptr) {
                e->SetParent(parent);
            }
        }
    }
    --depth;
}

// One frame as the engine plays it (flush, a physics step, frame, late frame, destroy pass),
// the passes being the scene's own or, for `plain`, a walk over every script.
void PlayFrame(World& w, bool plain) {
    Scene& scene = *w.scene;
    const auto pass = [&](void (Scene::*scenePass)(), void (engine::Script::*hook)()) {
        w.passScripts = w.scripts.size();
        if (!plain) {
            (scene.*scenePass)();
            return;
        }
        for (size_t i = 0; i < w.passScripts; ++i) {
            const Ref<Actor>& s = w.scripts[i];
            if (s && s->Running()) {
                (s.Get()->*hook)();  // a script without the hook has the base one: nothing
            }
        }
    };
    scene.FlushBegins();
    if (plain) {
        scene.FlushBegins();  // as the scene's physics step does first
    }
    pass(&Scene::PhysicsStep, &engine::Script::onPhysicsStep);
    pass(&Scene::FrameHooks, &engine::Script::onFrame);
    pass(&Scene::LateFrameHooks, &engine::Script::onLateFrame);
    w.destroying = true;
    scene.DestroyPass();
    w.destroying = false;
    // Between frames: the gone entities leave the schedule's list, and the scene grows back
    // when most of it has gone.
    std::erase_if(w.entities, [](const Ref<Entity>& e) { return !e; });
    while (w.entities.size() < 12) {
        w.MakeEntity();
    }
    w.crowded = w.entities.size() > 80;
}

class HookPassTest : public testing_support::EngineFixture {
protected:
    World Play(uint64_t seed, int frames, bool plain) {
        World w(seed);
        Scene scene(engine_, plain ? "walk" : "passes");
        w.scene = &scene;
        for (int i = 0; i < 30; ++i) {
            w.MakeEntity();
        }
        for (int f = 0; f < frames; ++f) {
            PlayFrame(w, plain);
        }
        w.depth = 2;  // the unload's own hooks act no more
        scene.Unload();
        return w;
    }
};

std::string Describe(const std::vector<Call>& calls, size_t at) {
    static const char* const kNames[] = {"step", "frame", "late", "activate", "deactivate"};
    std::string out;
    for (size_t i = at >= 5 ? at - 5 : 0; i < calls.size() && i < at + 5; ++i) {
        out += (i == at ? " [" : " ") + std::string(kNames[calls[i].hook]) + " " +
               std::to_string(calls[i].script) + (i == at ? "]" : "");
    }
    return out;
}

TEST_F(HookPassTest, PassesCallWhatAWalkOverEveryScriptCalls) {
    for (uint64_t seed : {1u, 2u, 3u, 4u}) {
        const World passes = Play(seed, 2500, false);
        const World walk = Play(seed, 2500, true);
        size_t same = 0;
        while (same < passes.calls.size() && same < walk.calls.size() &&
               passes.calls[same] == walk.calls[same]) {
            ++same;
        }
        EXPECT_EQ(same, walk.calls.size())
            << "seed " << seed << ": the passes called" << Describe(passes.calls, same)
            << "\nwhere the walk called" << Describe(walk.calls, same);
        EXPECT_EQ(passes.calls.size(), walk.calls.size()) << "seed " << seed;
        // The schedule reaches every case it is there for.
        EXPECT_GT(passes.wokenAhead, 50) << "seed " << seed;
        EXPECT_GT(passes.wokenBehind, 50) << "seed " << seed;
        EXPECT_GT(passes.sleptAhead, 50) << "seed " << seed;
        EXPECT_GT(passes.sleptBehind, 50) << "seed " << seed;
        EXPECT_GT(passes.scripts.size(), 2000u) << "seed " << seed;
    }
}

}  // namespace
