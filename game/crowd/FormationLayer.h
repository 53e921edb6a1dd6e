#pragma once
// One ring of a formation: its slots in creation order.
#include <vector>

#include "game/crowd/EmptyPositionInfo.h"
#include "game/crowd/FormationPosition.h"

namespace game {

class FormationLayer {
public:
    // The first free slot in index order; (false, 666) when every slot is taken or the ring has
    // none.
    EmptyPositionInfo AskForEmptyPosition() const;
    // True when no slot of the ring holds a member (also for a ring without slots).
    bool IsFormationEmpty() const;

    std::vector<FormationPosition> formationList;
};

}  // namespace game
