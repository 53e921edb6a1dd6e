#include "game/ai/AIMovement.h"

#include <cmath>

#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "game/ai/AIManager.h"
#include "game/core/Utility.h"
#include "game/crowd/CharacterAnimationContoller.h"

namespace game {

void AIMovement::onCreate() {
    manager = GetComponent<AIManager>();
    rb = GetComponent<engine::RigidBody>();
    animationController = GetComponent<CharacterAnimationContoller>();
}

void AIMovement::onPhysicsStep() {
    if (ShouldStop()) {
        Stop();
        return;
    }
    Drive();
    if (Utility::CalculateDistance(GetEntity().Position(), currentTarget->Position()) <
        kReachDistance) {
        targetReached = true;
    }
}

bool AIMovement::ShouldStop() const {
    if (!currentTarget) {
        return true;  // no target, or its entity has been destroyed
    }
    return manager && manager->currentState == AIState::Fighting &&
           Utility::CalculateDistance(GetEntity().Position(), currentTarget->Position()) <
               manager->attackRange;
}

void AIMovement::Stop() {
    targetReached = true;
    if (rb) {
        rb->SetVelocity(engine::Vec3(0.0f));
    }
    if (animationController) {
        animationController->IsMoving(false);
    }
}

void AIMovement::Drive() {
    const engine::Vec3 target = currentTarget->Position();
    const engine::Vec3 position = GetEntity().Position();
    const engine::Vec3 d = target - position;
    // Turn: yaw only, toward the target; straight ahead (yaw 0) when the target is right here.
    const engine::Vec3 u = engine::Normalize(d);
    const float yaw = engine::Atan2(u.x, u.z) * engine::kRad2Deg;
    if (rb) {
        rb->SetRotation(engine::Slerp(rb->Rotation(), engine::Euler(0.0f, yaw, 0.0f),
                                      rotateSpeed * engine::Time::fixedDeltaTime()));
    }
    // Drive: the middle component is the leader's own height, so a leader above or below the
    // floor gets a vertical push with the sign of its height.
    const engine::Vec3 w = engine::Normalize(engine::Vec3(d.x, position.y, d.z));
    const engine::Vec3 velocity = w * moveSpeed;
    if (rb) {
        rb->SetVelocity(velocity);
    }
    if (engine::Magnitude(velocity) > kMovingSpeed && animationController) {
        animationController->IsMoving(true);
    }
}

}  // namespace game
