#pragma once
// A rival leader's fight: it owns the combat target (kept once chosen, else the nearest other
// leader, whatever its strength) and, while that leader is in the attack-sensing list, sends the
// whole crowd against its team and fires the leader's gun at the enemy member nearest to it.
// The gun is chosen once, by the name of the leader's team.
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace game {

class CharacterAnimationContoller;
class EnemyAttackRadiusControl;
class Shoot;
class TeamMaster;

class EnemyCombatState : public engine::Script {
public:
    // How many guns a rival leader carries: one per choice of the gun table.
    static constexpr int kGunCount = 4;

    engine::Ref<TeamMaster> targetTeamMaster;
    engine::Ref<TeamMaster> myMaster;
    engine::Ref<EnemyAttackRadiusControl> attackRadiusControl;
    engine::Ref<Shoot> shootScript;
    engine::Ref<CharacterAnimationContoller> animationController;
    std::vector<engine::Ref<Shoot>> shootScripts;
    std::vector<engine::Ref<TeamMaster>> mastersList;

    const engine::Ref<TeamMaster>& TargetTeamMaster() const { return targetTeamMaster; }

    // The index in shootScripts of the gun of the team named `teamName`.
    static int GunIndexFor(const std::string& teamName);

    void onCreate() override;
    void onActivate() override;

    // Keeps the combat target, or picks the nearest other leader; then attacks.
    void PickTarget();
    // Makes `target` the combat target and attacks it.
    void PickThatTarget(const engine::Ref<TeamMaster>& target);

private:
    void Attack();
    void ChooseGun();
};

}  // namespace game
