/*
 * Turns a JSON document into a checked animation controller in which names are replaced by
 * indices. Parse reads the parameters first and then the layers, and within a layer the states
 * come before the transitions, because each later part looks up names from the earlier ones. Any
 * problem is thrown as a ParseFailure carrying the path of the offending value, and Parse turns it
 * into an error string. Once all layers are in, IndexTransitions groups each layer's transitions
 * by the state they leave, so that they can be found without scanning the whole layer.
 */
#include "engine/anim/AnimatorController.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/core/Quote.h"

namespace engine {
namespace {

using nlohmann::json;

// Thrown inside the parser only, caught by Parse: the first problem ends the parse.
struct ParseFailure {
    std::string message;
};

// Joins the place and the reason, as in "layers[0].name: missing". An empty path stands for the
// document itself and is shown as "root". It does not return, so callers may use the checked value
// right after the test.
[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
    throw ParseFailure{(path.empty() ? std::string("root") : path) + ": " + reason};
}

// Paths under the root get no leading dot: an empty path and "layers" give "layers", while
// "layers[0]" and "name" give "layers[0].name".
std::string Member(const std::string& path, const char* key) {
    return path.empty() ? std::string(key) : path + "." + key;
}

std::string Element(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

// Names to their index, for the checks of a parse (a file may hold many states).
using NameIndex = std::unordered_map<std::string, int>;

// The integer test has to come before the number test, because the JSON library counts integers as
// numbers too. Whatever matches none of the tests is reported as null.
const char* TypeOf(const json& value) {
    if (value.is_number_integer()) {
        return "an integer";
    }
    if (value.is_number()) {
        return "a number";
    }
    if (value.is_string()) {
        return "a string";
    }
    if (value.is_boolean()) {
        return "a bool";
    }
    if (value.is_array()) {
        return "an array";
    }
    if (value.is_object()) {
        return "an object";
    }
    return "null";
}

void ExpectObject(const json& value, const std::string& path) {
    if (!value.is_object()) {
        Fail(path, std::string("expected an object, got ") + TypeOf(value));
    }
}

// Every member must be one of `allowed`: a misspelt field is an error, not a silent default.
void CheckFields(const json& object, const std::string& path,
                 std::initializer_list<const char*> allowed) {
    // Callers run ExpectObject first, so a value of the wrong type is reported as such and not as
    // a set of unknown fields.
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (const char* name : allowed) {
            known = known || key == name;
        }
        if (!known) {
            std::string list;
            for (const char* name : allowed) {
                list += (list.empty() ? "" : ", ") + std::string(name);
            }
            Fail(Member(path, Excerpt(key).c_str()), "unknown field (expected " + list + ")");
        }
    }
}

// Null means the key is absent. A key present with a JSON null still gives a pointer, so
// "default": null reaches the typed reader and fails with "got null" instead of counting as left
// out. The pointer refers into the document and holds only as long as it does.
const json* Find(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const json& Require(const json& object, const std::string& path, const char* key) {
    const json* value = Find(object, key);
    if (value == nullptr) {
        Fail(Member(path, key), "missing");
    }
    return *value;
}

// An empty array passes; callers that need at least one element check that themselves.
const json& RequireArray(const json& object, const std::string& path, const char* key) {
    const json& value = Require(object, path, key);
    if (!value.is_array()) {
        Fail(Member(path, key), std::string("expected an array, got ") + TypeOf(value));
    }
    return value;
}

std::string ReadString(const json& value, const std::string& path) {
    if (!value.is_string()) {
        Fail(path, std::string("expected a string, got ") + TypeOf(value));
    }
    return value.get<std::string>();
}

// For names that other parts of the document or scripts look up. Uniqueness is left to the caller,
// which holds the index of names seen so far.
std::string ReadName(const json& object, const std::string& path, const char* key) {
    std::string name = ReadString(Require(object, path, key), Member(path, key));
    if (name.empty()) {
        Fail(Member(path, key), "must not be empty");
    }
    return name;
}

bool ReadBool(const json& value, const std::string& path) {
    if (!value.is_boolean()) {
        Fail(path, std::string("expected a bool, got ") + TypeOf(value));
    }
    return value.get<bool>();
}

float ReadFloat(const json& value, const std::string& path) {
    if (!value.is_number()) {
        Fail(path, std::string("expected a number, got ") + TypeOf(value));
    }
    double number = value.get<double>();
    // The range is tested on the double, before the cast, because converting a double beyond the
    // float range is undefined. For example 1e39 is refused, while an integer such as 2 is
    // accepted and becomes 2.0f.
    if (!std::isfinite(number) || std::fabs(number) > FLT_MAX) {
        Fail(path, value.dump() + " is outside the float range");
    }
    return static_cast<float>(number);
}

// Only numbers the JSON library stores as integers pass, so 2.0 is refused as "a number".
int ReadInt(const json& value, const std::string& path) {
    if (!value.is_number_integer()) {
        Fail(path, std::string("expected an integer, got ") + TypeOf(value));
    }
    // The library keeps large positive integers as unsigned 64-bit values. Reading those as signed
    // could wrap, turning 18446744073709551615 into -1, which would pass the test. So unsigned
    // values are compared unsigned, where 3000000000 fails against 2147483647, and the rest are
    // compared signed at both ends.
    bool inRange = value.is_number_unsigned()
                       ? value.get<std::uint64_t>() <=
                             static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                       : value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                             value.get<std::int64_t>() <= std::numeric_limits<int>::max();
    if (!inRange) {
        Fail(path, value.dump() + " is outside the 32-bit range");
    }
    return value.get<int>();
}

// The parser finds a type by comparing its name with each entry here, so a type absent from this
// list cannot be used in a file.
constexpr AnimatorParameterType kParameterTypes[] = {
    AnimatorParameterType::Bool, AnimatorParameterType::Trigger, AnimatorParameterType::Float,
    AnimatorParameterType::Int};

// Searched in the same way for the modes of conditions; a new mode also needs its cases in
// ModeFits, ModeHasValue and AnimatorConditionModeName.
constexpr AnimatorConditionMode kConditionModes[] = {
    AnimatorConditionMode::True,     AnimatorConditionMode::False, AnimatorConditionMode::Trigger,
    AnimatorConditionMode::Greater,  AnimatorConditionMode::Less,  AnimatorConditionMode::Equals,
    AnimatorConditionMode::NotEquals};

// Bools take true and false, triggers take trigger, and floats and ints share the four
// comparisons. ParseCondition relies on this split when it picks how to read the value.
bool ModeFits(AnimatorConditionMode mode, AnimatorParameterType type) {
    switch (mode) {
        case AnimatorConditionMode::True:
        case AnimatorConditionMode::False:
            return type == AnimatorParameterType::Bool;
        case AnimatorConditionMode::Trigger:
            return type == AnimatorParameterType::Trigger;
        case AnimatorConditionMode::Greater:
        case AnimatorConditionMode::Less:
        case AnimatorConditionMode::Equals:
        case AnimatorConditionMode::NotEquals:
            return type == AnimatorParameterType::Float || type == AnimatorParameterType::Int;
    }
    return false;
}

// The comparing modes take a `value`; true, false and trigger test the parameter alone.
bool ModeHasValue(AnimatorConditionMode mode) {
    return mode == AnimatorConditionMode::Greater || mode == AnimatorConditionMode::Less ||
           mode == AnimatorConditionMode::Equals || mode == AnimatorConditionMode::NotEquals;
}

// The type is settled before the default, since it decides which reader the default goes through:
// 1.5 is fine for a float but fails for an int.
AnimatorParameter ParseParameter(const json& item, const std::string& path) {
    ExpectObject(item, path);
    CheckFields(item, path, {"name", "type", "default"});
    AnimatorParameter parameter;
    parameter.name = ReadName(item, path, "name");
    std::string typePath = Member(path, "type");
    std::string typeName = ReadString(Require(item, path, "type"), typePath);
    bool knownType = false;
    for (AnimatorParameterType type : kParameterTypes) {
        if (typeName == AnimatorParameterTypeName(type)) {
            parameter.type = type;
            knownType = true;
        }
    }
    if (!knownType) {
        Fail(typePath,
             "unknown type " + Quote(typeName) + " (expected bool, trigger, float or int)");
    }
    // Without a default the parameter keeps the initial value from its own declaration.
    if (const json* value = Find(item, "default")) {
        std::string defaultPath = Member(path, "default");
        switch (parameter.type) {
            case AnimatorParameterType::Bool:
                parameter.defaultBool = ReadBool(*value, defaultPath);
                break;
            case AnimatorParameterType::Float:
                parameter.defaultFloat = ReadFloat(*value, defaultPath);
                break;
            case AnimatorParameterType::Int:
                parameter.defaultInt = ReadInt(*value, defaultPath);
                break;
            case AnimatorParameterType::Trigger:
                Fail(defaultPath, "a trigger has no default (it always starts clear)");
        }
    }
    return parameter;
}

// Needs the controller's parameters to be complete already, with parameterIndex giving each one's
// position in that list.
AnimatorCondition ParseCondition(const json& item, const std::string& path,
                                 const AnimatorController& controller,
                                 const NameIndex& parameterIndex) {
    ExpectObject(item, path);
    CheckFields(item, path, {"param", "mode", "value"});
    AnimatorCondition condition;

    std::string paramPath = Member(path, "param");
    std::string paramName = ReadString(Require(item, path, "param"), paramPath);
    auto foundParameter = parameterIndex.find(paramName);
    condition.parameter = foundParameter == parameterIndex.end() ? -1 : foundParameter->second;
    if (condition.parameter < 0) {
        Fail(paramPath, "unknown parameter " + Quote(paramName));
    }
    // The index is valid here: Parse records position i for a name and then appends that parameter
    // as element i.
    const AnimatorParameter& parameter =
        controller.Parameters()[static_cast<std::size_t>(condition.parameter)];

    std::string modePath = Member(path, "mode");
    std::string modeName = ReadString(Require(item, path, "mode"), modePath);
    bool knownMode = false;
    for (AnimatorConditionMode mode : kConditionModes) {
        if (modeName == AnimatorConditionModeName(mode)) {
            condition.mode = mode;
            knownMode = true;
        }
    }
    if (!knownMode) {
        Fail(modePath, "unknown mode " + Quote(modeName) +
                           " (expected true, false, trigger, greater, less, equals or notEquals)");
    }
    // Has to come before the value is read. Once it passes, a comparing mode implies a float or
    // int parameter, so the last branch below can treat everything that is not an int as a float.
    if (!ModeFits(condition.mode, parameter.type)) {
        Fail(modePath, "mode " + Quote(modeName) + " does not fit " +
                           AnimatorParameterTypeName(parameter.type) + " parameter " +
                           Quote(parameter.name));
    }

    std::string valuePath = Member(path, "value");
    const json* value = Find(item, "value");
    // A value beside true, false or trigger is an error rather than being ignored, so a file
    // cannot suggest a comparison that never takes place.
    if (!ModeHasValue(condition.mode)) {
        if (value != nullptr) {
            Fail(valuePath, "not used with mode " + Quote(modeName));
        }
    } else if (value == nullptr) {
        Fail(valuePath, "missing (mode " + Quote(modeName) + " compares with a value)");
    } else if (parameter.type == AnimatorParameterType::Int) {
        condition.intValue = ReadInt(*value, valuePath);
    } else {
        condition.floatValue = ReadFloat(*value, valuePath);
    }
    return condition;
}

// All states are read before any transition, so a transition may lead to a state listed anywhere
// in the layer. Transitions and the initial state are stored as positions in layer.states.
AnimatorLayer ParseLayer(const json& item, const std::string& path,
                         const AnimatorController& controller, const NameIndex& parameterIndex) {
    ExpectObject(item, path);
    CheckFields(item, path, {"name", "initial", "states", "transitions"});
    AnimatorLayer layer;
    layer.name = ReadName(item, path, "name");

    std::string statesPath = Member(path, "states");
    const json& states = RequireArray(item, path, "states");
    if (states.empty()) {
        Fail(statesPath, "needs at least one state");
    }
    NameIndex stateIndex;
    for (std::size_t i = 0; i < states.size(); ++i) {
        std::string statePath = Element(statesPath, i);
        ExpectObject(states[i], statePath);
        CheckFields(states[i], statePath, {"name", "pose", "loop"});
        AnimatorState state;
        state.name = ReadName(states[i], statePath, "name");
        // The name is kept out of the states because "from" uses it as a wildcard; a state called
        // that could not be told apart from it.
        if (state.name == AnimatorController::kAnyStateName) {
            Fail(Member(statePath, "name"), "\"Any\" is reserved for transitions from any state");
        }
        // emplace leaves an existing entry alone and reports false, which is how a duplicate
        // shows. Each pass adds one state or throws, so i is also the state's position in
        // layer.states.
        if (!stateIndex.emplace(state.name, static_cast<int>(i)).second) {
            Fail(Member(statePath, "name"), "duplicate state " + Quote(state.name));
        }
        // The pose defaults to the state's name, so it need only be given when the two differ.
        // Unlike the name, it may be an explicit empty string.
        state.pose = state.name;
        if (const json* pose = Find(states[i], "pose")) {
            state.pose = ReadString(*pose, Member(statePath, "pose"));
        }
        if (const json* loop = Find(states[i], "loop")) {
            state.loop = ReadBool(*loop, Member(statePath, "loop"));
        }
        layer.states.push_back(std::move(state));
    }

    // Gives -1 for an unknown name, which each caller turns into a failure at its own path.
    auto findState = [&stateIndex](const std::string& name) {
        auto found = stateIndex.find(name);
        return found == stateIndex.end() ? -1 : found->second;
    };

    std::string initialPath = Member(path, "initial");
    const json* initial = Find(item, "initial");
    if (initial == nullptr) {
        Fail(initialPath, "missing initial state");
    }
    std::string initialName = ReadString(*initial, initialPath);
    // "Any" is not in the index, so it is refused here as an unknown state.
    layer.initialState = findState(initialName);
    if (layer.initialState < 0) {
        Fail(initialPath, "unknown state " + Quote(initialName));
    }

    // Transitions are optional: without the key the layer is complete with its states alone. A key
    // that is present must hold an array, though an empty one is allowed.
    if (Find(item, "transitions") == nullptr) {
        return layer;
    }
    std::string transitionsPath = Member(path, "transitions");
    const json& transitions = RequireArray(item, path, "transitions");
    for (std::size_t i = 0; i < transitions.size(); ++i) {
        std::string transitionPath = Element(transitionsPath, i);
        ExpectObject(transitions[i], transitionPath);
        CheckFields(transitions[i], transitionPath, {"from", "to", "conditions"});
        AnimatorTransition transition;

        std::string fromPath = Member(transitionPath, "from");
        std::string from = ReadString(Require(transitions[i], transitionPath, "from"), fromPath);
        // Tested before the lookup, because the wildcard is in no state index and would otherwise
        // fail as unknown.
        if (from == AnimatorController::kAnyStateName) {
            transition.from = AnimatorTransition::kAnyState;
        } else {
            transition.from = findState(from);
            if (transition.from < 0) {
                Fail(fromPath, "unknown state " + Quote(from));
            }
        }

        std::string toPath = Member(transitionPath, "to");
        std::string to = ReadString(Require(transitions[i], transitionPath, "to"), toPath);
        if (to == AnimatorController::kAnyStateName) {
            Fail(toPath, "\"Any\" names no state to go to");
        }
        // The target may equal the source; a transition from a state to itself is accepted.
        transition.to = findState(to);
        if (transition.to < 0) {
            Fail(toPath, "unknown state " + Quote(to));
        }

        // A missing list and an empty one give the same result, a transition with no conditions.
        if (Find(transitions[i], "conditions") != nullptr) {
            std::string conditionsPath = Member(transitionPath, "conditions");
            const json& conditions = RequireArray(transitions[i], transitionPath, "conditions");
            for (std::size_t c = 0; c < conditions.size(); ++c) {
                transition.conditions.push_back(ParseCondition(
                    conditions[c], Element(conditionsPath, c), controller, parameterIndex));
            }
        }
        // File order is kept, and the position in this vector is the number by which
        // IndexTransitions refers to the transition.
        layer.transitions.push_back(std::move(transition));
    }
    return layer;
}

}  // namespace

// These strings are also the spelling the parser accepts in "type", so changing one changes which
// files load. The return after the switch is reached only by a value that is none of the
// enumerators.
const char* AnimatorParameterTypeName(AnimatorParameterType type) {
    switch (type) {
        case AnimatorParameterType::Bool:
            return "bool";
        case AnimatorParameterType::Trigger:
            return "trigger";
        case AnimatorParameterType::Float:
            return "float";
        case AnimatorParameterType::Int:
            return "int";
    }
    return "bool";
}

// As with the type names, the parser matches "mode" against these strings, so they are part of the
// file format.
const char* AnimatorConditionModeName(AnimatorConditionMode mode) {
    switch (mode) {
        case AnimatorConditionMode::True:
            return "true";
        case AnimatorConditionMode::False:
            return "false";
        case AnimatorConditionMode::Trigger:
            return "trigger";
        case AnimatorConditionMode::Greater:
            return "greater";
        case AnimatorConditionMode::Less:
            return "less";
        case AnimatorConditionMode::Equals:
            return "equals";
        case AnimatorConditionMode::NotEquals:
            return "notEquals";
    }
    return "true";
}

// The controller is built in a local, so a failure hands back nullopt and never a half-filled one.
// The error holds the first problem on failure and is cleared on success. Only ParseFailure is
// caught; other exceptions, such as running out of memory, pass through to the caller.
std::optional<AnimatorController> AnimatorController::Parse(const nlohmann::json& doc,
                                                            std::string& error) {
    AnimatorController controller;
    NameIndex parameterIndex;
    NameIndex layerIndex;
    try {
        ExpectObject(doc, "");
        CheckFields(doc, "", {"parameters", "layers"});
        // Parameters may be left out, but then any condition fails, as it has no parameter to
        // name.
        if (Find(doc, "parameters") != nullptr) {
            const json& parameters = RequireArray(doc, "", "parameters");
            for (std::size_t i = 0; i < parameters.size(); ++i) {
                std::string path = Element("parameters", i);
                AnimatorParameter parameter = ParseParameter(parameters[i], path);
                // The map stores its own copy of the name, so moving the parameter into the list
                // afterwards does not disturb the key.
                if (!parameterIndex.emplace(parameter.name, static_cast<int>(i)).second) {
                    Fail(Member(path, "name"), "duplicate parameter " + Quote(parameter.name));
                }
                controller.parameters_.push_back(std::move(parameter));
            }
        }
        const json& layers = RequireArray(doc, "", "layers");
        if (layers.empty()) {
            Fail("layers", "needs at least one layer");
        }
        for (std::size_t i = 0; i < layers.size(); ++i) {
            std::string path = Element("layers", i);
            AnimatorLayer layer = ParseLayer(layers[i], path, controller, parameterIndex);
            if (!layerIndex.emplace(layer.name, static_cast<int>(i)).second) {
                Fail(Member(path, "name"), "duplicate layer " + Quote(layer.name));
            }
            controller.layers_.push_back(std::move(layer));
        }
        // Runs last because it sizes its tables from the finished layers; they are not updated if
        // the layers change later.
        controller.IndexTransitions();
    } catch (const ParseFailure& failure) {
        error = failure.message;
        return std::nullopt;
    }
    error.clear();
    return controller;
}

// Own transitions of state s end up in own[ownStart[s]] up to, but not including, own[ownStart[s +
// 1]]. Take three states and transitions 0 to 3 leaving states 2, Any, 0 and 2. Counting gives
// ownStart 0, 1, 0, 2 and summing gives 0, 1, 1, 3. Then own is 2, 0, 3 and any is 1: state 0 has
// transition 2, state 1 has none, and state 2 has 0 and 3.
void AnimatorController::IndexTransitions() {
    index_.clear();
    index_.reserve(layers_.size());
    for (const AnimatorLayer& layer : layers_) {
        LayerIndex& index = index_.emplace_back();
        // A counting sort of the own transitions by the state they leave, keeping their order.
        index.ownStart.assign(layer.states.size() + 1, 0);
        // Each count goes one slot past its state, so that the running sum below leaves in slot s
        // the number of transitions of all the states before s.
        for (const AnimatorTransition& transition : layer.transitions) {
            if (transition.from != AnimatorTransition::kAnyState) {
                ++index.ownStart[static_cast<std::size_t>(transition.from) + 1];
            }
        }
        for (std::size_t s = 0; s < layer.states.size(); ++s) {
            index.ownStart[s + 1] += index.ownStart[s];
        }
        index.own.resize(static_cast<std::size_t>(index.ownStart.back()));
        // A write position for each state, starting at its first slot. It is a copy because
        // ownStart must keep the starts; the final total is dropped as it belongs to no state.
        std::vector<int> next(index.ownStart.begin(), index.ownStart.end() - 1);
        // Walking the transitions in file order and filling each range from the front keeps that
        // order within a state and in the Any list.
        for (std::size_t t = 0; t < layer.transitions.size(); ++t) {
            const AnimatorTransition& transition = layer.transitions[t];
            if (transition.from == AnimatorTransition::kAnyState) {
                index.any.push_back(static_cast<int>(t));
            } else {
                index.own[static_cast<std::size_t>(
                    next[static_cast<std::size_t>(transition.from)]++)] = static_cast<int>(t);
            }
        }
    }
}

// Copies what Leaving walks over into a new vector, in the same order. It allocates when there is
// anything to return, so Leaving suits frequent calls better.
std::vector<int> AnimatorController::TransitionsLeaving(int layer, int state) const {
    std::vector<int> out;
    for (int t : Leaving(layer, state)) {
        out.push_back(t);
    }
    return out;
}

// Counts the integers held by the index. Per layer that is the states plus one plus the
// transitions, since each transition is either in own or in any: the example at IndexTransitions
// gives 4 + 3 + 1 = 8. The size therefore grows with the sum of states and transitions, not their
// product.
std::size_t AnimatorController::TransitionIndexEntries() const {
    std::size_t entries = 0;
    for (const LayerIndex& index : index_) {
        entries += index.ownStart.size() + index.own.size() + index.any.size();
    }
    return entries;
}

// Compares the names one by one, exactly and with case, and gives -1 if none matches. Parse
// refuses duplicates, so at most one can match.
int AnimatorController::FindParameter(std::string_view name) const {
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        if (parameters_[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A layer out of range gives -1 just as an unknown name does, so the caller cannot tell the two
// apart. "Any" also gives -1, since no parsed state can have that name.
int AnimatorController::FindState(int layer, std::string_view name) const {
    if (layer < 0 || static_cast<std::size_t>(layer) >= layers_.size()) {
        return -1;
    }
    const std::vector<AnimatorState>& states = layers_[static_cast<std::size_t>(layer)].states;
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace engine
