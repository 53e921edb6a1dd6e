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
    class LeavingRange;
    LeavingRange Leaving(int layer, int state) const;
    // The same as a list (a copy; Leaving() walks them without one).
    std::vector<int> TransitionsLeaving(int layer, int state) const;
    // The index entries kept for Leaving(), over all layers: at most states + transitions + 1
    // per layer, whatever mix of "Any" and own transitions the layers hold.
    std::size_t TransitionIndexEntries() const;

    // A name for log lines (the asset's name), set by whoever loads it; empty by default.
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

private:
    // The transitions of one layer by where they leave from, each once: those of state s are
    // own[ownStart[s] .. ownStart[s + 1]), those from "Any" are `any`, both in authored order.
    struct LayerIndex {
        std::vector<int> ownStart;
        std::vector<int> own;
        std::vector<int> any;
    };

    // Fills index_ from the parsed layers.
    void IndexTransitions();

    std::string name_;
    std::vector<AnimatorParameter> parameters_;
    std::vector<AnimatorLayer> layers_;
    std::vector<LayerIndex> index_;  // by layer
};

// The indices of the transitions leaving one state, in authored order: the state's own and the
// "Any" ones (but those into the state itself) merged as they are walked.
class AnimatorController::LeavingRange {
public:
    class Iterator {
    public:
        int operator*() const { return OwnFirst() ? *own_ : *any_; }
        Iterator& operator++() {
            if (OwnFirst()) {
                ++own_;
            } else {
                ++any_;
                SkipIntoSelf();
            }
            return *this;
        }
        bool operator==(const Iterator& other) const {
            return own_ == other.own_ && any_ == other.any_;
        }
        bool operator!=(const Iterator& other) const { return !(*this == other); }

    private:
        friend class AnimatorController;
        Iterator(const int* own, const int* ownEnd, const int* any, const int* anyEnd,
                 const AnimatorTransition* transitions, int state)
            : own_(own),
              ownEnd_(ownEnd),
              any_(any),
              anyEnd_(anyEnd),
              transitions_(transitions),
              state_(state) {
            SkipIntoSelf();
        }
        bool OwnFirst() const { return own_ != ownEnd_ && (any_ == anyEnd_ || *own_ < *any_); }
        // An "Any" transition does not leave its own target.
        void SkipIntoSelf() {
            while (any_ != anyEnd_ && transitions_[*any_].to == state_) {
                ++any_;
            }
        }
        const int* own_;
        const int* ownEnd_;
        const int* any_;
        const int* anyEnd_;
        const AnimatorTransition* transitions_;
        int state_;
    };

    Iterator begin() const { return begin_; }
    Iterator end() const { return end_; }

private:
    friend class AnimatorController;
    LeavingRange(Iterator begin, Iterator end) : begin_(begin), end_(end) {}
    Iterator begin_;
    Iterator end_;
};

inline AnimatorController::LeavingRange AnimatorController::Leaving(int layer, int state) const {
    const LayerIndex& index = index_[static_cast<std::size_t>(layer)];
    const std::size_t s = static_cast<std::size_t>(state);
    const int* own = index.own.data() + index.ownStart[s];
    const int* ownEnd = index.own.data() + index.ownStart[s + 1];
    const int* any = index.any.data();
    const int* anyEnd = any + index.any.size();
    const AnimatorTransition* transitions =
        layers_[static_cast<std::size_t>(layer)].transitions.data();
    return LeavingRange(LeavingRange::Iterator(own, ownEnd, any, anyEnd, transitions, state),
                        LeavingRange::Iterator(ownEnd, ownEnd, anyEnd, anyEnd, transitions, state));
}

}  // namespace engine
