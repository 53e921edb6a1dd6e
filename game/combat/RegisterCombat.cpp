// Registers the combat scripts with the scene loader.
#include "engine/assets/AssetStore.h"
#include "engine/scene/TypeRegistry.h"
#include "game/combat/AimTargetFollower.h"
#include "game/combat/Bullet.h"
#include "game/combat/Shoot.h"
#include "game/registry.h"

namespace game {

void RegisterCombatTypes() {
    engine::TypeRegistry& r = engine::TypeRegistry::Instance();
    r.Register<Shoot>("Shoot")
        .Field("shootFrequency", &Shoot::shootFrequency, engine::kNonNegative)
        .Field("bulletTemplate", &Shoot::bulletTemplate)
        .Field("shootPoint", &Shoot::shootPoint)
        .Field("lastShootTime", &Shoot::lastShootTime, engine::kRuntime);
    r.Register<Bullet>("Bullet")
        .Field("myTarget", &Bullet::myTarget, engine::kRuntime)
        .Field("moveSpeed", &Bullet::moveSpeed, engine::kNonNegative)
        .Field("reachDistance", &Bullet::reachDistance, engine::kNonNegative);
    r.Register<AimTargetFollower>("AimTargetFollower")
        .Field("followSpeed", &AimTargetFollower::followSpeed, engine::kNonNegative)
        .Field("defaultPosition", &AimTargetFollower::defaultPosition, engine::kRuntime)
        .Field("target", &AimTargetFollower::target);
}

}  // namespace game
