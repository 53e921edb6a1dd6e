/*
 * Turns volume overlaps into one current target for the leader. Entries and exits edit the list,
 * and the physics step prunes it and fills an empty target from its front. PlayerManager reads
 * `currentTarget` while it attacks, so the target is set before BeginAttack is called and cleared
 * before StopAttack.
 */
#include "game/player/PlayerAttackManager.h"

#include <algorithm>

#include "engine/core/Entity.h"
#include "engine/physics/Collider.h"
#include "game/core/TeamMaster.h"
#include "game/crowd/CircleManager.h"
#include "game/player/PlayerManager.h"

namespace game {

void PlayerAttackManager::onCreate() {
    playerManager = GetComponentInParent<PlayerManager>();
    circleManager = GetComponent<CircleManager>();
}

void PlayerAttackManager::onPhysicsStep() {
    PickTarget();
}

void PlayerAttackManager::PickTarget() {
    // Pruning comes first, so that index 0 is a leader that still exists.
    ClearTargetList();
    if (targetMasters.empty() || currentTarget) {
        return;
    }
    currentTarget = targetMasters[0];
    BeginAttack();
}

void PlayerAttackManager::ClearTargetList() {
    // Walking backward keeps the indices still to be visited valid after an erase.
    for (size_t i = targetMasters.size(); i-- > 0;) {
        if (!targetMasters[i]) {
            targetMasters.erase(targetMasters.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void PlayerAttackManager::onVolumeEnter(engine::Collider& other) {
    engine::Entity& otherEntity = other.GetEntity();
    if (!otherEntity.CompareTag("AttackManager")) {
        return;
    }
    engine::Ref<TeamMaster> m = otherEntity.GetComponentInParent<TeamMaster>();
    targetMasters.push_back(m);
    if (!currentTarget) {
        currentTarget = m;
    }
    BeginAttack();
}

void PlayerAttackManager::onVolumeExit(engine::Collider& other) {
    engine::Entity& otherEntity = other.GetEntity();
    if (!otherEntity.CompareTag("AttackManager")) {
        return;
    }
    engine::Ref<TeamMaster> m = otherEntity.GetComponentInParent<TeamMaster>();
    // Removes one entry only: a leader listed twice stays listed, and can stay the target, until
    // its second exit.
    auto listed = std::find(targetMasters.begin(), targetMasters.end(), m);
    if (listed != targetMasters.end()) {
        targetMasters.erase(listed);
    }
    ClearTargetList();
    // Presence comparison: two leaders that no longer exist are the same here.
    if (!(m == currentTarget)) {
        return;
    }
    if (targetMasters.empty()) {
        currentTarget = engine::Ref<TeamMaster>();
        if (playerManager) {
            playerManager->StopAttack();
        }
        return;
    }
    // With A and B listed and A under attack, A's exit moves the attack to B; B's exit would have
    // returned above and left A the target.
    currentTarget = targetMasters[0];
    BeginAttack();
}

void PlayerAttackManager::BeginAttack() {
    // A volume of this kind that is not under a player's leader only keeps its list.
    if (playerManager) {
        playerManager->BeginAttack();
    }
}

void PlayerAttackManager::PeopleStacked() {
    if (circleManager) {
        circleManager->SetCircleSize();
    }
}

void PlayerAttackManager::PeopleDied() {
    if (circleManager) {
        circleManager->SetCircleSize();
    }
}

}  // namespace game
