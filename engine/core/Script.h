#pragma once
// Base of every behaviour attached to an entity: game scripts and engine components alike.
// Hooks default to nothing; the scene calls them at fixed points of the lifecycle and frame.
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/routine/Routine.h"

namespace engine {

class Collider;
class Entity;
class Scene;

class Script : public Object {
public:
    Script() = default;
    ~Script() override;

    Entity& GetEntity() const { return *entity_; }
    Scene& GetScene() const;

    // Active: onActivate has run and no onDeactivate since (its entity is active in hierarchy).
    bool IsActive() const { return active_; }
    bool HasBegun() const { return begun_; }

    // Lookups relative to the script's entity.
    template <class T>
    Ref<T> GetComponent() const;
    template <class T>
    Ref<T> GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    Ref<T> GetComponentInParent() const;

    // Runs `routine` at once up to its first wait; it belongs to this script from then on and
    // ends, without resuming, when this script is deactivated or destroyed.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    // Hooks.
    virtual void onCreate() {}
    virtual void onActivate() {}
    virtual void onBegin() {}
    // The three per-step hooks are called only on scripts whose type overrides them (see
    // Make): the base versions do nothing, and an override may call them.
    virtual void onPhysicsStep() {}
    virtual void onFrame() {}
    virtual void onLateFrame() {}
    virtual void onDeactivate() {}
    virtual void onRemoved() {}
    virtual void onVolumeEnter(Collider& /*other*/) {}
    virtual void onVolumeExit(Collider& /*other*/) {}
    virtual void onContact(Collider& /*other*/) {}

    static constexpr unsigned kSkipPhysicsStep = 1;
    static constexpr unsigned kSkipFrame = 2;
    static constexpr unsigned kSkipLateFrame = 4;

    // The per-step hooks a script of type T lacks (kSkip* bits): those that neither T nor any
    // class between it and Script overrides.
    template <class T>
    static constexpr unsigned HooksLackedBy();

    // A new script of type T, told which per-step hooks its type lacks, so that the scene's
    // passes never visit it for those. Every script attached to an entity is made this way
    // (Entity::AddComponent, the type registry's makers).
    template <class T, class... Args>
    static std::unique_ptr<T> Make(Args&&... args);

    // Whether the script was made by Make (its lacked hooks are known).
    bool HooksDecided() const { return hooksDecided_; }

private:
    friend class Entity;
    friend class Scene;
    unsigned skipHooks_ = 0;
    bool hooksDecided_ = false;
    Entity* entity_ = nullptr;
    size_t sceneIndex_ = 0;
    bool created_ = false;
    bool active_ = false;
    bool begun_ = false;
    bool beginQueued_ = false;
    bool destroyQueued_ = false;
};

}  // namespace engine

#include "engine/core/Entity.h"

namespace engine {

template <class T>
constexpr unsigned Script::HooksLackedBy() {
    static_assert(std::is_base_of_v<Script, T>, "a script type");
    // &T::hook names the nearest class that declares it: Script itself when nothing overrides.
    using Hook = void (Script::*)();
    return (std::is_same_v<decltype(&T::onPhysicsStep), Hook> ? kSkipPhysicsStep : 0u) |
           (std::is_same_v<decltype(&T::onFrame), Hook> ? kSkipFrame : 0u) |
           (std::is_same_v<decltype(&T::onLateFrame), Hook> ? kSkipLateFrame : 0u);
}

template <class T, class... Args>
std::unique_ptr<T> Script::Make(Args&&... args) {
    auto script = std::make_unique<T>(std::forward<Args>(args)...);
    Script& base = *script;
    base.skipHooks_ = HooksLackedBy<T>();
    base.hooksDecided_ = true;
    return script;
}

template <class T>
Ref<T> Script::GetComponent() const {
    return entity_->GetComponent<T>();
}
template <class T>
Ref<T> Script::GetComponentInChildren(bool includeInactive) const {
    return entity_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
Ref<T> Script::GetComponentInParent() const {
    return entity_->GetComponentInParent<T>();
}

}  // namespace engine
