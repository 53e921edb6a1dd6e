// The rival leader's identity: the model of its own team colour, the bot name drawn from the
// "botNames" text resource, its registration, and the indicator refresh at member changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/TypeRegistry.h"
#include "game/ai/AITeamManager.h"
#include "game/core/Utility.h"
#include "tests/game/ai/IdentityFixture.h"

using engine::Entity;
using engine::LogLevel;
using engine::Ref;
using game::AITeamManager;

namespace {

// The tests build rival leaders, run frames by hand and compare the leader's models, name,
// references and registration with what its team and assets should give. Models are checked
// straight after the leader is built, while a drawn name is read only after a frame, so the two
// belong to different steps of a leader's start. The fixture's purple team asset is shared, so a
// change to it must come before the leader that should see it is built. Error cases are read back
// from the captured log.
class AITeamManagerTest : public testing_support::IdentityFixture {
protected:
    // Keeps the order of teamCharacters and repeats equal names, so two shown models called Green
    // come back as two entries. Only a model's own active switch is read.
    std::vector<std::string> ActiveModels(AITeamManager& leader) {
        std::vector<std::string> out;
        for (const Ref<Entity>& model : leader.teamCharacters) {
            if (model->ActiveSelf()) {
                out.push_back(model->Name());
            }
        }
        return out;
    }
};

TEST_F(AITeamManagerTest, OnlyTheModelsNamedExactlyAfterTheTeamAreShown) {
    struct Case {
        const char* what;
        game::Teams team;
        std::vector<std::string> models;
        std::vector<std::string> shown;
    };
    // The comparison takes the whole string: for team Orange, the model "Orange " with its
    // trailing blank stays hidden just like Red and Purple.
    const Case cases[] = {
        {"one match, a case variant stays hidden",
         game::Teams::Purple,
         {"Red", "Purple", "Green", "purple"},
         {"Purple"}},
        {"no match hides every model", game::Teams::Orange, {"Red", "Purple", "Orange "}, {}},
        {"every match is shown", game::Teams::Green, {"Green", "Red", "Green"}, {"Green", "Green"}},
    };
    for (const Case& c : cases) {
        // Set before the leader is built, since no frame runs between building it and checking its
        // models.
        purple.team = c.team;
        AITeamManager& leader =
            Rival(testing_support::RivalOptions().Named(c.what).Models(c.models));
        EXPECT_EQ(ActiveModels(leader), c.shown) << c.what;
    }
}

TEST_F(AITeamManagerTest, WithoutATeamAssetTheModelsStayAsAuthoredWithAnError) {
    AITeamManager& leader =
        Rival(testing_support::RivalOptions().WithTeam(false).Models({"Red", "Purple"}));
    // Both models are still active, so a missing team must not be treated like a team without a
    // matching model, which hides them all.
    EXPECT_EQ(ActiveModels(leader), (std::vector<std::string>{"Red", "Purple"}));
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "has no team asset"));
}

TEST_F(AITeamManagerTest, TheBotNameIsOnePieceOfTheTextSplitAtEveryComma) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // Blanks and line ends stay part of a piece, and two commas in a row yield an empty piece
    // between them that can be drawn as well.
    const Case cases[] = {
        {"Zippy, Noodle", {"Zippy", " Noodle"}},
        {"Zippy,Noodle\n", {"Zippy", "Noodle\n"}},
        {"Zippy,,Noodle", {"Zippy", "", "Noodle"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        RestartWithBotNames(c.text);
        std::map<std::string, int> drawn;
        // With three pieces drawn evenly, the chance of one never turning up in 300 draws is
        // (2/3)^300, below one in 10^50. The seeds are fixed, so a run repeats exactly.
        for (uint64_t seed = 1; seed <= 300; ++seed) {
            engine::Random::Seed(seed);
            AITeamManager& leader = Rival();
            Frame();
            ++drawn[leader.myName];
            // The name is counted before this call, as the leader must not be used afterwards.
            // Without it, hundreds of leaders would pile up in the scene.
            scene().Destroy(leader.GetEntity());
        }
        std::vector<std::string> seen;
        for (const auto& [name, count] : drawn) {
            seen.push_back(name);
        }
        // The map's keys come out sorted and without repeats, so the expected pieces need the same
        // form. Sorting goes first because std::unique drops only neighbouring repeats.
        std::vector<std::string> expected = c.pieces;
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(seen, expected) << "text \"" << c.text << "\"";
    }
}

TEST_F(AITeamManagerTest, TwoNamesAreDrawnWithEqualChance) {
    RestartWithBotNames("Zippy,Noodle");
    int zippy = 0;
    int noodle = 0;
    // The tolerance below depends on this count: sqrt(2000 x 0.25) is about 22.4, times five about
    // 112, so 888 to 1112 draws of Zippy pass. Change both together.
    const int draws = 2000;
    for (int seed = 1; seed <= draws; ++seed) {
        engine::Random::Seed(static_cast<uint64_t>(seed));
        AITeamManager& leader = Rival();
        Frame();
        zippy += leader.myName == "Zippy" ? 1 : 0;
        noodle += leader.myName == "Noodle" ? 1 : 0;
        scene().Destroy(leader.GetEntity());
    }
    EXPECT_EQ(zippy + noodle, draws);
    // Five standard deviations of a fair coin over 2000 draws.
    EXPECT_NEAR(zippy, draws / 2, 112);
}

TEST_F(AITeamManagerTest, AMissingNameResourceIsAnErrorAndTheNameIsKept) {
    // Nothing is written to the new directory, so the name lookup finds no file. The member keeps
    // the directory alive while the restarted engine uses it.
    assets = std::make_unique<testing_support::TempDir>();
    RestartWithAssets(assets->Path());
    AITeamManager& leader = Rival(testing_support::RivalOptions().Authored("Rival One"));
    Frame();
    EXPECT_EQ(leader.myName, "Rival One");
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "cannot load the bot names"));
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "text/botNames"));
}

TEST_F(AITeamManagerTest, TheShippedNamesAreCleanAndOneOfThemIsTaken) {
    std::string error;
    const engine::TextAsset* names =
        eng().Assets().Get<engine::TextAsset>(AITeamManager::kBotNamesResource, error);
    ASSERT_NE(names, nullptr) << error;
    std::vector<std::string> pieces;
    size_t start = 0;
    // For "A,B" the comma is at 1: "A" is stored and start becomes 2. No further comma ends the
    // loop, which leaves "B" to the push after it.
    for (size_t at = names->text.find(','); at != std::string::npos;
         at = names->text.find(',', start)) {
        pieces.push_back(names->text.substr(start, at - start));
        start = at + 1;
    }
    pieces.push_back(names->text.substr(start));
    EXPECT_GE(pieces.size(), 20u);
    // The check for an empty piece must abort the test, because front() and back() are undefined
    // on an empty string.
    for (const std::string& p : pieces) {
        // Nothing is trimmed at run time, so the file itself must hold no stray blanks.
        ASSERT_FALSE(p.empty());
        // A line break at the end of the file would land in the last piece and fail here.
        EXPECT_EQ(p.find_first_of("\t\r\n"), std::string::npos) << "\"" << p << "\"";
        EXPECT_NE(p.front(), ' ') << "\"" << p << "\"";
        EXPECT_NE(p.back(), ' ') << "\"" << p << "\"";
    }
    AITeamManager& leader = Rival();
    Frame();
    // No seed is set here, so membership in the list is checked rather than one particular name.
    EXPECT_NE(std::find(pieces.begin(), pieces.end(), leader.myName), pieces.end())
        << leader.myName;
}

TEST_F(AITeamManagerTest, TheTeamLeaderStepsStillRun) {
    AITeamManager& leader = Rival();
    // Registered as a leader at activation, formation and label found.
    std::vector<Ref<game::TeamMaster>> masters = game::Utility::GetMasters(Ref<game::TeamMaster>());
    // Must stop the test on a mismatch, since the next line indexes the first entry.
    ASSERT_EQ(masters.size(), 1u);
    EXPECT_EQ(masters[0].Get(), &leader);
    EXPECT_TRUE(leader.FormationManager());
    Frame();
    EXPECT_EQ(purple.TeamManager().Get(), &leader);
    EXPECT_EQ(CountLabel(leader), "1");
    EXPECT_EQ(leader.indicatorManager.Get(),
              leader.GetComponent<game::AI_IndicatorManager>().Get());
    scene().Destroy(leader.GetEntity());
    // Destruction takes effect at the end of a frame, so the registration is checked only after
    // this one.
    Frame();
    EXPECT_TRUE(game::Utility::GetMasters(Ref<game::TeamMaster>()).empty());
}

TEST_F(AITeamManagerTest, AnIndicatorOnAParentServesTheLeader) {
    Entity& holder = scene().CreateEntityForBuild("Holder", nullptr);
    holder.AddComponent<engine::OffscreenIndicator>();
    Ref<game::AI_IndicatorManager> indicator = holder.AddComponent<game::AI_IndicatorManager>();
    Entity& body = scene().CreateEntityForBuild("Body", &holder);
    Ref<AITeamManager> leader = body.AddComponent<AITeamManager>();
    // Assigned before FinishBuild, so the leader already has its team when the build completes.
    leader->teamInfo = &purple;
    scene().FinishBuild({&holder, &body});
    EXPECT_EQ(leader->indicatorManager.Get(), indicator.Get());
}

TEST_F(AITeamManagerTest, TheLeaderIsRegisteredWithTheTeamLeadersFieldsFirst) {
    const engine::TypeInfo* info = engine::TypeRegistry::Instance().Find("AITeamManager");
    ASSERT_NE(info, nullptr);
    std::vector<std::string> names;
    for (const auto& f : info->fields) {
        names.push_back(f.name);
    }
    // The exact order matters: the last two names are the leader's own fields, and the flag checks
    // below rely on their positions.
    EXPECT_EQ(names, (std::vector<std::string>{"crownObject", "currentState", "myName", "teamInfo",
                                               "characterList", "formationManager", "textManager",
                                               "teamCharacters", "indicatorManager"}));
    EXPECT_EQ(info->fields.back().flags & engine::kRuntime, engine::kRuntime);
    // Index 7 is teamCharacters, which is authored in level data and so must not be marked as
    // runtime. A field inserted before it shifts this index.
    EXPECT_EQ(info->fields[7].flags & engine::kRuntime, 0u);
}

TEST_F(AITeamManagerTest, AnAuthoredLeaderLoadsItsModelsNameAndTeam) {
    using engine::Json;
    // The model references use the entity's id followed by the child's name, and they point to
    // children that are declared later in the same entity.
    Json doc = {
        {"entities",
         Json::array({{{"id", "rival"},
                       {"name", "Rival"},
                       {"components",
                        Json::array({{{"type", "OffscreenIndicator"}},
                                     {{"type", "AITeamManager"},
                                      {"myName", "Authored"},
                                      {"teamInfo", {{"asset", "teams/Purple"}}},
                                      {"teamCharacters", Json::array({{{"ref", "rival/Red"}},
                                                                      {{"ref", "rival/Purple"}}})}},
                                     {{"type", "AI_IndicatorManager"}}})},
                       {"children", Json::array({{{"name", "Red"}}, {{"name", "Purple"}}})}}})}};
    engine::LoadError error;
    ASSERT_TRUE(engine::SceneLoader::BuildScene(scene(), doc, "level.json", error))
        << error.Message();
    Entity* rival = scene().FindEntity("Rival");
    ASSERT_NE(rival, nullptr);
    Ref<AITeamManager> leader = rival->GetComponent<AITeamManager>();
    ASSERT_TRUE(leader);
    EXPECT_EQ(ActiveModels(*leader), (std::vector<std::string>{"Purple"}));
    // The authored name survives loading and is replaced only in the first frame, so it has to be
    // checked on both sides of Frame().
    EXPECT_EQ(leader->myName, "Authored");
    Frame();
    EXPECT_NE(leader->myName, "Authored");
    EXPECT_FALSE(log.ContainsPart(LogLevel::Error, "bot names"));
}

}  // namespace
