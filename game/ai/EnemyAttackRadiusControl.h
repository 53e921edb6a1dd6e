#pragma once
// The script on a rival leader's attack-sensing volume: keeps the list of enemy leaders whose
// "AttackManager" volumes are inside it (duplicates possible), and switches the leader's decision
// loop to Fighting when one enters and back to Collecting when one leaves, even while others are
// still listed.
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace game {

class AIManager;
class TeamMaster;

class EnemyAttackRadiusControl : public engine::Script {
public:
    engine::Ref<AIManager> myManager;
    std::vector<engine::Ref<TeamMaster>> enemyMasters;

    const std::vector<engine::Ref<TeamMaster>>& EnemyMasters() const { return enemyMasters; }
    // Whether `master` is listed (and still exists).
    bool Contains(const engine::Ref<TeamMaster>& master) const;

    void onCreate() override;
    void onVolumeEnter(engine::Collider& other) override;
    void onVolumeExit(engine::Collider& other) override;
};

}  // namespace game
