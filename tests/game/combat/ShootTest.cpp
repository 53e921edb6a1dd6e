// The gun: its fire rate against game time, and what each shot leaves behind: a bullet at the
// muzzle under the match's bullet parent, aimed at the target, and one entry in the shot-at list.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "engine/core/Time.h"
#include "game/combat/Bullet.h"
#include "game/crowd/CharacterStateController.h"
#include "tests/game/combat/CombatFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;

namespace {

// Drives a Shoot component by hand through AttackTo and reads the outcome from two shared places,
// the children of the bullet parent and match->shootedTargets. Frames move game time on, so each
// test runs them first and then asks for the shot. Tests that are not about the rate set the
// interval to 0, so that time does not withhold a shot. Targets stand far enough off that no
// bullet lands while a test counts.
class ShootTest : public combat_testing::CombatFixture {};

struct RateCase {
    float frame;
    std::vector<int> shotFrames;  // 1-based frame numbers
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << "frames of " << c.frame << " s";
}

class ShootRateTest : public combat_testing::CombatFixture,
                      public ::testing::WithParamInterface<RateCase> {};

// 0.5 s between shots, the first at 0.5 s of game time (the last shot time starts at 0): the
// first frame at or after each due time fires, and never twice in one frame.
TEST_P(ShootRateTest, AskedEveryFrameItFiresOncePerInterval) {
    const RateCase& c = GetParam();
    Ref<game::Shoot> gun = Gun(0.5f);
    // At 25 units a second a bullet needs 200 s for this distance, so each one is still there when
    // the children are counted.
    Entity& target = Target(Vec3(0.0f, 0.0f, 5000.0f));
    std::vector<int> fired;
    // One frame beyond the last expected shot, so that an extra shot right after it is noticed.
    for (int frame = 1; frame <= c.shotFrames.back() + 1; ++frame) {
        Frame(c.frame);
        size_t before = match->shootedTargets.size();
        gun->AttackTo(Ref<Entity>(&target));
        gun->AttackTo(Ref<Entity>(&target));
        size_t shots = match->shootedTargets.size() - before;
        ASSERT_LE(shots, 1u);
        if (shots == 1) {
            fired.push_back(frame);
            // The gun keeps the time of the frame that fired, not the due time: 0.6 in the 0.2 s
            // case, not 0.5.
            EXPECT_FLOAT_EQ(gun->lastShootTime, engine::Time::time());
        }
    }
    EXPECT_EQ(fired, c.shotFrames);
    EXPECT_EQ(bullets->Children().size(), c.shotFrames.size());
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, ShootRateTest,
                         ::testing::Values(RateCase{0.125f, {4, 8, 12, 16}},
                                           RateCase{0.2f, {3, 6, 9}}, RateCase{0.3f, {2, 4, 6}},
                                           RateCase{1.0f / 60.0f, {30, 60, 90}}));

TEST_F(ShootTest, TheFirstShotWaitsForTheIntervalFromGameTimeZero) {
    Ref<game::Shoot> gun = Gun(0.5f);
    Entity& target = Target(Vec3(0.0f, 0.0f, 50.0f));
    RunFor(0.4f);
    // A refused request must not move the last shot time: were it set to 0.4 s here, the request
    // at 0.5 s would be refused as well.
    gun->AttackTo(Ref<Entity>(&target));
    EXPECT_TRUE(match->shootedTargets.empty());
    RunFor(0.1f);
    gun->AttackTo(Ref<Entity>(&target));
    EXPECT_EQ(match->shootedTargets.size(), 1u);
}

TEST_F(ShootTest, AShotLeavesABulletAtTheMuzzleAndOneShotAtEntry) {
    Ref<game::Shoot> gun = Gun(0.0f);
    gun->GetEntity().SetPosition(Vec3(2.0f, 0.0f, 3.0f));
    Entity& target = Target(Vec3(0.0f, 0.0f, 50.0f));
    Frame();
    gun->AttackTo(Ref<Entity>(&target));
    ASSERT_EQ(bullets->Children().size(), 1u);
    Entity& bullet = *bullets->Children()[0];
    // No frame has run since the shot, so the bullet has not moved: the gun at (2, 0, 3) plus the
    // muzzle's local (0, 1, 0).
    EXPECT_EQ(bullet.Position(), Vec3(2.0f, 1.0f, 3.0f));
    EXPECT_EQ(bullet.Rotation(), engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(bullet.GetComponent<game::Bullet>()->myTarget, Ref<Entity>(&target));
    ASSERT_EQ(match->shootedTargets.size(), 1u);
    EXPECT_EQ(match->shootedTargets[0], Ref<Entity>(&target));
}

TEST_F(ShootTest, NoTargetNoShot) {
    Ref<game::Shoot> gun = Gun(0.0f);
    Entity& target = Target(Vec3(0.0f, 0.0f, 50.0f));
    Frame();
    gun->AttackTo(Ref<Entity>());
    Ref<Entity> gone(&target);
    scene().Destroy(target);
    Frame();
    gun->AttackTo(gone);
    EXPECT_TRUE(bullets->Children().empty());
    EXPECT_TRUE(match->shootedTargets.empty());
    EXPECT_EQ(gun->lastShootTime, 0.0f);
}

TEST_F(ShootTest, TwoShotsAndOneSurvivedHitLeaveOneEntry) {
    Entity& member = scene().CreateEntity("Member");
    member.SetPosition(Vec3(0.0f, 0.0f, 500.0f));
    Ref<game::CharacterStateController> soldier =
        member.AddComponent<game::CharacterStateController>();
    Ref<game::Shoot> gun = Gun(0.0f);
    Frame();
    gun->AttackTo(Ref<Entity>(&member));
    Frame();
    gun->AttackTo(Ref<Entity>(&member));
    ASSERT_EQ(match->shootedTargets.size(), 2u);
    // Damage is dealt directly, since the bullets still have most of 500 units to fly. One hit
    // takes away one of the two entries, so the member still counts as shot at.
    soldier->GetDamage();
    ASSERT_EQ(match->shootedTargets.size(), 1u);
    EXPECT_TRUE(match->IsShootedTarget(&member));
}

TEST_F(ShootTest, AGunWithoutABulletTemplateSaysSo) {
    Ref<game::Shoot> gun = Gun(0.0f);
    gun->bulletTemplate = nullptr;
    Entity& target = Target(Vec3(0.0f, 0.0f, 50.0f));
    Frame();
    log.Clear();
    gun->AttackTo(Ref<Entity>(&target));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].level, engine::LogLevel::Error);
    EXPECT_TRUE(match->shootedTargets.empty());
}

}  // namespace
