#pragma once
// A gun: fires a homing bullet at a target at most once per shootFrequency seconds of game time.
// Bullets appear at the muzzle, under the match's bullet parent, and every shot is recorded in
// the match's list of entities fired at.
#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace engine {
struct Template;
}

namespace game {

class Shoot : public engine::Script {
public:
    // Least number of seconds between two shots.
    float shootFrequency = 0.0f;
    // Game time of the last shot; 0 at the start, so the first shot waits until game time
    // reaches shootFrequency. Next to shootFrequency: a gun asked every frame and not ready
    // reads these two alone.
    float lastShootTime = 0.0f;
    // Its root entity carries a Bullet.
    const engine::Template* bulletTemplate = nullptr;
    // The muzzle; bullets appear at its world position.
    engine::Ref<engine::Entity> shootPoint;

    // Fires at `_target` when the interval since the last shot has passed; nothing for a target
    // that is gone.
    void AttackTo(const engine::Ref<engine::Entity>& _target);

private:
    // The match's parent entity for bullets (none without a match script, or once it is gone).
    engine::Entity* BulletSpawnParent() const;
};

}  // namespace game
