// Registers the player scripts with the scene loader.
#include "engine/scene/TypeRegistry.h"
#include "game/crowd/CircleManager.h"
#include "game/player/PlayerAttackManager.h"
#include "game/registry.h"

namespace game {

void RegisterPlayerTypes() {
    engine::TypeRegistry& r = engine::TypeRegistry::Instance();
    r.Register<PlayerAttackManager>("PlayerAttackManager")
        .Field("circleManager", &PlayerAttackManager::circleManager, engine::kRuntime)
        .Method("PeopleStacked", &PlayerAttackManager::PeopleStacked)
        .Method("PeopleDied", &PlayerAttackManager::PeopleDied);
}

}  // namespace game
