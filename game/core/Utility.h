#pragma once
// The match-wide registry of active team leaders, its queries, and two match-wide events.
// Static: it outlives scenes, and is empty between levels because every leader takes itself out
// when it is deactivated.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/routine/Event.h"

namespace engine {
class Entity;
class Scene;
}  // namespace engine

namespace game {

class Multiplier;
class TeamMaster;

class Utility {
public:
    // One registration per active leader, in order of registration: the leader's Tell callback
    // bound to that leader. Only read for the leaders the entries are bound to.
    static inline engine::Delegate<TeamMaster*()> teamMasters;
    // A rival leader has died (raised before its entity is destroyed).
    static inline engine::Event<TeamMaster*> onTeamMasterDied;
    // The gate spawner's own list of live gates after a spawn step (the list itself, not a copy).
    static inline engine::Event<std::vector<engine::Ref<Multiplier>>&> onMultiplierSpawned;

    // Every registered leader in registration order but `_myMaster` (none leaves out nothing).
    static std::vector<engine::Ref<TeamMaster>> GetMasters(
        const engine::Ref<TeamMaster>& _myMaster);
    // The same, also leaving out `_ignoredMaster`.
    static std::vector<engine::Ref<TeamMaster>> GetMasters(
        const engine::Ref<TeamMaster>& _myMaster, const engine::Ref<TeamMaster>& _ignoredMaster);

    // The nearest active "CollectableCharacter" of the scene (straight-line distance in three
    // dimensions) that is not in `_collectedCharacterList`; of equally near ones the earlier in
    // the tag search. None when every candidate is excluded.
    static engine::Ref<engine::Entity> GetClosestCollectable(
        const engine::Scene& scene, const engine::Vec3& _currentPosition,
        const std::vector<engine::Ref<engine::Entity>>& _collectedCharacterList);
    // The same in the active scene.
    static engine::Ref<engine::Entity> GetClosestCollectable(
        const engine::Vec3& _currentPosition,
        const std::vector<engine::Ref<engine::Entity>>& _collectedCharacterList);
    // The weakest other leader nearer than `_radiusForAggression` (in three dimensions) whose
    // armed count plus `_countForAdvantage` is no more than `_myMaster`'s; ties go to the first
    // registered. Writes the choice (none included) to `_choosenMaster`; true when there is one.
    static bool SearchForEnemyMaster(const engine::Ref<TeamMaster>& _myMaster,
                                     float _radiusForAggression,
                                     engine::Ref<TeamMaster>& _choosenMaster,
                                     int _countForAdvantage);

    // The distance in the horizontal plane: the height of the target point is ignored.
    static float CalculateDistance(const engine::Vec3& _currentPosition,
                                   const engine::Vec3& _targetPosition);
};

}  // namespace game
