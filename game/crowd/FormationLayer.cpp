#include "game/crowd/FormationLayer.h"

namespace game {

namespace {
// The index a ring answers with when it has no free slot.
constexpr int kNoFreeSlot = 666;
}  // namespace

EmptyPositionInfo FormationLayer::AskForEmptyPosition() const {
    for (size_t i = 0; i < formationList.size(); ++i) {
        if (formationList[i].IsFree()) {
            return EmptyPositionInfo(true, static_cast<int>(i));
        }
    }
    return EmptyPositionInfo(false, kNoFreeSlot);
}

bool FormationLayer::IsFormationEmpty() const {
    for (const FormationPosition& slot : formationList) {
        if (!slot.IsFree()) {
            return false;
        }
    }
    return true;
}

}  // namespace game
