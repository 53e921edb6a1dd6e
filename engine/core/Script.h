#pragma once
// Base of every behaviour attached to an entity: game scripts and engine components alike.
// Hooks default to nothing; the scene calls them at fixed points of the lifecycle and frame.
#include <string>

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
    // The base versions of the three per-step hooks mark the script as not having them, so the
    // scene's passes skip it from then on (overrides must not call these base versions).
    virtual void onPhysicsStep() { skipHooks_ |= kSkipPhysicsStep; }
    virtual void onFrame() { skipHooks_ |= kSkipFrame; }
    virtual void onLateFrame() { skipHooks_ |= kSkipLateFrame; }
    virtual void onDeactivate() {}
    virtual void onRemoved() {}
    virtual void onVolumeEnter(Collider& /*other*/) {}
    virtual void onVolumeExit(Collider& /*other*/) {}
    virtual void onContact(Collider& /*other*/) {}

    static constexpr unsigned kSkipPhysicsStep = 1;
    static constexpr unsigned kSkipFrame = 2;
    static constexpr unsigned kSkipLateFrame = 4;

private:
    friend class Entity;
    friend class Scene;
    unsigned skipHooks_ = 0;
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
