// A whole match between two rival leaders and nobody at the joystick: each walks to its base,
// collects, brings its followers home to be armed, and the stronger one attacks the other until
// that leader dies, its base is destroyed and its crowd goes neutral.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Random.h"
#include "game/core/Utility.h"
#include "tests/game/ai/AiFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;
using game::AIState;

namespace {

class RivalMatchTest : public ai_testing::AiFixture {};

TEST_F(RivalMatchTest, TheStrongerRivalCollectsArmsAndDefeatsTheWeakerOne) {
    // Red has a field of neutral characters to itself; Green only a few.
    game::AIManager& red = Rival("Red", Vec3(-15.0f, 0.0f, 0.0f), Vec3(-15.0f, 0.0f, -12.0f),
                                 {{"AIManager", {{"radiusForAggression", 60}}}});
    game::AIManager& green = Rival("Green", Vec3(15.0f, 0.0f, 0.0f), Vec3(15.0f, 0.0f, -12.0f),
                                   {{"AIManager", {{"radiusForAggression", 5}}}});
    for (int i = 0; i < 24; ++i) {
        Character(Vec3(-24.0f + static_cast<float>(i % 6) * 3.0f, 0.0f,
                       4.0f + static_cast<float>(i / 6) * 3.0f));
    }
    for (int i = 0; i < 3; ++i) {
        Character(Vec3(15.0f + static_cast<float>(i) * 3.0f, 0.0f, 6.0f));
    }
    Ref<Entity> greenLeader(&green.GetEntity());
    Ref<Entity> greenBase = green.myBase;
    Ref<Entity> redBase = red.myBase;

    bool redWentHome = false;
    bool redArmed = false;
    bool greenArmed = false;
    bool redAttackedGreen = false;
    float t = 0.0f;
    while (greenLeader && t < 240.0f) {
        Step();
        t += kStep;
        if (red.currentState == AIState::IdleOnBase && !CollectOf(red).colllectedList.empty()) {
            redWentHome = true;
        }
        redArmed = redArmed || !MasterOf(red).CharacterList().empty();
        if (greenLeader) {
            greenArmed = greenArmed || !MasterOf(green).CharacterList().empty();
            redAttackedGreen =
                redAttackedGreen || (red.currentState == AIState::Fighting &&
                                     CombatOf(red).TargetTeamMaster().Get() == &MasterOf(green));
        }
    }
    EXPECT_TRUE(redWentHome);
    EXPECT_TRUE(redArmed);
    EXPECT_TRUE(greenArmed);
    EXPECT_TRUE(redAttackedGreen);
    ASSERT_FALSE(greenLeader) << "Green still alive after " << t << " s";
    Step();
    EXPECT_FALSE(greenBase);
    EXPECT_TRUE(redBase);
    EXPECT_EQ(Tagged("Green"), 0u);  // no armed Green member left
    EXPECT_NE(red.currentState, AIState::Died);
    ASSERT_EQ(game::Utility::GetMasters(Ref<game::TeamMaster>()).size(), 1u);
}

}  // namespace
