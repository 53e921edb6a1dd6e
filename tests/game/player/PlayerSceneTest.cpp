// A whole scene: the player's leader, steered through the joystick, runs through neutral
// characters and gathers them through its crowd circle, then meets a rival leader and fights it
// until one leader dies and the match ends.
#include <gtest/gtest.h>

#include "engine/physics/Collider.h"
#include "engine/ui/Joystick.h"
#include "game/crowd/CharacterStateController.h"
#include "tests/game/player/PlayerFixture.h"

using engine::Entity;
using engine::Vec2;
using engine::Vec3;

namespace {

class PlayerSceneTest : public player_testing::PlayerFixture {};

TEST_F(PlayerSceneTest, ThePlayerGathersACrowdThenFightsARivalUntilTheMatchEnds) {
    player_testing::Json positions = player_testing::Json::array();
    for (int i = 0; i < 16; ++i) {
        positions.push_back({4.0f + 1.5f * static_cast<float>(i), 0.0f, (i % 2) ? 0.8f : -0.8f});
    }
    Load({{{"name", "Camera"}, {"tag", "MainCamera"}, {"rotation", {50, 0, 0}}},
          {{"name", "Joystick"}, {"components", {{{"type", "Joystick"}}}}},
          {{"template", "templates/character"}, {"positions", positions}},
          RivalEntry("Red", Vec3(60, 0, 0))});
    engine::Ref<game::TeamMaster> red = MasterOf(Rival("Red"));
    engine::Ref<engine::Joystick> stick = scene().FindObjectOfType<engine::Joystick>();
    engine::Ref<engine::SphereCollider> circle =
        attack->GetEntity().GetComponent<engine::SphereCollider>();
    Frame();
    const float restRadius = circle->Radius();

    // Right on the stick: the leader runs along +x through the characters.
    stick->SetInput(Vec2(1.0f, 0.0f));
    for (int i = 0; i < 600 && attack->targetMasters.empty(); ++i) {
        Frame();
    }
    int followers = 0;
    for (Entity* c : scene().FindEntitiesWithTag("CollectableCharacter")) {
        if (c->GetComponent<game::CharacterStateController>()->teamInfo ==
            manager->teamMaster->teamInfo) {
            ++followers;
        }
    }
    EXPECT_EQ(followers, 16);
    EXPECT_GT(circle->Radius(), restRadius) << restRadius;  // ring 2 opened: the circle widened

    // The rival is in range: the stick is put away (a hidden stick holds the leader still and
    // leaves its Attack state alone; a released one would idle it every step) and the player's
    // gun does the rest.
    ASSERT_FALSE(attack->targetMasters.empty());
    EXPECT_EQ(attack->currentTarget, red);
    stick->GetEntity().SetActive(false);
    for (int i = 0; i < 600 && !match->LevelEnded(); ++i) {
        Frame();
    }
    EXPECT_TRUE(match->LevelEnded());
    EXPECT_FALSE(red);
    EXPECT_TRUE(manager->IsAlive());
    EXPECT_EQ(Finished(true), 1);
    EXPECT_EQ(Finished(false), 0);
}

}  // namespace
