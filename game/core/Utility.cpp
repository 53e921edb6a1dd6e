#include "game/core/Utility.h"

#include "engine/core/Math.h"

namespace game {

std::vector<engine::Ref<TeamMaster>> Utility::GetMasters(const engine::Ref<TeamMaster>& _myMaster) {
    return GetMasters(_myMaster, engine::Ref<TeamMaster>());
}

std::vector<engine::Ref<TeamMaster>> Utility::GetMasters(
    const engine::Ref<TeamMaster>& _myMaster, const engine::Ref<TeamMaster>& _ignoredMaster) {
    std::vector<engine::Ref<TeamMaster>> result;
    if (teamMasters.Empty()) {
        return result;
    }
    for (const engine::Ref<TeamMaster>& master : teamMasters.TargetRefs<TeamMaster>()) {
        // None equals none: a none argument leaves out nothing that exists.
        if (master == _myMaster && static_cast<bool>(_myMaster)) {
            continue;
        }
        if (master == _ignoredMaster && static_cast<bool>(_ignoredMaster)) {
            continue;
        }
        result.push_back(master);
    }
    return result;
}

float Utility::CalculateDistance(const engine::Vec3& _currentPosition,
                                 const engine::Vec3& _targetPosition) {
    engine::Vec3 flat(_targetPosition.x, _currentPosition.y, _targetPosition.z);
    return engine::Distance(_currentPosition, flat);
}

}  // namespace game
