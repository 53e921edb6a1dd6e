#include "game/crowd/CharacterAttackManager.h"

#include "game/combat/Shoot.h"

namespace game {

void CharacterAttackManager::onCreate() {
    shootScript = GetComponentInChildren<Shoot>();
}

void CharacterAttackManager::ShootToTarget(const engine::Ref<engine::Entity>& _target) {
    if (!shootScript) {
        shootScript = GetComponentInChildren<Shoot>();
    }
    // A character without a gun cannot fire.
    if (shootScript) {
        shootScript->AttackTo(_target);
    }
}

}  // namespace game
