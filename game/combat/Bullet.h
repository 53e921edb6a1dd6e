#pragma once
// A homing bullet: every physics step it flies straight at its target's current position, and
// within reach it costs the target one hit point. It reacts to no collision and never misses;
// when its target is gone it destroys itself without effect.
#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace game {

class Bullet : public engine::Script {
public:
    // Set by the gun right after the bullet is made.
    engine::Ref<engine::Entity> myTarget;
    // World units per second.
    float moveSpeed = 0.0f;
    // Hit distance, world units.
    float reachDistance = 0.0f;

    void onPhysicsStep() override;
};

}  // namespace game
