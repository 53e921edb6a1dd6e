#pragma once
// Shared set-up of the combat tests: the match script with its bullet parent, a target that
// counts its hits, and a gun firing the project's bullet.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/assets/AssetStore.h"
#include "engine/core/Scene.h"
#include "game/combat/Shoot.h"
#include "game/core/GameManager.h"
#include "game/core/ISoldier.h"
#include "support/GameFixture.h"

namespace combat_testing {

// Something that takes hits: counts them, and calls `onHit` at each.
class Dummy : public engine::Script, public game::ISoldier {
public:
    int MyHealth() const override { return health; }
    void SetMyHealth(int value) override { health = value; }
    void GetDamage() override {
        ++hits;
        --health;
        if (onHit) {
            onHit();
        }
    }
    bool IsAlive() const override { return health > 0; }

    int health = 100;
    int hits = 0;
    std::function<void()> onHit;
};

class CombatFixture : public testing_support::GameFixture {
protected:
    CombatFixture() {
        engine::Entity& m = scene().CreateEntity("Match");
        bullets = &scene().CreateEntity("Bullets");
        match = m.AddComponent<game::GameManager>();
        match->bulletSpawnParent = engine::Ref<engine::Entity>(bullets);
    }
    const engine::Template* BulletTemplate() {
        std::string err;
        const engine::Template* t = eng().Assets().Get<engine::Template>("templates/bullet", err);
        EXPECT_NE(t, nullptr) << err;
        return t;
    }
    engine::Entity& Target(const engine::Vec3& at, engine::Ref<Dummy>* dummy = nullptr) {
        engine::Entity& e = scene().CreateEntity("Target");
        e.SetPosition(at);
        engine::Ref<Dummy> d = e.AddComponent<Dummy>();
        if (dummy != nullptr) {
            *dummy = d;
        }
        return e;
    }
    // A gun at the origin with its muzzle one unit up.
    engine::Ref<game::Shoot> Gun(float frequency) {
        engine::Entity& e = scene().CreateEntity("Gun");
        engine::Entity& muzzle = scene().CreateEntity("Muzzle", &e);
        muzzle.SetLocalPosition(engine::Vec3(0.0f, 1.0f, 0.0f));
        engine::Ref<game::Shoot> gun = e.AddComponent<game::Shoot>();
        gun->shootFrequency = frequency;
        gun->bulletTemplate = BulletTemplate();
        gun->shootPoint = engine::Ref<engine::Entity>(&muzzle);
        return gun;
    }

    engine::Ref<game::GameManager> match;
    engine::Entity* bullets = nullptr;
};

}  // namespace combat_testing
