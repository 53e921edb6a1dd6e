/*
 * Chooses a leader's gun and target and carries out the attack. Creation looks up the scripts and
 * settles the gun. After that PickTarget or PickThatTarget sets targetTeamMaster and both end in
 * Attack, which fights while the radius control lists that target and otherwise turns the attack
 * animation off.
 */
#include "game/ai/EnemyCombatState.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "game/ai/EnemyAttackRadiusControl.h"
#include "game/combat/Shoot.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/core/Utility.h"
#include "game/crowd/CharacterAnimationContoller.h"

namespace game {

// The match is exact and case-sensitive, so "red" gets 3, not 1. Index 0 is not returned for any
// name, yet the list needs four entries for index 3 to exist.
int EnemyCombatState::GunIndexFor(const std::string& teamName) {
    if (teamName == "Red") {
        return 1;
    }
    if (teamName == "Purple") {
        return 2;
    }
    return 3;  // Orange, Green, Player and any other name
}

void EnemyCombatState::onCreate() {
    animationController = GetComponent<CharacterAnimationContoller>();
    attackRadiusControl = GetComponentInChildren<EnemyAttackRadiusControl>();
    myMaster = GetComponent<TeamMaster>();
    // Must follow the myMaster lookup, since the gun is chosen from that leader's team asset.
    ChooseGun();
}

void EnemyCombatState::ChooseGun() {
    if (!myMaster || myMaster->TeamInfo() == nullptr) {
        engine::Log::Error("EnemyCombatState on \"" + GetEntity().Name() +
                           "\": the leader has no team asset, so it has no gun");
        return;
    }
    const int index = GunIndexFor(TeamsName(myMaster->TeamInfo()->team));
    if (index >= static_cast<int>(shootScripts.size()) || !shootScripts[index]) {
        // A leader authored with too few guns fights without shooting instead of failing.
        engine::Log::Error("EnemyCombatState on \"" + GetEntity().Name() +
                           "\": shootScripts has no gun at index " + std::to_string(index) +
                           " (needs " + std::to_string(kGunCount) + " guns)");
        return;
    }
    shootScript = shootScripts[index];
}

void EnemyCombatState::onActivate() {
    animationController = GetComponent<CharacterAnimationContoller>();
}

void EnemyCombatState::PickThatTarget(const engine::Ref<TeamMaster>& target) {
    targetTeamMaster = target;
    Attack();
}

void EnemyCombatState::PickTarget() {
    // A target that still exists is kept even when another leader is now nearer. Once its
    // reference tests false, the search below runs again.
    if (targetTeamMaster) {
        Attack();
        return;
    }
    mastersList.clear();
    mastersList = Utility::GetMasters(myMaster);
    const engine::Vec3 own = GetEntity().Position();
    for (const engine::Ref<TeamMaster>& m : mastersList) {
        // The first leader is taken as it comes and a later one replaces it when strictly nearer:
        // distances 8, 5, 5 give the second, since a tie keeps the earlier entry.
        if (!targetTeamMaster) {
            targetTeamMaster = m;
        } else if (engine::Distance(targetTeamMaster->GetEntity().Position(), own) >
                   engine::Distance(m->GetEntity().Position(), own)) {
            targetTeamMaster = m;
        }
    }
    // With no other leader in the list the target is still empty here, and Attack then just
    // switches the animation off.
    Attack();
}

void EnemyCombatState::Attack() {
    // An empty target, a missing radius control and an unlisted target all count as out of reach.
    const bool inReach =
        targetTeamMaster && attackRadiusControl && attackRadiusControl->Contains(targetTeamMaster);
    if (inReach && myMaster) {
        myMaster->StartAssault(targetTeamMaster);
        // Asked even without a gun: it also pulls the target team into the fight.
        engine::Ref<engine::Entity> aim =
            targetTeamMaster->NearestCharacterTo(engine::Ref<engine::Entity>(&GetEntity()));
        if (shootScript) {
            shootScript->AttackTo(aim);
        }
        if (animationController) {
            animationController->SetAnimationBool(CharacterAnimationContoller::AttackAnim, true);
        }
        return;
    }
    // The target itself is kept, so a later PickTarget call resumes the attack once that leader is
    // listed again.
    if (animationController) {
        animationController->SetAnimationBool(CharacterAnimationContoller::AttackAnim, false);
    }
}

}  // namespace game
