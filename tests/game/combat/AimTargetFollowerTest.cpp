// The aim point: rests at its starting local position, follows a target at followSpeed, and
// jumps to a target handed to it.
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "game/combat/AimTargetFollower.h"
#include "support/GameFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;

namespace {

class AimTargetFollowerTest : public testing_support::GameFixture {};

TEST_F(AimTargetFollowerTest, FollowsAtItsSpeedAndRestsWithoutATarget) {
    Entity& holder = scene().CreateEntity("Holder");
    holder.SetPosition(Vec3(10.0f, 0.0f, 0.0f));
    Entity& aim = scene().CreateEntity("Aim", &holder);
    aim.SetLocalPosition(Vec3(0.0f, 1.0f, 2.0f));
    Ref<game::AimTargetFollower> follower = aim.AddComponent<game::AimTargetFollower>();
    Entity& target = scene().CreateEntity("Target");
    target.SetPosition(Vec3(10.0f, 1.0f, 50.0f));
    Frame(0.02f);
    EXPECT_EQ(follower->defaultPosition, Vec3(0.0f, 1.0f, 2.0f));

    follower->target = Ref<Entity>(&target);
    Frame(0.02f);
    EXPECT_NEAR(aim.Position().z, 2.0f + 10.0f * 0.02f, 1e-5f);

    follower->FollowTarget(Ref<Entity>(&target));
    EXPECT_EQ(aim.Position(), target.Position());

    follower->FollowTarget(Ref<Entity>());
    Frame(0.02f);
    EXPECT_EQ(aim.LocalPosition(), Vec3(0.0f, 1.0f, 2.0f));

    follower->target = Ref<Entity>(&target);
    scene().Destroy(target);
    Frame(0.02f);  // the target goes at this frame's end
    Frame(0.02f);
    EXPECT_EQ(aim.LocalPosition(), Vec3(0.0f, 1.0f, 2.0f));
}

}  // namespace
