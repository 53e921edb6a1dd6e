#pragma once
// A rival leader's hit points, taken by bullets through the damage interface, and its death: the
// leader-died event (while the leader is still registered), the end of its decision loop and of
// its base, a death effect left behind, and the removal of the leader.
#include "engine/anim/ParticleEffect.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"
#include "game/core/ISoldier.h"

namespace game {

class EnemyInfo : public engine::Script, public ISoldier {
public:
    int myHealth = 0;
    // The death effect, on a child entity of the leader; may be empty.
    engine::Ref<engine::ParticleEffect> dieParticle;

    int MyHealth() const override { return myHealth; }
    void SetMyHealth(int value) override { myHealth = value; }
    // One hit: ignored at zero; one shot-at entry of the leader dropped while points remain; the
    // death at the last point.
    void GetDamage() override;
    bool IsAlive() const override { return myHealth > 0; }

    // Hit points from the match (3 without a match script).
    void onBegin() override;

private:
    void Die();
};

}  // namespace game
