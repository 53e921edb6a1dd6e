#pragma once
// Forwards a crowd character's shots to its gun.
#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace game {

class Shoot;

class CharacterAttackManager : public engine::Script {
public:
    // The first gun on the entity or its children.
    engine::Ref<Shoot> shootScript;

    void onCreate() override;

    // Fires the gun at `_target` when its interval has passed.
    void ShootToTarget(const engine::Ref<engine::Entity>& _target);
};

}  // namespace game
