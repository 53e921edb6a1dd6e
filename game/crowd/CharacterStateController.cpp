#include "game/crowd/CharacterStateController.h"

#include <string>

#include "engine/anim/ParticleEffect.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "game/core/GameManager.h"
#include "game/core/GameSounds.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/core/Teams.h"
#include "game/core/Utility.h"
#include "game/crowd/CharacterAnimationContoller.h"
#include "game/crowd/CharacterAttackManager.h"
#include "game/crowd/CharacterMovement.h"
#include "game/player/PlayerAttackManager.h"

namespace game {

namespace {
using AnimBool = CharacterAnimationContoller::BoolParameter;
}  // namespace

void CharacterStateController::SetTeamInfo(TeamInfoes* value) {
    if (teamInfo == nullptr) {
        teamInfo = value;
    }
}

void CharacterStateController::onCreate() {
    movementScript = GetComponent<CharacterMovement>();
    attackManager = GetComponent<CharacterAttackManager>();
    animationController = GetComponent<CharacterAnimationContoller>();
}

void CharacterStateController::onActivate() {
    Utility::onTeamMasterDied.Add(this, &CharacterStateController::CheckDiedMasterIsMine);
}

void CharacterStateController::onDeactivate() {
    Utility::onTeamMasterDied.Remove(this, &CharacterStateController::CheckDiedMasterIsMine);
}

void CharacterStateController::onBegin() {
    currentState = CharacterStates::IdleState;
    engine::Ref<GameManager> match = GameManager::Instance();
    // Without a match script the character keeps its own starting hit points.
    if (match) {
        myHealth = match->collectablesHealth;
    }
}

void CharacterStateController::onVolumeEnter(engine::Collider& other) {
    if (currentState != CharacterStates::IdleState || teamInfo != nullptr) {
        return;
    }
    engine::Entity& otherEntity = other.GetEntity();
    engine::Ref<PlayerAttackManager> playerCircle = otherEntity.GetComponent<PlayerAttackManager>();
    if (!otherEntity.CompareTag("TeamMaster") && !otherEntity.CompareTag("CollectManager") &&
        !playerCircle) {
        return;
    }
    engine::Ref<TeamMaster> leader = otherEntity.GetComponentInParent<TeamMaster>();
    if (!leader) {
        return;
    }
    // A team whose leader is being shot at takes nobody in.
    engine::Ref<GameManager> match = GameManager::Instance();
    if (match && match->IsShootedTarget(&leader->GetEntity())) {
        return;
    }
    // A leader without a claimed team asset has no team to join.
    TeamInfoes* team = leader->teamInfo;
    if (team == nullptr || !team->TeamManager()) {
        return;
    }
    if (animationController) {
        animationController->SetAnimationBool(AnimBool::IsCollectable, false);
    }
    teamInfo = team;
    currentState = CharacterStates::FollowingState;
    team->TeamManager()->AddToFormation(engine::Ref<engine::Entity>(&GetEntity()));
    if (team->team == Teams::Player) {
        GameSounds::Play(GameSounds::kRecruit);
    }
    if (playerCircle) {
        playerCircle->PeopleStacked();
        isCollectedByPlayer = true;
    } else {
        isCollectedByPlayer = false;
    }
}

void CharacterStateController::onFrame() {
    if (currentState != CharacterStates::CombatState) {
        return;
    }
    bool targetMasterAlive = static_cast<bool>(targetMaster);
    if (targetMasterAlive) {
        // A leader without a damage script (none yet on its entity) counts as alive while it
        // exists.
        if (!targetSoldier_ || !(targetSoldierOf_ == targetMaster)) {
            targetSoldier_ = targetMaster->GetComponent<ISoldier>();
            targetSoldierOf_ = targetMaster;
        }
        targetMasterAlive = !targetSoldier_ || targetSoldier_->IsAlive();
    }
    if (!targetMasterAlive) {
        currentState = CharacterStates::IdleState;
        if (animationController) {
            animationController->SetAnimationBool(AnimBool::AttackAnim, false);
        }
        return;
    }
    if (!target) {
        target = targetMaster->NearestCharacterTo(engine::Ref<engine::Entity>(&GetEntity()));
        return;
    }
    if (attackManager) {
        attackManager->ShootToTarget(target);
    }
    if (animationController) {
        animationController->SetAnimationBool(AnimBool::AttackAnim, true);
    }
}

void CharacterStateController::StartToAttackState(const engine::Ref<TeamMaster>& _targetMaster) {
    if (!_targetMaster) {
        return;
    }
    StartToAttackState(_targetMaster, _targetMaster->NearestCharacterTo(
                                          engine::Ref<engine::Entity>(&GetEntity())));
}

void CharacterStateController::StartToAttackState(const engine::Ref<TeamMaster>& _targetMaster,
                                                  const engine::Ref<engine::Entity>& _nearest) {
    if (!_targetMaster) {
        return;
    }
    target = _nearest;
    targetMaster = _targetMaster;
    currentState = CharacterStates::CombatState;
}

void CharacterStateController::GetDamage() {
    // A character already dying (its entity goes at the end of the frame) takes no more hits:
    // a second death would play its effects and resize the circle twice.
    if (dying_) {
        return;
    }
    myHealth -= 1;
    if (myHealth >= 1) {
        if (const engine::Ref<GameManager>& match = GameManager::Instance()) {
            match->RemoveShootedTarget(&GetEntity());
        }
        return;
    }
    Die();
}

int CharacterStateController::DieParticleIndex() const {
    if (isCollectedByPlayer) {
        return 0;
    }
    if (teamInfo != nullptr && TeamsName(teamInfo->team).find("Red") != std::string::npos) {
        return 1;
    }
    return 2;
}

void CharacterStateController::PlayDetached(engine::ParticleEffect& effect, float lifetime) {
    engine::Entity& e = effect.GetEntity();
    e.SetParent(nullptr, true);
    effect.Play();
    e.GetScene().Destroy(e, lifetime);
}

void CharacterStateController::Die() {
    dying_ = true;
    GameSounds::PlayAt(GameSounds::kDeath, GetEntity().Position());
    // 1. The player's crowd circle is resized while this member still exists.
    if (teamInfo != nullptr && teamInfo->TeamManager()) {
        engine::Ref<PlayerAttackManager> playerCircle =
            teamInfo->TeamManager()->GetComponentInChildren<PlayerAttackManager>();
        if (playerCircle) {
            playerCircle->PeopleDied();
        }
    }
    // 2. The effect of every death.
    if (newDieParticle) {
        PlayDetached(*newDieParticle, newDieParticle->Duration());
    }
    // 3-4. The team's effect, destroyed after the first effect's duration whichever one played.
    const int index = DieParticleIndex();
    if (index < static_cast<int>(dieParticles.size()) && dieParticles[index]) {
        float lifetime =
            dieParticles[0] ? dieParticles[0]->Duration() : dieParticles[index]->Duration();
        PlayDetached(*dieParticles[index], lifetime);
    } else {
        engine::Log::Warning("CharacterStateController on '" + GetEntity().Name() +
                             "' has no death effect " + std::to_string(index) +
                             "; it dies without one");
    }
    // 5. The member goes; on removal it leaves its leader's list and its slot frees itself.
    GetScene().Destroy(GetEntity());
}

void CharacterStateController::TowerCollectedMe() {
    const int index = DieParticleIndex();
    if (index < static_cast<int>(dieParticles.size()) && dieParticles[index]) {
        dieParticles[index]->Play();
    }
}

void CharacterStateController::CheckDiedMasterIsMine(TeamMaster* master) {
    if (teamInfo == nullptr || !(teamInfo->TeamManager() == master)) {
        return;
    }
    teamInfo = nullptr;
    if (movementScript) {
        movementScript->FollowedMasterDied();
    }
    currentState = CharacterStates::IdleState;
    if (animationController) {
        animationController->SetAnimationBool(AnimBool::IsCollectable, true);
        animationController->SetAnimationBool(AnimBool::IsRunning, false);
    }
    // Mended rule (docs/tuning.md): a character freed inside a leader's volume (the player's
    // crowd circle, above all) joins it as a character walking in would. Recruitment comes with
    // a volume's enter, and the volumes it stood in while it followed its dead leader were
    // entered long ago: its colliders are switched off and on, which ends those overlaps now
    // and delivers each again as an enter at the next step (docs/physics.md). The exits reach
    // no rule of the game (bases, collect and attack volumes act on enters alone, and on
    // leaders' volumes).
    for (const engine::Ref<engine::Collider>& c : GetEntity().GetComponents<engine::Collider>()) {
        if (c && c->IsEnabled()) {
            c->SetEnabled(false);
            c->SetEnabled(true);
        }
    }
}

void CharacterStateController::BeginAttack() {
    currentState = CharacterStates::AttackState;
}

void CharacterStateController::ChangeToFollowState(TeamInfoes* _teamInfo) {
    teamInfo = _teamInfo;
    currentState = CharacterStates::FollowingState;
    if (teamInfo != nullptr && teamInfo->TeamManager()) {
        teamInfo->TeamManager()->AddToFormation(engine::Ref<engine::Entity>(&GetEntity()));
    }
}

}  // namespace game
