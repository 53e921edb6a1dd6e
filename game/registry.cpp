// Registers every game script with the scene loader, in one place.
#include "game/registry.h"

#include "engine/scene/TypeRegistry.h"

namespace game {

void RegisterGameTypes() { engine::RegisterEngineTypes(); }

}  // namespace game
