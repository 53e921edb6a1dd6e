// A whole scene: the player's leader walks three neutral characters into its base, where they
// are armed and counted; the scoreboard shows the new count at its next pass and crowns the
// player's team, which now leads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/scene/BuildList.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Label.h"
#include "engine/ui/RichLabel.h"
#include "game/core/TeamMaster.h"
#include "game/crowd/CrowdLayers.h"
#include "game/hud/ScoreboardManager.h"
#include "game/player/PlayerManager.h"
#include "support/GameFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;
using Json = nlohmann::json;

namespace {

constexpr float kStep = 0.02f;
constexpr float kLeaderSpeed = 4.0f;

class ScoreboardSceneTest : public testing_support::GameFixture {
protected:
    ScoreboardSceneTest() { game::RegisterGameAssetKinds(eng().Assets()); }

    void Load() {
        Json doc = {
            {"name", "Base run"},
            {"entities",
             {{{"template", "templates/arena"}},
              {{"name", "Camera"}, {"tag", "MainCamera"}, {"position", {0, 30, -28}}},
              {{"id", "bullets"}, {"name", "Bullets"}},
              {{"name", "Match"},
               {"components",
                {{{"type", "GameManager"}, {"bulletSpawnParent", {{"ref", "bullets"}}}}}}},
              // Registered first: with every crowd empty it wears the crown.
              {{"template", "templates/leader"},
               {"name", "RedLeader"},
               {"position", {-25, 0, 25}},
               {"set",
                {{"TeamMaster", {{"myName", "Red"}, {"teamInfo", {{"asset", "teams/Red"}}}}}}}},
              {{"template", "templates/leader"}, {"name", "PlayerLeader"}},
              {{"template", "templates/base"}, {"name", "PlayerBase"}, {"position", {20, 0, 0}}},
              {{"template", "templates/character"},
               {"positions", {{3, 0, 0}, {3, 0, 1.5}, {3, 0, -1.5}}}},
              {{"template", "templates/canvas"}}}}};
        engine::LoadError error;
        ASSERT_TRUE(engine::SceneLoader::BuildScene(scene(), doc, "baserun.json", error))
            << error.Message();
        player = scene().FindEntity("PlayerLeader")->GetComponent<game::TeamMaster>();
        red = scene().FindEntity("RedLeader")->GetComponent<game::TeamMaster>();
        board = scene().FindObjectOfType<game::ScoreboardManager>();
        ASSERT_TRUE(player && red && board);
        characters = scene().FindEntitiesWithTag("CollectableCharacter");
        ASSERT_EQ(characters.size(), 3u);
    }
    // The scoreboard row bound to `leader`.
    Ref<engine::Label> RowOf(const Ref<game::TeamMaster>& leader) {
        for (const game::ScoreBoardElement& row : board->scoreboardElements) {
            if (row.Master() == leader) {
                return row.TextMesh();
            }
        }
        return Ref<engine::Label>();
    }
    std::string CountLabel() {
        return scene()
            .FindEntity("PlayerLeader")
            ->FindChild("CountLabel")
            ->GetComponent<engine::RichLabel>()
            ->Text();
    }

    Ref<game::TeamMaster> player;
    Ref<game::TeamMaster> red;
    Ref<game::ScoreboardManager> board;
    std::vector<Entity*> characters;
};

TEST_F(ScoreboardSceneTest, FollowersBroughtHomeAreArmedCountedRankedAndCrowned) {
    Load();
    Frame(kStep);
    ASSERT_EQ(board->scoreboardElements.size(), 2u) << "one row per leader";
    EXPECT_EQ(RowOf(player)->Text(), "You: 1");
    EXPECT_EQ(RowOf(red)->Text(), "Red: 1");
    EXPECT_TRUE(red->crownObject->ActiveSelf());
    EXPECT_FALSE(player->crownObject->ActiveSelf());

    // Walk the leader to its base and wait there until every follower is listed.
    Entity& leader = player->GetEntity();
    const Vec3 home(20.0f, 0.0f, 0.0f);
    int frames = 0;
    while (player->CharacterList().size() < 3 && frames < 800) {
        leader.SetPosition(engine::MoveTowards(leader.Position(), home, kLeaderSpeed * kStep));
        Frame(kStep);
        ++frames;
    }
    ASSERT_EQ(player->CharacterList().size(), 3u);
    for (Entity* c : characters) {
        EXPECT_EQ(c->Tag(), "Player");
        EXPECT_EQ(c->Layer(), game::CrowdLayers::kCollectedCharacters);
    }
    EXPECT_EQ(CountLabel(), "4");
    // The scoreboard has not passed since the last member entered.
    EXPECT_NE(RowOf(player)->Text(), "You: 4");

    RunFor(board->updateDelay);
    EXPECT_EQ(RowOf(player)->Text(), "You: 4");
    EXPECT_EQ(RowOf(red)->Text(), "Red: 1");
    EXPECT_TRUE(player->crownObject->ActiveSelf());
    EXPECT_FALSE(red->crownObject->ActiveSelf());
    // The player's row slides to the top slot.
    RunFor(board->updateDelay);
    const Vec3 top = board->alignmentDefault[0]->WorldPosition();
    for (const game::ScoreBoardElement& row : board->scoreboardElements) {
        if (row.Master() == player) {
            EXPECT_LT(engine::Distance(row.ScoreboardTransform()->WorldPosition(), top), 1e-3f);
        }
    }
}

// From the first frame of every level, only the player's row reads "You": each rival's row
// shows its team's name until the rival draws its bot name, and the rows of different teams are
// told apart by their team's colour (two rivals may draw the same bot name).
TEST_F(ScoreboardSceneTest, AtEveryLevelStartOnlyThePlayersRowReadsYou) {
    engine::BuildList build;
    std::string why;
    ASSERT_TRUE(engine::BuildList::Load(eng().Assets(), build, why)) << why;
    build.Install(eng());
    ASSERT_GE(build.scenes.size(), 3u);
    for (int index = 1; index < static_cast<int>(build.scenes.size()); ++index) {
        SCOPED_TRACE(build.scenes[static_cast<size_t>(index)]);
        eng().LoadScene(index);
        eng().ApplyPendingLoad();
        Frame();
        board = scene().FindObjectOfType<game::ScoreboardManager>();
        ASSERT_TRUE(board);
        ASSERT_GE(board->scoreboardElements.size(), 2u);
        int players = 0;
        std::set<std::tuple<float, float, float>> colours;
        for (const game::ScoreBoardElement& row : board->scoreboardElements) {
            ASSERT_TRUE(row.Master() && row.TextMesh());
            const std::string text = row.TextMesh()->Text();
            const bool isPlayer =
                static_cast<bool>(row.Master()->GetEntity().GetComponent<game::PlayerManager>());
            players += isPlayer ? 1 : 0;
            EXPECT_EQ(text.rfind("You:", 0) == 0, isPlayer)
                << row.Master()->GetEntity().Name() << " reads " << text;
            const engine::Color c = row.TextMesh()->Color();
            colours.emplace(c.x, c.y, c.z);
        }
        EXPECT_EQ(players, 1);
        EXPECT_EQ(colours.size(), board->scoreboardElements.size()) << "one colour per team";
    }
}

}  // namespace
