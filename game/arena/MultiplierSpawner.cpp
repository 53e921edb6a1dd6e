/*
 * Runs an endless timed loop that places gates and reports them. Each tick first drops the gates
 * that no longer exist, then checks the limits, and spawns when there is room. The list is
 * announced on every path, so listeners also hear of removed gates on ticks that spawn nothing.
 */
#include "game/arena/MultiplierSpawner.h"

#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/SceneLoader.h"
#include "game/arena/Multiplier.h"
#include "game/core/Utility.h"

namespace game {

void MultiplierSpawner::onBegin() {
    spawnRoutine = StartRoutine(SpawnRoutine());
}

// The wait comes first, so with spawnTime 1 the first gate appears after one second. Reaching the
// total does not end the loop; it goes on announcing.
engine::Routine MultiplierSpawner::SpawnRoutine() {
    for (;;) {
        co_await engine::WaitForSeconds{spawnTime};
        SpawnMultiplier();
    }
}

void MultiplierSpawner::Announce() {
    if (!Utility::onMultiplierSpawned.Empty()) {
        Utility::onMultiplierSpawned.Raise(spawnedMultiplierList);
    }
}

void MultiplierSpawner::SpawnMultiplier() {
    // Runs backwards so that an erase does not shift entries still to be visited.
    for (size_t i = spawnedMultiplierList.size(); i-- > 0;) {
        if (!spawnedMultiplierList[i]) {
            spawnedMultiplierList.erase(spawnedMultiplierList.begin() +
                                        static_cast<std::ptrdiff_t>(i));
        }
    }
    // With both limits at 3, a taken gate frees a place among the living, but once c is 3 nothing
    // more is spawned.
    if (static_cast<int>(spawnedMultiplierList.size()) >= maxNumberOfMultiplier ||
        c >= totalCountToSpawn) {
        Announce();
        return;
    }
    if (multiplierTemplate == nullptr) {
        engine::Log::Error("MultiplierSpawner on '" + GetEntity().Name() +
                           "': no multiplierTemplate; no gate spawned");
        Announce();
        return;
    }
    const engine::Vec3 p = GetSpawnPosition();
    engine::Ref<engine::Entity> gate = engine::Instantiate(
        multiplierTemplate, p, engine::Quat(1.0f, 0.0f, 0.0f, 0.0f), &GetEntity());
    if (gate) {
        engine::Ref<Multiplier> multiplier = gate->GetComponent<Multiplier>();
        if (multiplier) {
            spawnedMultiplierList.push_back(multiplier);
        } else {
            engine::Log::Error("MultiplierSpawner on '" + GetEntity().Name() +
                               "': the gate template has no Multiplier");
        }
    }
    Announce();
    // Ticks stopped by a limit or a missing template return earlier and are not counted.
    c += 1;
}

engine::Vec3 MultiplierSpawner::GetSpawnPosition() {
    // A sizeX of 5 gives offsets from -2.5 to 2.5, centred on the spawner. Swapping the two draws
    // would change the spots a given random sequence yields.
    const float x = engine::Random::Range(-sizeX / 2.0f, sizeX / 2.0f);
    const float z = engine::Random::Range(-sizeZ / 2.0f, sizeZ / 2.0f);
    return GetEntity().Position() + engine::Vec3(x, 1.0f, z);
}

}  // namespace game
