#pragma once
// Makes one team leader the player's: its state and hit points, its attack on the rival team its
// targeting chose (once per late frame while attacking), its death, and the end of the level from
// the player's side: lost when this leader dies, won when no rival leader is left.
#include "engine/anim/ParticleEffect.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"
#include "game/core/ISoldier.h"
#include "game/core/Teams.h"

namespace game {

class PlayerAnimationController;
class PlayerAttackManager;
class Shoot;
class TeamMaster;

class PlayerManager : public engine::Script, public ISoldier {
public:
    PlayerState currentState = PlayerState::Idle;
    engine::Ref<engine::ParticleEffect> dieParticle;
    engine::Ref<PlayerAnimationController> animationController;
    engine::Ref<PlayerAttackManager> attackManager;
    engine::Ref<TeamMaster> teamMaster;
    engine::Ref<Shoot> shootScript;
    int myHealth = 0;

    void onCreate() override;
    void onActivate() override;
    void onDeactivate() override;
    void onBegin() override;
    void onLateFrame() override;

    // Enters the attack state and starts the shooting pose (no test of the current state).
    void BeginAttack();
    // Leaves the attack (not when dead) and wins the level when no rival leader is left.
    void StopAttack();
    void GetDamage() override;
    bool IsAlive() const override { return myHealth > 0; }
    int MyHealth() const override { return myHealth; }
    void SetMyHealth(int value) override { myHealth = value; }
    // Hides the count label and marks the leader dead.
    void ImDied();
    // Listener of the leader-died event: wins the level when the dying rival was the last one.
    void EnemyDied(TeamMaster* _enemyMaster);

private:
    void HandleAttack();
};

}  // namespace game
