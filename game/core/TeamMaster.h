#pragma once
// A team's leader: keeps the list of its armed members, hands slot requests to its ring
// formation, shows its crowd count above its head, and is listed in the leader registry
// (Utility.teamMasters) while it is active. It also leads its team's assault on another team
// and answers which of its own members is nearest to an attacker. Base of the rival leader's
// team script.
#include <string>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"
#include "game/core/MemberIndex.h"
#include "game/core/Teams.h"

namespace game {

class CircleFormationManager;
class HeadsUpText;
class TeamInfoes;

class TeamMaster : public engine::Script {
public:
    PlayerState CurrentState() const { return currentState; }
    void SetCurrentState(PlayerState state) { currentState = state; }
    TeamInfoes* TeamInfo() const { return teamInfo; }
    const std::vector<engine::Ref<engine::Entity>>& CharacterList() const { return characterList; }
    const engine::Ref<CircleFormationManager>& FormationManager() const { return formationManager; }
    const engine::Ref<HeadsUpText>& TextManager() const { return textManager; }

    void onCreate() override;
    void onActivate() override;
    void onBegin() override;
    void onDeactivate() override;

    // Appends a member, updates the count label, and returns the index of the member's first
    // entry in the list.
    virtual int AddNewTeamMember(const engine::Ref<engine::Entity>& _newMemeber);
    // Drops the first entry of `_member` and updates the label; nothing when it is not listed.
    virtual void RemoveFromTeam(const engine::Ref<engine::Entity>& _member);
    // Drops the entry at `_index` and updates the label; nothing for an index out of range.
    void RemoveFromTeam(int _index);
    // Hands `_newMember` the first free formation slot and returns the slot's entity; none (with
    // a log line) without a formation or without a member.
    engine::Ref<engine::Entity> AddToFormation(const engine::Ref<engine::Entity>& _newMember);
    // Switches the crown on or off; a leader without a crown is skipped.
    void Crown(bool _isOpen);

    // Orders every armed member onto the team led by `_targetMaster`.
    void StartAssault(const engine::Ref<TeamMaster>& _targetMaster);
    // Called on the leader of the attacked team: pulls the team into the fight and returns the
    // member nearest to `_character` (the attacker), or this leader's own entity when it has no
    // member left.
    engine::Ref<engine::Entity> NearestCharacterTo(const engine::Ref<engine::Entity>& _character);

    // Fields in declaration order; public so that the loader can set and dump them.
    engine::Ref<engine::Entity> crownObject;
    PlayerState currentState = PlayerState::Idle;
    std::string myName = "You";
    TeamInfoes* teamInfo = nullptr;
    std::vector<engine::Ref<engine::Entity>> characterList;
    engine::Ref<CircleFormationManager> formationManager;
    engine::Ref<HeadsUpText> textManager;

protected:
    // The attacked side of NearestCharacterTo: the leader turns to attack, its decision loop
    // (if any) to fighting.
    void JoinFight();
    // The leader registry's callback: logs the leader's entity name and returns the leader.
    TeamMaster* Tell();
    // The count label shows the members plus the leader itself.
    void UpdateCountLabel();

public:
    // This team's members as attackers' assault orders see them: how many answers were
    // searched for and how many reused (MemberIndex).
    const MemberIndex& AssaultIndex() const { return assaultIndex_; }

private:
    // This team's members, refreshed at every assault order on it; the answers it gave are
    // kept by the attackers' state scripts and reused while they provably hold.
    MemberIndex assaultIndex_;
};

}  // namespace game
