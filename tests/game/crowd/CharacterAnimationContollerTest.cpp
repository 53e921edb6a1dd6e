// The animation wrapper: writes only on change (by name or by parameter), triggers always, the
// lazy re-lookup of a replaced state machine, and the rival leader's pose at onBegin.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/scene/SceneLoader.h"
#include "game/crowd/CharacterAnimationContoller.h"
#include "tests/game/crowd/CrowdFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;
using game::CharacterAnimationContoller;

namespace {

class CharacterAnimationContollerTest : public crowd_testing::CrowdFixture {
protected:
    CharacterAnimationContollerTest() {
        character = &Character(Vec3(0.0f));
        // The onBegins run here, before a test's first write, so the write counts start from a
        // settled neutral pose.
        Frame();
        wrapper = character->GetComponent<CharacterAnimationContoller>();
        // The state machine is on a child, the model, while the wrapper is on the character
        // itself.
        animator = character->GetComponentInChildren<engine::Animator>();
    }
    Entity* character = nullptr;
    Ref<CharacterAnimationContoller> wrapper;
    Ref<engine::Animator> animator;
};

TEST_F(CharacterAnimationContollerTest, BoolsAreWrittenOnlyWhenTheyChange) {
    // The neutral pose holds "IsCollectable" true from the start.
    wrapper->SetAnimationBool("IsCollectable", true);
    // A count of 0 separates "already true, so skipped" from "written again with the same value",
    // which GetBool alone could not show.
    EXPECT_EQ(animator->WriteCount("IsCollectable"), 0);
    wrapper->SetAnimationBool("IsCollectable", false);
    wrapper->SetAnimationBool("IsCollectable", false);
    EXPECT_EQ(animator->WriteCount("IsCollectable"), 1);
    EXPECT_FALSE(animator->GetBool("IsCollectable"));

    wrapper->IsMoving(true);
    wrapper->IsMoving(true);
    EXPECT_EQ(animator->WriteCount("Moving"), 1);
    // IsShooting drives the "OnCombat" parameter. Of the three calls the second repeats the first
    // and is skipped, which leaves 2 writes. An empty target is accepted.
    wrapper->IsShooting(true, Ref<Entity>());
    wrapper->IsShooting(true, Ref<Entity>());
    wrapper->IsShooting(false, Ref<Entity>());
    EXPECT_EQ(animator->WriteCount("OnCombat"), 2);
}

TEST_F(CharacterAnimationContollerTest, TheMovingCacheDoesNotSeeSetAnimationBool) {
    // Two ways to one parameter: SetAnimationBool compares with the state machine's value,
    // IsMoving with a copy kept in the wrapper. Code that mixes them for "Moving" can leave the
    // two out of step, as here.
    wrapper->SetAnimationBool("Moving", true);
    // The cache still says false, so IsMoving(false) writes nothing.
    wrapper->IsMoving(false);
    EXPECT_TRUE(animator->GetBool("Moving"));
    EXPECT_EQ(animator->WriteCount("Moving"), 1);
}

TEST_F(CharacterAnimationContollerTest, TriggersAlwaysFireUnlessTheNamedStateIsPlaying) {
    // Died fires the same "Die" trigger as the call by name, so the count is 2. Triggers are not
    // compared with an earlier value, so repeats go through.
    wrapper->Died();
    wrapper->SetAnimationTrigger("Die");
    EXPECT_EQ(animator->WriteCount("Die"), 2);
    // Layer 0 plays "Neutral": a trigger guarded by that state name is not fired.
    ASSERT_EQ(animator->CurrentStateName(0), "Neutral");
    // The guard names the state that is playing, so the count stays at 2; with "Idle", which is
    // not playing, the next call fires and makes it 3.
    wrapper->SetAnimationTrigger("Die", "Neutral", 0);
    EXPECT_EQ(animator->WriteCount("Die"), 2);
    wrapper->SetAnimationTrigger("Die", "Idle", 0);
    EXPECT_EQ(animator->WriteCount("Die"), 3);
}

TEST_F(CharacterAnimationContollerTest, AReplacedStateMachineIsFoundAtTheNextWrite) {
    wrapper->SetAnimationBool("OnCombat", true);
    // The model is swapped for another character's.
    Entity& other = Character(Vec3(20.0f, 0.0f, 0.0f));
    Entity* newModel = other.FindChild("Model");
    // The old model has to be gone, at the end of the frame, before the new one is attached;
    // otherwise the character would have two state machines among its children.
    scene().Destroy(*character->FindChild("Model"));
    Frame();
    newModel->SetParent(character);
    Ref<engine::Animator> replacement = newModel->GetComponent<engine::Animator>();
    // The old machine held true and this one holds false. The write below must be judged against
    // the new machine, or it would be skipped as unchanged.
    ASSERT_FALSE(replacement->GetBool("OnCombat"));
    wrapper->SetAnimationBool("OnCombat", true);
    EXPECT_TRUE(replacement->GetBool("OnCombat"));
    // The wrapper has also replaced its stored reference, so later writes go straight to the new
    // machine.
    EXPECT_EQ(wrapper->myAnimator, replacement);
}

TEST_F(CharacterAnimationContollerTest, TheParameterSetterWritesLikeTheNamedOne) {
    using P = CharacterAnimationContoller::BoolParameter;
    struct Case {
        P parameter;
        const char* name;
        bool initially;
    };
    // IsCollectable starts true and the other two false, so each row is tested from its own
    // starting value and then flipped.
    const std::vector<Case> cases = {
        {P::AttackAnim, CharacterAnimationContoller::AttackAnim, false},
        {P::IsRunning, CharacterAnimationContoller::IsRunning, false},
        {P::IsCollectable, CharacterAnimationContoller::IsCollectable, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(animator->GetBool(c.name), c.initially);
        wrapper->SetAnimationBool(c.parameter, c.initially);
        EXPECT_EQ(animator->WriteCount(c.name), 0) << "an unchanged value is not written";
        wrapper->SetAnimationBool(c.parameter, !c.initially);
        wrapper->SetAnimationBool(c.parameter, !c.initially);
        EXPECT_EQ(animator->WriteCount(c.name), 1);
        EXPECT_EQ(animator->GetBool(c.name), !c.initially);
        // A write by name in between is seen: the setter reads the state machine each time.
        animator->SetBool(c.name, c.initially);
        wrapper->SetAnimationBool(c.parameter, !c.initially);
        // The count includes the direct SetBool: one write from the setter, one made behind its
        // back, and one more from the setter to restore the value.
        EXPECT_EQ(animator->WriteCount(c.name), 3);
        EXPECT_EQ(animator->GetBool(c.name), !c.initially);
    }
}

TEST_F(CharacterAnimationContollerTest, TheParameterSetterFollowsAReplacedStateMachine) {
    using P = CharacterAnimationContoller::BoolParameter;
    // Writes to the first machine beforehand, so that anything the setter has learned about that
    // one would show if it were carried over to the next.
    wrapper->SetAnimationBool(P::AttackAnim, true);
    // State machines of other kinds take the model's place in turn: one of a controller without
    // these parameters, one without any controller, then a character's again.
    engine::LoadError error;
    // The two entities are added to the running scene beside the character. ASSERT, because the
    // lookups that follow dereference what FindEntity returns.
    ASSERT_TRUE(engine::SceneLoader::BuildScene(
        scene(), nlohmann::json::parse(R"({"name": "Models", "entities": [
            {"name": "Pop", "components": [
                {"type": "Animator", "controller": {"asset": "anim/feedback"}}]},
            {"name": "Bare", "components": [{"type": "Animator"}]}]})"),
        "models.json", error))
        << error.Message();
    Ref<engine::Animator> pop = scene().FindEntity("Pop")->GetComponent<engine::Animator>();
    Ref<engine::Animator> bare = scene().FindEntity("Bare")->GetComponent<engine::Animator>();
    Entity& other = Character(Vec3(20.0f, 0.0f, 0.0f));
    Frame();
    Ref<engine::Animator> third = other.GetComponentInChildren<engine::Animator>();
    // Drops whatever loading and the first frame logged, since the entries are counted exactly
    // below.
    log.Clear();

    // Each warns once, as the first write by name would, and is written nothing.
    wrapper->myAnimator = pop;
    wrapper->SetAnimationBool(P::AttackAnim, true);
    // The repeat must stay silent: a setter called each frame would otherwise fill the log.
    wrapper->SetAnimationBool(P::AttackAnim, true);
    wrapper->myAnimator = bare;
    wrapper->SetAnimationBool(P::AttackAnim, true);
    wrapper->SetAnimationBool(P::AttackAnim, true);
    // One entry for each of the two unusable machines, although each was written to twice. ASSERT
    // guards the indexing of the entries.
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_NE(log.Entries()[0].text.find("unknown parameter \"OnCombat\" ignored"),
              std::string::npos);
    EXPECT_NE(log.Entries()[1].text.find("'Bare' has no controller"), std::string::npos);
    EXPECT_EQ(pop->WriteCount("OnCombat"), 0);

    // After two machines that could take no write, a usable one must work again at once, with its
    // own value false as the basis for the comparison.
    wrapper->myAnimator = third;
    ASSERT_FALSE(third->GetBool("OnCombat"));
    wrapper->SetAnimationBool(P::AttackAnim, true);
    EXPECT_TRUE(third->GetBool("OnCombat"));
    EXPECT_EQ(third->WriteCount("OnCombat"), 1);
    EXPECT_TRUE(animator->GetBool("OnCombat")) << "the first state machine keeps its value";
    EXPECT_EQ(log.Entries().size(), 2u);
}

TEST_F(CharacterAnimationContollerTest, ALeaderTaggedTeamMasterLeavesTheNeutralPoseAtOnBegin) {
    Entity& rival = Character(Vec3(5.0f, 0.0f, 0.0f));
    // The tag is set before the rival's first frame because onBegin reads it. The fixture's own
    // character has no such tag and keeps the neutral pose.
    rival.SetTag("TeamMaster");
    Frame();
    EXPECT_FALSE(rival.GetComponentInChildren<engine::Animator>()->GetBool("IsCollectable"));
    EXPECT_TRUE(animator->GetBool("IsCollectable"));
}

}  // namespace
