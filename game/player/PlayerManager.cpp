/*
 * Runs the leader's fight, death and win checks around `currentState`, which PlayerMovement also
 * reads and writes. The attack volume's script calls BeginAttack and StopAttack; while the state
 * is Attack, each late frame hands the current target to the team and to the shooting script. Hits
 * arrive through GetDamage, whose last one ends in Lose. Win is reached from StopAttack or from
 * the leader-died event.
 */
#include "game/player/PlayerManager.h"

#include "engine/core/Entity.h"
#include "engine/ui/RichLabel.h"
#include "game/combat/Shoot.h"
#include "game/core/GameManager.h"
#include "game/core/GameSounds.h"
#include "game/core/HeadsUpText.h"
#include "game/core/TeamMaster.h"
#include "game/core/Utility.h"
#include "game/player/PlayerAnimationController.h"
#include "game/player/PlayerAttackManager.h"

namespace game {

// A lookup may find nothing, so the other methods test each of these references before use.
void PlayerManager::onCreate() {
    animationController = GetComponent<PlayerAnimationController>();
    teamMaster = GetComponent<TeamMaster>();
    attackManager = GetComponentInChildren<PlayerAttackManager>();
    shootScript = GetComponentInChildren<Shoot>();
}

// Paired with the removal in onDeactivate, so the event holds this listener only while the script
// is active.
void PlayerManager::onActivate() {
    Utility::onTeamMasterDied.Add(this, &PlayerManager::EnemyDied);
}

void PlayerManager::onDeactivate() {
    Utility::onTeamMasterDied.Remove(this, &PlayerManager::EnemyDied);
}

void PlayerManager::onBegin() {
    engine::Ref<GameManager> match = GameManager::Instance();
    // Without a GameManager the leader starts with 3 hit points.
    myHealth = match ? match->teamMastersHealth : 3;
    if (animationController) {
        animationController->SetAnimationBool(PlayerAnimationController::IsCollectable, false);
    }
}

void PlayerManager::onLateFrame() {
    if (currentState == PlayerState::Attack) {
        HandleAttack();
    }
}

void PlayerManager::HandleAttack() {
    engine::Ref<TeamMaster> target =
        attackManager ? attackManager->currentTarget : engine::Ref<TeamMaster>();
    // Only the pose ends here. The state is left alone, so while it remains Attack the assault
    // resumes by itself once the attack manager has a target again.
    if (!target) {
        if (animationController) {
            animationController->SetAnimationBool(PlayerAnimationController::AttackAnim, false);
        }
        return;
    }
    if (teamMaster) {
        teamMaster->StartAssault(target);
    }
    // The team assaults the rival leader, while this leader shoots at whichever of the rival's
    // characters is nearest to itself.
    engine::Ref<engine::Entity> nearest =
        target->NearestCharacterTo(engine::Ref<engine::Entity>(&GetEntity()));
    if (shootScript) {
        shootScript->AttackTo(nearest);
    }
    if (animationController) {
        animationController->SetAnimationBool(PlayerAnimationController::AttackAnim, true);
    }
}

void PlayerManager::BeginAttack() {
    currentState = PlayerState::Attack;
    if (animationController) {
        animationController->SetAnimationBool(PlayerAnimationController::AttackAnim, true);
    }
}

void PlayerManager::StopAttack() {
    // Die must be final: a volume exit arriving after death would otherwise set Idle, and
    // PlayerMovement would let the leader run again.
    if (currentState == PlayerState::Die) {
        return;
    }
    currentState = PlayerState::Idle;
    if (animationController) {
        animationController->SetAnimationBool(PlayerAnimationController::AttackAnim, false);
    }
    if (Utility::GetMasters(teamMaster).empty() && GameManager::Instance()) {
        GameManager::Instance()->Win();
    }
}

// Each hit costs one point. Starting from 3, the first two hits leave 2 and 1 and return early;
// the third reaches 0 and runs the death below.
void PlayerManager::GetDamage() {
    if (myHealth <= 0) {
        return;  // a dead leader takes no further hits
    }
    myHealth -= 1;
    if (myHealth > 0) {
        if (GameManager::Instance()) {
            GameManager::Instance()->RemoveShootedTarget(&GetEntity());
        }
        return;
    }
    // The death, in this order.
    GameSounds::Play(GameSounds::kDeath);
    if (dieParticle) {
        dieParticle->Play();
    }
    if (attackManager) {
        attackManager->GetEntity().SetActive(false);
    }
    if (teamMaster) {
        teamMaster->currentState = PlayerState::Die;
    }
    ImDied();
    currentState = PlayerState::Die;
    if (animationController && animationController->myAnimator) {
        animationController->myAnimator->SetTrigger(PlayerAnimationController::DieAnim);
    }
    if (GameManager::Instance()) {
        GameManager::Instance()->Lose();
    }
}

void PlayerManager::ImDied() {
    engine::Ref<HeadsUpText> label = GetComponentInChildren<HeadsUpText>();
    if (label) {
        // A label script on the leader's own entity: only the text it drives is hidden, never
        // the leader itself.
        engine::Entity* hidden = &label->GetEntity();
        if (hidden == &GetEntity()) {
            hidden = label->textMesh ? &label->textMesh->GetEntity() : nullptr;
        }
        // When the text also sits on the leader's own entity, nothing is hidden.
        if (hidden != nullptr && hidden != &GetEntity()) {
            hidden->SetActive(false);
        }
    }
    currentState = PlayerState::Die;
}

// The dying rival is passed as the one to leave out, since it is still registered. If A and B die
// in one step, A's event may still find B alive and return; B's event then finds only A, already
// queued for destruction, and wins.
void PlayerManager::EnemyDied(TeamMaster* _enemyMaster) {
    // A rival that died earlier in the same step is still registered until its entity goes at
    // the end of the frame; it counts as gone, or two rivals killed in one volley would leave
    // the level without a winner.
    for (const engine::Ref<TeamMaster>& other :
         Utility::GetMasters(teamMaster, engine::Ref<TeamMaster>(_enemyMaster))) {
        if (!other->GetEntity().DestroyQueued()) {
            return;
        }
    }
    if (GameManager::Instance()) {
        GameManager::Instance()->Win();
    }
}

}  // namespace game
