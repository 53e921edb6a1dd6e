#pragma once
// Walks a crowd character to its formation slot and keeps it there, every physics step, turning
// it toward the slot or toward the enemy it is shooting at. Position and rotation are written on
// the entity directly.
#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace game {

class CharacterAnimationContoller;
class CharacterStateController;

class CharacterMovement : public engine::Script {
public:
    // The references read every step come first, together: a crowd of characters then costs
    // the step fewer cache lines.

    // The formation slot being followed.
    engine::Ref<engine::Entity> target;
    engine::Ref<CharacterStateController> stateController;
    engine::Ref<CharacterAnimationContoller> animationContoller;
    // Walking speed, world units per second.
    float moveSpeed = 0.0f;
    // Turning rate: the interpolation fraction per second.
    float rotateSpeed = 0.0f;

    void onCreate() override;
    void onPhysicsStep() override;

    // Starts following a slot (called when the slot is handed out).
    void StartFollowing(const engine::Ref<engine::Entity>& _target);
    // The leader died: stop following and stand still.
    void FollowedMasterDied();
};

}  // namespace game
