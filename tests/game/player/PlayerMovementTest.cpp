// Joystick steering of the player's leader: full speed for any stick input, the heading taken
// from the camera, the turn rate, and a leader held still without a usable stick or when dead.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/RigidBody.h"
#include "engine/ui/Joystick.h"
#include "game/player/PlayerMovement.h"
#include "tests/game/player/PlayerFixture.h"

using engine::Vec2;
using engine::Vec3;
using game::PlayerState;

namespace {

class PlayerMovementTest : public player_testing::PlayerFixture {
protected:
    // The player's leader, a joystick and a camera turned `cameraYaw` degrees about the
    // vertical axis (and pitched down, which the heading ignores).
    void Build(float cameraYaw, float rotateSpeed, bool withJoystick = true) {
        player_testing::Json extra = {
            {{"name", "Camera"}, {"tag", "MainCamera"}, {"rotation", {50, cameraYaw, 0}}}};
        if (withJoystick) {
            extra.push_back({{"name", "Joystick"}, {"components", {{{"type", "Joystick"}}}}});
        }
        Load(extra);
        movement = player->GetComponent<game::PlayerMovement>();
        body = player->GetComponent<engine::RigidBody>();
        stick = scene().FindObjectOfType<engine::Joystick>();
        camera = scene().FindEntity("Camera");
        movement->rotateSpeed = rotateSpeed;
        Frame();
    }
    // One physics step of the steering, from a body that was falling.
    void Step() {
        body->SetVelocity(Vec3(0, -5, 0));
        movement->onPhysicsStep();
    }
    engine::Ref<game::PlayerMovement> movement;
    engine::Ref<engine::RigidBody> body;
    engine::Ref<engine::Joystick> stick;
    engine::Entity* camera = nullptr;
};

struct SteerCase {
    const char* name;
    Vec2 stick;
    float cameraYaw;
    float heading;  // expected, degrees
};

TEST_F(PlayerMovementTest, AnyStickInputRunsAtFullSpeedAlongTheCameraRelativeHeading) {
    const SteerCase cases[] = {
        {"tiny deflection right", Vec2(0.01f, 0.0f), 0.0f, 90.0f},
        {"tiny deflection down", Vec2(0.0f, -0.03f), 0.0f, 180.0f},
        {"full up", Vec2(0.0f, 1.0f), 0.0f, 0.0f},
        {"up, camera turned 90", Vec2(0.0f, 1.0f), 90.0f, 90.0f},
        {"right, camera turned 90", Vec2(0.5f, 0.0f), 90.0f, 180.0f},
        {"half diagonal, camera turned -45", Vec2(0.3f, 0.3f), -45.0f, 0.0f},
    };
    Build(0.0f, 50.0f);  // 50 × 0.02 s: the facing reaches the heading within the step
    for (const SteerCase& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetRotation(engine::Euler(50.0f, c.cameraYaw, 0.0f));
        player->SetRotation(engine::Quat(1, 0, 0, 0));
        manager->currentState = PlayerState::Idle;
        stick->SetInput(c.stick);
        movement->onPhysicsStep();  // Idle -> Moving
        Step();
        const float h = c.heading * engine::kDeg2Rad;
        Vec3 expected(10.0f * std::sin(h), 0.0f, 10.0f * std::cos(h));
        EXPECT_NEAR(body->Velocity().x, expected.x, 1e-3f);
        EXPECT_EQ(body->Velocity().y, 0.0f);
        EXPECT_NEAR(body->Velocity().z, expected.z, 1e-3f);
        EXPECT_NEAR(engine::Distance(engine::Rotate(player->Rotation(), engine::kForward),
                                     expected / 10.0f),
                    0.0f, 1e-3f);
        EXPECT_EQ(manager->currentState, PlayerState::Moving);
    }
}

TEST_F(PlayerMovementTest, TheFacingTurnsByRotateSpeedTimesTheStepWhileTheRunFollowsTheStick) {
    struct TurnCase {
        float rotateSpeed;
        float yawAfterOneStep;
    };
    // 0.02 s steps: 50 and more turn onto the heading at once, 25 half way, 0 never.
    const TurnCase cases[] = {{50.0f, 90.0f}, {200.0f, 90.0f}, {25.0f, 45.0f}, {0.0f, 0.0f}};
    Build(0.0f, 0.0f);
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.rotateSpeed);
        movement->rotateSpeed = c.rotateSpeed;
        player->SetRotation(engine::Quat(1, 0, 0, 0));
        manager->currentState = PlayerState::Moving;
        stick->SetInput(Vec2(1.0f, 0.0f));
        Step();
        float yaw = engine::Yaw(player->Rotation());
        EXPECT_NEAR(yaw, c.yawAfterOneStep, 1e-2f);
        EXPECT_NEAR(body->Velocity().x, 10.0f, 1e-4f);
        EXPECT_EQ(body->Velocity().y, 0.0f);
        EXPECT_NEAR(body->Velocity().z, 0.0f, 1e-4f);
    }
}

TEST_F(PlayerMovementTest, AReleasedStickStopsTheLeaderAndEndsItsAttack) {
    Build(0.0f, 10.0f);
    manager->BeginAttack();
    stick->SetInput(Vec2(0.0f, 1.0f));
    Step();
    EXPECT_EQ(manager->currentState, PlayerState::Attack);  // running while attacking
    EXPECT_NEAR(body->Velocity().z, 10.0f, 1e-4f);
    stick->Release();
    Step();
    EXPECT_EQ(manager->currentState, PlayerState::Idle);
    EXPECT_EQ(body->Velocity(), Vec3(0.0f));
}

TEST_F(PlayerMovementTest, NoUsableStickOrADeadLeaderHoldsTheBodyStill) {
    // No joystick in the scene: the state never leaves Idle.
    Build(0.0f, 10.0f, false);
    Step();
    EXPECT_EQ(manager->currentState, PlayerState::Idle);
    EXPECT_EQ(body->Velocity(), Vec3(0.0f));

    // A hidden stick holds still too and leaves the state as it is; so does death.
    engine::Entity& hidden = scene().CreateEntity("Joystick");
    movement->joystick = hidden.AddComponent<engine::Joystick>();
    movement->joystick->SetInput(Vec2(1.0f, 0.0f));
    manager->currentState = PlayerState::Attack;
    hidden.SetActive(false);
    Step();
    EXPECT_EQ(manager->currentState, PlayerState::Attack);
    EXPECT_EQ(body->Velocity(), Vec3(0.0f));
    hidden.SetActive(true);
    movement->joystick->SetInput(Vec2(1.0f, 0.0f));
    manager->currentState = PlayerState::Die;
    Step();
    EXPECT_EQ(manager->currentState, PlayerState::Die);
    EXPECT_EQ(body->Velocity(), Vec3(0.0f));
}

}  // namespace
