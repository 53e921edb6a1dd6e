#pragma once
// The animation state machine component: an instance of an authored controller
// (assets/anim/NAME.json) whose parameters scripts set; it steps its transitions every frame and
// the renderer poses the model after the current state.
#include <memory>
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
    AnimatorStateMachine* Machine() { return machine_.get(); }

    void onCreate() override;
    void onFrame() override;

private:
    bool Ready() const;
    std::unique_ptr<AnimatorStateMachine> machine_;
    mutable bool warned_ = false;
};

}  // namespace engine
