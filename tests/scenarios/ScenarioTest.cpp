// Whole matches, headless, with fixed seeds: the autopilot's wins, an idle player's loss, a
// campaign through the stored progress and the analytics, and reproducible runs.
#include <gtest/gtest.h>

#include "tests/scenarios/ScenarioFixture.h"

using scenario_testing::Json;
using scenario_testing::ShellQuoted;

namespace {

// GoogleTest builds a new fixture for each test, so no test sees another's data or work folder.
// Calls to Play within one test share the data folder, though, so progress stored by one run is
// where the next begins unless the test removes it.
class ScenarioTest : public scenario_testing::ScenarioFixture {};

TEST_F(ScenarioTest, TheAutopilotWinsLevelOneForSeveralSeeds) {
    for (int seed : {1, 2, 3, 4}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A win stores level 2, so without this the next seed would start there and fail the check
        // for level 1. On the first pass there is nothing to remove, which remove_all accepts
        // without an error.
        std::filesystem::remove_all(data.Path() / "prefs.json");
        scenario_testing::MatchRun run = Play("--autopilot --seed " + std::to_string(seed));
        ASSERT_EQ(run.code, 0) << run.summaryText;
        ASSERT_EQ(run.summary["levels"].size(), 1u);
        const Json& level = run.summary["levels"][0];
        EXPECT_EQ(level["level"], 1);
        EXPECT_EQ(level["result"], "won");
        EXPECT_EQ(level["teams"][0]["team"], "Player");
        EXPECT_EQ(level["teams"][0]["alive"], true);
        // Entry 0 is the player, checked above, so the rivals start at 1; a win here means that
        // none of them is left alive.
        for (size_t i = 1; i < level["teams"].size(); ++i) {
            EXPECT_EQ(level["teams"][i]["alive"], false) << level["teams"][i]["team"];
        }
        EXPECT_EQ(run.summary["store"]["level"], 2);
    }
}

TEST_F(ScenarioTest, ANovicePlayerWinsLevelOneForSeveralSeeds) {
    for (int seed : {1, 2, 3, 4}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::filesystem::remove_all(data.Path() / "prefs.json");
        scenario_testing::MatchRun run = Play("--autopilot novice --seed " + std::to_string(seed));
        ASSERT_EQ(run.code, 0) << run.summaryText;
        const Json& level = run.summary["levels"][0];
        EXPECT_EQ(level["level"], 1);
        EXPECT_EQ(level["result"], "won");
        EXPECT_EQ(run.summary["store"]["level"], 2);
    }
}

TEST_F(ScenarioTest, APlayerWhoNeverTouchesTheStickLosesToARivalSetToAttack) {
    Json level = LevelOne();
    // A reference into `level`, so the changes below land in the document itself; they have to
    // come before WriteScene dumps it.
    Json& rival = RivalEntry(level);
    rival["set"]["AIManager"]["minCollectPeopleForAggresion"] = 1;
    rival["set"]["AIManager"]["countForAdvantage"] = 0;
    rival["set"]["AIManager"]["radiusForAggression"] = 200;
    std::filesystem::path scene = WriteScene("aggressive.json", level);
    // Neither --autopilot nor --input is passed, so nothing moves the stick. The trace name makes
    // Play write the file that is read line by line below.
    scenario_testing::MatchRun run = Play("--scene " + ShellQuoted(scene.string()), "trace.jsonl");
    ASSERT_EQ(run.code, 0) << run.summaryText;
    const Json& result = run.summary["levels"][0];
    EXPECT_EQ(result["result"], "lost");
    EXPECT_EQ(result["teams"][0]["team"], "Player");
    EXPECT_EQ(result["teams"][0]["alive"], false);
    EXPECT_EQ(result["teams"][1]["alive"], true);
    // The player's leader stood where it started until it died.
    Json start;
    int snapshots = 0;
    for (const Json& line : scenario_testing::ReadLines(data.Path() / "trace.jsonl")) {
        // The type is tested first, so `teams` is looked up on snapshot lines only. Snapshots
        // after the leader's death are skipped.
        if (line["type"] != "snapshot" || line["teams"][0]["alive"] != true) {
            continue;
        }
        if (start.is_null()) {
            start = line["teams"][0]["position"];
        }
        EXPECT_EQ(line["teams"][0]["position"], start) << "at " << line["t"];
        ++snapshots;
    }
    // The first snapshot sets `start` and is then compared with itself, so it takes at least two
    // to show that the leader stood still.
    EXPECT_GT(snapshots, 1);
}

TEST_F(ScenarioTest, ACampaignRaisesTheLevelOncePerWinAndRetriesALostLevel) {
    // Level 1 is the project's own scene and level 2 the trap, which the player is meant to lose.
    std::filesystem::path assets =
        AssetsWith({"scenes/level1.json", "scenes/trap.json"}, {{"scenes/trap.json", TrapLevel()}});
    scenario_testing::MatchRun run = Play("--autopilot --levels 3", "", assets);
    ASSERT_EQ(run.code, 0) << run.summaryText;
    const Json& levels = run.summary["levels"];
    ASSERT_EQ(levels.size(), 3u) << run.summaryText;
    // The win on level 1 moves progress to 2; the loss there leaves it at 2, so the third match
    // plays the trap again.
    const std::pair<int, const char*> expected[] = {{1, "won"}, {2, "lost"}, {2, "lost"}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("level entry " + std::to_string(i));
        EXPECT_EQ(levels[i]["level"], expected[i].first);
        EXPECT_EQ(levels[i]["result"], expected[i].second);
    }
    EXPECT_EQ(levels[0]["scene"], "scenes/level1.json");
    EXPECT_EQ(levels[1]["scene"], "scenes/trap.json");
    EXPECT_EQ(levels[2]["scene"], "scenes/trap.json");
    EXPECT_EQ(run.summary["store"]["level"], 2);

    // The analytics file: a start and a finish per level, in order; a win's finish carries the
    // raised level, a loss's the level unchanged.
    std::vector<Json> events = scenario_testing::ReadLines(data.Path() / "analytics.jsonl");
    // Three matches with two events each. The loop below indexes `want` by event, so a different
    // count has to stop the test here.
    ASSERT_EQ(events.size(), 6u);
    // The level is text here, unlike the number in the summary. The flag is compared for
    // game_finished only; in the game_started rows it is just a filler.
    const std::tuple<const char*, const char*, bool> want[] = {
        {"game_started", "1", false},  {"game_finished", "2", true}, {"game_started", "2", false},
        {"game_finished", "2", false}, {"game_started", "2", false}, {"game_finished", "2", false}};
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(events[i].dump());
        const auto& [name, levelText, complete] = want[i];
        EXPECT_EQ(events[i]["event"], name);
        EXPECT_EQ(events[i]["level"], levelText);
        if (std::string(name) == "game_finished") {
            EXPECT_EQ(events[i]["levelComplete"], complete);
        }
    }
}

TEST_F(ScenarioTest, TheSameSeedPlaysTheSameMatchAndAnotherSeedAnother) {
    // Each run has to start from the same stored state: a win in the first would otherwise raise
    // the level the second starts on. Play returns the trace as a string, so reusing the file name
    // does not disturb earlier results.
    auto play = [&](int seed) {
        std::filesystem::remove_all(data.Path() / "prefs.json");
        std::filesystem::remove_all(data.Path() / "analytics.jsonl");
        return Play("--autopilot --levels 2 --seed " + std::to_string(seed), "trace.jsonl");
    };
    scenario_testing::MatchRun first = play(7);
    scenario_testing::MatchRun again = play(7);
    scenario_testing::MatchRun other = play(8);
    ASSERT_EQ(first.code, 0);
    // ReadText gives an empty string for a file it cannot open, and two empty traces would pass as
    // equal below.
    EXPECT_FALSE(first.trace.empty());
    EXPECT_EQ(first.summaryText, again.summaryText);
    EXPECT_EQ(first.trace, again.trace);
    EXPECT_NE(first.trace, other.trace);
}

}  // namespace
