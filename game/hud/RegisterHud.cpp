// Registers the hud scripts with the scene loader.
#include "engine/scene/TypeRegistry.h"
#include "game/registry.h"

namespace game {

void RegisterHudTypes() {}

}  // namespace game
