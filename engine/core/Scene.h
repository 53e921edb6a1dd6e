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
    // Every active script of type T, in creation order.
    template <class T>
    std::vector<Ref<T>> FindObjectsOfType() const;
    // Both are served from a per-type list the scene keeps from the first lookup of the type
    // on (see TypeList), not from a pass over every script.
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
    // Destroys what the hooks of e's destruction made under its subtree or moved into it.
    void DestroyNewcomers(Entity& e, const std::vector<Entity*>& subtree);
    void TagIndexRemove(Entity& e, const std::string& tag);
    void TagIndexAdd(Entity& e);
    void Compact();

    // The hooks that run every step or frame, each with its list below.
    enum Hook { kStepHook, kFrameHook, kLateFrameHook, kHooks };
    static constexpr unsigned kHookSkipBits[kHooks] = {Script::kSkipPhysicsStep, Script::kSkipFrame,
                                                       Script::kSkipLateFrame};
    // Calls `f` on every running script that has the hook, in creation order, and drops from
    // the hook's list the entries of scripts that are gone.
    template <class F>
    void ForEachRunningScript(Hook hook, F&& f);
    // Puts the script at scripts_[index] on the hook lists it is not known to be off.
    void AddToHookLists(uint32_t index);

    Engine* engine_;
    std::string name_;
    int buildIndex_ = -1;
    std::vector<std::unique_ptr<Entity>> entities_;  // creation order; null after destruction
    std::vector<Script*> scripts_;                   // creation order; null after destruction
    // The hooks each entry of scripts_ lacks (a copy of its skip bits, fixed by its type), and
    // kNotRunning while it is inactive or has not begun, so that the per-step passes skip those
    // without touching the script.
    std::vector<unsigned> scriptSkips_;
    static constexpr unsigned kNotRunning = 1u << 31;
    // Per hook, the indices (into scripts_) of the scripts that have it, ascending. Most
    // scripts lack most hooks, and a pass over every script to find the few that have one would
    // read the whole of scripts_ and scriptSkips_ for each hook: a script goes on the lists of
    // the hooks its type overrides when attached, and each pass drops the entries of scripts
    // that are gone. Rebuilt when the scene closes its lists up (the indices move then).
    std::vector<uint32_t> hookLists_[kHooks];
    // Brings the script's kNotRunning bit up to date with its active and begun flags.
    void NoteRunning(const Script& s);
    // Entities and scripts destroyed since the last compaction (holes in the two lists).
    size_t holes_ = 0;
    std::vector<Ref<Script>> pendingBegins_;
    // Per tag, its entities in creation order. A removal only clears the entry (a list such as
    // "Untagged" holds most of the scene, and closing it up at every death would move it all);
    // cleared entries go at the next close-up. Each entry keeps its sequence so the lists are
    // searched without touching the entities.
    struct TagEntry {
        uint64_t sequence = 0;
        Entity* entity = nullptr;  // null once removed
    };
    std::unordered_map<std::string, std::vector<TagEntry>> tagIndex_;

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
    // Hook passes under way. Closing the lists up renumbers them under a pass's feet, so a
    // close-up asked for inside a hook (an unload, a discarded build) waits for the next
    // destroy pass, and the pass walks on over entries that are gone.
    int passesRunning_ = 0;
    bool compactWaiting_ = false;

    // Per type looked up by FindObjectOfType / FindObjectsOfType, every script that is one (as
    // dynamic_cast has it: base classes and interfaces too), in creation order, with its
    // address as that type. Made at the first lookup of the type from the scripts there are,
    // then kept up to date as scripts are attached; entries of destroyed scripts test dead and
    // go when the lists are closed up.
    struct TypedScript {
        Script* script;
        Liveness token;
        void* asType;
    };
    struct TypeList {
        void* (*cast)(Script*) = nullptr;
        std::vector<TypedScript> scripts;
    };
    template <class T>
    const TypeList& ListOf() const;
    const TypeList& ListFor(std::type_index type, void* (*cast)(Script*)) const;
    // Puts a newly attached script on the lists of the types it is.
    void AddToTypeLists(Script& s);
    mutable std::unordered_map<std::type_index, TypeList> typeLists_;
    // Per dynamic type of a script, the lists it goes on; forgotten when a list is added.
    mutable std::unordered_map<std::type_index, std::vector<TypeList*>> listsOfDynamicType_;

    RoutineScheduler routines_;
    DelayScheduler delays_;
    TweenManager tweens_;
    std::unique_ptr<PhysicsSystem> physics_;
};

template <class T>
const Scene::TypeList& Scene::ListOf() const {
    return ListFor(std::type_index(typeid(T)),
                   [](Script* s) -> void* { return static_cast<void*>(dynamic_cast<T*>(s)); });
}

template <class T>
Ref<T> Scene::FindObjectOfType() const {
    for (const TypedScript& t : ListOf<T>().scripts) {
        if (t.token.Alive() && t.script->IsActive()) {
            return Ref<T>(static_cast<T*>(t.asType), t.token);
        }
    }
    return Ref<T>();
}

template <class T>
std::vector<Ref<T>> Scene::FindObjectsOfType() const {
    std::vector<Ref<T>> out;
    for (const TypedScript& t : ListOf<T>().scripts) {
        if (t.token.Alive() && t.script->IsActive()) {
            out.emplace_back(static_cast<T*>(t.asType), t.token);
        }
    }
    return out;
}

}  // namespace engine
