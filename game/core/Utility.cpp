/*
 * Answers questions about the registered team leaders and the collectable characters of a scene.
 * SearchForEnemyMaster takes its candidates from GetMasters, which copies the registry's leaders
 * into a new vector, and filters them by distance and armed count. GetClosestCollectable scans the
 * tagged entities of a scene, by default the active one. The queries change neither the registry
 * nor the scene; results go out as references, which may be none.
 */
#include "game/core/Utility.h"

#include <limits>
#include <unordered_set>

#include "engine/core/Engine.h"
#include "engine/core/Entity.h"
#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "game/core/TeamMaster.h"

namespace game {

std::vector<engine::Ref<TeamMaster>> Utility::GetMasters(const engine::Ref<TeamMaster>& _myMaster) {
    // The none passed as the ignored leader leaves out nobody, since the filter skips a leader
    // only for an argument that exists.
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

engine::Ref<engine::Entity> Utility::GetClosestCollectable(
    const engine::Scene& scene, const engine::Vec3& _currentPosition,
    const std::vector<engine::Ref<engine::Entity>>& _collectedCharacterList) {
    // One pass over the exclusions, then one over the candidates: a rival leader that carries
    // hundreds of characters in a crowd of thousands asks this every time it reaches a target.
    std::unordered_set<const engine::Entity*> excluded;
    excluded.reserve(_collectedCharacterList.size());
    for (const engine::Ref<engine::Entity>& e : _collectedCharacterList) {
        // Entries whose entity is gone add nothing to the set. The set holds bare addresses, which
        // is enough because it lives only for this call.
        if (e) {
            excluded.insert(e.Get());
        }
    }
    engine::Entity* best = nullptr;
    // Starting at infinity lets the first candidate at a finite distance win without a special
    // case, while best stays null when none qualifies.
    float bestDistance = std::numeric_limits<float>::infinity();
    for (engine::Entity* candidate : scene.FindEntitiesWithTag("CollectableCharacter")) {
        if (excluded.count(candidate) != 0) {
            continue;
        }
        const float d = engine::Distance(_currentPosition, candidate->Position());
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best ? engine::Ref<engine::Entity>(best) : engine::Ref<engine::Entity>();
}

engine::Ref<engine::Entity> Utility::GetClosestCollectable(
    const engine::Vec3& _currentPosition,
    const std::vector<engine::Ref<engine::Entity>>& _collectedCharacterList) {
    return GetClosestCollectable(engine::Engine::Current().ActiveScene(), _currentPosition,
                                 _collectedCharacterList);
}

bool Utility::SearchForEnemyMaster(const engine::Ref<TeamMaster>& _myMaster,
                                   float _radiusForAggression,
                                   engine::Ref<TeamMaster>& _choosenMaster,
                                   int _countForAdvantage) {
    // The choice is collected here and written out once at the end, so without a _myMaster the
    // output is still reset to none and the result is false.
    engine::Ref<TeamMaster> chosen;
    if (_myMaster) {
        const int own = static_cast<int>(_myMaster->CharacterList().size());
        const engine::Vec3 position = _myMaster->GetEntity().Position();
        int minimum = std::numeric_limits<int>::max();
        for (const engine::Ref<TeamMaster>& m : GetMasters(_myMaster)) {
            // Written as a negated "less than", so a leader exactly at the radius is skipped, and
            // so is one whose distance is not a number.
            if (!(engine::Distance(position, m->GetEntity().Position()) < _radiusForAggression)) {
                continue;
            }
            const int count = static_cast<int>(m->CharacterList().size());
            // Widened so that a huge advantage cannot overflow.
            if (static_cast<long long>(own) <
                static_cast<long long>(count) + static_cast<long long>(_countForAdvantage)) {
                continue;
            }
            // The equal case is skipped too, which leaves a tie with the leader registered first.
            if (count >= minimum) {
                continue;
            }
            minimum = count;
            chosen = m;
        }
    }
    _choosenMaster = chosen;
    return static_cast<bool>(chosen);
}

float Utility::CalculateDistance(const engine::Vec3& _currentPosition,
                                 const engine::Vec3& _targetPosition) {
    // Giving the target the current point's height makes the vertical difference zero: from (0, 5,
    // 0) to (3, 0, 4) the result is 5, whatever the target's height.
    engine::Vec3 flat(_targetPosition.x, _currentPosition.y, _targetPosition.z);
    return engine::Distance(_currentPosition, flat);
}

}  // namespace game
