#pragma once
// The state of a crowd character: its team, its hit points, recruitment by a leader's volume,
// its part in a fight, its death, and its release when its leader dies. A character is neutral
// (no team), a follower (a team and a formation slot, still tagged "CollectableCharacter") or an
// armed member (armed by CharacterTeamManager and listed by its leader).
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"
#include "game/core/ISoldier.h"
#include "game/core/MemberIndex.h"
#include "game/crowd/CharacterStates.h"

namespace engine {
class ParticleEffect;
}

namespace game {

class CharacterAnimationContoller;
class CharacterAttackManager;
class CharacterMovement;
class TeamInfoes;
class TeamMaster;

class CharacterStateController : public engine::Script, public ISoldier {
    // The fields a fighting character reads every frame come first, together: the target
    // leader's damage script just below, then the public ones from currentState down to
    // animationController. A crowd of fighters then costs the frame fewer cache lines.

    // The target leader's damage script as last looked up, and the leader it was looked up on.
    // A script stays its entity's first of its kind until it is destroyed (scripts are only
    // appended), so it is looked up again only then or for another leader.
    engine::Ref<ISoldier> targetSoldier_;
    engine::Ref<TeamMaster> targetSoldierOf_;

public:
    CharacterStates currentState = CharacterStates::IdleState;
    int myHealth = 3;
    // The enemy being shot at, and the leader whose team is being fought.
    engine::Ref<engine::Entity> target;
    engine::Ref<TeamMaster> targetMaster;
    engine::Ref<CharacterAttackManager> attackManager;
    engine::Ref<CharacterAnimationContoller> animationController;

private:
    // The last answer to this character's assault orders, next to the fields an order writes.
    NearestAnswer assaultAnswer_;

public:
    TeamInfoes* teamInfo = nullptr;
    engine::Ref<CharacterMovement> movementScript;
    // Death effects by team: 0 for characters recruited by the player's crowd circle, 1 for team
    // Red, 2 for every other team.
    std::vector<engine::Ref<engine::ParticleEffect>> dieParticles;
    // Played at every death.
    engine::Ref<engine::ParticleEffect> newDieParticle;
    bool isCollectedByPlayer = false;

    TeamInfoes* TeamInfo() const { return teamInfo; }
    // Takes effect only while the character has no team.
    void SetTeamInfo(TeamInfoes* value);
    const engine::Ref<engine::Entity>& Target() const { return target; }

    // ISoldier.
    int MyHealth() const override { return myHealth; }
    void SetMyHealth(int value) override { myHealth = value; }
    // One hit: one point off; at zero the character dies.
    void GetDamage() override;
    bool IsAlive() const override { return myHealth > 0; }
    // A living follower: recruited by a leader (it has a team) but not yet armed at the base,
    // so it still carries the neutral tag. Arming retags it.
    bool IsFollower() const {
        return teamInfo != nullptr && IsAlive() && GetEntity().CompareTag("CollectableCharacter");
    }

    void onCreate() override;
    void onActivate() override;
    void onBegin() override;
    void onFrame() override;
    void onDeactivate() override;
    // Recruitment by a leader's volume.
    void onVolumeEnter(engine::Collider& other) override;

    // Takes the member of `_targetMaster`'s team nearest to this character as its target and
    // enters combat.
    void StartToAttackState(const engine::Ref<TeamMaster>& _targetMaster);
    // The same with the attacked leader's answer already asked (a whole team's orders at once).
    void StartToAttackState(const engine::Ref<TeamMaster>& _targetMaster,
                            const engine::Ref<engine::Entity>& _nearest);
    // The team's base absorbed this character: its team effect plays where it stands.
    void TowerCollectedMe();
    // The leader-died listener: a character of the dying leader's team is freed.
    void CheckDiedMasterIsMine(TeamMaster* master);
    void BeginAttack();
    void ChangeToFollowState(TeamInfoes* _teamInfo);
    // The last answer to this character's assault orders, kept for the attacked team's index.
    NearestAnswer& AssaultAnswer() { return assaultAnswer_; }

private:
    // The death effect for this character: 0 when the player's circle recruited it, 1 for team
    // Red, 2 otherwise (also without a team).
    int DieParticleIndex() const;
    void Die();
    // Detaches an effect from the character, plays it, and destroys its entity after `lifetime`.
    static void PlayDetached(engine::ParticleEffect& effect, float lifetime);

    bool dying_ = false;
};

}  // namespace game
