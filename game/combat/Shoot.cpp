/*
 * Turns a request to attack into at most one bullet, then leaves flight and damage to the Bullet
 * script. Requests may come at any rate, since those made too early are dropped, not queued.
 * Failed attempts restart the interval just as shots do, so a faulty template logs once per
 * interval.
 */
#include "game/combat/Shoot.h"

#include "engine/assets/AssetStore.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/scene/SceneLoader.h"
#include "game/combat/Bullet.h"
#include "game/core/GameManager.h"
#include "game/core/GameSounds.h"

namespace game {

engine::Entity* Shoot::BulletSpawnParent() const {
    const engine::Ref<GameManager>& match = GameManager::Instance();
    return match ? match->bulletSpawnParent.Get() : nullptr;
}

void Shoot::AttackTo(const engine::Ref<engine::Entity>& _target) {
    if (!_target) {
        return;
    }
    const float now = engine::Time::time();
    // With shootFrequency 0.5 and a last shot at 10.0, a call at 10.3 is dropped and one at 10.5
    // fires.
    if (now - lastShootTime < shootFrequency) {
        return;
    }
    if (bulletTemplate == nullptr) {
        engine::Log::Error("Shoot on '" + GetEntity().Path() + "' has no bulletTemplate; no shot");
        lastShootTime = now;  // the next complaint waits for the next shot
        return;
    }
    const engine::Vec3 muzzle = shootPoint ? shootPoint->Position() : GetEntity().Position();
    engine::Ref<engine::Entity> bullet = engine::Instantiate(
        bulletTemplate, muzzle, engine::Quat(1.0f, 0.0f, 0.0f, 0.0f), BulletSpawnParent());
    if (!bullet) {
        lastShootTime = now;  // the loader has said why
        return;
    }
    engine::Ref<Bullet> flight = bullet->GetComponent<Bullet>();
    if (!flight) {
        // A bullet that cannot fly would stand in the arena for ever.
        engine::Log::Error("Shoot on '" + GetEntity().Path() + "': bullet template " +
                           bulletTemplate->path + " has no Bullet script; no shot");
        GetScene().Destroy(*bullet);
        lastShootTime = now;
        return;
    }
    // Has to be set before the bullet's first physics step, because a bullet without a target
    // destroys itself there.
    flight->myTarget = _target;
    GameSounds::PlayAt(GameSounds::kShot, muzzle);
    // Recorded per shot, so a target fired at twice has two entries.
    if (const engine::Ref<GameManager>& match = GameManager::Instance()) {
        match->AddShootedTarget(_target);
    }
    lastShootTime = engine::Time::time();
}

}  // namespace game
