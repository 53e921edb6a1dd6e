// The stars of a won level: the rule (a win earns one, half the level's target crowd two, the
// whole target three), the display lighting exactly those stars, and every shipped level showing
// them on its level-complete panel when it is won.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Scene.h"
#include "engine/scene/BuildList.h"
#include "game/core/GameManager.h"
#include "game/core/TeamMaster.h"
#include "game/hud/LevelStars.h"
#include "game/hud/UIManager.h"
#include "game/player/PlayerManager.h"
#include "support/GameFixture.h"

using game::LevelStars;

namespace {

// Each test goes to a level by its index in the build list, ends the match through the match
// script and reads the outcome back from the star sprites. The sprites are reached through
// UIManager::instance, which belongs to the level loaded last, so a level has to be loaded before
// Lit is called.
class LevelStarsTest : public testing_support::GameFixture {
protected:
    LevelStarsTest() {
        std::string why;
        EXPECT_TRUE(engine::BuildList::Load(eng().Assets(), build, why)) << why;
        build.Install(eng());
    }
    void LoadLevel(int index) {
        eng().LoadScene(index);
        eng().ApplyPendingLoad();
        Frame();
    }
    // The lit stars of the display, in order, as a text such as "**-".
    static std::string Lit() {
        // A star counts as lit only if its sprite equals yellowStar; whatever other sprite it
        // carries gives '-'.
        std::string lit;
        for (const auto& star : game::UIManager::instance->starList) {
            lit += star->Sprite() == game::UIManager::instance->yellowStar ? '*' : '-';
        }
        return lit;
    }
    // For 2 stars this gives "**-". The argument has to lie between 0 and kStars, since a negative
    // count would become a huge size_t.
    static std::string LitFor(int stars) {
        return std::string(static_cast<size_t>(stars), '*') +
               std::string(static_cast<size_t>(LevelStars::kStars - stars), '-');
    }

    engine::BuildList build;
};

TEST_F(LevelStarsTest, AWinEarnsOneStarHalfTheTargetTwoAndTheWholeTargetThree) {
    struct Case {
        int crowd;
        int target;
        int stars;
    };
    // Half of an odd target is rounded down: for 5 the second star comes at 2, while 1 still earns
    // one. A crowd past the target, such as 500 against 30, stays at three.
    const Case cases[] = {
        {0, 30, 1},  {14, 30, 1}, {15, 30, 2}, {29, 30, 2}, {30, 30, 3}, {500, 30, 3},
        {1, 4, 1},   {2, 4, 2},   {3, 4, 2},   {4, 4, 3},   {2, 5, 2},   {1, 5, 1},
        {35, 70, 2}, {34, 70, 1}, {70, 70, 3}, {69, 70, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LevelStars::StarsFor(c.crowd, c.target), c.stars)
            << c.crowd << " against " << c.target;
    }
}

TEST_F(LevelStarsTest, TheDisplayLightsExactlyTheEarnedStarsForEveryAuthorableTarget) {
    LoadLevel(1);
    ASSERT_TRUE(game::UIManager::instance);
    ASSERT_EQ(game::UIManager::instance->starList.size(), 3u);
    // DisplayValueFor and SetStars together have to light what StarsFor counts, so a rounding slip
    // in either shows up at a threshold. Crowds run to twice the target to cover overshoot.
    for (int target = LevelStars::kMinTargetCrowd; target <= 150; ++target) {
        for (int crowd = 0; crowd <= 2 * target; ++crowd) {
            game::UIManager::instance->SetStars(LevelStars::DisplayValueFor(crowd, target), target);
            ASSERT_EQ(Lit(), LitFor(LevelStars::StarsFor(crowd, target)))
                << crowd << " against " << target;
        }
    }
}

TEST_F(LevelStarsTest, EveryLevelWonShowsTheStarsOfThePlayersCrowdOnItsPanel) {
    for (int index = 1; index < static_cast<int>(build.scenes.size()); ++index) {
        SCOPED_TRACE(build.scenes[static_cast<size_t>(index)]);
        LoadLevel(index);
        const auto rules = scene().FindObjectsOfType<LevelStars>();
        ASSERT_EQ(rules.size(), 1u) << "each level authors its star rule";
        // Copied out as a number because the loads below replace the scene that rules[0] lives in.
        const int target = rules[0]->targetCrowd;
        EXPECT_TRUE(rules[0]->GetEntity().GetComponent<game::GameManager>())
            << "next to the level's match script, which calls it at a win";
        // These sit on both sides of each threshold: a target of 30 gives crowds 0, 14, 15, 29, 30
        // and 37, worth 1, 1, 2, 2, 3 and 3 stars.
        for (int crowd : {0, target / 2 - 1, target / 2, target - 1, target, target + 7}) {
            SCOPED_TRACE("crowd " + std::to_string(crowd));
            // A fresh load for each crowd keeps the members and stars of the previous win out of
            // this one.
            LoadLevel(index);
            EXPECT_EQ(Lit(), "---") << "grey while the level is played";
            auto player = scene().FindObjectOfType<game::PlayerManager>();
            ASSERT_TRUE(player);
            auto leader = player->GetEntity().GetComponent<game::TeamMaster>();
            for (int i = 0; i < crowd; ++i) {
                // Bare entities are enough, as the award depends on how many entries characterList
                // holds.
                engine::Entity& member = scene().CreateEntity("Member");
                leader->characterList.emplace_back(&member);
            }
            game::GameManager::Instance()->Win();
            RunFor(1.1f);
            ASSERT_TRUE(game::UIManager::instance->levelCompletePanel->ActiveSelf());
            const int stars = LevelStars::StarsFor(crowd, target);
            EXPECT_EQ(Lit(), LitFor(stars));
            EXPECT_EQ(scene().FindObjectOfType<LevelStars>()->Awarded(), stars);
        }
    }
}

// A loss awards 0, unlike a win with an empty crowd, which still earns one star.
TEST_F(LevelStarsTest, ALostLevelLightsNoStars) {
    LoadLevel(1);
    game::GameManager::Instance()->Lose();
    RunFor(1.1f);
    EXPECT_EQ(Lit(), "---");
    EXPECT_EQ(scene().FindObjectOfType<LevelStars>()->Awarded(), 0);
}

}  // namespace
