/*
 * Plays a shared controller that is only read here; what changes lives in the values, the layer
 * states and the settled flag. Setters resolve a name or id to an index and pass through Write,
 * which clears the flag when a value changes. Update then tests transitions against those values,
 * moves the layers and sets the flag again if nothing moved. While the flag is set, Update skips
 * the search, so code that changes a value or a state without Write must clear the flag itself.
 */
#include "engine/anim/AnimatorStateMachine.h"

#include <cmath>
#include <utility>

#include "engine/core/Log.h"

namespace engine {

// From here on controller_ is never null, so the other methods dereference it unchecked. Both
// arrays must have their sizes before Rebind, which indexes them by the controller's parameters
// and layers.
AnimatorStateMachine::AnimatorStateMachine(std::shared_ptr<const AnimatorController> controller)
    : controller_(std::move(controller)) {
    if (!controller_) {
        Log::Error("Animator: no controller given; playing an empty one");
        controller_ = std::make_shared<const AnimatorController>();
    }
    values_.Reset(controller_->Parameters().size());
    layers_.Reset(controller_->Layers().size());
    Rebind();
}

// Assigns the values directly instead of through Write, so write counts survive a rebind.
void AnimatorStateMachine::Rebind() {
    const std::vector<AnimatorParameter>& parameters = controller_->Parameters();
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        values_[i].boolValue = parameters[i].defaultBool;  // False for triggers.
        values_[i].floatValue = parameters[i].defaultFloat;
        values_[i].intValue = parameters[i].defaultInt;
    }
    const std::vector<AnimatorLayer>& layers = controller_->Layers();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        layers_[i].state = layers[i].initialState;
        layers_[i].time = 0;
    }
    // Cleared unconditionally, as the initial states and defaults may allow transitions that the
    // previous ones did not.
    settled_ = false;
}

// The whole text is the key, so a message containing a changing number would log again for each
// new number. Const getters warn too, which is why the set is mutable.
void AnimatorStateMachine::WarnOnce(const std::string& text) const {
    if (!warned_) {
        warned_ = std::make_unique<std::set<std::string>>();
    }
    if (warned_->insert(text).second) {
        const std::string& name = controller_->Name();
        Log::Warning((name.empty() ? std::string("Animator: ") : "Animator \"" + name + "\": ") +
                     text);
    }
}

// Bool and Trigger count as different types here although both are stored in boolValue: GetBool on
// a trigger warns and gives false.
int AnimatorStateMachine::Lookup(std::string_view name, AnimatorParameterType type) const {
    int index = controller_->FindParameter(name);
    if (index < 0) {
        WarnOnce("unknown parameter \"" + std::string(name) + "\" ignored");
        return -1;
    }
    AnimatorParameterType actual = controller_->Parameters()[static_cast<std::size_t>(index)].type;
    if (actual != type) {
        WarnOnce("parameter \"" + std::string(name) + "\" is a " +
                 AnimatorParameterTypeName(actual) + ", not a " + AnimatorParameterTypeName(type) +
                 "; ignored");
        return -1;
    }
    return index;
}

bool AnimatorStateMachine::GetBool(std::string_view name) const {
    return GetBool(ParameterId(name, AnimatorParameterType::Bool));
}

void AnimatorStateMachine::SetBool(std::string_view name, bool value) {
    SetBool(ParameterId(name, AnimatorParameterType::Bool), value);
}

void AnimatorStateMachine::SetBool(AnimatorParameterId id, bool value) {
    // The comparison is signed, so a none id (-1) passes the assert and is turned away by the test
    // below, before the cast to size_t would make it a huge index.
    assert(id.index < static_cast<int>(values_.size()) && "an id of another controller");
    if (!id.IsNone()) {
        Write(static_cast<std::size_t>(id.index), &Value::boolValue, value);
    }
}

float AnimatorStateMachine::GetFloat(std::string_view name) const {
    int i = Lookup(name, AnimatorParameterType::Float);
    return i >= 0 ? values_[static_cast<std::size_t>(i)].floatValue : 0.0f;
}

void AnimatorStateMachine::SetFloat(std::string_view name, float value) {
    int i = Lookup(name, AnimatorParameterType::Float);
    if (i < 0) {
        return;
    }
    // A NaN never equals itself, so Write would see a change on each call and the machine could
    // not settle. The refused value is not counted as a write, and the message leaves it out so
    // that it logs once per name.
    if (!std::isfinite(value)) {
        WarnOnce("a value that is not finite for \"" + std::string(name) + "\" ignored");
        return;
    }
    Write(static_cast<std::size_t>(i), &Value::floatValue, value);
}

int AnimatorStateMachine::GetInteger(std::string_view name) const {
    int i = Lookup(name, AnimatorParameterType::Int);
    return i >= 0 ? values_[static_cast<std::size_t>(i)].intValue : 0;
}

void AnimatorStateMachine::SetInteger(std::string_view name, int value) {
    int i = Lookup(name, AnimatorParameterType::Int);
    if (i >= 0) {
        Write(static_cast<std::size_t>(i), &Value::intValue, value);
    }
}

void AnimatorStateMachine::SetTrigger(std::string_view name) {
    int i = Lookup(name, AnimatorParameterType::Trigger);
    if (i >= 0) {
        // Triggers are flags, not counters: two calls before an Update give one set trigger,
        // though WriteCount rises by two.
        Write(static_cast<std::size_t>(i), &Value::boolValue, true);
    }
}

void AnimatorStateMachine::ResetTrigger(std::string_view name) {
    int i = Lookup(name, AnimatorParameterType::Trigger);
    if (i >= 0) {
        Write(static_cast<std::size_t>(i), &Value::boolValue, false);
    }
}

bool AnimatorStateMachine::IsTriggerSet(std::string_view name) const {
    int i = Lookup(name, AnimatorParameterType::Trigger);
    return i >= 0 && values_[static_cast<std::size_t>(i)].boolValue;
}

bool AnimatorStateMachine::HasParameter(std::string_view name, AnimatorParameterType type) const {
    int i = controller_->FindParameter(name);
    return i >= 0 && controller_->Parameters()[static_cast<std::size_t>(i)].type == type;
}

// Unlike the getters, this accepts a parameter of any type and gives no warning.
int AnimatorStateMachine::WriteCount(std::string_view name) const {
    int i = controller_->FindParameter(name);
    return i >= 0 ? values_[static_cast<std::size_t>(i)].writes : 0;
}

const AnimatorState& AnimatorStateMachine::CurrentState(int layer) const {
    // Static because the function returns a reference, which has to outlive the call.
    static const AnimatorState kNone;
    if (layer < 0 || layer >= LayerCount()) {
        WarnOnce("no layer " + std::to_string(layer) + " (the controller has " +
                 std::to_string(LayerCount()) + ")");
        return kNone;
    }
    const AnimatorLayer& authored = controller_->Layers()[static_cast<std::size_t>(layer)];
    return authored
        .states[static_cast<std::size_t>(layers_[static_cast<std::size_t>(layer)].state)];
}

float AnimatorStateMachine::TimeInState(int layer) const {
    if (layer < 0 || layer >= LayerCount()) {
        WarnOnce("no layer " + std::to_string(layer) + " (the controller has " +
                 std::to_string(LayerCount()) + ")");
        return 0.0f;
    }
    return layers_[static_cast<std::size_t>(layer)].time;
}

// The parameter's type, not the mode, picks the int or float pair. Comparisons are strict and
// exact: with a threshold of 3, an int value of 3 satisfies equals but neither greater nor less.
bool AnimatorStateMachine::Holds(const AnimatorCondition& condition) const {
    const Value& value = values_[static_cast<std::size_t>(condition.parameter)];
    bool isInt = controller_->Parameters()[static_cast<std::size_t>(condition.parameter)].type ==
                 AnimatorParameterType::Int;
    switch (condition.mode) {
        case AnimatorConditionMode::True:
        case AnimatorConditionMode::Trigger:
            return value.boolValue;
        case AnimatorConditionMode::False:
            return !value.boolValue;
        case AnimatorConditionMode::Greater:
            return isInt ? value.intValue > condition.intValue
                         : value.floatValue > condition.floatValue;
        case AnimatorConditionMode::Less:
            return isInt ? value.intValue < condition.intValue
                         : value.floatValue < condition.floatValue;
        case AnimatorConditionMode::Equals:
            return isInt ? value.intValue == condition.intValue
                         : value.floatValue == condition.floatValue;
        case AnimatorConditionMode::NotEquals:
            return isInt ? value.intValue != condition.intValue
                         : value.floatValue != condition.floatValue;
    }
    return false;
}

void AnimatorStateMachine::Update(float dt) {
    if (!std::isfinite(dt) || dt < 0) {
        WarnOnce("a time step that is negative or not finite counts as 0");
        // A NaN added to a layer's time would stay there until the next transition or Rebind.
        dt = 0;
    }
    if (settled_) {
        for (std::size_t l = 0; l < layers_.size(); ++l) {
            layers_[l].time += dt;
        }
        return;
    }
    // Triggers are cleared after every layer has looked, so layers sharing a trigger all see it.
    std::vector<int> used;
    bool moved = false;
    const std::vector<AnimatorLayer>& layers = controller_->Layers();
    for (std::size_t l = 0; l < layers.size(); ++l) {
        LayerPlay& play = layers_[l];
        play.time += dt;
        // Only the transitions that leave the current state, still in authored order.
        for (int t : controller_->Leaving(static_cast<int>(l), play.state)) {
            const AnimatorTransition& transition =
                layers[l].transitions[static_cast<std::size_t>(t)];
            // Stays true when there are no conditions, so such a transition fires as soon as it is
            // reached and hides those after it.
            bool allHold = true;
            for (const AnimatorCondition& condition : transition.conditions) {
                allHold = allHold && Holds(condition);
            }
            if (!allHold) {
                continue;
            }
            // Collected only once all conditions hold, so a trigger tested by a transition that
            // failed on another condition stays set. Duplicates from several layers are harmless,
            // since clearing twice changes nothing.
            for (const AnimatorCondition& condition : transition.conditions) {
                if (condition.mode == AnimatorConditionMode::Trigger) {
                    used.push_back(condition.parameter);
                }
            }
            play.state = transition.to;
            // The step just added is dropped, not carried over: at 0.30 s with dt 0.02 the time
            // reaches 0.32, then the new state starts at 0, not 0.02.
            play.time = 0;
            moved = true;
            break;
        }
    }
    for (int parameter : used) {
        // Bypasses Write so that using a trigger is not counted. The settled flag needs no care
        // here, because a used trigger implies that a layer moved.
        values_[static_cast<std::size_t>(parameter)].boolValue = false;
    }
    // After a move the new state's transitions are still untested. With unconditional A to B and B
    // to C, and none leaving C, the first two Updates move, the third finds nothing and settles,
    // and the fourth takes the short path.
    settled_ = !moved;
}

}  // namespace engine
