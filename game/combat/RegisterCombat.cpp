// Registers the combat scripts with the scene loader.
#include "engine/assets/AssetStore.h"
#include "engine/scene/TypeRegistry.h"
#include "game/combat/AimTargetFollower.h"
#include "game/combat/Bullet.h"
#include "game/combat/Shoot.h"
#include "game/registry.h"

namespace game {

// Fields marked kRuntime are those the scripts fill in themselves: the gun's last shot time, a
// bullet's target and the aim point's rest position.
void RegisterCombatTypes() {
    engine::TypeRegistry& r = engine::TypeRegistry::Instance();
    r.Register<Shoot>("Shoot")
        .Field("shootFrequency", &Shoot::shootFrequency, engine::Between(0.05, 3600))
        .Field("bulletTemplate", &Shoot::bulletTemplate)
        .Field("shootPoint", &Shoot::shootPoint)
        .Field("lastShootTime", &Shoot::lastShootTime, engine::kRuntime);
    // Both lower bounds stay above zero: a bullet with no speed would not leave the muzzle, and a
    // reach of 0 could not pass Bullet's strict less-than test even exactly on the target.
    r.Register<Bullet>("Bullet")
        .Field("myTarget", &Bullet::myTarget, engine::kRuntime)
        .Field("moveSpeed", &Bullet::moveSpeed, engine::Between(0.1, 1000))
        .Field("reachDistance", &Bullet::reachDistance, engine::Between(0.01, 100));
    r.Register<AimTargetFollower>("AimTargetFollower")
        .Field("followSpeed", &AimTargetFollower::followSpeed, engine::Between(0, 1000))
        .Field("defaultPosition", &AimTargetFollower::defaultPosition, engine::kRuntime)
        .Field("target", &AimTargetFollower::target);
}

}  // namespace game
