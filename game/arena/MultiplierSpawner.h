#pragma once
// Places multiplier gates at random spots of a rectangle around itself, one every spawnTime
// seconds, at most maxNumberOfMultiplier alive and totalCountToSpawn in all, and announces its
// list of live gates through Utility.onMultiplierSpawned at every tick.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"
#include "engine/routine/Routine.h"

namespace engine {
struct Template;
}

namespace game {

class Multiplier;

class MultiplierSpawner : public engine::Script {
public:
    float spawnTime = 1.0f;
    int totalCountToSpawn = 3;
    int maxNumberOfMultiplier = 3;
    const engine::Template* multiplierTemplate = nullptr;
    float sizeX = 5.0f;
    float sizeZ = 5.0f;
    // This spawner's gates in spawn order; the very list the event passes.
    std::vector<engine::Ref<Multiplier>> spawnedMultiplierList;
    engine::RoutineHandle spawnRoutine;
    // Gates spawned so far.
    int c = 0;

    void onBegin() override;

private:
    engine::Routine SpawnRoutine();
    void SpawnMultiplier();
    // The spawner's position + (x, 1, z), x and z drawn in that order inside the rectangle.
    engine::Vec3 GetSpawnPosition();
    void Announce();
};

}  // namespace game
