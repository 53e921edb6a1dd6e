// Registers the rival leaders' scripts with the scene loader.
#include "engine/scene/TypeRegistry.h"
#include "game/ai/AICollectManager.h"
#include "game/ai/EnemyInfo.h"
#include "game/ai/ICollectListener.h"
#include "game/registry.h"

namespace game {

void RegisterAiTypes() {
    engine::TypeRegistry& r = engine::TypeRegistry::Instance();
    r.Register<EnemyInfo>("EnemyInfo")
        .Field("myHealth", &EnemyInfo::myHealth, engine::kRuntime)
        .Field("dieParticle", &EnemyInfo::dieParticle);
    r.Register<AICollectManager>("AICollectManager")
        .Field("manager", &AICollectManager::manager, engine::kRuntime)
        .Field("colllectedList", &AICollectManager::colllectedList, engine::kRuntime)
        .Method("WeReachedToBase", &AICollectManager::WeReachedToBase);
}

}  // namespace game
