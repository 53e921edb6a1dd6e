#pragma once
// One playing instance of an AnimatorController: its own parameter values and, per layer, the
// current state and the time spent in it. Many instances share one controller.
//
// Update(dt) moves each layer along at most one transition: the first one, in authored order,
// that leaves from the current state (an "Any" transition leaves from every state but its own
// target) and whose conditions all hold. Every layer sees the parameters as they were when
// Update began; afterwards the triggers that a fired transition tested are cleared. A trigger
// that no transition used stays set until one does or ResetTrigger clears it.
//
// Names that are not parameters, or parameters of another type, are ignored with one warning
// per name (and type asked for); getters then give false, 0 or 0.0.
//
// A script that sets the same parameter every frame can resolve its name once with ParameterId
// and pass the id instead: the id calls skip the search by name and do what the named calls do.
//
// Transitions depend on the parameters and the current states only (not on the time in state).
// So once an Update took no transition, the next ones take none either until a parameter
// changes value or the machine is rebound: until then Update only advances the time in state.
// Writing a parameter its current value changes nothing.
#include <cassert>
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/anim/InlineArray.h"

namespace engine {

// A parameter resolved by name and type: its index in the controller's parameters, or none (the
// name is not a parameter of that type). It holds for every machine playing the same controller.
struct AnimatorParameterId {
    int index = -1;
    bool IsNone() const { return index < 0; }
};

class AnimatorStateMachine {
public:
    // A null controller logs an error and plays an empty one.
    explicit AnimatorStateMachine(std::shared_ptr<const AnimatorController> controller);

    const AnimatorController& Controller() const { return *controller_; }

    bool GetBool(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    // The same by id: a none id gives false and writes nothing (its warning came when resolved).
    bool GetBool(AnimatorParameterId id) const {
        assert(id.index < static_cast<int>(values_.size()) && "an id of another controller");
        return !id.IsNone() && values_[static_cast<std::size_t>(id.index)].boolValue;
    }
    void SetBool(AnimatorParameterId id, bool value);
    float GetFloat(std::string_view name) const;
    // A value that is not finite is refused with a warning.
    void SetFloat(std::string_view name, float value);
    int GetInteger(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    // Whether a trigger is set and not yet used by a transition.
    bool IsTriggerSet(std::string_view name) const;

    // The id of the named parameter of that type for the id calls; when there is none, the
    // warning the named calls give (once per name and type) and a none id.
    AnimatorParameterId ParameterId(std::string_view name, AnimatorParameterType type) const {
        return AnimatorParameterId{Lookup(name, type)};
    }
    // True when the controller has a parameter of that name and type; never warns.
    bool HasParameter(std::string_view name, AnimatorParameterType type) const;
    // How many times the parameter was written by Set* or ResetTrigger since construction
    // (writes of an unchanged value count; Rebind and trigger use do not). 0 for unknown names.
    int WriteCount(std::string_view name) const;

    int LayerCount() const { return static_cast<int>(layers_.size()); }
    // The current state of a layer. A layer out of range warns once and gives an empty state.
    const AnimatorState& CurrentState(int layer) const;
    const std::string& CurrentStateName(int layer) const { return CurrentState(layer).name; }
    const std::string& CurrentPose(int layer) const { return CurrentState(layer).pose; }
    // Seconds of Update since the layer entered its current state (0 on entering).
    float TimeInState(int layer) const;

    // Back to every layer's initial state and every parameter's default; triggers clear.
    void Rebind();
    // Whether the next Update takes no transition whatever it finds: the last one took none and
    // no parameter changed value since (it then only advances the times in state).
    bool Settled() const { return settled_; }
    // Advances the time in state by `dt` seconds (a negative or non-finite step counts as 0,
    // with a warning) and takes at most one transition per layer.
    void Update(float dt);

private:
    struct Value {
        bool boolValue = false;  // Bool parameters and triggers.
        float floatValue = 0;
        int intValue = 0;
        int writes = 0;
    };
    struct LayerPlay {
        int state = 0;
        float time = 0;
    };

    // The index of the parameter when it exists with that type; otherwise warns once, -1.
    int Lookup(std::string_view name, AnimatorParameterType type) const;
    bool Holds(const AnimatorCondition& condition) const;
    // Writes a parameter's value (counting the write); a changed value unsettles the machine.
    template <class V>
    void Write(std::size_t index, V Value::*field, V value) {
        Value& v = values_[index];
        // Equal values (0 and -0 among them) hold the same conditions.
        settled_ = settled_ && v.*field == value;
        v.*field = value;
        ++v.writes;
    }
    void WarnOnce(const std::string& text) const;

    // Up to these counts (a character's controller fits) the values and layer states are part
    // of the machine; see InlineArray.
    static constexpr std::size_t kInlineLayers = 2;
    static constexpr std::size_t kInlineParameters = 4;

    std::shared_ptr<const AnimatorController> controller_;
    InlineArray<LayerPlay, kInlineLayers> layers_;
    InlineArray<Value, kInlineParameters> values_;  // Parallel to the controller's parameters.
    // The last Update took no transition and no parameter changed value since: the next one
    // takes none either.
    bool settled_ = false;
    // The warnings given so far; made at the first one, as most machines never warn.
    mutable std::unique_ptr<std::set<std::string>> warned_;
};

}  // namespace engine
