/*
 * Turns the volume events of attack colliders into a list of enemy leaders and a state for the
 * decision loop. Both handlers filter by tag, then find the leader by a parent lookup.
 * EnemyCombatState::Attack reads the list through Contains before it lets its own leader fight.
 */
#include "game/ai/EnemyAttackRadiusControl.h"

#include <algorithm>

#include "engine/physics/Collider.h"
#include "game/ai/AIManager.h"
#include "game/core/TeamMaster.h"

namespace game {

namespace {
constexpr const char* kAttackTag = "AttackManager";
}

void EnemyAttackRadiusControl::onCreate() {
    myManager = GetComponentInParent<AIManager>();
}

bool EnemyAttackRadiusControl::Contains(const engine::Ref<TeamMaster>& master) const {
    return master &&
           std::find(enemyMasters.begin(), enemyMasters.end(), master) != enemyMasters.end();
}

void EnemyAttackRadiusControl::onVolumeEnter(engine::Collider& other) {
    engine::Entity& entity = other.GetEntity();
    if (!entity.CompareTag(kAttackTag)) {
        return;
    }
    // A volume with no leader above it has nobody to list; the loop still turns to the fight.
    if (engine::Ref<TeamMaster> master = entity.GetComponentInParent<TeamMaster>()) {
        // Added without a duplicate check: a leader with two tagged volumes inside is listed
        // twice.
        enemyMasters.push_back(master);
    }
    if (myManager) {
        myManager->currentState = AIState::Fighting;
    }
}

void EnemyAttackRadiusControl::onVolumeExit(engine::Collider& other) {
    engine::Entity& entity = other.GetEntity();
    if (!entity.CompareTag(kAttackTag)) {
        return;
    }
    engine::Ref<TeamMaster> master = entity.GetComponentInParent<TeamMaster>();
    if (master) {
        auto it = std::find(enemyMasters.begin(), enemyMasters.end(), master);
        if (it != enemyMasters.end()) {
            // Takes out a single entry, matching a single push, so with two entries Contains stays
            // true until the second volume leaves as well.
            enemyMasters.erase(it);
        }
    }
    if (myManager) {
        myManager->currentState = AIState::Collecting;
    }
}

}  // namespace game
