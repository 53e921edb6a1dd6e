// Registers every game script with the scene loader, in one place: the engine's components, then
// each subsystem's scripts (each subsystem lists its own in its Register*.cpp).
#include "game/registry.h"

#include "engine/assets/AssetStore.h"
#include "engine/scene/TypeRegistry.h"

namespace game {

void RegisterGameTypes() {
    engine::RegisterEngineTypes();
    RegisterCoreTypes();
    RegisterCrowdTypes();
    RegisterCombatTypes();
    RegisterPlayerTypes();
    RegisterAiTypes();
    RegisterArenaTypes();
    RegisterHudTypes();
    // Every engine made from now on knows the game's own asset kinds (team assets).
    engine::AssetStore::AddKindRegistrar(&RegisterGameAssetKinds);
}

}  // namespace game
