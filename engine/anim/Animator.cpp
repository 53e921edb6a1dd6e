/*
 * Gives scripts a way to drive an animation state machine that may be absent. onCreate builds the
 * machine from the controller, onFrame steps it by the frame time, and the other methods pass on
 * to it. Without a machine, getters return false, zero or an empty value and setters do nothing.
 */
#include "engine/anim/Animator.h"

#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {

// The controller is read only here, so it must be set before this runs.
void Animator::onCreate() {
    if (controller != nullptr) {
        // The controller is a run-wide asset that outlives every scene: share it without owning.
        machine_.emplace(std::shared_ptr<const AnimatorController>(
            controller, [](const AnimatorController*) {}));
    }
}

// The result is false in every case so that Ready can return it directly. The flag is mutable
// because const getters warn too.
bool Animator::WarnNoController() const {
    if (!warned_) {
        warned_ = true;
        Log::Warning("animator on '" + GetEntity().Name() +
                     "' has no controller; parameters ignored");
    }
    return false;
}

void Animator::onFrame() {
    if (machine_) {
        machine_->Update(Time::deltaTime());
    }
}

bool Animator::GetBool(std::string_view name) const {
    return Ready() && machine_->GetBool(name);
}
void Animator::SetBool(std::string_view name, bool value) {
    if (Ready()) {
        machine_->SetBool(name, value);
    }
}
AnimatorParameterId Animator::ParameterId(std::string_view name, AnimatorParameterType type) const {
    return Ready() ? machine_->ParameterId(name, type) : AnimatorParameterId{};
}
float Animator::GetFloat(std::string_view name) const {
    return Ready() ? machine_->GetFloat(name) : 0.0f;
}
void Animator::SetFloat(std::string_view name, float value) {
    if (Ready()) {
        machine_->SetFloat(name, value);
    }
}
int Animator::GetInteger(std::string_view name) const {
    return Ready() ? machine_->GetInteger(name) : 0;
}
void Animator::SetInteger(std::string_view name, int value) {
    if (Ready()) {
        machine_->SetInteger(name, value);
    }
}
void Animator::SetTrigger(std::string_view name) {
    if (Ready()) {
        machine_->SetTrigger(name);
    }
}
void Animator::ResetTrigger(std::string_view name) {
    if (Ready()) {
        machine_->ResetTrigger(name);
    }
}
// Layers run from 0 to LayerCount() - 1; anything outside gives an empty string instead of
// reaching the machine.
std::string Animator::CurrentStateName(int layer) const {
    if (!Ready() || layer < 0 || layer >= machine_->LayerCount()) {
        return std::string();
    }
    return machine_->CurrentStateName(layer);
}
std::string Animator::CurrentPose(int layer) const {
    if (!Ready() || layer < 0 || layer >= machine_->LayerCount()) {
        return std::string();
    }
    return machine_->CurrentPose(layer);
}
void Animator::Rebind() {
    if (Ready()) {
        machine_->Rebind();
    }
}
// Tests the machine directly instead of through Ready, so reading the count logs no warning and
// does not use up the single one.
int Animator::WriteCount(std::string_view name) const {
    return machine_ ? machine_->WriteCount(name) : 0;
}

}  // namespace engine
