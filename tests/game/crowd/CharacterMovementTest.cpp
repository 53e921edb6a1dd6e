// A crowd character's walk to its formation slot: the step toward the slot, the turn toward the
// slot or the enemy, the "Moving" parameter, and standing still once freed.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Math.h"
#include "game/crowd/CharacterMovement.h"
#include "game/crowd/CharacterStateController.h"
#include "tests/game/crowd/CrowdFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;

namespace {

constexpr float kMoveSpeed = 7.0f;  // the character template's
constexpr float kRotateSpeed = 10.0f;

class CharacterMovementTest : public crowd_testing::CrowdFixture {
protected:
    CharacterMovementTest() {
        character = &Character(Vec3(0.0f));
        slot = &scene().CreateEntity("Slot");
        Step();  // onBegins
        movement = character->GetComponent<game::CharacterMovement>();
        animator = character->GetComponentInChildren<engine::Animator>();
    }
    bool Moving() const { return animator->GetBool("Moving"); }

    Entity* character = nullptr;
    Entity* slot = nullptr;
    Ref<game::CharacterMovement> movement;
    Ref<engine::Animator> animator;
};

TEST_F(CharacterMovementTest, OnItsSlotWithoutAnEnemyItStandsAndReportsNotMoving) {
    character->SetRotation(engine::Euler(0.0f, 30.0f, 0.0f));
    slot->SetPosition(character->Position());
    movement->StartFollowing(Ref<Entity>(slot));
    animator->SetBool("Moving", true);
    Step();
    EXPECT_FALSE(Moving());
    EXPECT_NEAR(engine::Yaw(character->Rotation()), 30.0f, 1e-4f);
    EXPECT_EQ(character->Position(), slot->Position());
}

TEST_F(CharacterMovementTest, WalksToItsSlotAtMoveSpeedWhileFacingItsEnemy) {
    slot->SetPosition(Vec3(10.0f, 0.0f, 0.0f));
    Entity& enemy = scene().CreateEntity("Enemy");
    enemy.SetPosition(Vec3(0.0f, 0.0f, 30.0f));
    State(*character).target = Ref<Entity>(&enemy);
    movement->StartFollowing(Ref<Entity>(slot));
    Step();
    // Straight toward the slot by moveSpeed × step, not toward the enemy.
    EXPECT_NEAR(character->Position().x, kMoveSpeed * kStep, 1e-5f);
    EXPECT_FLOAT_EQ(character->Position().z, 0.0f);
    // Facing the enemy (yaw 0) it was already facing: no turn.
    EXPECT_NEAR(engine::Yaw(character->Rotation()), 0.0f, 1e-4f);
    EXPECT_TRUE(Moving());
}

TEST_F(CharacterMovementTest, AtItsSlotInAFightItTurnsTowardTheEnemyAndReportsMoving) {
    slot->SetPosition(character->Position());
    Entity& enemy = scene().CreateEntity("Enemy");
    enemy.SetPosition(Vec3(8.0f, 0.0f, 0.0f));
    State(*character).target = Ref<Entity>(&enemy);
    movement->StartFollowing(Ref<Entity>(slot));
    Step();
    engine::Quat expected = engine::Slerp(engine::Quat(1.0f, 0.0f, 0.0f, 0.0f),
                                          engine::Euler(0.0f, 90.0f, 0.0f), kRotateSpeed * kStep);
    EXPECT_NEAR(engine::Yaw(character->Rotation()), engine::Yaw(expected), 1e-3f);
    EXPECT_GT(engine::Yaw(character->Rotation()), 1.0f);
    EXPECT_EQ(character->Position(), slot->Position());
    EXPECT_TRUE(Moving());
}

TEST_F(CharacterMovementTest, ASlotFasterThanMoveSpeedLeavesItTrailing) {
    movement->StartFollowing(Ref<Entity>(slot));
    slot->SetPosition(Vec3(0.0f, 0.0f, 1.0f));
    for (int i = 0; i < 20; ++i) {
        Vec3 before = character->Position();
        // The slot runs away at twice the character's speed.
        slot->SetPosition(slot->Position() + Vec3(0.0f, 0.0f, 2.0f * kMoveSpeed * kStep));
        Step();
        EXPECT_NEAR(engine::Distance(before, character->Position()), kMoveSpeed * kStep, 1e-4f);
    }
    EXPECT_GT(engine::Distance(character->Position(), slot->Position()), 2.0f);
    // Once the slot stops, the character closes in and stands exactly on it.
    for (int i = 0; i < 100; ++i) {
        Step();
    }
    EXPECT_EQ(character->Position(), slot->Position());
}

TEST_F(CharacterMovementTest, AFreedCharacterNeitherMovesNorTouchesMoving) {
    slot->SetPosition(Vec3(5.0f, 0.0f, 0.0f));
    movement->StartFollowing(Ref<Entity>(slot));
    Step();
    animator->SetBool("Moving", true);
    movement->FollowedMasterDied();
    Vec3 at = character->Position();
    Step(5);
    EXPECT_EQ(character->Position(), at);
    EXPECT_FALSE(movement->target);
    // Its own cache was false, so FollowedMasterDied wrote nothing either.
    EXPECT_TRUE(Moving());
}

}  // namespace
