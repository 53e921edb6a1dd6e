#pragma once
// What a rival leader's decision loop shows of itself to the fight: its state, which the team's
// leader switches to Fighting whenever somebody aims at one of its members
// (TeamMaster::NearestCharacterTo). The rival leader's decision script implements it; it is
// found on the leader's entity like any script.
#include "game/core/Teams.h"

namespace game {

class IDecisionLoop {
public:
    virtual ~IDecisionLoop() = default;
    virtual AIState DecisionState() const = 0;
    virtual void SetDecisionState(AIState state) = 0;
};

}  // namespace game
