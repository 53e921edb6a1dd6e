// The animation wrapper: writes only on change, triggers always, the lazy re-lookup of a replaced
// state machine, and the rival leader's pose at onBegin.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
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
        Frame();
        wrapper = character->GetComponent<CharacterAnimationContoller>();
        animator = character->GetComponentInChildren<engine::Animator>();
    }
    Entity* character = nullptr;
    Ref<CharacterAnimationContoller> wrapper;
    Ref<engine::Animator> animator;
};

TEST_F(CharacterAnimationContollerTest, BoolsAreWrittenOnlyWhenTheyChange) {
    // The neutral pose holds "IsCollectable" true from the start.
    wrapper->SetAnimationBool("IsCollectable", true);
    EXPECT_EQ(animator->WriteCount("IsCollectable"), 0);
    wrapper->SetAnimationBool("IsCollectable", false);
    wrapper->SetAnimationBool("IsCollectable", false);
    EXPECT_EQ(animator->WriteCount("IsCollectable"), 1);
    EXPECT_FALSE(animator->GetBool("IsCollectable"));

    wrapper->IsMoving(true);
    wrapper->IsMoving(true);
    EXPECT_EQ(animator->WriteCount("Moving"), 1);
    wrapper->IsShooting(true, Ref<Entity>());
    wrapper->IsShooting(true, Ref<Entity>());
    wrapper->IsShooting(false, Ref<Entity>());
    EXPECT_EQ(animator->WriteCount("OnCombat"), 2);
}

TEST_F(CharacterAnimationContollerTest, TheMovingCacheDoesNotSeeSetAnimationBool) {
    wrapper->SetAnimationBool("Moving", true);
    // The cache still says false, so IsMoving(false) writes nothing.
    wrapper->IsMoving(false);
    EXPECT_TRUE(animator->GetBool("Moving"));
    EXPECT_EQ(animator->WriteCount("Moving"), 1);
}

TEST_F(CharacterAnimationContollerTest, TriggersAlwaysFireUnlessTheNamedStateIsPlaying) {
    wrapper->Died();
    wrapper->SetAnimationTrigger("Die");
    EXPECT_EQ(animator->WriteCount("Die"), 2);
    // Layer 0 plays "Neutral": a trigger guarded by that state name is not fired.
    ASSERT_EQ(animator->CurrentStateName(0), "Neutral");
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
    scene().Destroy(*character->FindChild("Model"));
    Frame();
    newModel->SetParent(character);
    Ref<engine::Animator> replacement = newModel->GetComponent<engine::Animator>();
    ASSERT_FALSE(replacement->GetBool("OnCombat"));
    wrapper->SetAnimationBool("OnCombat", true);
    EXPECT_TRUE(replacement->GetBool("OnCombat"));
    EXPECT_EQ(wrapper->myAnimator, replacement);
}

TEST_F(CharacterAnimationContollerTest, ALeaderTaggedTeamMasterLeavesTheNeutralPoseAtOnBegin) {
    Entity& rival = Character(Vec3(5.0f, 0.0f, 0.0f));
    rival.SetTag("TeamMaster");
    Frame();
    EXPECT_FALSE(rival.GetComponentInChildren<engine::Animator>()->GetBool("IsCollectable"));
    EXPECT_TRUE(animator->GetBool("IsCollectable"));
}

}  // namespace
