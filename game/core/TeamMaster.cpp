#include "game/core/TeamMaster.h"

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "game/combat/IDecisionLoop.h"
#include "game/core/HeadsUpText.h"
#include "game/core/TeamInfoes.h"
#include "game/core/Utility.h"
#include "game/crowd/CharacterStateController.h"
#include "game/crowd/CircleFormationManager.h"

namespace game {

void TeamMaster::onCreate() {
    formationManager = GetComponentInChildren<CircleFormationManager>();
}

void TeamMaster::onActivate() {
    textManager = GetComponentInChildren<HeadsUpText>();
    Utility::teamMasters.Add(this, &TeamMaster::Tell);
}

void TeamMaster::onBegin() {
    if (teamInfo != nullptr) {
        teamInfo->SetTeamManager(engine::Ref<TeamMaster>(this));
    }
    UpdateCountLabel();
}

void TeamMaster::onDeactivate() {
    Utility::teamMasters.Remove(this, &TeamMaster::Tell);
}

void TeamMaster::UpdateCountLabel() {
    if (textManager) {
        textManager->SetTextValue(static_cast<int>(characterList.size()) + 1);
    }
}

int TeamMaster::AddNewTeamMember(const engine::Ref<engine::Entity>& _newMemeber) {
    characterList.push_back(_newMemeber);
    UpdateCountLabel();
    for (size_t i = 0; i < characterList.size(); ++i) {
        if (characterList[i] == _newMemeber) {
            return static_cast<int>(i);
        }
    }
    // Not reached: the entry just appended matches (a none member matches the first entry that
    // tests as none).
    return static_cast<int>(characterList.size()) - 1;
}

void TeamMaster::RemoveFromTeam(const engine::Ref<engine::Entity>& _member) {
    for (auto it = characterList.begin(); it != characterList.end(); ++it) {
        if (*it == _member) {
            characterList.erase(it);
            UpdateCountLabel();
            return;
        }
    }
}

void TeamMaster::RemoveFromTeam(int _index) {
    if (_index < 0 || _index >= static_cast<int>(characterList.size())) {
        return;
    }
    characterList.erase(characterList.begin() + _index);
    UpdateCountLabel();
}

engine::Ref<engine::Entity> TeamMaster::AddToFormation(
    const engine::Ref<engine::Entity>& _newMember) {
    if (!formationManager) {
        engine::Log::Warning("Formation Manager is Null!");
    }
    if (!_newMember) {
        engine::Log::Info("New Member is Null!!");
    }
    if (formationManager && _newMember) {
        return formationManager->AskPositionFor(_newMember);
    }
    return engine::Ref<engine::Entity>();
}

TeamMaster* TeamMaster::Tell() {
    engine::Log::Info(GetEntity().Name());
    return this;
}

void TeamMaster::Crown(bool _isOpen) {
    // A crown that was never set, or whose entity is gone, is skipped.
    if (crownObject) {
        crownObject->SetActive(_isOpen);
    }
}

void TeamMaster::StartAssault(const engine::Ref<TeamMaster>& _targetMaster) {
    if (!_targetMaster || characterList.empty()) {
        return;
    }
    // Each order asks the attacked leader for the member nearest to the one ordered. Nobody
    // moves while the orders go out, so the attacked members are taken once (at the first
    // order, right after the attacked leader joins the fight, as the first question would have
    // it) and every order gets the answer the attacked leader would give: the one it gave this
    // member last time when that provably still holds (MemberIndex), else a search.
    MemberIndex& index = _targetMaster->assaultIndex_;
    bool asked = false;
    // The last search's: members next in the list mostly stand side by side.
    MemberIndex::Hints hint;
    for (size_t i = 0; i < characterList.size() && _targetMaster; ++i) {
        const engine::Ref<engine::Entity>& member = characterList[i];
        if (!member) {
            continue;
        }
        engine::Ref<CharacterStateController> state =
            member->GetComponent<CharacterStateController>();
        if (!state) {
            continue;
        }
        if (!asked) {
            _targetMaster->JoinFight();
            index.Refresh(_targetMaster->characterList);
            asked = true;
        }
        engine::Ref<engine::Entity> nearest =
            index.Nearest(member->Position(), state->AssaultAnswer(), hint);
        state->StartToAttackState(
            _targetMaster,
            nearest ? nearest : engine::Ref<engine::Entity>(&_targetMaster->GetEntity()));
    }
}

void TeamMaster::JoinFight() {
    currentState = PlayerState::Attack;
    engine::Ref<IDecisionLoop> decision = GetComponent<IDecisionLoop>();
    if (decision && decision->DecisionState() != AIState::Fighting) {
        decision->SetDecisionState(AIState::Fighting);
    }
}

engine::Ref<engine::Entity> TeamMaster::NearestCharacterTo(
    const engine::Ref<engine::Entity>& _character) {
    JoinFight();
    engine::Ref<engine::Entity> best;
    float bestDistance = 0.0f;
    for (const engine::Ref<engine::Entity>& member : characterList) {
        if (!member) {
            continue;
        }
        // Without an attacker there is nothing to measure: the first live member is taken.
        float d = _character ? engine::Distance(member->Position(), _character->Position()) : 0.0f;
        if (!best || bestDistance > d) {
            best = member;
            bestDistance = d;
        }
    }
    if (best) {
        return best;
    }
    return engine::Ref<engine::Entity>(&GetEntity());
}

}  // namespace game
