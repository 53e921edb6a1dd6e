/*
 * Each physics step turns the joystick's direction into a rotation and a velocity for the leader's
 * rigid body. PlayerManager's state decides what happens: Die halts the leader, while Idle, Moving
 * and Attack all read the stick. Both the halt and the run overwrite the body's whole velocity, so
 * a push from elsewhere lasts until the next step at most.
 */
#include "game/player/PlayerMovement.h"

#include <cmath>

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "game/player/PlayerAnimationController.h"
#include "game/player/PlayerManager.h"

namespace game {

void PlayerMovement::onCreate() {
    playerManager = GetComponent<PlayerManager>();
    animationController = GetComponent<PlayerAnimationController>();
    rb = GetComponent<engine::RigidBody>();
    std::vector<engine::Entity*> cameras = GetScene().FindEntitiesWithTag("MainCamera");
    cam = cameras.empty() ? engine::Ref<engine::Entity>() : engine::Ref<engine::Entity>(cameras[0]);
    // A joystick already set is kept; the scene search only fills an empty field.
    if (!joystick.IsSet()) {
        joystick = GetScene().FindObjectOfType<engine::Joystick>();
    }
}

void PlayerMovement::SetMoving(bool value) {
    if (animationController) {
        animationController->SetAnimationBool(PlayerAnimationController::IsRunning, value);
    }
}

void PlayerMovement::Halt() {
    if (rb) {
        rb->SetVelocity(engine::Vec3(0.0f));
    }
}

void PlayerMovement::onPhysicsStep() {
    if (!playerManager) {
        return;
    }
    if (playerManager->currentState == PlayerState::Die) {
        SetMoving(false);
        Halt();
        return;
    }
    Movement();
}

void PlayerMovement::Movement() {
    // A missing or hidden joystick (its own flag) holds the leader still.
    if (!joystick || !joystick->GetEntity().ActiveSelf()) {
        SetMoving(false);
        Halt();
        return;
    }
    // Idle becomes Moving before the stick is read; with the stick at rest, MoveWithJoystick puts
    // it back to Idle in the same step.
    if (playerManager->currentState == PlayerState::Idle) {
        playerManager->currentState = PlayerState::Moving;
        SetMoving(true);
    }
    if (playerManager->currentState == PlayerState::Moving) {
        MoveWithJoystick();
    }
    if (playerManager->currentState == PlayerState::Attack) {
        MoveWithJoystick();
    }
}

void PlayerMovement::MoveWithJoystick() {
    float x = joystick->Horizontal();
    float y = joystick->Vertical();
    engine::Vec3 d = engine::Normalize(engine::Vec3(x, 0.0f, y));
    // Normalised first: any stick input that is not zero passes, at full speed.
    if (!(engine::Magnitude(d) >= 0.1f)) {
        Halt();
        playerManager->currentState = PlayerState::Idle;
        SetMoving(false);
        return;
    }
    float camYaw = cam ? engine::EulerAngles(cam->Rotation()).y : 0.0f;
    // Atan2 takes x before z, so the angle is measured from forward: stick fully right gives 90
    // degrees, and with the camera at 30 the heading is 120.
    float heading = camYaw + engine::Atan2(d.x, d.z) * engine::kRad2Deg;
    engine::Quat goal = engine::Euler(0.0f, heading, 0.0f);
    if (!rb) {
        return;
    }
    // Covers a fraction of the remaining turn: at rotateSpeed 10 and a 0.02 s step, a fifth of it
    // each step.
    rb->SetRotation(
        engine::Slerp(rb->Rotation(), goal, rotateSpeed * engine::Time::fixedDeltaTime()));
    // Uses the goal rather than the turned rotation, so the leader runs the stick's way at once
    // while its body is still turning.
    engine::Vec3 v = goal * engine::kForward * moveSpeed;
    v.y = 0.0f;
    rb->SetVelocity(v);
}

}  // namespace game
