/*
 * Moves the entity in world space while it has a target, but rests it in local space, so at rest
 * it still goes along with its parent.
 */
#include "game/combat/AimTargetFollower.h"

#include "engine/core/Time.h"

namespace game {

void AimTargetFollower::onBegin() {
    defaultPosition = GetEntity().LocalPosition();
}

void AimTargetFollower::onPhysicsStep() {
    engine::Entity& self = GetEntity();
    if (!target) {
        self.SetLocalPosition(defaultPosition);
        return;
    }
    // At followSpeed 10 and a 0.02 s step this moves at most 0.2 units.
    self.SetPosition(engine::MoveTowards(self.Position(), target->Position(),
                                         followSpeed * engine::Time::fixedDeltaTime()));
}

void AimTargetFollower::FollowTarget(const engine::Ref<engine::Entity>& _target) {
    if (_target) {
        GetEntity().SetPosition(_target->Position());
    }
    target = _target;
}

}  // namespace game
