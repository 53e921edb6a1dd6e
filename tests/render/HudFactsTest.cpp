// What the HUD reads from the game with no GL: the leaders with their hit points, armed members
// and followers, where the followers and the player's base are, the goal's wording.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "game/crowd/CharacterStateController.h"
#include "game/registry.h"
#include "render/HudFacts.h"
#include "support/GameFixture.h"

namespace {

// Compares the facts that GatherHudFacts collects with scenes whose contents are known: a small
// skirmish with one rival, and the game's first level. The result is a snapshot, so a test gathers
// it again after running frames or changing an entity. The goal's wording is checked apart from
// any scene, from a plain list of names, which is the form RivalNames hands over.
TEST(GoalTextTest, NamesEveryRivalToDefeat) {
    struct Case {
        std::vector<std::string> names;
        const char* text;
    };
    const Case cases[] = {
        {{}, "Defeat your rivals"},
        {{"Jellybean"}, "Defeat Jellybean"},
        {{"Jellybean", "Sprout"}, "Defeat Jellybean and Sprout"},
        {{"A", "B", "C"}, "Defeat A, B and C"},
        {{"Twin", "Twin"}, "Defeat Twin and Twin"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render::GoalText(c.names), c.text);
    }
}

class HudFactsTest : public testing_support::GameFixture {
protected:
    // Comes from the test assets rather than the game's own levels, so the exact counts below hold
    // as long as that file does.
    void LoadSkirmish() {
        PlaySceneFile(std::string(THRONG_TEST_ASSETS) + "/render/skirmish.json");
    }
};

TEST_F(HudFactsTest, FollowersAreCountedApartFromTheArmedMembersTheCountShows) {
    LoadSkirmish();
    Frames(20);
    const render::HudFacts facts = render::GatherHudFacts(scene());
    ASSERT_EQ(facts.leaders.size(), 2u);
    const render::LeaderFacts* player = facts.Player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->members, 0) << "nobody armed yet: the count shows 1";
    EXPECT_EQ(player->followers, 6);
    EXPECT_EQ(player->health, 3);
    EXPECT_EQ(player->maxHealth, 3);
    EXPECT_NE(player->countLabel, nullptr);
    ASSERT_EQ(facts.followers.size(), 6u);
    for (const render::FollowerFacts& f : facts.followers) {
        EXPECT_NEAR(f.color.z, player->color.z, 1e-4f) << "in the player's colour";
    }
    const render::LeaderFacts& rival = facts.leaders[1];
    EXPECT_FALSE(rival.player);
    EXPECT_EQ(rival.followers, 0);
    EXPECT_EQ(facts.RivalNames(), std::vector<std::string>{rival.name});
    EXPECT_FALSE(facts.home.has_value()) << "the skirmish gives the player no base";
    EXPECT_FALSE(facts.helpOpen);
    EXPECT_FALSE(facts.endPanelShown);
    EXPECT_NE(facts.level, 0u);
    // One scoreboard row per leader, each with its team's colour for its chip.
    ASSERT_EQ(facts.scoreboardRows.size(), 2u);
    // Two different row entities; the same row listed twice would still have the right size.
    EXPECT_NE(facts.scoreboardRows[0].first, facts.scoreboardRows[1].first);
    for (const auto& [row, colour] : facts.scoreboardRows) {
        // The rows may come in either order, so each colour may match either leader.
        const bool either = glm::all(glm::epsilonEqual(colour, player->color, 1e-4f)) ||
                            glm::all(glm::epsilonEqual(colour, rival.color, 1e-4f));
        EXPECT_TRUE(either) << colour.x << " " << colour.y << " " << colour.z;
    }
    // Needed for the check above to mean something: with equal team colours a row with the wrong
    // leader's colour would pass.
    EXPECT_FALSE(glm::all(glm::epsilonEqual(player->color, rival.color, 1e-4f)));

    // A follower that dies or is armed no longer counts.
    std::vector<engine::Ref<game::CharacterStateController>> crowd =
        scene().FindObjectsOfType<game::CharacterStateController>();
    ASSERT_FALSE(crowd.empty());
    // Changing the tag alone takes the count from 6 to 5; the character itself stays in the scene.
    crowd[0]->GetEntity().SetTag("Player");
    EXPECT_EQ(render::GatherHudFacts(scene()).Player()->followers, 5);
}

TEST_F(HudFactsTest, TheLevelEndsWithItsPanelAndRivalNamesAreTrimmed) {
    LoadSkirmish();
    Frames(2);
    render::HudFacts facts = render::GatherHudFacts(scene());
    // Only the snapshot is edited, so the scene's rival keeps its name.
    facts.leaders[1].name = " Sprout\n";
    EXPECT_EQ(facts.RivalNames(), std::vector<std::string>{"Sprout"});
    facts.leaders[1].name = " \n";
    // A name of nothing but white space is left out, not returned as an empty string. GoalText
    // then gets an empty list and says "Defeat your rivals".
    EXPECT_TRUE(facts.RivalNames().empty());
    // The rival wins the skirmish within seconds; its panel follows a second later.
    RunFor(8.0f);
    // The earlier snapshot knows nothing of the eight seconds just played.
    facts = render::GatherHudFacts(scene());
    EXPECT_TRUE(facts.levelEnded);
    EXPECT_TRUE(facts.endPanelShown);
}

TEST_F(HudFactsTest, ThePlayersBaseIsHomeAndLevelOneOpensWithItsHelp) {
    // This test loads a level file itself, so it registers the game's asset kinds before the
    // loader runs.
    game::RegisterGameAssetKinds(eng().Assets());
    engine::LoadError error;
    auto level = engine::SceneLoader::LoadScene(eng(), "scenes/level1.json", error);
    ASSERT_TRUE(level) << error.Message();
    // The scene is handed over to the engine here; from now on it is reached through scene().
    eng().SetActiveScene(std::move(level));
    Frame();
    const render::HudFacts facts = render::GatherHudFacts(scene());
    ASSERT_TRUE(facts.home.has_value());
    const engine::Entity* base = scene().FindEntity("PlayerBase");
    ASSERT_NE(base, nullptr);
    EXPECT_FLOAT_EQ(facts.home->x, base->Position().x) << "level 1's player base";
    EXPECT_FLOAT_EQ(facts.home->z, base->Position().z) << "level 1's player base";
    // The base's position is read from the scene, but its radius is fixed here, so a change to the
    // level's base radius has to be made here as well.
    EXPECT_FLOAT_EQ(facts.homeRadius, 10.0f);
    ASSERT_NE(facts.Player(), nullptr);
    EXPECT_NEAR(facts.homeColor.z, facts.Player()->color.z, 1e-4f);
    EXPECT_TRUE(facts.helpOpen);
    EXPECT_FALSE(facts.endPanelShown);
}

}  // namespace
