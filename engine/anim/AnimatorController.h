#pragma once
// An animation state machine as authored in assets/anim/*.json: typed parameters, and layers
// of named states joined by transitions on parameter conditions. A controller is plain data,
// parsed and checked once and then shared by every AnimatorStateMachine that plays it.
// docs/animator-format.md describes the format.
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

enum class AnimatorParameterType { Bool, Trigger, Float, Int };
// "bool", "trigger", "float", "int": the names used in the files.
const char* AnimatorParameterTypeName(AnimatorParameterType type);

enum class AnimatorConditionMode { True, False, Trigger, Greater, Less, Equals, NotEquals };
// "true", "false", "trigger", "greater", "less", "equals", "notEquals".
const char* AnimatorConditionModeName(AnimatorConditionMode mode);

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    // The value of the parameter's type after construction and Rebind(); triggers start clear.
    bool defaultBool = false;
    float defaultFloat = 0;
    int defaultInt = 0;
};

struct AnimatorCondition {
    int parameter = 0;  // Index into AnimatorController::Parameters().
    AnimatorConditionMode mode = AnimatorConditionMode::True;
    // The threshold of greater/less/equals/notEquals, by the parameter's type.
    float floatValue = 0;
    int intValue = 0;
};

struct AnimatorState {
    std::string name;
    std::string pose;  // The renderer's pose; the state's name unless authored.
    bool loop = true;
};

struct AnimatorTransition {
    static constexpr int kAnyState = -1;

    int from = kAnyState;  // A state index in the layer, or kAnyState.
    int to = 0;
    std::vector<AnimatorCondition> conditions;  // All must hold; none means always.
};

struct AnimatorLayer {
    std::string name;
    int initialState = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;  // In authored order, which is their priority.
};

class AnimatorController {
public:
    // The reserved name for transitions that leave from every state.
    static constexpr const char* kAnyStateName = "Any";

    // An empty controller: no parameters, no layers.
    AnimatorController() = default;

    // Builds a controller from its JSON document, checking every name, type and reference.
    // On the first problem returns nothing and sets `error` to the JSON path and the reason,
    // e.g. `layers[0].transitions[2].conditions[0].mode: unknown mode "tru" (...)`.
    static std::optional<AnimatorController> Parse(const nlohmann::json& doc, std::string& error);

    const std::vector<AnimatorParameter>& Parameters() const { return parameters_; }
    const std::vector<AnimatorLayer>& Layers() const { return layers_; }
    // The index of the named parameter, or -1.
    int FindParameter(std::string_view name) const;
    // The index of the named state in the layer, or -1 (also for a layer out of range).
    int FindState(int layer, std::string_view name) const;
    // The transitions that can leave `state` of `layer` (from that state, or from "Any" to
    // another state), as indices into the layer's transitions in authored order: all that a
    // state machine in that state has to try. Both indices must be in range.
    const std::vector<int>& TransitionsLeaving(int layer, int state) const {
        return leaving_[static_cast<std::size_t>(layer)][static_cast<std::size_t>(state)];
    }

    // A name for log lines (the asset's name), set by whoever loads it; empty by default.
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

private:
    // Fills leaving_ from the parsed layers.
    void IndexTransitions();

    std::string name_;
    std::vector<AnimatorParameter> parameters_;
    std::vector<AnimatorLayer> layers_;
    std::vector<std::vector<std::vector<int>>> leaving_;  // [layer][state], see above
};

}  // namespace engine
