#pragma once
// The animation state machine component: an instance of an authored controller
// (assets/anim/NAME.json) whose parameters scripts set; it steps its transitions every frame and
// the renderer poses the model after the current state.
#include <cassert>
#include <optional>
#include <string>
#include <string_view>

#include "engine/anim/AnimatorController.h"
#include "engine/anim/AnimatorStateMachine.h"
#include "engine/core/Script.h"

namespace engine {

class Animator : public Script {
public:
    const AnimatorController* controller = nullptr;

    bool GetBool(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    // A name resolved once for scripts that set the same parameter every frame (the search by
    // name is then skipped). ParameterId warns as the named calls do (no controller, unknown
    // name, other type) and gives a none id, which the id calls ignore (GetBool gives false).
    // An id holds for this animator, or any other playing the same controller.
    AnimatorParameterId ParameterId(std::string_view name, AnimatorParameterType type) const;
    // An id other than none comes from a state machine, so only a none id needs to ask whether
    // there is one (and warn as a named call would when there is not).
    bool GetBool(AnimatorParameterId id) const {
        if (id.IsNone()) {
            Ready();
            return false;
        }
        assert(machine_ && "a parameter id on an animator without a controller");
        return machine_->GetBool(id);
    }
    void SetBool(AnimatorParameterId id, bool value) {
        if (id.IsNone()) {
            Ready();
            return;
        }
        assert(machine_ && "a parameter id on an animator without a controller");
        machine_->SetBool(id, value);
    }
    float GetFloat(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    int GetInteger(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    // The state now playing on a layer; empty without a controller or for a layer it lacks.
    std::string CurrentStateName(int layer) const;
    std::string CurrentPose(int layer) const;
    // Back to the initial states and the default parameter values.
    void Rebind();
    // Parameter writes so far (tests of write-only-on-change callers read it).
    int WriteCount(std::string_view name) const;
    AnimatorStateMachine* Machine() { return machine_ ? &*machine_ : nullptr; }
    // For readers of the state (the renderer's pose, the time in state).
    const AnimatorStateMachine* Machine() const { return machine_ ? &*machine_ : nullptr; }

    void onCreate() override;
    void onFrame() override;

private:
    // Whether there is a state machine; the first time there is none, a warning.
    bool Ready() const { return machine_.has_value() || WarnNoController(); }
    bool WarnNoController() const;

    // Held in the component itself: parameter calls of a crowd of characters every frame then
    // reach it without one more jump through memory.
    std::optional<AnimatorStateMachine> machine_;
    mutable bool warned_ = false;
};

}  // namespace engine
