#pragma once
// Moves a rival leader: every physics step it either stands still or turns toward its one
// target entity and drives the leader's body toward it, and it reports when the target has been
// reached. It decides nothing; the leader's decision loop sets the target and reads the flag.
#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"
#include "engine/physics/RigidBody.h"

namespace game {

class AIManager;
class CharacterAnimationContoller;

class AIMovement : public engine::Script {
public:
    // A target closer than this (horizontally, strictly) counts as reached.
    static constexpr float kReachDistance = 0.75f;
    // A drive faster than this switches the "Moving" animation on.
    static constexpr float kMovingSpeed = 0.1f;

    engine::Ref<engine::Entity> currentTarget;
    bool targetReached = false;
    // Interpolation fraction per second when turning toward the target.
    float rotateSpeed = 0.0f;
    // Driving speed in world units per second.
    float moveSpeed = 0.0f;
    engine::Ref<CharacterAnimationContoller> animationController;
    engine::Ref<AIManager> manager;
    engine::Ref<engine::RigidBody> rb;

    const engine::Ref<engine::Entity>& CurrentTarget() const { return currentTarget; }
    // Every new target (the same one again included) clears the reached flag.
    void SetCurrentTarget(const engine::Ref<engine::Entity>& target) {
        currentTarget = target;
        targetReached = false;
    }
    bool TargetReached() const { return targetReached; }

    void onCreate() override;
    void onPhysicsStep() override;

private:
    // Whether the leader stands still this step: no target, or fighting within attack range.
    bool ShouldStop() const;
    void Stop();
    void Drive();
};

}  // namespace game
