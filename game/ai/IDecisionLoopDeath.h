#pragma once
// The part of a rival leader's decision loop that its death reaches: AIDied ends the loop (state
// Died) and destroys the leader's base. The rival leader's decision script implements it; the
// leader's hit points (EnemyInfo) find it on the leader's entity like any script.

namespace game {

class IDecisionLoopDeath {
public:
    virtual ~IDecisionLoopDeath() = default;
    virtual void AIDied() = 0;
};

}  // namespace game
