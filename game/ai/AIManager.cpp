#include "game/ai/AIManager.h"

#include <algorithm>
#include <limits>

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "game/ai/AICollectManager.h"
#include "game/ai/AIMovement.h"
#include "game/ai/EnemyCombatState.h"
#include "game/arena/Multiplier.h"
#include "game/core/TeamMaster.h"
#include "game/core/Utility.h"

namespace game {

void AIManager::onCreate() {
    movement = GetComponent<AIMovement>();
    combatStateScript = GetComponent<EnemyCombatState>();
    myMaster = GetComponent<TeamMaster>();
    collectManager = GetComponentInChildren<AICollectManager>();
}

void AIManager::onActivate() {
    Utility::onMultiplierSpawned.Add(this, &AIManager::ShouldPickMultiplier);
}

void AIManager::onDeactivate() {
    Utility::onMultiplierSpawned.Remove(this, &AIManager::ShouldPickMultiplier);
}

void AIManager::onBegin() {
    if (attackRangeCollider) {
        attackRangeCollider->SetRadius(attackRange);
    }
}

void AIManager::onLateFrame() {
    ProcessCurrentState();
    WatchHomeTrip();
    CheckNextState();
}

int AIManager::CarriedCount() const {
    return collectManager ? static_cast<int>(collectManager->colllectedList.size()) : 0;
}

bool AIManager::GaveUp(const engine::Ref<engine::Entity>& character) const {
    // By identity, dead or alive: a destroyed character given up on stays given up, and one
    // that died without being given up is not mistaken for another dead one.
    return std::any_of(givenUp_.begin(), givenUp_.end(), [&](const engine::Ref<engine::Entity>& g) {
        return g.Token() == character.Token();
    });
}

int AIManager::CarriedHomeCount() const {
    if (!collectManager) {
        return 0;
    }
    int n = 0;
    for (const engine::Ref<engine::Entity>& c : collectManager->colllectedList) {
        if (!GaveUp(c)) {
            ++n;
        }
    }
    return n;
}

void AIManager::WatchHomeTrip() {
    // Mended rule (docs/tuning.md): a home trip that brings nobody in is given up. The rules send
    // a leader home while it carries minCollectPeople characters and let it leave only when the
    // base absorbs enough of them; characters that can never be absorbed (followers on rings
    // beyond the base's volume, carried characters that died or follow another team) kept it
    // there for ever. After kHomeGiveUpSeconds at its base without an absorption, the
    // characters it carries stop counting toward the turn home (CarriedHomeCount); characters
    // collected afterwards count as before. Nothing else changes: both lists keep them.
    const bool atHome =
        currentState == AIState::IdleOnBase && myBase &&
        Utility::CalculateDistance(GetEntity().Position(), myBase->Position()) < kAtHomeDistance;
    if (!atHome) {
        atHomeSince_ = -1.0f;
        return;
    }
    const float now = engine::Time::time();
    if (atHomeSince_ < 0.0f) {
        atHomeSince_ = now;
        return;
    }
    if (now - atHomeSince_ < kHomeGiveUpSeconds || !collectManager) {
        return;
    }
    for (const engine::Ref<engine::Entity>& c : collectManager->colllectedList) {
        if (!GaveUp(c)) {
            givenUp_.push_back(c);
        }
    }
    atHomeSince_ = -1.0f;
}

engine::Ref<engine::Entity> AIManager::MovementTarget() const {
    return movement ? movement->CurrentTarget() : engine::Ref<engine::Entity>();
}

void AIManager::SetMovementTarget(const engine::Ref<engine::Entity>& target) {
    if (movement) {
        movement->SetCurrentTarget(target);
    }
}

bool AIManager::SearchForVictim() {
    return Utility::SearchForEnemyMaster(myMaster, radiusForAggression, currentGoodOpponent,
                                         countForAdvantage);
}

void AIManager::ProcessCurrentState() {
    switch (currentState) {
        case AIState::IdleOnBase:
            SetMovementTarget(myBase);
            break;
        case AIState::Collecting:
            if (movement && movement->TargetReached()) {
                SetMovementTarget(Utility::GetClosestCollectable(GetScene(), GetEntity().Position(),
                                                                 collectedCharacters));
            }
            break;
        case AIState::Fighting: {
            if (!combatStateScript) {
                currentState = AIState::IdleOnBase;
                break;
            }
            if (!currentGoodOpponent) {
                combatStateScript->PickTarget();
            } else {
                combatStateScript->PickThatTarget(currentGoodOpponent);
            }
            const engine::Ref<TeamMaster>& target = combatStateScript->TargetTeamMaster();
            if (!target || target->CurrentState() == PlayerState::Die) {
                currentState = AIState::IdleOnBase;  // the movement target stays this frame
                break;
            }
            SetMovementTarget(engine::Ref<engine::Entity>(&target->GetEntity()));
            break;
        }
        case AIState::Died:
            break;
    }
}

void AIManager::CheckNextState() {
    if (currentState == AIState::Fighting) {
        if (combatStateScript && combatStateScript->TargetTeamMaster()) {
            return;
        }
        if (CollectedCount() >= minCollectPeopleForAggresion && SearchForVictim()) {
            return;  // the search stored the victim in currentGoodOpponent
        }
        currentGoodOpponent = engine::Ref<TeamMaster>();
        currentState = AIState::Collecting;
        return;
    }
    // Any other state, Died included. The characters given up on (WatchHomeTrip) do not count.
    if (CarriedHomeCount() < minCollectPeople) {
        currentState = AIState::Collecting;
    } else {
        currentState = ShouldTurnToBase() ? AIState::IdleOnBase : AIState::Collecting;
    }
    if (CollectedCount() >= minCollectPeopleForAggresion && SearchForVictim()) {
        currentState = AIState::Fighting;
    } else {
        currentGoodOpponent = engine::Ref<TeamMaster>();
    }
    if (!MovementTarget() &&
        !Utility::GetClosestCollectable(GetScene(), GetEntity().Position(), collectedCharacters)) {
        currentState = AIState::Fighting;
    }
}

bool AIManager::ShouldTurnToBase() const {
    const engine::Ref<engine::Entity> target = MovementTarget();
    if (!target) {
        return true;
    }
    if (!target->GetComponent<Multiplier>()) {
        return true;  // not a gate
    }
    if (!myBase) {
        return false;  // no base to compare with: the gate is worth more than nothing
    }
    const engine::Vec3 own = GetEntity().Position();
    return Utility::CalculateDistance(own, target->Position()) >
           Utility::CalculateDistance(own, myBase->Position());
}

void AIManager::ShouldPickMultiplier(std::vector<engine::Ref<Multiplier>>& _multiplierList) {
    if (!myMaster) {
        return;
    }
    const int own = static_cast<int>(myMaster->CharacterList().size());
    if (own < 2) {
        return;
    }
    const float ownCount = static_cast<float>(own);
    bool behind = false;
    for (const engine::Ref<TeamMaster>& other : Utility::GetMasters(myMaster)) {
        if (static_cast<float>(other->CharacterList().size()) >= 1.5f * ownCount) {
            behind = true;
            break;
        }
    }
    if (!behind) {
        return;
    }
    const engine::Vec3 position = GetEntity().Position();
    engine::Ref<engine::Entity> best;
    float bestDistance = std::numeric_limits<float>::max();
    for (const engine::Ref<Multiplier>& gate : _multiplierList) {
        if (!gate) {
            continue;
        }
        const float d = Utility::CalculateDistance(position, gate->GetEntity().Position());
        if (d < bestDistance && d <= 2.0f * radiusForAggression) {
            best = engine::Ref<engine::Entity>(&gate->GetEntity());
            bestDistance = d;
        }
    }
    if (best) {
        SetMovementTarget(best);
    }
}

void AIManager::ReachedToTarget(engine::Entity* target) {
    const engine::Ref<engine::Entity> ref(target);
    collectedCharacters.push_back(ref);
    if (MovementTarget() == ref) {
        // The next physics step stops the leader and marks the target reached; the late frame
        // after it picks the next character.
        SetMovementTarget(engine::Ref<engine::Entity>());
    }
}

void AIManager::TargetMissed(engine::Entity* target) {
    const engine::Ref<engine::Entity> ref(target);
    auto it = std::find(collectedCharacters.begin(), collectedCharacters.end(), ref);
    if (it == collectedCharacters.end()) {
        return;
    }
    if (collectManager) {
        collectManager->OnPeopleMissed(target);
    }
    collectedCharacters.erase(it);
    // A base took one in: a leader waiting at home waits anew (WatchHomeTrip).
    if (atHomeSince_ >= 0.0f) {
        atHomeSince_ = engine::Time::time();
    }
    auto given = std::find_if(givenUp_.begin(), givenUp_.end(),
                              [&](const engine::Ref<engine::Entity>& g) { return g == ref; });
    if (given != givenUp_.end()) {
        givenUp_.erase(given);
    }
}

void AIManager::AIDied() {
    currentState = AIState::Died;
    if (myBase) {
        GetScene().Destroy(*myBase);
    }
}

}  // namespace game
