// Steering of a rival leader: when it stands still, how it turns and drives, when a target
// counts as reached, and the height quirk of the drive.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/physics/RigidBody.h"
#include "tests/game/ai/AiFixture.h"

using engine::Entity;
using engine::Vec3;
using game::AIState;

namespace {

class AIMovementTest : public ai_testing::AiFixture {
protected:
    // A leader at `at` after its first frame, and a bare target entity; the decision loop is
    // left alone, the steering step is run by hand.
    void Build(const Vec3& at = Vec3(0.0f)) {
        ai = &Rival("Red", at);
        Step();
        move = &MovementOf(*ai);
        body = ai->GetComponent<engine::RigidBody>();
        target = &scene().CreateEntity("Target");
        move->moveSpeed = 5.0f;
        move->rotateSpeed = 2.0f;
        ai->attackRange = 4.0f;
    }
    void Aim(const Vec3& at, AIState state) {
        target->SetPosition(at);
        ai->currentState = state;
        move->SetCurrentTarget(engine::Ref<Entity>(target));
    }
    bool Moving() {
        engine::Ref<engine::Animator> anim = ai->GetComponentInChildren<engine::Animator>();
        return anim && anim->GetBool("Moving");
    }
    game::AIManager* ai = nullptr;
    game::AIMovement* move = nullptr;
    engine::Ref<engine::RigidBody> body;
    Entity* target = nullptr;
};

struct StopCase {
    const char* name;
    AIState state;
    float distance;  // horizontal, along +x
    bool stops;
    bool reached;
};

TEST_F(AIMovementTest, AttackRangeStopsOnlyAFightingLeaderAndReachingNeedsLessThanThreeQuarters) {
    const StopCase cases[] = {
        {"fighting, exactly the attack range: drives on", AIState::Fighting, 4.0f, false, false},
        {"fighting, inside the attack range: stops", AIState::Fighting, 3.9f, true, true},
        {"collecting, inside the attack range: drives on", AIState::Collecting, 3.9f, false, false},
        {"going home, inside the attack range: drives on", AIState::IdleOnBase, 2.0f, false, false},
        {"collecting, exactly 0.75: not reached", AIState::Collecting, 0.75f, false, false},
        {"collecting, just inside 0.75: reached and still driving", AIState::Collecting, 0.74f,
         false, true},
    };
    Build();
    for (const StopCase& k : cases) {
        SCOPED_TRACE(k.name);
        body->SetRotation(engine::Euler(0.0f, 150.0f, 0.0f));
        body->SetVelocity(Vec3(0.0f, 0.0f, 3.0f));
        Aim(Vec3(k.distance, 0.0f, 0.0f), k.state);
        move->onPhysicsStep();
        EXPECT_EQ(move->TargetReached(), k.reached);
        if (k.stops) {
            EXPECT_EQ(body->Velocity(), Vec3(0.0f));
            // The rotation is left as it was.
            EXPECT_NEAR(engine::Yaw(body->Rotation()), 150.0f, 1e-3f);
        } else {
            EXPECT_NEAR(body->Velocity().x, 5.0f, 1e-4f);
            EXPECT_NEAR(body->Velocity().z, 0.0f, 1e-4f);
        }
    }
}

TEST_F(AIMovementTest, AnAbsentOrDestroyedTargetStopsTheLeaderAndCountsAsReached) {
    Build();
    Aim(Vec3(10.0f, 0.0f, 0.0f), AIState::Collecting);
    move->onPhysicsStep();
    EXPECT_TRUE(Moving());
    EXPECT_FALSE(move->TargetReached());
    scene().Destroy(*target);
    Step();  // the destruction happens at the end of the frame
    move->onPhysicsStep();
    EXPECT_TRUE(move->TargetReached());
    EXPECT_EQ(body->Velocity(), Vec3(0.0f));
    EXPECT_FALSE(Moving());
}

TEST_F(AIMovementTest, HeightNeverCountsButTheLeadersOwnHeightTiltsTheDrive) {
    Build(Vec3(0.0f, 1.0f, 0.0f));
    // A target straight above is at distance 0: reached at once, and at height 1 the drive is
    // straight up.
    Aim(Vec3(0.0f, 6.0f, 0.0f), AIState::Collecting);
    move->onPhysicsStep();
    EXPECT_TRUE(move->TargetReached());
    EXPECT_NEAR(body->Velocity().y, 5.0f, 1e-4f);
    // Ten units away along x at height 1: (10, 1, 0) / sqrt(101) at full speed, whatever the
    // target's own height.
    Aim(Vec3(10.0f, -3.0f, 0.0f), AIState::Collecting);
    move->onPhysicsStep();
    const float s = 5.0f / std::sqrt(101.0f);
    EXPECT_NEAR(body->Velocity().x, 10.0f * s, 1e-4f);
    EXPECT_NEAR(body->Velocity().y, 1.0f * s, 1e-4f);
    EXPECT_NEAR(body->Velocity().z, 0.0f, 1e-4f);
}

TEST_F(AIMovementTest, ATargetUnderfootAtFloorHeightGivesNoDriveAndKeepsTheMovingFlag) {
    Build();
    Aim(Vec3(5.0f, 0.0f, 0.0f), AIState::Collecting);
    move->onPhysicsStep();
    ASSERT_TRUE(Moving());
    body->SetRotation(engine::Euler(0.0f, 90.0f, 0.0f));
    move->rotateSpeed = 100.0f;
    Aim(Vec3(0.0f, 0.0f, 0.0f), AIState::Collecting);
    move->onPhysicsStep();
    EXPECT_EQ(body->Velocity(), Vec3(0.0f));
    EXPECT_TRUE(Moving());
    // atan2(0, 0) is the world's forward axis.
    EXPECT_NEAR(engine::Yaw(body->Rotation()), 0.0f, 1e-3f);
}

TEST_F(AIMovementTest, TurnsByTheRotateSpeedFractionAndSnapsAtAFractionOfOne) {
    Build();
    body->SetRotation(engine::Euler(0.0f, 0.0f, 0.0f));
    move->rotateSpeed = 10.0f;  // 10 x 0.02 = a fifth of the way per step
    Aim(Vec3(10.0f, 0.0f, 0.0f), AIState::Collecting);
    move->onPhysicsStep();
    EXPECT_NEAR(engine::Yaw(body->Rotation()), 18.0f, 1e-2f);
    move->rotateSpeed = 50.0f;  // 50 x 0.02 = 1
    move->onPhysicsStep();
    EXPECT_NEAR(engine::Yaw(body->Rotation()), 90.0f, 1e-3f);
}

TEST_F(AIMovementTest, EveryAssignmentClearsTheReachedFlagTheSameTargetIncluded) {
    Build();
    Aim(Vec3(0.5f, 0.0f, 0.0f), AIState::Collecting);
    move->onPhysicsStep();
    ASSERT_TRUE(move->TargetReached());
    move->SetCurrentTarget(engine::Ref<Entity>(target));
    EXPECT_FALSE(move->TargetReached());
    move->SetCurrentTarget(engine::Ref<Entity>());
    EXPECT_FALSE(move->TargetReached());
}

}  // namespace
