/*
 * Hands a script's routine calls to the scheduler of its scene, reached through entity_, with the
 * script as owner.
 */
#include "engine/core/Script.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace engine {

Script::~Script() = default;

Scene& Script::GetScene() const {
    return entity_->GetScene();
}

RoutineHandle Script::StartRoutine(Routine routine) {
    if (!Exists() || !active_) {
        Log::Warning("a routine was started on an inactive script of '" + entity_->Name() +
                     "'; it does not run");
        return RoutineHandle();
    }
    // During a physics step this start time is the step's, not the frame's.
    return GetScene().Routines().Start(*this, std::move(routine), Time::timeAsDouble());
}

void Script::StopRoutine(const RoutineHandle& handle) {
    // A refused start returns an empty handle, which is ignored here.
    if (handle) {
        GetScene().Routines().Stop(handle);
    }
}

void Script::StopAllRoutines() {
    GetScene().Routines().StopAllOf(*this);
}

}  // namespace engine
