// Registers the core scripts (match state, registries, teams and leaders, level flow) with the
// scene loader.
#include "engine/scene/TypeRegistry.h"
#include "game/core/GameManager.h"
#include "game/core/Teams.h"
#include "game/registry.h"

namespace game {

void RegisterCoreTypes() {
    RegisterSharedEnums();
    engine::TypeRegistry& r = engine::TypeRegistry::Instance();
    r.Register<GameManager>("GameManager")
        .Field("bulletSpawnParent", &GameManager::bulletSpawnParent)
        .Field("shootedTargets", &GameManager::shootedTargets, engine::kRuntime)
        .Field("collectablesHealth", &GameManager::collectablesHealth)
        .Field("teamMastersHealth", &GameManager::teamMastersHealth);
}

}  // namespace game
