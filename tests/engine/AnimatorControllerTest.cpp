/*
 * Checks that animator controllers are parsed correctly from JSON and that the transitions leaving
 * a state can be found quickly and in order. Most tests start from one example document, either
 * reading back what Parse made of it or breaking one thing and comparing the whole error text.
 * Parse turns names into indices, and the later tests depend on those: a transition is known by
 * its place in its layer's list. The last two tests build large or mixed documents and hold the
 * index against a plain scan, its entry count and, for the large one, the heap it takes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "support/HeapCount.h"

namespace engine {
namespace {

using nlohmann::json;

// The example of docs/animator-format.md.
json Example() {
    // Builds a new document on each call, so a test may change its own. The tests refer to
    // parameters, states and transitions by position, so reordering anything here shifts the
    // indices and error paths they expect.
    return json::parse(R"({
      "parameters": [ {"name":"Moving","type":"bool","default":false},
                      {"name":"Die","type":"trigger"},
                      {"name":"Speed","type":"float","default":0.5},
                      {"name":"Kind","type":"int","default":2} ],
      "layers": [ { "name":"Base", "initial":"Idle",
                    "states": [ {"name":"Idle","pose":"idle","loop":true}, {"name":"Run"},
                                {"name":"Dead","pose":"die","loop":false} ],
                    "transitions": [
                      {"from":"Idle","to":"Run","conditions":[{"param":"Moving","mode":"true"}]},
                      {"from":"Run","to":"Idle","conditions":[{"param":"Moving","mode":"false"},
                                                             {"param":"Speed","mode":"less",
                                                              "value":0.1}]},
                      {"from":"Any","to":"Dead","conditions":[{"param":"Die","mode":"trigger"}]},
                      {"from":"Dead","to":"Idle"} ] } ] })");
}

TEST(AnimatorControllerTest, ParsesTheDocumentedExample) {
    // Filled beforehand to show that a successful parse clears the message and does not leave an
    // old one standing.
    std::string error = "stale";
    std::optional<AnimatorController> parsed = AnimatorController::Parse(Example(), error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(error, "");
    const AnimatorController& c = *parsed;

    ASSERT_EQ(c.Parameters().size(), 4u);
    EXPECT_EQ(c.Parameters()[1].type, AnimatorParameterType::Trigger);
    EXPECT_EQ(c.Parameters()[2].defaultFloat, 0.5f);
    EXPECT_EQ(c.Parameters()[3].type, AnimatorParameterType::Int);
    EXPECT_EQ(c.Parameters()[3].defaultInt, 2);
    EXPECT_EQ(c.FindParameter("Speed"), 2);
    // Names are matched with their case, and a name that is not found gives -1.
    EXPECT_EQ(c.FindParameter("speed"), -1);

    ASSERT_EQ(c.Layers().size(), 1u);
    const AnimatorLayer& base = c.Layers()[0];
    EXPECT_EQ(base.initialState, 0);
    EXPECT_EQ(base.states[1].pose, "Run");  // The pose defaults to the state's name,
    EXPECT_TRUE(base.states[1].loop);       // and states loop unless told otherwise.
    EXPECT_FALSE(base.states[2].loop);
    EXPECT_EQ(c.FindState(0, "Dead"), 2);
    // There is one layer, so layer 1 is out of range; that gives -1 like an unknown state.
    EXPECT_EQ(c.FindState(1, "Dead"), -1);

    ASSERT_EQ(base.transitions.size(), 4u);
    const AnimatorTransition& back = base.transitions[1];
    // Names have become positions in the layer's state list: Run is 1 and Idle is 0.
    EXPECT_EQ(back.from, 1);
    EXPECT_EQ(back.to, 0);
    ASSERT_EQ(back.conditions.size(), 2u);
    EXPECT_EQ(back.conditions[1].parameter, 2);
    EXPECT_EQ(back.conditions[1].mode, AnimatorConditionMode::Less);
    // The exact comparison holds because the threshold is kept as a float, like the literal; kept
    // as a double it would differ from 0.1f.
    EXPECT_EQ(back.conditions[1].floatValue, 0.1f);
    // "Any" is no entry in the state list, so it is stored as a special value in `from`.
    EXPECT_EQ(base.transitions[2].from, AnimatorTransition::kAnyState);
    // A transition may leave out its conditions altogether, which gives an empty list and no
    // error.
    EXPECT_TRUE(base.transitions[3].conditions.empty());
}

TEST(AnimatorControllerTest, ThresholdsKeepTheParameterType) {
    json doc = Example();
    // Replaces the whole list, so the two transitions below are numbers 0 and 1.
    doc["layers"][0]["transitions"] = json::parse(R"([
        {"from":"Idle","to":"Run","conditions":[{"param":"Kind","mode":"notEquals","value":-3}]},
        {"from":"Idle","to":"Run","conditions":[{"param":"Speed","mode":"equals","value":2}]}])");
    std::string error;
    auto c = AnimatorController::Parse(doc, error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->Layers()[0].transitions[0].conditions[0].intValue, -3);
    // A whole number in the JSON is accepted for a float parameter and stored as a float, while
    // the threshold of the int parameter above goes into its own integer field.
    EXPECT_EQ(c->Layers()[0].transitions[1].conditions[0].floatValue, 2.0f);
}

TEST(AnimatorControllerTest, TransitionsLeavingEachStateKeepTheAuthoredOrder) {
    // Two layers: "Any" transitions (one of them to a state that also has its own way out),
    // a transition that re-enters its state, and a state with no way out but "Any".
    json doc = json::parse(R"({
      "parameters": [ {"name":"Go","type":"bool"} ],
      "layers": [
        { "name":"Base", "initial":"A", "states": [ {"name":"A"}, {"name":"B"}, {"name":"C"} ],
          "transitions": [
            {"from":"A","to":"B"},
            {"from":"Any","to":"C"},
            {"from":"B","to":"B"},
            {"from":"C","to":"A"},
            {"from":"Any","to":"A"},
            {"from":"A","to":"C"} ] },
        { "name":"Arms", "initial":"Down", "states": [ {"name":"Down"}, {"name":"Up"} ],
          "transitions": [ {"from":"Any","to":"Up"} ] } ] })");
    std::string error;
    std::optional<AnimatorController> c = AnimatorController::Parse(doc, error);
    ASSERT_TRUE(c) << error;
    struct Case {
        int layer;
        const char* state;
        std::vector<int> leaving;
    };
    // The numbers are places in the layer's transition list. For A, the transitions 0 and 5 are
    // its own and 1 is "Any" to C. The result is {0, 1, 5}, so the two kinds are merged by place
    // and not put one after the other.
    const std::vector<Case> cases = {
        {0, "A", {0, 1, 5}},  // "Any" to A does not leave A.
        {0, "B", {1, 2, 4}},  // B to B re-enters.
        {0, "C", {3, 4}},     // "Any" to C does not leave C.
        {1, "Down", {0}},    {1, "Up", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.state));
        EXPECT_EQ(c->TransitionsLeaving(k.layer, c->FindState(k.layer, k.state)), k.leaving);
    }
}

// One way to spoil the example, with the full message expected for it.
struct ParseErrorCase {
    const char* what;
    std::function<void(json&)> change;  // Applied to the example.
    std::string error;
};

TEST(AnimatorControllerTest, ErrorsNameTheJsonPathAndTheReason) {
    const std::string layer = "layers[0]";
    // Parse reports a single error, so the order of its checks shows in these messages. Renaming
    // state 2 from "Dead" to "Idle" also leaves transitions pointing at a missing "Dead", yet the
    // duplicate state is what must be reported. Likewise an empty state list is reported before
    // the initial state that can no longer be found. A new case should break one rule, or rely on
    // this order knowingly.
    const std::vector<ParseErrorCase> cases = {
        {"root not an object", [](json& d) { d = json::array(); },
         "root: expected an object, got an array"},
        {"unknown top field", [](json& d) { d["layer"] = 1; },
         "layer: unknown field (expected parameters, layers)"},
        {"no layers", [](json& d) { d.erase("layers"); }, "layers: missing"},
        {"empty layers", [](json& d) { d["layers"] = json::array(); },
         "layers: needs at least one layer"},
        {"parameters not array", [](json& d) { d["parameters"] = json::object(); },
         "parameters: expected an array, got an object"},
        {"parameter without name", [](json& d) { d["parameters"][1].erase("name"); },
         "parameters[1].name: missing"},
        {"empty parameter name", [](json& d) { d["parameters"][1]["name"] = ""; },
         "parameters[1].name: must not be empty"},
        {"duplicate parameter", [](json& d) { d["parameters"][3]["name"] = "Moving"; },
         "parameters[3].name: duplicate parameter \"Moving\""},
        {"unknown type", [](json& d) { d["parameters"][0]["type"] = "boolean"; },
         "parameters[0].type: unknown type \"boolean\" (expected bool, trigger, float or int)"},
        {"bool default a number", [](json& d) { d["parameters"][0]["default"] = 1; },
         "parameters[0].default: expected a bool, got an integer"},
        {"trigger default", [](json& d) { d["parameters"][1]["default"] = false; },
         "parameters[1].default: a trigger has no default (it always starts clear)"},
        {"float default a string", [](json& d) { d["parameters"][2]["default"] = "1"; },
         "parameters[2].default: expected a number, got a string"},
        {"float default too big", [](json& d) { d["parameters"][2]["default"] = 1e39; },
         "parameters[2].default: 1e+39 is outside the float range"},
        {"int default a fraction", [](json& d) { d["parameters"][3]["default"] = 1.5; },
         "parameters[3].default: expected an integer, got a number"},
        {"int default too big", [](json& d) { d["parameters"][3]["default"] = 3000000000u; },
         "parameters[3].default: 3000000000 is outside the 32-bit range"},
        {"layer not an object", [](json& d) { d["layers"][0] = "Base"; },
         "layers[0]: expected an object, got a string"},
        {"duplicate layer", [](json& d) { d["layers"].push_back(d["layers"][0]); },
         "layers[1].name: duplicate layer \"Base\""},
        {"no states", [](json& d) { d["layers"][0]["states"] = json::array(); },
         layer + ".states: needs at least one state"},
        {"state named Any", [](json& d) { d["layers"][0]["states"][1]["name"] = "Any"; },
         layer + ".states[1].name: \"Any\" is reserved for transitions from any state"},
        {"duplicate state", [](json& d) { d["layers"][0]["states"][2]["name"] = "Idle"; },
         layer + ".states[2].name: duplicate state \"Idle\""},
        {"misspelt state field", [](json& d) { d["layers"][0]["states"][0]["poze"] = "x"; },
         layer + ".states[0].poze: unknown field (expected name, pose, loop)"},
        {"loop not a bool", [](json& d) { d["layers"][0]["states"][0]["loop"] = "yes"; },
         layer + ".states[0].loop: expected a bool, got a string"},
        {"no initial state", [](json& d) { d["layers"][0].erase("initial"); },
         layer + ".initial: missing initial state"},
        {"unknown initial state", [](json& d) { d["layers"][0]["initial"] = "Sleep"; },
         layer + ".initial: unknown state \"Sleep\""},
        {"from unknown state", [](json& d) { d["layers"][0]["transitions"][0]["from"] = "Walk"; },
         layer + ".transitions[0].from: unknown state \"Walk\""},
        {"to Any", [](json& d) { d["layers"][0]["transitions"][0]["to"] = "Any"; },
         layer + ".transitions[0].to: \"Any\" names no state to go to"},
        {"no to", [](json& d) { d["layers"][0]["transitions"][3].erase("to"); },
         layer + ".transitions[3].to: missing"},
        {"unknown parameter",
         [](json& d) { d["layers"][0]["transitions"][2]["conditions"][0]["param"] = "Dead"; },
         layer + ".transitions[2].conditions[0].param: unknown parameter \"Dead\""},
        {"unknown mode",
         [](json& d) { d["layers"][0]["transitions"][0]["conditions"][0]["mode"] = "tru"; },
         layer + ".transitions[0].conditions[0].mode: unknown mode \"tru\" (expected true, false, "
                 "trigger, greater, less, equals or notEquals)"},
        {"bool mode on a float",
         [](json& d) {
             // The whole condition is replaced, which drops its "value" too. Changing the mode
             // alone would break a second rule, since a bool mode takes no value.
             d["layers"][0]["transitions"][1]["conditions"][1] = {{"param", "Speed"},
                                                                  {"mode", "true"}};
         },
         layer + ".transitions[1].conditions[1].mode: mode \"true\" does not fit float parameter "
                 "\"Speed\""},
        {"comparison on a bool",
         [](json& d) {
             // Carries a value, as "greater" needs one, so the clash between the mode and the bool
             // parameter is the only thing wrong.
             d["layers"][0]["transitions"][0]["conditions"][0] = {
                 {"param", "Moving"}, {"mode", "greater"}, {"value", 0}};
         },
         layer + ".transitions[0].conditions[0].mode: mode \"greater\" does not fit bool "
                 "parameter \"Moving\""},
        {"trigger mode on a bool",
         [](json& d) { d["layers"][0]["transitions"][2]["conditions"][0]["param"] = "Moving"; },
         layer + ".transitions[2].conditions[0].mode: mode \"trigger\" does not fit bool "
                 "parameter \"Moving\""},
        {"comparison without value",
         [](json& d) { d["layers"][0]["transitions"][1]["conditions"][1].erase("value"); },
         layer + ".transitions[1].conditions[1].value: missing (mode \"less\" compares with a "
                 "value)"},
        {"value with a bool mode",
         [](json& d) { d["layers"][0]["transitions"][0]["conditions"][0]["value"] = true; },
         layer + ".transitions[0].conditions[0].value: not used with mode \"true\""},
        {"fractional value for an int",
         [](json& d) {
             // Uses the int parameter "Kind" because 2.5 would be a valid threshold for the float
             // one.
             d["layers"][0]["transitions"][0]["conditions"][0] = {
                 {"param", "Kind"}, {"mode", "equals"}, {"value", 2.5}};
         },
         layer + ".transitions[0].conditions[0].value: expected an integer, got a number"},
        {"conditions not an array",
         [](json& d) { d["layers"][0]["transitions"][3]["conditions"] = "always"; },
         layer + ".transitions[3].conditions: expected an array, got a string"},
    };
    for (const ParseErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an unspoiled example, so changes do not add up from case to case.
        json doc = Example();
        c.change(doc);
        std::string error;
        EXPECT_FALSE(AnimatorController::Parse(doc, error));
        // Compares the complete text, so any change to the wording of a message has to be made in
        // the table as well.
        EXPECT_EQ(error, c.error);
    }
}

// What TransitionsLeaving must give, straight from the definition: every transition in
// authored order that leaves from the state, or from "Any" to another state.
std::vector<int> LeavingByDefinition(const AnimatorLayer& layer, int state) {
    // A slow scan over all the layer's transitions that uses no index, so it can serve as the
    // measure for the fast lookup. Walking the list from front to back gives the authored order by
    // itself.
    std::vector<int> out;
    for (std::size_t t = 0; t < layer.transitions.size(); ++t) {
        const AnimatorTransition& transition = layer.transitions[t];
        // The two kinds treat re-entry differently. With state B, "Any" to B is left out, since
        // its target is the state itself, while B to B is kept, because an authored transition of
        // its own may re-enter the state.
        if (transition.from == AnimatorTransition::kAnyState ? transition.to != state
                                                             : transition.from == state) {
            out.push_back(static_cast<int>(t));
        }
    }
    return out;
}

TEST(AnimatorControllerTest, ManyStatesAndAnyTransitionsKeepAnIndexOfTheirSum) {
    // 3,000 states and 3,000 "Any" transitions (and 3,000 of their own): one entry per state
    // and per transition, not one per state and "Any" transition (9,000,000).
    const int states = 3000;
    // Has no "parameters" field, which Parse accepts; the transitions here have no conditions that
    // would need one.
    json doc = {{"layers", json::array()}};
    json layer = {{"name", "Base"},
                  {"initial", "S0"},
                  {"states", json::array()},
                  {"transitions", json::array()}};
    for (int s = 0; s < states; ++s) {
        layer["states"].push_back({{"name", "S" + std::to_string(s)}});
    }
    for (int t = 0; t < states; ++t) {
        // 7 shares no factor with 3,000, so t * 7 modulo 3,000 hits each state exactly once. Each
        // state is therefore the target of one "Any" transition and can leave by the other 2,999.
        layer["transitions"].push_back(
            {{"from", "Any"}, {"to", "S" + std::to_string((t * 7) % states)}});
        // 13 shares no factor with 3,000 either, so each state gets exactly one transition of its
        // own. The targets repeat, as 5 does divide 3,000, but that does not change how many leave
        // a state.
        layer["transitions"].push_back({{"from", "S" + std::to_string((t * 13) % states)},
                                        {"to", "S" + std::to_string((t * 5) % states)}});
    }
    doc["layers"].push_back(layer);
    std::string error;
    // Read just before and just after Parse, while the result is still alive, so the difference is
    // what the controller keeps. The JSON document was built earlier and is in both readings.
    const std::int64_t heldBefore = testing_support::HeapBytesHeld();
    std::optional<AnimatorController> c = AnimatorController::Parse(doc, error);
    const std::int64_t held = testing_support::HeapBytesHeld() - heldBefore;
    ASSERT_TRUE(c) << error;
    const std::size_t transitions = c->Layers()[0].transitions.size();
    // At most 3,000 + 6,000 + 1 = 9,001 entries. The one extra leaves room for a closing entry in
    // the layer's index.
    EXPECT_LE(c->TransitionIndexEntries(), states + transitions + 1);
    // What the parsed controller holds: its states, transitions and index, some 100 bytes per
    // state and transition (one entry per pair would be 36 MB).
    EXPECT_LT(held, 2'000'000) << "bytes held by the parsed controller";
    // A few states stand for all, including the first and the last, where a slip in the index
    // bounds would show. Each check scans 6,000 transitions and compares a list of about 3,000.
    for (int s : {0, 1, 7, 1234, states - 1}) {
        SCOPED_TRACE(s);
        std::vector<int> expected = LeavingByDefinition(c->Layers()[0], s);
        EXPECT_EQ(c->TransitionsLeaving(0, s), expected);
        // Makes sure that the comparison above was about long lists: two empty ones would also be
        // equal.
        EXPECT_GE(expected.size(), static_cast<std::size_t>(states - 1));
    }
}

TEST(AnimatorControllerTest, LeavingMergesOwnAndAnyTransitionsInAuthoredOrder) {
    // Every mix of own, "Any" and "Any"-into-itself transitions over a few states, against
    // the definition; layers keep indices of their own.
    json doc = {{"layers", json::array()}};
    for (int l = 0; l < 3; ++l) {
        // Gives layers of 2, 4 and 6 states. The different sizes would expose an index that uses
        // one layer's offsets for another.
        const int states = 2 + l * 2;
        json layer = {{"name", "L" + std::to_string(l)},
                      {"initial", "S0"},
                      {"states", json::array()},
                      {"transitions", json::array()}};
        for (int s = 0; s < states; ++s) {
            layer["states"].push_back({{"name", "S" + std::to_string(s)}});
        }
        // A fixed seed for each layer, 17, 18 and 19, makes the mix look random while a failure
        // can still be repeated.
        unsigned seed = 17u + static_cast<unsigned>(l);
        // Forty transitions over so few states bring repeats. Layer 0 has only six possible pairs
        // of source and target, so equal transitions occur there and each must keep its own place
        // in the result.
        for (int t = 0; t < 40; ++t) {
            seed = seed * 1103515245u + 12345u;
            // One value more than there are states: the extra one stands for "Any". With 2 states,
            // 0 and 1 name S0 and S1, and 2 becomes "Any". Source and target are taken from higher
            // bits of the number, as the lowest bits of such a generator repeat after a few steps.
            const int from = static_cast<int>((seed >> 8) % static_cast<unsigned>(states + 1));
            const int to = static_cast<int>((seed >> 20) % static_cast<unsigned>(states));
            layer["transitions"].push_back(
                {{"from", from == states ? std::string("Any") : "S" + std::to_string(from)},
                 {"to", "S" + std::to_string(to)}});
        }
        doc["layers"].push_back(layer);
    }
    std::string error;
    std::optional<AnimatorController> c = AnimatorController::Parse(doc, error);
    ASSERT_TRUE(c) << error;
    for (int l = 0; l < 3; ++l) {
        const AnimatorLayer& layer = c->Layers()[static_cast<std::size_t>(l)];
        for (int s = 0; s < static_cast<int>(layer.states.size()); ++s) {
            SCOPED_TRACE(std::to_string(l) + "/" + std::to_string(s));
            std::vector<int> walked;
            // Walks the range that Leaving gives, where the tests above ask TransitionsLeaving for
            // a vector. Both must hold the same places in the same order.
            for (int t : c->Leaving(l, s)) {
                walked.push_back(t);
            }
            EXPECT_EQ(walked, LeavingByDefinition(layer, s));
        }
    }
    // For 2, 4 and 6 states this is 3 + 5 + 7 for the states, with one extra per layer, and 120
    // for the transitions: at most 135 entries.
    EXPECT_LE(c->TransitionIndexEntries(), (2u + 1u) + (4u + 1u) + (6u + 1u) + 3u * 40u);
}

}  // namespace
}  // namespace engine
