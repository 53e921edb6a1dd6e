#pragma once
// Puts the player's leader under the thumb: every physics step it reads the on-screen joystick,
// turns the leader toward the stick direction taken relative to the camera's heading, and runs it
// at one fixed speed. It moves the leader's state between Idle and Moving.
#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"
#include "engine/physics/RigidBody.h"
#include "engine/ui/Joystick.h"

namespace game {

class PlayerAnimationController;
class PlayerManager;

class PlayerMovement : public engine::Script {
public:
    engine::Ref<engine::Joystick> joystick;
    float moveSpeed = 10.0f;
    float rotateSpeed = 0.0f;
    engine::Ref<engine::Entity> cam;
    engine::Ref<engine::RigidBody> rb;
    engine::Ref<PlayerManager> playerManager;
    engine::Ref<PlayerAnimationController> animationController;

    void onCreate() override;
    void onPhysicsStep() override;

private:
    void Movement();
    void MoveWithJoystick();
    void SetMoving(bool value);
    void Halt();
};

}  // namespace game
