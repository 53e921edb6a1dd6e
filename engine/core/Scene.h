#pragma once
// A scene owns its entities and scripts, runs their hooks in creation order, and holds the
// schedulers (routines, delayed actions, tweens) and the physics of what it contains.
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"
#include "engine/routine/Delay.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/routine/Tween.h"

namespace engine {

class Engine;
class PhysicsSystem;

class Scene {
public:
    Scene(Engine& engine, std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name_; }
    Engine& GetEngine() const { return *engine_; }
    int BuildIndex() const { return buildIndex_; }
    void SetBuildIndex(int index) { buildIndex_ = index; }

    // A new, empty entity in play (active, under `parent` or a root), keeping world values.
    Entity& CreateEntity(std::string name, Entity* parent = nullptr);

    // Destruction at this frame's destroy pass, or `delay` game seconds later. Until then the
    // object exists and counts.
    void Destroy(Entity& entity, float delay = 0.0f);
    void Destroy(Script& script, float delay = 0.0f);

    // The first active script of type T, in creation order.
    template <class T>
    Ref<T> FindObjectOfType() const;
    template <class T>
    std::vector<Ref<T>> FindObjectsOfType() const;
    // The first active script whose dynamic type is exactly `type`, in creation order.
    Script* FindScriptOfExactType(std::type_index type) const;
    // Active entities with the tag, in creation order (served from the tag index).
    std::vector<Entity*> FindEntitiesWithTag(const std::string& tag) const;
    // The first entity with that name in creation order, active or not; nullptr when none.
    Entity* FindEntity(std::string_view name) const;

    // Entities alive in creation order (including ones whose destruction is queued).
    std::vector<Entity*> Entities() const;
    size_t EntityCount() const;
    size_t ScriptCount() const;

    RoutineScheduler& Routines() { return routines_; }
    DelayScheduler& Delays() { return delays_; }
    TweenManager& Tweens() { return tweens_; }
    PhysicsSystem& Physics() { return *physics_; }

    // The frame, step by step; Engine::Frame calls these in order.
    void FlushBegins();
    void PhysicsStep();
    void FrameHooks();
    void AdvanceSchedulers(float dt);
    void LateFrameHooks();
    void DestroyPass();

    // Destroys everything now: every script deactivated and removed.
    void Unload();

    // Loader support: entities made in build mode get no hooks until FinishBuild, which runs
    // onCreate and (when active) onActivate script by script in the given entity order.
    Entity& CreateEntityForBuild(std::string name, Entity* parent);
    void FinishBuild(const std::vector<Entity*>& inFileOrder);
    // Throws away a failed build (no hook has run for it).
    void DiscardBuild(const std::vector<Entity*>& roots);

    // Called by Entity.
    void OnTagChanged(Entity& e, const std::string& oldTag);
    void AttachScript(Entity& e, Script& s);

private:
    friend class Entity;

    Entity& NewEntity(std::string name, Entity* parent, bool constructed);
    void SetHierarchyActive(Entity& e, bool active);
    void ActivateScript(Script& s);
    void DeactivateScript(Script& s);
    void DestroyNow(Entity& e);
    void DestroyScriptNow(Script& s);
    void CollectSubtree(Entity& e, std::vector<Entity*>& out);
    void TagIndexRemove(Entity& e, const std::string& tag);
    void TagIndexAdd(Entity& e);
    void Compact();

    template <class F>
    void ForEachRunningScript(unsigned skipBit, F&& f);

    Engine* engine_;
    std::string name_;
    int buildIndex_ = -1;
    std::vector<std::unique_ptr<Entity>> entities_;  // creation order; null after destruction
    std::vector<Script*> scripts_;                   // creation order; null after destruction
    // The hooks each entry of scripts_ is known to lack (a copy of its skip bits), and
    // kNotRunning while it is inactive or has not begun, so that the per-step passes skip those
    // without touching the script.
    std::vector<unsigned> scriptSkips_;
    static constexpr unsigned kNotRunning = 1u << 31;
    // Brings the script's kNotRunning bit up to date with its active and begun flags.
    void NoteRunning(const Script& s);
    // Entities and scripts destroyed since the last compaction (holes in the two lists).
    size_t holes_ = 0;
    std::vector<Ref<Script>> pendingBegins_;
    std::unordered_map<std::string, std::vector<Entity*>> tagIndex_;

    struct DestroyRequest {
        Ref<Entity> entity;
        Ref<Script> script;
        double due = 0.0;
    };
    std::vector<DestroyRequest> delayedDestroys_;
    std::vector<DestroyRequest> destroyQueue_;
    std::vector<std::unique_ptr<Entity>> graveyard_;
    std::vector<std::unique_ptr<Script>> scriptGraveyard_;
    bool needsCompact_ = false;
    bool unloading_ = false;

    RoutineScheduler routines_;
    DelayScheduler delays_;
    TweenManager tweens_;
    std::unique_ptr<PhysicsSystem> physics_;
};

template <class T>
Ref<T> Scene::FindObjectOfType() const {
    for (Script* s : scripts_) {
        if (s && s->IsActive()) {
            if (T* t = dynamic_cast<T*>(s)) {
                return Ref<T>(t, s->Token());
            }
        }
    }
    return Ref<T>();
}

template <class T>
std::vector<Ref<T>> Scene::FindObjectsOfType() const {
    std::vector<Ref<T>> out;
    for (Script* s : scripts_) {
        if (s && s->IsActive()) {
            if (T* t = dynamic_cast<T*>(s)) {
                out.emplace_back(t, s->Token());
            }
        }
    }
    return out;
}

template <class F>
void Scene::ForEachRunningScript(unsigned skipBit, F&& f) {
    // Scripts made during the pass are not visited: their onBegin has not run yet.
    size_t n = scripts_.size();
    for (size_t i = 0; i < n; ++i) {
        // Decided from the copy alone: the script itself is only touched when its hook runs.
        if ((scriptSkips_[i] & (skipBit | kNotRunning)) != 0) {
            continue;
        }
        // A destroyed script's entry is null, so a script found here is alive.
        Script* s = scripts_[i];
        if (s && (s->skipHooks_ & skipBit) == 0) {
            assert(s->IsAlive() && s->active_ && s->begun_);
            f(*s);
            // A hook the script lacks marks itself skipped on its first call.
            if (scripts_[i] == s) {
                scriptSkips_[i] = s->skipHooks_ | (scriptSkips_[i] & kNotRunning);
            }
        }
    }
}

}  // namespace engine
