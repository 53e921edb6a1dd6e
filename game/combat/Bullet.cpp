#include "game/combat/Bullet.h"

#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "game/core/GameSounds.h"
#include "game/core/ISoldier.h"

namespace game {

void Bullet::onPhysicsStep() {
    engine::Entity& self = GetEntity();
    // A bullet that has landed is gone at the end of the frame; later steps of the same frame
    // must not land it again.
    if (self.DestroyQueued()) {
        return;
    }
    if (!myTarget) {
        GetScene().Destroy(self);
        return;
    }
    const engine::Vec3 goal = myTarget->Position();
    self.SetPosition(
        engine::MoveTowards(self.Position(), goal, moveSpeed * engine::Time::fixedDeltaTime()));
    if (engine::Distance(self.Position(), goal) < reachDistance) {
        GameSounds::PlayAt(GameSounds::kHit, goal);
        engine::Ref<ISoldier> soldier = myTarget->GetComponent<ISoldier>();
        if (soldier) {
            soldier->GetDamage();
        }
        GetScene().Destroy(self);
    }
}

}  // namespace game
