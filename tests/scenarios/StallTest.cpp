// Whole matches that once never ended: a rival whose carried followers can never reach its base
// (it stood at home for ever), and followers freed inside the player's crowd circle when their
// leader died (they never joined, and the autopilot stood on them for the rest of the level).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/scenarios/ScenarioFixture.h"

using scenario_testing::Json;
using scenario_testing::ShellQuoted;

namespace {

class StallTest : public scenario_testing::ScenarioFixture {
protected:
    // Level 1 without its neutral characters and its gate spawner: the tests lay their own.
    static Json BareLevelOne() {
        Json level = LevelOne();
        Json kept = Json::array();
        for (const Json& e : level["entities"]) {
            const std::string t = e.value("template", "");
            if (t == "templates/character" || t == "templates/spawner") {
                continue;
            }
            kept.push_back(e);
        }
        level["entities"] = kept;
        return level;
    }
    static Json& Entry(Json& level, const std::string& key, const std::string& value) {
        for (Json& e : level["entities"]) {
            if (e.value(key, "") == value) {
                return e;
            }
        }
        ADD_FAILURE() << "no entity with " << key << " " << value;
        return level;
    }
    static void AddNeutrals(Json& level, const Json& positions) {
        level["entities"].push_back(
            {{"template", "templates/character"}, {"name", "Neutral"}, {"positions", positions}});
    }
    static std::vector<Json> Snapshots(const std::string& trace) {
        std::vector<Json> out;
        std::istringstream in(trace);
        for (std::string line; std::getline(in, line);) {
            Json j = Json::parse(line);
            if (j["type"] == "snapshot") {
                out.push_back(j);
            }
        }
        return out;
    }
};

// A rival base whose volume reaches none of its leader's rings: followers stand on ring 1, 2.5
// from the leader, beyond a base of radius 1 (in the levels, followers on ring 5 stand 12.5
// away, beyond the authored radius 10: the same failure with a crowd of 80 or more). Before the
// mend the rival turned home with its first two followers and stood there until the time ran
// out; now it gives up a home trip that brings nobody in within a few seconds, collects the
// rest, and then goes for the idle player.
TEST_F(StallTest, ARivalWhoseFollowersCannotReachItsBaseLeavesItAndTheLevelEnds) {
    Json level = BareLevelOne();
    Entry(level, "id", "redBase")["set"]["SphereCollider"]["radius"] = 1;
    AddNeutrals(level,
                {{8, 0, 20}, {-8, 0, 20}, {12, 0, 14}, {-12, 0, 14}, {4, 0, 10}, {-4, 0, 10}});
    level["name"] = "Out of reach";
    std::filesystem::path scene = WriteScene("unreachable.json", level);

    scenario_testing::MatchRun run =
        Play("--seconds 150 --scene " + ShellQuoted(scene.string()), "trace.jsonl");
    ASSERT_EQ(run.code, 0) << run.summaryText;
    const Json& result = run.summary["levels"][0];
    EXPECT_EQ(result["result"], "lost") << "the rival never left its base";

    // The rival did carry followers it could not bring in, and never stood at home long.
    int longestAtHome = 0;
    int atHome = 0;
    int mostFollowers = 0;
    for (const Json& s : Snapshots(run.trace)) {
        const Json& red = s["teams"][1];
        ASSERT_EQ(red["team"], "Red");
        mostFollowers = std::max(mostFollowers, red["followers"].get<int>());
        const Json& p = red["position"];
        const bool home = red["aiState"] == "IdleOnBase" &&
                          std::hypot(p[0].get<float>(), p[2].get<float>() - 33.0f) < 1.0f;
        atHome = home ? atHome + 1 : 0;
        longestAtHome = std::max(longestAtHome, atHome);
    }
    EXPECT_GE(mostFollowers, 2);
    EXPECT_LE(longestAtHome, 5) << "seconds in a row at home without bringing anybody in";
}

// The autopilot matches of the first sweep that ran out of time: on level 3 the bot stood on
// characters freed inside its circle; on levels 4 and 5 (seed 182) a rival with a crowd of 150
// stood at home with two followers on ring 5 for ever, and the bot, outnumbered, waited at its
// own base. Each now ends, won or lost, well within the limit.
TEST_F(StallTest, TheSweepsStalledMatchesEnd) {
    const std::pair<int, int> matches[] = {{3, 1}, {3, 4}, {3, 10}, {4, 182}, {5, 182}};
    for (const auto& [levelNumber, seed] : matches) {
        SCOPED_TRACE("level " + std::to_string(levelNumber) + " seed " + std::to_string(seed));
        std::filesystem::remove_all(data.Path() / "prefs.json");
        testing_support::ThrongResult set =
            testing_support::RunThrong("prefs --data-dir " + ShellQuoted(data.Path().string()) +
                                       " set level " + std::to_string(levelNumber));
        ASSERT_EQ(set.code, 0) << set.out;
        scenario_testing::MatchRun run = Play("--autopilot --seed " + std::to_string(seed));
        ASSERT_EQ(run.code, 0) << run.summaryText;
        const Json& result = run.summary["levels"][0];
        EXPECT_EQ(result["level"], levelNumber);
        EXPECT_NE(result["result"], "timeout");
        EXPECT_LT(result["seconds"].get<double>(), 200.0);
    }
}

// The rival collects two characters and goes for the player, whose crowd circle is authored
// wide (radius 10) and who keeps the stick moving so that its leader keeps shooting. The
// rival's gun never fires. The rival's leader dies about 6 from the player's, its two
// followers standing inside the player's circle: freed there, they join the player at the next
// step, as characters walking into the circle would. Before the mend they stayed neutral where
// they stood, inside a circle that never recruited them.
TEST_F(StallTest, FollowersFreedInsideThePlayersCircleJoinIt) {
    Json level = BareLevelOne();
    Json& player = Entry(level, "template", "templates/player");
    player["set"]["AttackVolume:SphereCollider"]["radius"] = 10;
    Json& rival = RivalEntry(level);
    rival["position"] = {30, 0, 30};
    rival["set"]["AIManager"]["minCollectPeopleForAggresion"] = 2;
    rival["set"]["AIManager"]["countForAdvantage"] = 0;
    rival["set"]["AIManager"]["radiusForAggression"] = 200;
    for (const char* gun : {"Gun0:Shoot", "Gun1:Shoot", "Gun2:Shoot", "Gun3:Shoot"}) {
        rival["set"][gun]["shootFrequency"] = 1000;
    }
    Entry(level, "id", "redBase")["position"] = {30, 0, 30};
    AddNeutrals(level, {{0, 0, -4}, {1.2, 0, -4}});
    level["name"] = "Freed in the circle";
    std::filesystem::path scene = WriteScene("freed.json", level);

    // Left and right every tenth of a second: the leader stays where it is, and a stick that is
    // never at rest keeps it attacking.
    std::string input;
    for (int i = 0; i <= 600; ++i) {
        input += "{\"t\": " + std::to_string(i * 0.1) + ", \"x\": " + (i % 2 == 0 ? "1" : "-1") +
                 ", \"y\": 0}\n";
    }
    std::filesystem::path moves = work.Write("moves.jsonl", input);

    scenario_testing::MatchRun run = Play("--seconds 60 --scene " + ShellQuoted(scene.string()) +
                                              " --input " + ShellQuoted(moves.string()),
                                          "trace.jsonl");
    ASSERT_EQ(run.code, 0) << run.summaryText;
    const Json& result = run.summary["levels"][0];
    ASSERT_EQ(result["result"], "won") << run.summaryText;
    const Json& you = result["teams"][0];
    ASSERT_EQ(you["team"], "Player");
    // Recruited, and perhaps armed already in the player's base nearby.
    EXPECT_EQ(you["members"].get<int>() + you["followers"].get<int>(), 2) << run.summaryText;

    // The rival had them in tow when it came.
    int mostFollowers = 0;
    for (const Json& s : Snapshots(run.trace)) {
        mostFollowers = std::max(mostFollowers, s["teams"][1]["followers"].get<int>());
    }
    EXPECT_EQ(mostFollowers, 2);
}

}  // namespace
