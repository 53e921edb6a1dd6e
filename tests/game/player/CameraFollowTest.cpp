// The follow camera: a far jump of its target is closed at followSpeed at most; switched off it
// stays.
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "game/player/CameraFollow.h"
#include "support/GameFixture.h"

using engine::Vec3;

namespace {

class CameraFollowTest : public testing_support::GameFixture {
protected:
    void Build(bool canFollow) {
        engine::Entity& t = scene().CreateEntity("Target");
        target = &t;
        camera = &scene().CreateEntity("Camera");
        camera->SetPosition(Vec3(0, 10, -8));
        follow = camera->AddComponent<game::CameraFollow>();
        follow->target = engine::Ref<engine::Entity>(target);
        follow->followSpeed = 5.0f;
        follow->canFollow = canFollow;
        Frame(0.02f);
        ASSERT_EQ(follow->offset, Vec3(0, 10, -8));
    }
    engine::Entity* target = nullptr;
    engine::Entity* camera = nullptr;
    engine::Ref<game::CameraFollow> follow;
};

TEST_F(CameraFollowTest, AFarJumpIsClosedAtFollowSpeedAtMost) {
    Build(true);
    target->SetPosition(Vec3(100, 0, 0));
    const float step = 5.0f * 0.02f;
    Vec3 before = camera->Position();
    for (int i = 0; i < 50; ++i) {
        follow->onPhysicsStep();
        float moved = engine::Distance(before, camera->Position());
        // The smoothing asks for more than the cap all along: every step is a full capped one,
        // straight toward the goal's side.
        EXPECT_NEAR(moved, step, 1e-4f) << "step " << i;
        EXPECT_GE(camera->Position().x, before.x);
        before = camera->Position();
    }
    EXPECT_LT(camera->Position().x, 100.0f);
}

TEST_F(CameraFollowTest, SwitchedOffTheCameraKeepsItsPlace) {
    Build(false);
    target->SetPosition(Vec3(100, 0, 0));
    for (int i = 0; i < 20; ++i) {
        follow->onPhysicsStep();
    }
    EXPECT_EQ(camera->Position(), Vec3(0, 10, -8));
}

}  // namespace
