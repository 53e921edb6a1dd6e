#include "game/crowd/CharacterMovement.h"

#include <cmath>

#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "game/crowd/CharacterAnimationContoller.h"
#include "game/crowd/CharacterStateController.h"

namespace game {

namespace {
// A facing direction shorter than this is no direction (the normalised vector is zero).
constexpr float kMinFacing = 0.1f;
using AnimBool = CharacterAnimationContoller::BoolParameter;
}  // namespace

void CharacterMovement::onCreate() {
    animationContoller = GetComponent<CharacterAnimationContoller>();
    stateController = GetComponent<CharacterStateController>();
}

void CharacterMovement::StartFollowing(const engine::Ref<engine::Entity>& _target) {
    target = _target;
}

void CharacterMovement::FollowedMasterDied() {
    if (animationContoller) {
        animationContoller->IsMoving(false);
    }
    target = engine::Ref<engine::Entity>();
}

void CharacterMovement::onPhysicsStep() {
    if (!target) {
        return;
    }
    engine::Entity& self = GetEntity();
    // Face the enemy being shot at while there is one, otherwise the slot. A plain pointer is
    // enough within the step (memory is released at the destroy pass) and shares no counter.
    const engine::Entity* facing = target.Raw();
    if (stateController) {
        const engine::Ref<engine::Entity>& enemy = stateController->Target();
        if (enemy) {
            facing = enemy.Raw();
        }
    }
    const engine::Vec3 position = self.Position();
    const engine::Vec3 u = engine::Normalize(facing->Position() - position);
    if (engine::Magnitude(u) > kMinFacing) {
        const float step = engine::Time::fixedDeltaTime();
        const float yaw = engine::Atan2(u.x, u.z) * engine::kRad2Deg;
        self.SetRotation(
            engine::Slerp(self.Rotation(), engine::Euler(0.0f, yaw, 0.0f), rotateSpeed * step));
        // Always toward the slot, never toward the enemy.
        self.SetPosition(engine::MoveTowards(position, target->Position(), moveSpeed * step));
        if (animationContoller) {
            animationContoller->SetAnimationBool(AnimBool::IsRunning, true);
        }
    } else if (animationContoller) {
        animationContoller->SetAnimationBool(AnimBool::IsRunning, false);
    }
}

}  // namespace game
