#pragma once
// The decision loop of a rival leader. Once per frame, after every frame update, it works the
// current state (go home to the base, collect the nearest free character, fight the combat
// target) and then decides the next state from what the leader carries, what it has collected,
// the weaker teams near it and what is left to collect. Every decision ends in a movement target
// for the leader's steering; the combat script does the shooting.
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"
#include "engine/physics/Collider.h"
#include "game/ai/ICollectListener.h"
#include "game/ai/IDecisionLoopDeath.h"
#include "game/combat/IDecisionLoop.h"
#include "game/core/Teams.h"

namespace game {

class AICollectManager;
class AIMovement;
class EnemyCombatState;
class Multiplier;
class TeamMaster;

class AIManager : public engine::Script,
                  public IDecisionLoop,
                  public IDecisionLoopDeath,
                  public ICollectListener {
public:
    // A home trip that brings nobody in is given up (a mended rule, docs/tuning.md): once the
    // leader has stood this many seconds at its base, in IdleOnBase, without any base absorbing
    // one of the characters it carries, those characters stop counting toward its next trip
    // home. Followers on rings beyond the base's volume, and carried characters that died or
    // joined another team, can never be absorbed; without this the leader waited for them for
    // ever and the level never ended.
    static constexpr float kHomeGiveUpSeconds = 3.0f;
    // "At its base": horizontally this close to the base, the distance at which its steering
    // counts the base as reached.
    static constexpr float kAtHomeDistance = 0.75f;

    AIState currentState = AIState::IdleOnBase;
    // Carried characters needed before the leader turns home.
    int minCollectPeople = 2;
    // Collected characters needed before the leader looks for a weaker team.
    int minCollectPeopleForAggresion = 8;
    // Armed members the leader must have beyond a victim's count.
    int countForAdvantage = 2;
    engine::Ref<engine::Entity> myBase;
    // Reach of the search for a weaker team; twice this is the reach for gates.
    float radiusForAggression = 0.0f;
    // A fighting leader stops this close to its target; also the radius of attackRangeCollider.
    float attackRange = 0.0f;
    engine::Ref<engine::SphereCollider> attackRangeCollider;
    engine::Ref<AIMovement> movement;
    engine::Ref<AICollectManager> collectManager;
    engine::Ref<EnemyCombatState> combatStateScript;
    engine::Ref<TeamMaster> myMaster;
    // The weaker enemy leader chosen by the last successful aggression search.
    engine::Ref<TeamMaster> currentGoodOpponent;
    // Characters that touched the collect volume and that no base has absorbed since.
    std::vector<engine::Ref<engine::Entity>> collectedCharacters;

    const std::vector<engine::Ref<engine::Entity>>& CollectedCharacters() const {
        return collectedCharacters;
    }
    float AttackRange() const { return attackRange; }
    // The carried characters the leader no longer goes home for (see kHomeGiveUpSeconds).
    const std::vector<engine::Ref<engine::Entity>>& GivenUp() const { return givenUp_; }

    void onCreate() override;
    void onActivate() override;
    void onDeactivate() override;
    void onBegin() override;
    void onLateFrame() override;

    // A collectable character entered the collect volume.
    void ReachedToTarget(engine::Entity* target) override;
    // A base absorbed `target`: it leaves both lists.
    void TargetMissed(engine::Entity* target) override;
    // The leader's hit points ran out: the loop ends and the base goes.
    void AIDied() override;

    AIState DecisionState() const override { return currentState; }
    void SetDecisionState(AIState state) override { currentState = state; }

    // Whether a leader that carries enough characters goes home: yes unless it is heading for a
    // gate that is no farther away than its base.
    bool ShouldTurnToBase() const;
    // Listener of the gate spawner: a leader well behind another team heads for the nearest gate
    // within twice its aggression radius.
    void ShouldPickMultiplier(std::vector<engine::Ref<Multiplier>>& _multiplierList);

private:
    void ProcessCurrentState();
    void CheckNextState();
    // The number of characters the collect volume carries.
    int CarriedCount() const;
    // The carried count less the characters given up on: what the turn home is decided by.
    int CarriedHomeCount() const;
    bool GaveUp(const engine::Ref<engine::Entity>& character) const;
    // Gives up the home trip when the leader has stood at its base kHomeGiveUpSeconds without
    // a carried character being absorbed.
    void WatchHomeTrip();
    int CollectedCount() const { return static_cast<int>(collectedCharacters.size()); }
    engine::Ref<engine::Entity> MovementTarget() const;
    void SetMovementTarget(const engine::Ref<engine::Entity>& target);
    // Runs the search for a weaker team into currentGoodOpponent.
    bool SearchForVictim();

    // Game time since which the leader has stood at its base in IdleOnBase with nobody
    // absorbed; negative while it is elsewhere.
    float atHomeSince_ = -1.0f;
    // Carried characters the leader gave up bringing home; they stay in both lists.
    std::vector<engine::Ref<engine::Entity>> givenUp_;
};

}  // namespace game
