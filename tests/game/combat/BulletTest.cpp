// The homing bullet: its flight at moveSpeed toward the target's current position, the hit
// within reachDistance, and its end when the target is gone.
#include <gtest/gtest.h>

#include "engine/scene/SceneLoader.h"
#include "game/combat/Bullet.h"
#include "tests/game/combat/CombatFixture.h"

using combat_testing::Dummy;
using engine::Entity;
using engine::Ref;
using engine::Vec3;

namespace {

constexpr float kStep = 0.02f;
// The bullet template's.
constexpr float kSpeed = 25.0f;
constexpr float kReach = 0.4f;

class BulletTest : public combat_testing::CombatFixture {
protected:
    Ref<game::Bullet> Fire(const Vec3& from, Entity& target) {
        Ref<Entity> e = engine::Instantiate(BulletTemplate(), from,
                                            engine::Quat(1.0f, 0.0f, 0.0f, 0.0f), bullets);
        Ref<game::Bullet> b = e->GetComponent<game::Bullet>();
        b->myTarget = Ref<Entity>(&target);
        return b;
    }
};

TEST_F(BulletTest, ABulletWithinReachStillMovesOnceThenHits) {
    Ref<Dummy> dummy;
    Entity& target = Target(Vec3(0.0f, 0.0f, 1.0f), &dummy);
    Ref<game::Bullet> bullet = Fire(Vec3(0.0f, 0.0f, 1.0f - 0.6f * kReach), target);
    Vec3 atHit(-1.0f);
    dummy->onHit = [&] { atHit = bullet->GetEntity().Position(); };
    Frame(kStep);
    EXPECT_EQ(dummy->hits, 1);
    // The step moved it onto the target before the hit.
    EXPECT_EQ(atHit, target.Position());
    EXPECT_FALSE(bullet);
}

TEST_F(BulletTest, ItHomesOnAMovingTargetAtItsSpeedAndHitsOnce) {
    Ref<Dummy> dummy;
    Entity& target = Target(Vec3(0.0f, 0.0f, 5.0f), &dummy);
    Ref<game::Bullet> bullet = Fire(Vec3(0.0f), target);
    for (int i = 0; i < 5; ++i) {
        Vec3 before = bullet->GetEntity().Position();
        target.SetPosition(target.Position() + Vec3(0.1f, 0.0f, 0.0f));
        Frame(kStep);
        Vec3 after = bullet->GetEntity().Position();
        EXPECT_NEAR(engine::Distance(before, after), kSpeed * kStep, 1e-4f);
        // Straight at where the target is now.
        Vec3 way = engine::Normalize(target.Position() - before);
        EXPECT_NEAR(glm::dot(engine::Normalize(after - before), way), 1.0f, 1e-5f);
    }
    EXPECT_EQ(dummy->hits, 0);
    // A long frame holds several steps: the bullet lands once, in the first that reaches.
    Frame(0.2f);
    EXPECT_EQ(dummy->hits, 1);
    EXPECT_FALSE(bullet);
}

TEST_F(BulletTest, ABulletWhoseTargetIsGoneEndsWithoutDamage) {
    Ref<Dummy> dummy;
    Entity& target = Target(Vec3(0.0f, 0.0f, 3.0f), &dummy);
    int hits = 0;
    dummy->onHit = [&hits] { ++hits; };
    Ref<game::Bullet> bullet = Fire(Vec3(0.0f), target);
    Frame(kStep);
    scene().Destroy(target);
    Frame(kStep);  // the target goes at this frame's end
    ASSERT_TRUE(bullet);
    Frame(kStep);
    EXPECT_FALSE(bullet);
    EXPECT_EQ(hits, 0);
}

}  // namespace
