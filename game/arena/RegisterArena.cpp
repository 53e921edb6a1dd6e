// Registers the arena scripts with the scene loader.
#include "engine/assets/AssetStore.h"
#include "engine/scene/TypeRegistry.h"
#include "game/arena/Multiplier.h"
#include "game/arena/MultiplierSpawner.h"
#include "game/arena/Tower.h"
#include "game/core/HeadsUpText.h"
#include "game/core/TeamInfoes.h"
#include "game/registry.h"

namespace game {

// Makes the arena scripts known to the loader by name, with ranges that match what their code can
// work with.
void RegisterArenaTypes() {
    engine::TypeRegistry& r = engine::TypeRegistry::Instance();
    // The lower bound of 1 keeps Multiply's count positive: factor 1 gives one soldier, while 0
    // with a crowd of 5 would give -4 and the loop would not run.
    r.Register<Multiplier>("Multiplier")
        .Field("multiplyWith", &Multiplier::multiplyWith, engine::Between(1, 100))
        .Field("soldierTemplate", &Multiplier::soldierTemplate)
        .Field("textManager", &Multiplier::textManager, engine::kRuntime);
    // spawnTime starts above zero because the spawn loop has no other pause. A limit of 0 is
    // within range and leaves a spawner that only announces.
    r.Register<MultiplierSpawner>("MultiplierSpawner")
        .Field("spawnTime", &MultiplierSpawner::spawnTime, engine::Between(0.05, 3600))
        .Field("totalCountToSpawn", &MultiplierSpawner::totalCountToSpawn, engine::Between(0, 1000))
        .Field("maxNumberOfMultiplier", &MultiplierSpawner::maxNumberOfMultiplier,
               engine::Between(0, 100))
        .Field("multiplierTemplate", &MultiplierSpawner::multiplierTemplate)
        .Field("sizeX", &MultiplierSpawner::sizeX, engine::Between(0, 1000))
        .Field("sizeZ", &MultiplierSpawner::sizeZ, engine::Between(0, 1000))
        .Field("spawnedMultiplierList", &MultiplierSpawner::spawnedMultiplierList, engine::kRuntime)
        .Field("c", &MultiplierSpawner::c, engine::kRuntime);
    // DestroyMe is registered by name, so its string must stay in step with its users.
    r.Register<Tower>("Tower")
        .Field("teamInfo", &Tower::teamInfo)
        .Method("DestroyMe", &Tower::DestroyMe);
}

}  // namespace game
