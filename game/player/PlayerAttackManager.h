#pragma once
// The script on the player's attack volume, a child of the player's leader tagged "AttackManager"
// that also carries the crowd circle (so the attack range follows the crowd's size). It keeps the
// rival leaders whose own "AttackManager" volumes overlap this one, attacks the earliest-entered
// one that still exists, and starts and stops the leader's attack. The volume also recruits
// neutral characters for the player's team, and this script relays the crowd's changes to the
// circle.
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace engine {
class Collider;
}

namespace game {

class CircleManager;
class PlayerManager;
class TeamMaster;

class PlayerAttackManager : public engine::Script {
public:
    // The rival leader under attack; none when there is no fight.
    engine::Ref<TeamMaster> currentTarget;
    // Rival leaders whose attack volumes overlap this one, in order of entry, one entry per
    // reported entry (repeats included).
    std::vector<engine::Ref<TeamMaster>> targetMasters;
    // The crowd circle on the same entity.
    engine::Ref<CircleManager> circleManager;
    // The player's leader: the first one on this entity or among its parents.
    engine::Ref<PlayerManager> playerManager;

    void onCreate() override;
    // Picks a new target every step when the current one is gone.
    void onPhysicsStep() override;
    void onVolumeEnter(engine::Collider& other) override;
    void onVolumeExit(engine::Collider& other) override;

    // A neutral character joined the player's team through this volume: the circle is resized.
    void PeopleStacked();
    // A member of the player's team died: the circle is resized.
    void PeopleDied();

private:
    void PickTarget();
    // Drops the entries of leaders that no longer exist, from the last one down.
    void ClearTargetList();
    void BeginAttack();
};

}  // namespace game
