/*
 * Switches off collision for three layer pairs in one call, which RegisterCrowdTypes makes after
 * registering its types.
 */
#include "game/crowd/CrowdLayers.h"

#include "engine/physics/PhysicsLayers.h"

namespace game {

void CrowdLayers::Apply() {
    engine::PhysicsLayers::SetCollision(kCrowd, kCrowd, false);
    engine::PhysicsLayers::SetCollision(kCrowd, kCollectedCharacters, false);
    engine::PhysicsLayers::SetCollision(kCollectedCharacters, kCollectedCharacters, false);
}

}  // namespace game
