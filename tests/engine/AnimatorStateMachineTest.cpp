/*
 * Checks AnimatorStateMachine against small controllers written as JSON. Each document goes
 * through AnimatorController::Parse into a shared const controller, a machine is built on it,
 * parameters are set, and Update then moves the layers before state names, times, triggers and
 * write counts are read back. Setting a parameter does not change state by itself, so the number
 * and order of Update calls is part of what is being tested. Some tests also capture the log,
 * because bad input is reported as a warning rather than as a failure. The last part drives the
 * machine and a deliberately simple model with the same random writes and requires them to agree
 * after each step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/AnimatorStateMachine.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

using nlohmann::json;

// Parses a document into a controller for a machine to share. A parse failure is recorded with
// EXPECT_TRUE, since ASSERT_TRUE cannot be used in a function that returns a value.
std::shared_ptr<const AnimatorController> Controller(const json& doc) {
    std::string error;
    std::optional<AnimatorController> parsed = AnimatorController::Parse(doc, error);
    EXPECT_TRUE(parsed) << error;
    // Falls back to an empty controller when parsing failed, so the test is marked failed but an
    // empty optional is not dereferenced and the caller still gets a pointer that is not null.
    return std::make_shared<const AnimatorController>(parsed ? std::move(*parsed)
                                                             : AnimatorController());
}

// A character: idle, running while Moving, attacking on a trigger while running, dying from
// anywhere.
json Character() {
    // The order inside the arrays matters. Within a layer the first transition that holds is
    // taken, so "Any" to Dead beats the others, and Run to Strike is tried before Run to Idle.
    // Speed and Kind sit at indices 3 and 4 of the parameters, which SmallCharacter relies on when
    // it erases them.
    return json::parse(R"({
      "parameters": [ {"name":"Moving","type":"bool"}, {"name":"Attack","type":"trigger"},
                      {"name":"Die","type":"trigger"},
                      {"name":"Speed","type":"float","default":1.5},
                      {"name":"Kind","type":"int","default":4} ],
      "layers": [ { "name":"Base", "initial":"Idle",
                    "states": [ {"name":"Idle","pose":"idle"}, {"name":"Run","pose":"run"},
                                {"name":"Strike","pose":"strike"},
                                {"name":"Dead","pose":"die","loop":false} ],
                    "transitions": [
                      {"from":"Any","to":"Dead","conditions":[{"param":"Die","mode":"trigger"}]},
                      {"from":"Idle","to":"Run","conditions":[{"param":"Moving","mode":"true"}]},
                      {"from":"Run","to":"Strike","conditions":[{"param":"Attack","mode":"trigger"},
                                                               {"param":"Moving","mode":"true"}]},
                      {"from":"Run","to":"Idle","conditions":[{"param":"Moving","mode":"false"}]},
                      {"from":"Strike","to":"Run"} ] } ] })");
}

// GoogleTest builds a new fixture for each test, so every test here begins in Idle with default
// parameters and zero write counts.
class AnimatorStateMachineTest : public ::testing::Test {
protected:
    AnimatorStateMachine machine{Controller(Character())};
};

TEST_F(AnimatorStateMachineTest, StartsInTheInitialStateWithDefaults) {
    EXPECT_EQ(machine.LayerCount(), 1);
    EXPECT_EQ(machine.CurrentStateName(0), "Idle");
    EXPECT_EQ(machine.CurrentPose(0), "idle");
    // Moving has no default in the document and reads as false, as does the unset trigger below.
    // Speed and Kind take the defaults given there.
    EXPECT_FALSE(machine.GetBool("Moving"));
    EXPECT_EQ(machine.GetFloat("Speed"), 1.5f);
    EXPECT_EQ(machine.GetInteger("Kind"), 4);
    EXPECT_FALSE(machine.IsTriggerSet("Die"));
    // A parameter matches by name and type together: Die exists as a trigger, so asking for it as
    // a bool is answered with false, like a name that does not exist.
    EXPECT_TRUE(machine.HasParameter("Die", AnimatorParameterType::Trigger));
    EXPECT_FALSE(machine.HasParameter("Die", AnimatorParameterType::Bool));
    EXPECT_FALSE(machine.HasParameter("Fly", AnimatorParameterType::Bool));
}

TEST_F(AnimatorStateMachineTest, TransitionsFireOnUpdateAtMostOncePerLayer) {
    machine.SetBool("Moving", true);
    machine.SetTrigger("Attack");
    EXPECT_EQ(machine.CurrentStateName(0), "Idle");  // Nothing moves before Update.
    // Idle to Run needs Moving alone, so Attack is not used up by this step. Run to Strike already
    // holds by the end of it, but has to wait because a layer takes at most one transition per
    // Update.
    machine.Update(0.1f);
    EXPECT_EQ(machine.CurrentStateName(0), "Run");  // Strike would also hold: next update.
    EXPECT_TRUE(machine.IsTriggerSet("Attack"));
    machine.Update(0.1f);
    EXPECT_EQ(machine.CurrentStateName(0), "Strike");
    machine.Update(0.1f);  // Strike -> Run has no conditions.
    EXPECT_EQ(machine.CurrentStateName(0), "Run");
    // The strike used up Attack, so Run to Strike fails, and Moving is still true, so Run to Idle
    // fails too. The layer stays where it is.
    machine.Update(0.1f);
    EXPECT_EQ(machine.CurrentStateName(0), "Run");
    machine.SetBool("Moving", false);
    machine.Update(0.1f);
    EXPECT_EQ(machine.CurrentStateName(0), "Idle");
}

TEST_F(AnimatorStateMachineTest, TriggersAreConsumedOnlyByTheTransitionThatFires) {
    // Attack is set while no transition from Idle uses it: it waits.
    machine.SetTrigger("Attack");
    machine.Update(0.1f);
    machine.Update(0.1f);
    EXPECT_TRUE(machine.IsTriggerSet("Attack"));
    machine.SetBool("Moving", true);
    machine.Update(0.1f);
    // Stops the test here if Run was not reached, because the next step is about which of the
    // transitions out of Run fires.
    ASSERT_EQ(machine.CurrentStateName(0), "Run");
    // Run -> Strike is tried and its trigger holds, but Moving fails: Run -> Idle fires and
    // the trigger still waits.
    machine.SetBool("Moving", false);
    machine.Update(0.1f);
    EXPECT_EQ(machine.CurrentStateName(0), "Idle");
    EXPECT_TRUE(machine.IsTriggerSet("Attack"));
    // Once Run -> Strike fires the trigger is gone.
    machine.SetBool("Moving", true);
    // Two updates are needed: the first goes from Idle to Run and the second from Run to Strike,
    // using the Attack that has been waiting since the start.
    machine.Update(0.1f);
    machine.Update(0.1f);
    EXPECT_EQ(machine.CurrentStateName(0), "Strike");
    EXPECT_FALSE(machine.IsTriggerSet("Attack"));
    // The first update returns from Strike to Run without conditions. The second would strike
    // again if the trigger had survived.
    machine.Update(0.1f);
    machine.Update(0.1f);
    EXPECT_EQ(machine.CurrentStateName(0), "Run");  // No second strike.

    // A trigger that is set and reset between two updates leaves nothing for the next Update to
    // act on.
    machine.SetTrigger("Attack");
    machine.ResetTrigger("Attack");
    machine.Update(0.1f);
    EXPECT_EQ(machine.CurrentStateName(0), "Run");
}

// At each of the three starting states another transition holds as well: Moving allows Idle to
// Run, the waiting Attack allows Run to Strike, and Strike to Run has no conditions. Reaching Dead
// therefore shows that the "Any" transition wins by its place in the list, not because it was the
// only candidate.
TEST_F(AnimatorStateMachineTest, AnyStateTransitionLeavesEveryStateButItsTarget) {
    for (const char* from : {"Idle", "Run", "Strike"}) {
        SCOPED_TRACE(from);
        // The previous pass ended in Dead, which has no way out in this controller, so the machine
        // has to be rebound before it can reach the next state.
        machine.Rebind();
        machine.SetBool("Moving", true);
        machine.SetTrigger("Attack");
        // With Moving and Attack set, Idle is reached after 0 updates, Run after 1 and Strike
        // after 2. The bound of 3 keeps a broken machine from looping for ever, and the assertion
        // below then reports it.
        for (int i = 0; i < 3 && machine.CurrentStateName(0) != from; ++i) {
            machine.Update(0.1f);
        }
        ASSERT_EQ(machine.CurrentStateName(0), from);
        machine.SetTrigger("Die");
        machine.Update(0.1f);
        EXPECT_EQ(machine.CurrentStateName(0), "Dead");  // Authored first, so it wins.
        EXPECT_FALSE(machine.IsTriggerSet("Die"));
    }
    // Already dead: the Any transition does not re-enter, and the trigger waits.
    machine.Update(0.5f);
    // Entering Dead set its time to 0, and the two updates of 0.5 around this line add up to 1.0.
    // Entering Dead again would have put the time back to 0.
    machine.SetTrigger("Die");
    machine.Update(0.5f);
    EXPECT_EQ(machine.CurrentStateName(0), "Dead");
    EXPECT_FLOAT_EQ(machine.TimeInState(0), 1.0f);
    EXPECT_TRUE(machine.IsTriggerSet("Die"));
}

TEST_F(AnimatorStateMachineTest, TimeInStateCountsFromEntering) {
    machine.Update(0.25f);
    machine.Update(0.5f);
    EXPECT_FLOAT_EQ(machine.TimeInState(0), 0.75f);
    machine.SetBool("Moving", true);
    // The step is added before transitions are looked at, and firing resets the time. The 0.25 of
    // this update is therefore not carried into Run, which starts at exactly 0.
    machine.Update(0.25f);
    EXPECT_EQ(machine.TimeInState(0), 0.0f);
    machine.Update(0.25f);
    EXPECT_FLOAT_EQ(machine.TimeInState(0), 0.25f);

    LogCapture log;
    // Neither a negative step nor a NaN changes the time, and the two kinds of bad step share a
    // single warning.
    machine.Update(-1.0f);
    machine.Update(std::nanf(""));
    EXPECT_FLOAT_EQ(machine.TimeInState(0), 0.25f);
    EXPECT_EQ(log.Entries().size(), 1u);  // One warning for bad steps.
}

TEST_F(AnimatorStateMachineTest, RebindRestoresInitialStatesAndDefaults) {
    machine.SetBool("Moving", true);
    machine.SetFloat("Speed", 9);
    machine.SetInteger("Kind", 1);
    machine.Update(0.1f);
    machine.SetTrigger("Attack");
    machine.Update(0.3f);
    // Die is left waiting, with no Update after it, so that Rebind has a set trigger to clear as
    // well as a changed state and changed values.
    machine.SetTrigger("Die");
    ASSERT_EQ(machine.CurrentStateName(0), "Strike");

    machine.Rebind();
    EXPECT_EQ(machine.CurrentStateName(0), "Idle");
    EXPECT_EQ(machine.TimeInState(0), 0.0f);
    EXPECT_FALSE(machine.GetBool("Moving"));
    EXPECT_EQ(machine.GetFloat("Speed"), 1.5f);
    EXPECT_EQ(machine.GetInteger("Kind"), 4);
    EXPECT_FALSE(machine.IsTriggerSet("Die"));
    // Had Die or Moving survived the rebind, this update would leave Idle for Dead or Run.
    machine.Update(0.1f);
    EXPECT_EQ(machine.CurrentStateName(0), "Idle");
    // The count stays at 1 from the SetBool at the top: Rebind neither adds to it nor puts it back
    // to zero.
    EXPECT_EQ(machine.WriteCount("Moving"), 1);  // Rebind is not a write.
}

// Moving counts 2 although the first write changed nothing, and Attack counts 2 because a reset is
// a write like a set. Die counts 1, since being used up by a transition adds nothing. A name the
// controller does not have reads as 0.
TEST_F(AnimatorStateMachineTest, WriteCountsCountEverySetOfThatParameter) {
    machine.SetBool("Moving", false);  // Unchanged, still a write.
    machine.SetBool("Moving", true);
    machine.SetTrigger("Attack");
    machine.ResetTrigger("Attack");
    machine.SetTrigger("Die");
    machine.Update(0.1f);  // Consumes Die: not a write.
    machine.SetFloat("Speed", 2);
    EXPECT_EQ(machine.WriteCount("Moving"), 2);
    EXPECT_EQ(machine.WriteCount("Attack"), 2);
    EXPECT_EQ(machine.WriteCount("Die"), 1);
    EXPECT_EQ(machine.WriteCount("Speed"), 1);
    EXPECT_EQ(machine.WriteCount("Kind"), 0);
    EXPECT_EQ(machine.WriteCount("Nothing"), 0);
}

TEST_F(AnimatorStateMachineTest, WrongNamesAndTypesAreIgnoredWithOneWarningEach) {
    LogCapture log;
    // Seven bad calls are made per pass, 21 in all, and five warnings come out. The repeat passes
    // add none, and a set and a get with the same mistake share one warning.
    for (int i = 0; i < 3; ++i) {
        machine.SetBool("Flying", true);
        EXPECT_FALSE(machine.GetBool("Flying"));
        machine.SetFloat("Moving", 3);  // A bool, not a float.
        // A read with the wrong type gives zero rather than converting the bool.
        EXPECT_EQ(machine.GetFloat("Moving"), 0.0f);
        machine.SetTrigger("Speed");          // A float, not a trigger.
        machine.SetFloat("Speed", INFINITY);  // Not finite.
        EXPECT_EQ(machine.CurrentStateName(3), "");
    }
    EXPECT_EQ(machine.GetFloat("Speed"), 1.5f);
    // Rejected writes are not counted: neither the trigger call on Speed nor the infinite value
    // adds to its count.
    EXPECT_EQ(machine.WriteCount("Speed"), 0);
    EXPECT_FALSE(machine.GetBool("Moving"));
    // The messages are expected in the order in which the first pass runs into the mistakes.
    const std::vector<std::string> expected = {
        "Animator: unknown parameter \"Flying\" ignored",
        "Animator: parameter \"Moving\" is a bool, not a float; ignored",
        "Animator: parameter \"Speed\" is a float, not a trigger; ignored",
        "Animator: a value that is not finite for \"Speed\" ignored",
        "Animator: no layer 3 (the controller has 1)",
    };
    std::vector<std::string> warnings;
    for (const LogEntry& e : log.Entries()) {
        EXPECT_EQ(e.level, LogLevel::Warning);
        warnings.push_back(e.text);
    }
    EXPECT_EQ(warnings, expected);
}

// The character above without its float and int: its values fit inside the machine, while the
// full one's go to the heap (see InlineArray).
json SmallCharacter() {
    json doc = Character();
    // Erases the later index first. Taking out 3 before 4 would move Kind down to 3 and leave 4
    // past the end of the array. The transitions refer to Moving, Attack and Die alone, so the
    // shorter document still resolves.
    doc["parameters"].erase(4);
    doc["parameters"].erase(3);
    return doc;
}

// What a run of bool writes leaves behind: after each write and update, the state, the value
// read back and the write count; at the end, the warnings.
struct BoolRun {
    // The first three vectors get one entry per write, in step with each other, so entry i of each
    // describes the same write.
    std::vector<std::string> states;
    std::vector<bool> values;
    std::vector<int> writes;
    std::vector<std::string> warnings;
    // Compares member by member, so two runs are equal only if their warnings also match in text,
    // number and order.
    bool operator==(const BoolRun&) const = default;
};

// Writes (name, value) pairs the way a script does it: by name, or by ids resolved at the first
// use of each name.
BoolRun RunBools(const json& doc, bool byId) {
    // Mixes good writes to Moving with an unknown name and with triggers written as bools. Speed
    // is a float in the full document and unknown in the small one, so the same write fails for a
    // different reason in each.
    const std::vector<std::pair<std::string, bool>> writes = {
        {"Moving", true}, {"Flying", true},  {"Moving", true}, {"Attack", true},
        {"Die", false},   {"Moving", false}, {"Speed", true},  {"Flying", false}};
    // Declared before the machine so that warnings from building it and from looking up ids are
    // captured too.
    LogCapture log;
    AnimatorStateMachine machine(Controller(doc));
    std::map<std::string, AnimatorParameterId> ids;
    BoolRun run;
    for (const auto& [name, value] : writes) {
        if (byId) {
            // Looks the id up right before the first write that needs it, which lets a warning
            // about a bad name appear at the same point of the run as with named calls. The second
            // write to Flying reuses the stored id.
            if (ids.count(name) == 0) {
                ids[name] = machine.ParameterId(name, AnimatorParameterType::Bool);
            }
            machine.SetBool(ids[name], value);
            run.values.push_back(machine.GetBool(ids[name]));
        } else {
            machine.SetBool(name, value);
            // Read back before Update, so this is the value the write left and not one changed by
            // a transition.
            run.values.push_back(machine.GetBool(name));
        }
        machine.Update(0.1f);
        run.states.push_back(machine.CurrentStateName(0));
        run.writes.push_back(machine.WriteCount(name));
    }
    for (const LogEntry& e : log.Entries()) {
        run.warnings.push_back(e.text);
    }
    return run;
}

TEST(AnimatorParameterIdTest, IdCallsDoWhatTheNamedCallsDo) {
    for (const json& doc : {Character(), SmallCharacter()}) {
        // Shows the parameter count on failure, 5 for the full document and 3 for the small one,
        // to tell which of them broke.
        SCOPED_TRACE(doc["parameters"].size());
        const BoolRun byName = RunBools(doc, false);
        const BoolRun byId = RunBools(doc, true);
        EXPECT_EQ(byId, byName);
        // Both do something: Moving runs and stops, and the wrong names warn once each.
        EXPECT_EQ(byId.states, (std::vector<std::string>{"Run", "Run", "Run", "Run", "Run", "Idle",
                                                         "Idle", "Idle"}));
        // Write 5 is the third one to Moving, after writes 0 and 2.
        EXPECT_EQ(byId.writes[5], 3);
        // True was written to Flying here, but an unknown parameter reads back as false.
        EXPECT_EQ(byId.values[1], false);
        // Makes sure the entries indexed below exist before they are read.
        ASSERT_GE(byId.warnings.size(), 3u);
        EXPECT_EQ(byId.warnings[0], "Animator: unknown parameter \"Flying\" ignored");
        EXPECT_EQ(byId.warnings[1],
                  "Animator: parameter \"Attack\" is a trigger, not a bool; ignored");
    }
}

TEST(AnimatorParameterIdTest, AnIdHoldsForEveryMachineOfTheController) {
    std::shared_ptr<const AnimatorController> shared = Controller(SmallCharacter());
    AnimatorStateMachine first(shared);
    AnimatorStateMachine second(shared);
    const AnimatorParameterId moving = first.ParameterId("Moving", AnimatorParameterType::Bool);
    ASSERT_FALSE(moving.IsNone());
    // The id was resolved through the other machine. It can be used here because both machines
    // share one controller, while the value it sets is kept per machine.
    second.SetBool(moving, true);
    EXPECT_TRUE(second.GetBool("Moving"));
    EXPECT_FALSE(first.GetBool(moving)) << "each machine keeps its own values";
    // The type is checked when the id is resolved: Die is a trigger, so asking for it as a bool
    // gives the empty id.
    EXPECT_TRUE(first.ParameterId("Die", AnimatorParameterType::Bool).IsNone());
    EXPECT_FALSE(first.ParameterId("Die", AnimatorParameterType::Trigger).IsNone());
}

struct CompareCase {
    const char* param;
    const char* mode;
    // Held as a double for both parameter types, and cast to int for the Kind cases.
    double threshold;
    double value;  // Set before the update.
    // Whether the single transition from A to B is expected to be taken.
    bool fires;
};

TEST(AnimatorConditionTest, ComparisonsOnFloatsAndInts) {
    // Each mode has a value that passes and one that fails for both types. The failing value for
    // greater and less is the threshold itself, so both are strict comparisons. The fractions
    // used, such as 0.25 and 1.5, are exact in a float, which makes the equality cases reliable.
    const std::vector<CompareCase> cases = {
        {"Speed", "greater", 1.0, 1.5, true},    {"Speed", "greater", 1.0, 1.0, false},
        {"Speed", "less", 1.0, 0.5, true},       {"Speed", "less", 1.0, 1.0, false},
        {"Speed", "equals", 0.25, 0.25, true},   {"Speed", "equals", 0.25, 0.5, false},
        {"Speed", "notEquals", 0.25, 0.5, true}, {"Speed", "notEquals", 0.25, 0.25, false},
        {"Kind", "greater", 2, 3, true},         {"Kind", "greater", 2, 2, false},
        {"Kind", "less", -1, -2, true},          {"Kind", "less", -1, -1, false},
        {"Kind", "equals", 7, 7, true},          {"Kind", "equals", 7, 8, false},
        {"Kind", "notEquals", 7, 8, true},       {"Kind", "notEquals", 7, 7, false},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(std::string(c.param) + " " + c.mode + " " + std::to_string(c.threshold) +
                     " with " + std::to_string(c.value));
        json doc = json::parse(R"({
          "parameters": [ {"name":"Speed","type":"float"}, {"name":"Kind","type":"int"} ],
          "layers": [ { "name":"Base", "initial":"A", "states": [ {"name":"A"}, {"name":"B"} ],
                        "transitions": [ {"from":"A","to":"B","conditions":[]} ] } ] })");
        json condition = {{"param", c.param}, {"mode", c.mode}};
        // Writes the threshold as a JSON integer for the int parameter and as a JSON
        // floating-point number for the float one, since nlohmann::json keeps the two kinds apart.
        if (std::string(c.param) == "Kind") {
            condition["value"] = static_cast<int>(c.threshold);
        } else {
            condition["value"] = c.threshold;
        }
        // Until this condition is added the transition has none and would fire at any value.
        doc["layers"][0]["transitions"][0]["conditions"].push_back(condition);
        AnimatorStateMachine machine(Controller(doc));
        if (std::string(c.param) == "Kind") {
            machine.SetInteger("Kind", static_cast<int>(c.value));
        } else {
            machine.SetFloat("Speed", static_cast<float>(c.value));
        }
        machine.Update(0.1f);
        EXPECT_EQ(machine.CurrentStateName(0), c.fires ? "B" : "A");
    }
}

TEST(AnimatorLayersTest, LayersMoveIndependentlyAndShareATrigger) {
    AnimatorStateMachine machine(Controller(json::parse(R"({
      "parameters": [ {"name":"Hit","type":"trigger"}, {"name":"Armed","type":"bool"} ],
      "layers": [
        { "name":"Body", "initial":"Stand", "states": [ {"name":"Stand"}, {"name":"Flinch"} ],
          "transitions": [ {"from":"Stand","to":"Flinch",
                            "conditions":[{"param":"Hit","mode":"trigger"}]} ] },
        { "name":"Arms", "initial":"Down", "states": [ {"name":"Down"}, {"name":"Up"},
                                                      {"name":"Cover"} ],
          "transitions": [ {"from":"Down","to":"Up","conditions":[{"param":"Armed","mode":"true"}]},
                           {"from":"Any","to":"Cover",
                            "conditions":[{"param":"Hit","mode":"trigger"}]} ] } ] })")));
    machine.SetBool("Armed", true);
    // Armed is used by the second layer alone: Arms goes up while Body stays in Stand.
    machine.Update(0.1f);
    EXPECT_EQ(machine.CurrentStateName(0), "Stand");
    EXPECT_EQ(machine.CurrentStateName(1), "Up");
    // Body is looked at first and fires on Hit, yet Arms must still find it set in the same
    // Update. A trigger may therefore be cleared only after all layers have been handled.
    machine.SetTrigger("Hit");
    machine.Update(0.1f);
    EXPECT_EQ(machine.CurrentStateName(0), "Flinch");  // Both layers saw the trigger,
    EXPECT_EQ(machine.CurrentStateName(1), "Cover");
    EXPECT_FALSE(machine.IsTriggerSet("Hit"));  // and it is used up.
}

TEST(AnimatorStateMachineNullTest, NullControllerPlaysAnEmptyOne) {
    LogCapture log;
    AnimatorStateMachine machine(nullptr);
    // Checked before the calls below, so the one warning comes from building the machine with a
    // null controller.
    EXPECT_EQ(log.Entries().size(), 1u);
    machine.Update(0.1f);
    EXPECT_EQ(machine.LayerCount(), 0);
    // The empty controller has no layer 0, so the name comes back empty.
    EXPECT_EQ(machine.CurrentStateName(0), "");
}

// The rule of Update written out plainly, every transition of every layer checked at every
// Update: the machine, which stops looking while it is settled, must agree with it at every step.
class PlainMachine {
public:
    // Gives each parameter a slot in all three value vectors, whatever its type, so that a
    // parameter's index works in each of them. Ammo, at index 3, is read from ints_[3], and its
    // slots in the other two go unused. The controller is not owned and has to outlive this
    // object.
    explicit PlainMachine(const AnimatorController& controller) : controller_(&controller) {
        for (const AnimatorParameter& p : controller.Parameters()) {
            bools_.push_back(p.defaultBool);
            floats_.push_back(p.defaultFloat);
            ints_.push_back(p.defaultInt);
        }
        for (const AnimatorLayer& layer : controller.Layers()) {
            states_.push_back(layer.initialState);
            times_.push_back(0.0f);
        }
    }
    // Holds bools and triggers alike. The test writes these vectors directly, in parallel with its
    // calls to the machine.
    std::vector<bool> bools_;
    std::vector<float> floats_;
    std::vector<int> ints_;
    // Index of the current state of each layer, into that layer's list of states.
    std::vector<int> states_;
    std::vector<float> times_;

    // Adds the step to each layer's time, then takes the first transition in authored order that
    // applies and holds. The break limits a layer to one transition per call, so a state just
    // entered is not left again until the next call.
    void Update(float dt) {
        std::vector<int> used;
        for (std::size_t l = 0; l < states_.size(); ++l) {
            times_[l] += dt;
            for (const AnimatorTransition& t : controller_->Layers()[l].transitions) {
                // A transition that names its source may lead back to the same state, as Spin to
                // Spin does, and then restarts the time. One from "Any" does not apply when the
                // layer is already in its target, which would otherwise be entered again and
                // again.
                bool leaves = t.from == states_[l] ||
                              (t.from == AnimatorTransition::kAnyState && t.to != states_[l]);
                if (!leaves || !AllHold(t)) {
                    continue;
                }
                // Collects triggers from the transition that fired and not from ones that were
                // merely tried, so a trigger whose transition failed on another condition keeps
                // waiting.
                for (const AnimatorCondition& c : t.conditions) {
                    if (c.mode == AnimatorConditionMode::Trigger) {
                        used.push_back(c.parameter);
                    }
                }
                states_[l] = t.to;
                times_[l] = 0.0f;
                break;
            }
        }
        // Cleared after the loop over the layers, so a later layer still sees a trigger that an
        // earlier one used. An index collected by two layers is simply cleared twice.
        for (int p : used) {
            bools_[static_cast<std::size_t>(p)] = false;
        }
    }

private:
    // True when all conditions hold, and so also for a transition with none, which fires whenever
    // its source state is current.
    bool AllHold(const AnimatorTransition& t) const {
        for (const AnimatorCondition& c : t.conditions) {
            auto i = static_cast<std::size_t>(c.parameter);
            bool isInt = controller_->Parameters()[i].type == AnimatorParameterType::Int;
            double v = isInt ? ints_[i] : floats_[i];
            double threshold = isInt ? c.intValue : c.floatValue;
            bool holds = false;
            switch (c.mode) {
                case AnimatorConditionMode::True:
                case AnimatorConditionMode::Trigger:
                    holds = bools_[i];
                    break;
                case AnimatorConditionMode::False:
                    holds = !bools_[i];
                    break;
                case AnimatorConditionMode::Greater:
                    holds = v > threshold;
                    break;
                case AnimatorConditionMode::Less:
                    holds = v < threshold;
                    break;
                case AnimatorConditionMode::Equals:
                    // Compares as floating point, where 0 and -0 are equal: a Speed of -0
                    // satisfies "equals 0" just as 0 does.
                    holds = v == threshold;
                    break;
                case AnimatorConditionMode::NotEquals:
                    holds = v != threshold;
                    break;
            }
            if (!holds) {
                return false;
            }
        }
        return true;
    }
    // A pointer rather than a reference, so that the object can be assigned; the test resets its
    // model by assigning a new one.
    const AnimatorController* controller_;
};

TEST(AnimatorSettledTest, AgreesWithEveryTransitionCheckedAtEveryUpdate) {
    // Two layers sharing a trigger, "Any" transitions, a transition without conditions (it
    // fires at every Update from its state), thresholds met exactly, 0 against -0.
    std::shared_ptr<const AnimatorController> controller = Controller(json::parse(R"({
      "parameters": [ {"name":"Moving","type":"bool"}, {"name":"Hit","type":"trigger"},
                      {"name":"Speed","type":"float"}, {"name":"Ammo","type":"int","default":2} ],
      "layers": [
        { "name":"Body", "initial":"Idle",
          "states": [ {"name":"Idle"}, {"name":"Run"}, {"name":"Flinch"}, {"name":"Spin"} ],
          "transitions": [
            {"from":"Any","to":"Flinch","conditions":[{"param":"Hit","mode":"trigger"}]},
            {"from":"Idle","to":"Run","conditions":[{"param":"Moving","mode":"true"},
                                                    {"param":"Speed","mode":"greater","value":0.5}]},
            {"from":"Run","to":"Idle","conditions":[{"param":"Moving","mode":"false"}]},
            {"from":"Run","to":"Spin","conditions":[{"param":"Speed","mode":"equals","value":0}]},
            {"from":"Spin","to":"Spin","conditions":[{"param":"Ammo","mode":"less","value":1}]},
            {"from":"Spin","to":"Idle","conditions":[{"param":"Speed","mode":"notEquals","value":0}]},
            {"from":"Flinch","to":"Idle"} ] },
        { "name":"Arms", "initial":"Down", "states": [ {"name":"Down"}, {"name":"Aim"} ],
          "transitions": [
            {"from":"Down","to":"Aim","conditions":[{"param":"Ammo","mode":"greater","value":0}]},
            {"from":"Aim","to":"Down","conditions":[{"param":"Ammo","mode":"equals","value":0}]},
            {"from":"Any","to":"Down","conditions":[{"param":"Hit","mode":"trigger"}]} ] } ] })"));
    AnimatorStateMachine machine(controller);
    PlainMachine plain(*controller);
    // The fixed seed gives the same sequence of writes in each run, so a failure at a given step
    // can be reproduced.
    std::mt19937 random(7);
    // Chosen around the thresholds: 0 and -0 meet "equals 0", 0.5 just fails "greater than 0.5",
    // and 1 passes it.
    const float speeds[] = {0.0f, -0.0f, 0.5f, 1.0f};
    int settledUpdates = 0;
    int lookingUpdates = 0;
    for (int step = 0; step < 4000; ++step) {
        // Mostly nothing or a value written again, as scripts write their parameters every frame.
        int writes = static_cast<int>(random() % 3);
        for (int w = 0; w < writes; ++w) {
            // Out of 20 values, 0 to 5 write Moving, 6 sets Hit, 7 resets it, 8 to 12 write Speed,
            // 13 to 18 write Ammo and 19 rebinds. Each branch makes the same change to the machine
            // and to the model.
            int what = static_cast<int>(random() % 20);
            if (what < 6) {
                // Flips the value in about one write out of eight and otherwise writes the current
                // one again, which should not alter the outcome.
                bool v = random() % 8 == 0 ? !plain.bools_[0] : static_cast<bool>(plain.bools_[0]);
                machine.SetBool("Moving", v);
                plain.bools_[0] = v;
            } else if (what < 7) {
                machine.SetTrigger("Hit");
                plain.bools_[1] = true;
            } else if (what < 8) {
                machine.ResetTrigger("Hit");
                plain.bools_[1] = false;
            } else if (what < 13) {
                float v = random() % 6 == 0 ? speeds[random() % 4] : plain.floats_[2];
                machine.SetFloat("Speed", v);
                plain.floats_[2] = v;
            } else if (what < 19) {
                // New values are 0, 1 or 2, which fall on both sides of the Ammo conditions "less
                // than 1", "greater than 0" and "equals 0".
                int v = random() % 6 == 0 ? static_cast<int>(random() % 3) : plain.ints_[3];
                machine.SetInteger("Ammo", v);
                plain.ints_[3] = v;
            } else {
                machine.Rebind();
                // A newly built model has the defaults, initial states and zero times that Rebind
                // must restore.
                plain = PlainMachine(*controller);
            }
        }
        (machine.Settled() ? settledUpdates : lookingUpdates) += 1;
        // Every fiftieth step has zero length: transitions must still be taken although no time
        // passes.
        float dt = step % 50 == 0 ? 0.0f : 1.0f / 60.0f;
        machine.Update(dt);
        plain.Update(dt);
        for (int l = 0; l < 2; ++l) {
            // Stops at the first difference, since the steps after it would differ as a mere
            // consequence.
            ASSERT_EQ(
                machine.CurrentStateName(l),
                controller->Layers()[static_cast<std::size_t>(l)]
                    .states[static_cast<std::size_t>(plain.states_[static_cast<std::size_t>(l)])]
                    .name)
                << "layer " << l << " after update " << step;
            // Exact equality is intended. Both sides add the same steps in the same order from the
            // same zero, so the machine has to go on adding time step by step while it is settled.
            ASSERT_EQ(machine.TimeInState(l), plain.times_[static_cast<std::size_t>(l)])
                << "layer " << l << " after update " << step;
        }
        ASSERT_EQ(machine.IsTriggerSet("Hit"), plain.bools_[1]) << "after update " << step;
        // An ordinary comparison would treat 0 and -0 as equal. Checking the sign shows that
        // writing -0 over 0 is stored, even though it makes no difference to the conditions.
        ASSERT_EQ(std::signbit(machine.GetFloat("Speed")), std::signbit(plain.floats_[2]));
    }
    // Of the 4000 updates, enough must start settled and enough must start looking, or the
    // agreement above would say little about one of the two cases.
    EXPECT_GT(settledUpdates, 1000);
    EXPECT_GT(lookingUpdates, 500);
}

}  // namespace
}  // namespace engine
