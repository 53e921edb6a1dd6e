#include "game/ai/EnemyInfo.h"

#include "engine/core/Entity.h"
#include "engine/core/Scene.h"
#include "game/ai/IDecisionLoopDeath.h"
#include "game/core/GameManager.h"
#include "game/core/GameSounds.h"
#include "game/core/TeamMaster.h"
#include "game/core/Utility.h"

namespace game {

void EnemyInfo::onBegin() {
    engine::Ref<GameManager> match = GameManager::Instance();
    myHealth = match ? match->teamMastersHealth : 3;
}

void EnemyInfo::GetDamage() {
    if (myHealth < 1) {
        return;  // a dead leader takes no further hits
    }
    myHealth -= 1;
    if (myHealth >= 1) {
        if (engine::Ref<GameManager> match = GameManager::Instance()) {
            match->RemoveShootedTarget(&GetEntity());
        }
        return;
    }
    Die();
}

void EnemyInfo::Die() {
    engine::Entity& leader = GetEntity();
    GameSounds::PlayAt(GameSounds::kDeath, leader.Position());
    // 1. The leader is still registered while the listeners run: its crowd is freed and the
    // player's leader tests for the win.
    if (!Utility::onTeamMasterDied.Empty()) {
        engine::Ref<TeamMaster> master = GetComponent<TeamMaster>();
        Utility::onTeamMasterDied.Raise(master.Get());
    }
    // 2. The decision loop ends and the base goes.
    if (engine::Ref<IDecisionLoopDeath> loop = GetComponent<IDecisionLoopDeath>()) {
        loop->AIDied();
    }
    // 3. The effect stays where the leader died, and goes once it has played.
    if (dieParticle) {
        engine::Entity& effect = dieParticle->GetEntity();
        dieParticle->Play();
        effect.SetParent(nullptr, true);
        leader.GetScene().Destroy(effect, dieParticle->Duration());
    }
    // 4. The leader leaves the registry when its entity is deactivated on destruction.
    leader.GetScene().Destroy(leader);
}

}  // namespace game
