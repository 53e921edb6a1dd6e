// `throng run` boots the project's build the way the game does, from an empty data folder and
// again from the progress the first run left; it plays levels one after the other through the
// panels' buttons, steered by an input script, and reports them in a summary and a trace.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/GameBoot.h"
#include "app/HeadlessRun.h"
#include "app/ThrongProcess.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/services/Analytics.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Joystick.h"
#include "game/registry.h"
#include "support/TempDir.h"

using testing_support::RunThrong;
using testing_support::ThrongResult;

namespace {

// Plays runs of the game without a window and checks what they leave behind: printed text,
// summary, trace, analytics lines, stored progress and exit code. Some tests start the throng
// binary, while those on LevelRunTest call RunHeadless in this process: they set options first and
// then read the Outcome that Run returns. Progress lives in the data folder, so runs that share
// one go on from each other. The last test forks a child that is killed on a win, to see what was
// saved by then. AnalyticsLines reads both the analytics file and the trace.
std::vector<nlohmann::json> AnalyticsLines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> lines;
    // A missing file gives no lines and so an empty vector, not an error of its own.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // With exceptions off, a broken line becomes a discarded value instead of throwing, and it
        // still counts as a line.
        lines.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return lines;
}

TEST(HeadlessRunTest, BootFromAnEmptyDataFolderCreatesLevelOneAndPlaysSceneOne) {
    testing_support::TempDir dir;
    const std::filesystem::path data = dir.Path() / "data";
    // Both runs get the same arguments; what differs is the progress the first one leaves in the
    // data folder.
    const std::string args = "run --seconds 1 --data-dir " + data.string();

    ThrongResult first = RunThrong(args);
    ASSERT_EQ(first.code, 0) << first.out;
    // The stored level is logged as found: 0 while there is no store, then 1 in the second run
    // because the first created it.
    EXPECT_NE(first.out.find("[info] Current: 0\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("(build index 1)"), std::string::npos) << first.out;
    // -1 shows that the key is missing, which a default of 1 would hide.
    EXPECT_EQ(engine::Prefs(data / "prefs.json").GetInt("level", -1), 1);
    std::vector<nlohmann::json> events = AnalyticsLines(data / "analytics.jsonl");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (nlohmann::json{{"event", "game_started"}, {"level", "1"}}));

    ThrongResult second = RunThrong(args);
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_NE(second.out.find("[info] Current: 1\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("(build index 1)"), std::string::npos) << second.out;
    EXPECT_EQ(engine::Prefs(data / "prefs.json").GetInt("level", -1), 1);
    // The file is appended to, so the first run's event is still there beside the second's.
    EXPECT_EQ(AnalyticsLines(data / "analytics.jsonl").size(), 2u);
}

TEST(HeadlessRunTest, StoredLevelPastTheLastLevelSceneBootsADrawnScene) {
    testing_support::TempDir dir;
    // A build of two level scenes: the draw is from 1 to n - 2, that is always scene 1.
    dir.Write("assets/build.json",
              R"({"scenes": ["scenes/boot.json", "scenes/one.json", "scenes/two.json"]})");
    dir.Write("assets/scenes/boot.json",
              R"({"entities": [{"name": "Preload", "components": [{"type": "PreloadLevel"}]}]})");
    for (const char* scene : {"assets/scenes/one.json", "assets/scenes/two.json"}) {
        dir.Write(scene,
                  R"({"entities": [{"name": "Match", "components": [{"type": "GameManager"}]}]})");
    }
    const std::filesystem::path data = dir.Path() / "data";
    engine::Prefs store(data / "prefs.json");
    store.SetInt("level", 12);
    // Without a saved store the run would begin at level 1, which is scene 1 as well, so the setup
    // has to be known to have worked.
    ASSERT_TRUE(store.Save());

    ThrongResult r = RunThrong("--assets " + (dir.Path() / "assets").string() +
                               " run --seconds 0.5 --data-dir " + data.string());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[info] Current: 12\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(build index 1)"), std::string::npos) << r.out;
    std::vector<nlohmann::json> events = AnalyticsLines(data / "analytics.jsonl");
    ASSERT_EQ(events.size(), 1u);
    // The event carries the stored level, 12, and not the index of the scene drawn for it.
    EXPECT_EQ(events[0]["level"], "12");
}

// Reads the bytes as they are, so that two runs can be compared exactly. A missing file gives an
// empty string, so a caller has to check that there is content.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TestScene(const std::string& name) {
    // The same string goes into the options and is expected back as the scene in the summary.
    return std::string(THRONG_TEST_ASSETS) + "/runner/" + name;
}

// In-process runs of the test scenes against the project's assets, with standard output and
// standard error kept apart.
class LevelRunTest : public ::testing::Test {
protected:
    // What one run produced. The code starts at -1, which is none of the exit codes the tests
    // expect, and summary is a discarded value when standard output is not exactly one JSON text.
    struct Outcome {
        int code = -1;
        std::string out;
        std::string err;
        nlohmann::json summary;
        std::vector<nlohmann::json> trace;
    };

    // Defaults that a test alters before it calls Run. The assets are the project's own, while
    // everything the run writes goes to the temporary folder.
    LevelRunTest() {
        options.assets = THRONG_DEFAULT_ASSETS;
        options.dataDir = (dir.Path() / "data").string();
        options.traceFile = (dir.Path() / "trace.jsonl").string();
        options.summary = true;
        options.quiet = true;
    }

    // Plays with the current options and gathers the results. The data folder is not emptied here,
    // so a second call within a test goes on from the stored progress unless the test removes the
    // folder first.
    Outcome Run() {
        Outcome o;
        std::ostringstream out;
        std::ostringstream err;
        o.code = app::RunHeadless(options, out, err);
        o.out = out.str();
        o.err = err.str();
        // The whole output is parsed, so one stray line beside the summary shows up as a discarded
        // value.
        o.summary = nlohmann::json::parse(o.out, nullptr, false);
        o.trace = AnalyticsLines(options.traceFile);
        return o;
    }

    // The same file is rewritten on each call, so just the latest script exists. The path is
    // returned in the form the options take.
    std::string WriteInput(const std::string& lines) {
        return dir.Write("input.jsonl", lines).string();
    }

    // Two levels of the duel, each won by walking at the rival: that keeps the player's leader
    // attacking until the rival falls.
    void DuelTwice() {
        options.sceneFile = TestScene("duel.json");
        // One line is enough: a stick position holds until a later line changes it.
        options.inputFile = WriteInput("{\"t\": 0, \"x\": 0, \"y\": 1}\n");
        options.seconds = 10.0f;
        // Two levels, so that the first win has to be continued through the panel's button.
        options.levels = 2;
    }

    testing_support::TempDir dir;
    app::RunOptions options;
};

// The leader of team "Player" in each snapshot of the trace: {t, x, z}.
std::vector<std::array<double, 3>> PlayerTrack(const std::vector<nlohmann::json>& trace) {
    std::vector<std::array<double, 3>> track;
    for (const nlohmann::json& line : trace) {
        if (line.value("type", "") != "snapshot") {
            continue;
        }
        for (const nlohmann::json& team : line["teams"]) {
            // A snapshot without this team adds no entry, so the track can be shorter than the
            // list of snapshots.
            if (team["team"] == "Player") {
                // Indices 0 and 2 of a position are x and z; the height between them is left out.
                track.push_back({line["t"].get<double>(), team["position"][0].get<double>(),
                                 team["position"][2].get<double>()});
            }
        }
    }
    return track;
}

TEST_F(LevelRunTest, SummaryIsTheOnlyOutputAndReportsEveryTeamOfTheLevel) {
    options.sceneFile = TestScene("duel.json");
    // With no input script and half a second to play, neither leader falls and the level ends by
    // timeout.
    options.seconds = 0.5f;
    Outcome r = Run();
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_FALSE(r.summary.is_discarded()) << "standard output is one JSON object:\n" << r.out;
    // In nlohmann's nested braces a list made up of string-keyed pairs becomes an object and other
    // lists become arrays, so levels is an array of one object and teams an array of two. A pair
    // of braces more or less changes the type without a compile error.
    const nlohmann::json expected = {{"levels",
                                      {{{"level", 1},
                                        {"scene", options.sceneFile},
                                        {"buildIndex", 1},
                                        {"result", "timeout"},
                                        {"seconds", 0.5},
                                        {"teams",
                                         {{{"name", "You"},
                                           {"team", "Player"},
                                           {"members", 0},
                                           {"followers", 0},
                                           {"alive", true}},
                                          {{"name", "Rival"},
                                           {"team", "Red"},
                                           {"members", 0},
                                           {"followers", 0},
                                           {"alive", true}}}}}}},
                                     // As the boot would, a first run creates the stored level.
                                     {"store", {{"level", 1}}}};
    // Comparing the whole object also catches a field that was added or renamed.
    EXPECT_EQ(r.summary, expected) << r.out;
}

TEST_F(LevelRunTest, InputScriptSteersThePlayersLeaderAndTheTraceFollowsItsCrowd) {
    // Right for one second through three neutral characters, let go, then up into the base.
    options.sceneFile = TestScene("walk.json");
    options.inputFile = WriteInput(
        "{\"t\": 0, \"x\": 1, \"y\": 0}\n{\"t\": 1, \"x\": 0, \"y\": 0}\n"
        "{\"t\": 2, \"x\": 0, \"y\": 1}\n{\"t\": 3, \"x\": 0, \"y\": 0}\n");
    // One second to the right, one standing, one up and one standing.
    options.seconds = 4.0f;
    Outcome r = Run();
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::array<double, 3>> track = PlayerTrack(r.trace);
    ASSERT_EQ(track.size(), 5u) << "a snapshot at the start and after each second";
    EXPECT_EQ(track[0], (std::array<double, 3>{0.0, 0.0, 0.0}));
    // In an entry of the track, index 1 is x and index 2 is z. Pushing the stick up moves the
    // leader along z.
    EXPECT_GT(track[1][1], 5.0) << "moved right during the first second";
    EXPECT_NEAR(track[1][2], 0.0, 0.01);
    // The 0.3 leaves room for the distance it takes to come to a stop.
    EXPECT_NEAR(track[2][1], track[1][1], 0.3) << "stands still once the stick is let go of";
    EXPECT_GT(track[3][2], 5.0) << "moved up in the third second";
    EXPECT_NEAR(track[4][2], track[3][2], 0.3);

    // The characters on the way follow; the base arms those it absorbs.
    const nlohmann::json& first = r.summary["levels"][0]["teams"][0];
    std::vector<nlohmann::json> snapshots;
    for (const nlohmann::json& line : r.trace) {
        if (line["type"] == "snapshot") {
            snapshots.push_back(line["teams"][0]);
        }
    }
    ASSERT_EQ(snapshots.size(), 5u);
    // At t = 1 the three characters follow and none is a member yet. In the base some of them
    // become members while the sum stays 3, so nobody is lost or counted twice.
    EXPECT_EQ(snapshots[1]["followers"], 3);
    EXPECT_EQ(snapshots[1]["members"], 0);
    EXPECT_GT(first["members"].get<int>(), 0) << r.out;
    EXPECT_EQ(first["members"].get<int>() + first["followers"].get<int>(), 3) << r.out;
}

TEST_F(LevelRunTest, WonLevelIsContinuedIntoTheNextAndTheStoreCarriesTheProgress) {
    DuelTwice();
    Outcome r = Run();
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json& levels = r.summary["levels"];
    ASSERT_EQ(levels.size(), 2u) << r.out;
    for (int i = 0; i < 2; ++i) {
        // The number is the stored level at the time of play, so it goes 1 and then 2 although
        // both are the duel.
        EXPECT_EQ(levels[i]["level"], i + 1);
        EXPECT_EQ(levels[i]["result"], "won");
        // The panel shows a second after the win.
        EXPECT_GT(levels[i]["seconds"].get<double>(), 1.0);
        EXPECT_LT(levels[i]["seconds"].get<double>(), 10.0);
        EXPECT_EQ(levels[i]["teams"][1]["alive"], false) << "the rival is gone";
        EXPECT_EQ(levels[i]["teams"][0]["alive"], true);
    }
    // Two wins take the level from 1 to 3. The summary gives the store as the game holds it, and
    // the next check reads the same value back from the file.
    EXPECT_EQ(r.summary["store"], (nlohmann::json{{"Tutorial", 1}, {"level", 3}}));
    EXPECT_EQ(engine::Prefs(dir.Path() / "data" / "prefs.json").GetInt("level", -1), 3);

    // Between the levels the trace shows the tap, and the game's own events reach both the
    // trace and the analytics file.
    std::vector<std::string> flow;
    // Reduces the trace to the order of its events; snapshots and log lines are left out.
    for (const nlohmann::json& line : r.trace) {
        const std::string type = line["type"];
        if (type == "analytics") {
            // The game's own events hold the level as a string and the runner's as a number, hence
            // get in this branch and dump in the last one.
            flow.push_back(line["event"].get<std::string>() + " " +
                           line["level"].get<std::string>());
        } else if (type == "tap") {
            flow.push_back("tap " + line["binding"].get<std::string>());
        } else if (type == "level_start" || type == "level_end") {
            flow.push_back(type + " " + line["level"].dump());
        }
    }
    // A win raises the stored level before it is reported, so game_finished 2 comes ahead of
    // level_end 1. No tap follows the second level, because the run ends there.
    const std::vector<std::string> expected = {"game_started 1",
                                               "level_start 1",
                                               "game_finished 2",
                                               "level_end 1",
                                               "tap UIManager.OnTapToContinue",
                                               "game_started 2",
                                               "level_start 2",
                                               "game_finished 3",
                                               "level_end 2"};
    EXPECT_EQ(flow, expected);
    // A start and a finish for each of the two levels.
    EXPECT_EQ(AnalyticsLines(dir.Path() / "data" / "analytics.jsonl").size(), 4u);
}

TEST_F(LevelRunTest, LostLevelIsRetriedInTheSameSceneWithoutProgress) {
    // A rival leader that fights at once, against a player's leader that stands still with one
    // hit point.
    options.sceneFile = TestScene("ambush.json");
    options.seconds = 10.0f;
    options.levels = 2;
    Outcome r = Run();
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json& levels = r.summary["levels"];
    ASSERT_EQ(levels.size(), 2u) << r.out;
    for (const nlohmann::json& level : levels) {
        EXPECT_EQ(level["level"], 1) << "a loss leaves the stored level";
        EXPECT_EQ(level["result"], "lost");
        EXPECT_EQ(level["teams"][0]["alive"], false) << "the player's leader died";
    }
    // After two losses the store holds just the level that the first boot created.
    EXPECT_EQ(r.summary["store"], (nlohmann::json{{"level", 1}}));
    // Taps and errors in the order they happened: one tap on the retry button, then a line the
    // game logs at error level. The second loss adds no tap because it ends the run. An unexpected
    // error, such as a failed save, would show up here too.
    std::vector<std::string> between;
    for (const nlohmann::json& line : r.trace) {
        if (line["type"] == "tap") {
            between.push_back(line["binding"]);
        } else if (line["type"] == "log" && line["level"] == "error") {
            between.push_back(line["text"]);
        }
    }
    EXPECT_EQ(between, (std::vector<std::string>{"UIManager.OnTapToRetry", "retry"}));
}

TEST_F(LevelRunTest, BadDataFoundDuringTheRunStopsItWithExitTwo) {
    // A level-complete panel whose button is bound to something else, and a build whose level
    // scene is broken.
    std::string duel = ReadFile(TestScene("duel.json"));
    const std::string canvas = "{\"template\": \"templates/canvas\"}";
    // If the scene no longer holds this exact text, find gives npos and replace throws, so the
    // test fails here instead of playing an unchanged scene.
    duel.replace(duel.find(canvas), canvas.size(),
                 "{\"template\": \"templates/canvas\", \"set\": "
                 "{\"LevelCompletePanel/ContinueButton:Button\": {\"method\": "
                 "\"OpenTutorialPanel\"}}}");
    const std::string noContinue = dir.Write("no-continue.json", duel).string();
    // The boot scene sends the run on to level.json, whose scale is a string, so the error comes
    // up once the run is under way.
    dir.Write("assets/build.json", R"({"scenes": ["scenes/boot.json", "scenes/level.json"]})");
    dir.Write("assets/scenes/boot.json",
              R"({"entities": [{"components": [{"type": "PreloadLevel"}]}]})");
    dir.Write("assets/scenes/level.json", R"({"entities": [{"name": "Level", "scale": "big"}]})");
    struct Case {
        std::string assets;
        std::string scene;
        // 0 also means that the summary is not looked at.
        size_t levelsReported;
        std::string message;
    };
    const Case cases[] = {
        {THRONG_DEFAULT_ASSETS, noContinue, 1,
         "the level-complete panel \"Canvas/LevelCompletePanel\" has no active button bound to "
         "UIManager.OnTapToContinue"},
        {(dir.Path() / "assets").string(), "", 0, "scenes/level.json: /entities/0/scale"},
    };
    for (const Case& c : cases) {
        options.assets = c.assets;
        options.sceneFile = c.scene;
        options.inputFile = WriteInput("{\"t\": 0, \"x\": 0, \"y\": 1}\n");
        options.seconds = 10.0f;
        // The first case needs a second level: the button is used when a won level is to be
        // continued, and a run of one level would end at the win.
        options.levels = 2;
        Outcome r = Run();
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.levelsReported > 0) {
            // What was played is still reported.
            ASSERT_TRUE(r.summary.is_object()) << r.out;
            EXPECT_EQ(r.summary["levels"].size(), c.levelsReported) << r.out;
            EXPECT_EQ(r.summary["levels"][0]["result"], "won");
        }
    }
}

TEST_F(LevelRunTest, LevelThatRunsOutOfTimeEndsTheRun) {
    options.sceneFile = TestScene("walk.json");
    options.seconds = 0.5f;
    // Three levels are allowed, yet the report must hold one, as a timeout ends the run instead of
    // starting the next level.
    options.levels = 3;
    Outcome r = Run();
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.summary["levels"].size(), 1u) << r.out;
    EXPECT_EQ(r.summary["levels"][0]["result"], "timeout");
    EXPECT_EQ(r.summary["levels"][0]["seconds"], 0.5);
}

TEST_F(LevelRunTest, SameSeedAndArgumentsGiveTheSameSummaryAndTraceBytes) {
    struct Case {
        const char* what;
        std::string scene;  // empty: boot the project's build
        std::string input;  // empty: the autopilot steers
    };
    const Case cases[] = {
        {"scripted duel", TestScene("duel.json"),
         "{\"t\": 0, \"x\": 0, \"y\": 1}\n{\"t\": 3, \"x\": 1, \"y\": 0}\n"},
        {"the build played by the autopilot", "", ""},
    };
    for (const Case& c : cases) {
        options.sceneFile = c.scene;
        // Either the autopilot or a script steers; the command line refuses the two together.
        options.autopilot = c.input.empty();
        options.inputFile = c.input.empty() ? "" : WriteInput(c.input);
        options.seconds = 20.0f;
        options.levels = 2;
        options.seed = 7;
        std::string summaries[2];
        std::string traces[2];
        for (int i = 0; i < 2; ++i) {
            // The first run's progress is stored here, and with it in place the second would start
            // from another level and differ.
            std::filesystem::remove_all(options.dataDir);
            Outcome r = Run();
            ASSERT_EQ(r.code, 0) << c.what << "\n" << r.err;
            summaries[i] = r.out;
            // The trace lies outside the data folder and is not removed, so the comparison also
            // needs each run to begin the file anew.
            traces[i] = ReadFile(options.traceFile);
        }
        EXPECT_EQ(summaries[0], summaries[1]) << c.what;
        EXPECT_EQ(traces[0], traces[1]) << c.what;
        // Two empty traces would be equal as well. Finding a snapshot shows that there was
        // something to compare.
        EXPECT_NE(traces[0].find("\"type\":\"snapshot\""), std::string::npos) << c.what;
    }
}

TEST_F(LevelRunTest, DumpHoldsTheSceneAsItStandsAtTheEnd) {
    options.sceneFile = TestScene("walk.json");
    options.inputFile =
        WriteInput("{\"t\": 0, \"x\": 1, \"y\": 0}\n{\"t\": 1, \"x\": 0, \"y\": 0}\n");
    // The stick is let go at t = 1, so the dump is taken half a second after the leader was told
    // to stop.
    options.seconds = 1.5f;
    options.dumpFile = (dir.Path() / "scene.json").string();
    Outcome r = Run();
    ASSERT_EQ(r.code, 0) << r.err;
    nlohmann::json dump = nlohmann::json::parse(ReadFile(options.dumpFile), nullptr, false);
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ(dump["name"], "Walk");
    // Points into dump, which must stay unchanged while it is used. If the name came up twice, the
    // last entity would count.
    const nlohmann::json* player = nullptr;
    for (const nlohmann::json& e : dump["entities"]) {
        if (e["name"] == "Player") {
            player = &e;
        }
    }
    ASSERT_NE(player, nullptr) << "the player's leader is in the dump";
    EXPECT_GT((*player)["position"][0].get<double>(), 5.0) << "where the stick took it";
}

// `throng run` through the shell with `prefix` before the binary (another user, another mount
// namespace).
ThrongResult RunPrefixed(const std::string& prefix, const std::string& args) {
    // The parts are joined as they are, so the prefix may be several words, and the paths in args
    // must need no quoting. Standard error is merged into the one output that the tests compare.
    return testing_support::RunShell(prefix + " " + THRONG_BINARY + " " + args + " 2>&1");
}

bool CommandWorks(const std::string& command) {
    // system gives 0 when the shell ran and the command succeeded. A tool that is not installed
    // gives another value, so this also serves as a probe for one.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A shell that mounts a small file system at `mountPoint` in a mount namespace of its own,
// fills it but for `freePages` pages, then runs what follows it; empty where such namespaces
// are not allowed.
std::string FullFileSystem(const std::filesystem::path& mountPoint, int freePages) {
    // The file system has 16 pages and dd writes 16 - freePages of them: 16 to fill it, 15 to
    // leave one page. Asking dd for more than fits would make it fail, and && would then stop what
    // follows.
    const std::string mount = "P=$(getconf PAGESIZE); mount -t tmpfs -o size=$((16 * P)) none " +
                              mountPoint.string() +
                              " && dd if=/dev/zero of=" + (mountPoint / "fill").string() +
                              " bs=$P count=" + std::to_string(16 - freePages) + " 2>/dev/null";
    // A trial run. The mount belongs to the namespace of this shell and goes away with it, so the
    // folder outside stays empty.
    if (!CommandWorks("unshare -rm sh -c " + testing_support::ShellQuoted(mount))) {
        return "";
    }
    // The words after the script become $0 and $@, here the binary and its arguments as
    // RunPrefixed appends them. exec puts the run in the shell's place, so its exit code comes
    // back unchanged. The file system is mounted and filled anew each time the prefix is used.
    return "unshare -rm sh -c " + testing_support::ShellQuoted(mount + " && exec \"$0\" \"$@\"");
}

TEST(HeadlessRunTest, DataFolderThatCannotBeWrittenStopsTheRunBeforeItPlays) {
    testing_support::TempDir dir;
    dir.Write("file", "not a folder");
    std::filesystem::create_directories(dir.Path() / "read-only");
    std::filesystem::permissions(dir.Path() / "read-only", std::filesystem::perms(0555));
    // Another user has to be able to pass through the temporary folder to reach the one under
    // test.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
    std::filesystem::create_directories(dir.Path() / "full");
    // An administrator writes in any folder whatever its permissions: the read-only case
    // runs as another user then.
    std::string readOnlyPrefix;
    if (::geteuid() == 0) {
        // User and group change together and the extra groups are dropped, so that the 0555 mode
        // applies to the run.
        readOnlyPrefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
        if (!CommandWorks(readOnlyPrefix + " true")) {
            // An empty prefix already means that none is needed, so a word of its own marks the
            // case as impossible.
            readOnlyPrefix = "unavailable";
        }
    }
    // Here it is the empty string that marks the case as impossible, so the two prefixes are
    // tested differently in the table.
    const std::string fullPrefix = FullFileSystem(dir.Path() / "full", 0);
    struct Case {
        const char* what;
        bool available;
        std::string prefix;
        std::filesystem::path data;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"a file", true, "", dir.Path() / "file", "it is not a folder"},
        {"a folder under a file", true, "", dir.Path() / "file" / "data",
         "cannot create it: Not a directory"},
        {"a read-only folder", readOnlyPrefix != "unavailable", readOnlyPrefix,
         dir.Path() / "read-only", "cannot write in it: Permission denied"},
        {"a full file system", !fullPrefix.empty(), fullPrefix, dir.Path() / "full",
         "cannot write in it: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.available) {
            // The test still succeeds without the case, so the output at least tells that it was
            // left out.
            std::cout << "not tested here (no way to make it): " << c.what << "\n";
            continue;
        }
        ThrongResult r = RunPrefixed(c.prefix, "run --seconds 5 --data-dir " + c.data.string());
        EXPECT_EQ(r.code, 2) << r.out;
        // The whole output is compared, so a run that had printed anything about play before the
        // refusal fails here.
        EXPECT_EQ(r.out, "throng run: the data folder " + c.data.string() +
                             " cannot be used: " + c.why + "\n");
    }
}

// Counts the lines of `text` that start with `start`.
int LinesStartingWith(const std::string& text, const std::string& start) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // rfind from position 0 can match just at the start of the line, which makes it a test for
        // a prefix.
        n += line.rfind(start, 0) == 0 ? 1 : 0;
    }
    return n;
}

TEST(HeadlessRunTest, DiskThatFillsDuringTheRunIsReportedOnceAndTheRunExitsOne) {
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "full");
    // Room for the start's write check and the first save, then none.
    const std::string prefix = FullFileSystem(dir.Path() / "full", 1);
    if (prefix.empty()) {
        GTEST_SKIP() << "no mount namespace here to make a small file system in";
    }
    // The run makes this folder inside the mount, which this process cannot see, so the checks
    // below rely on the output alone.
    const std::filesystem::path data = dir.Path() / "full" / "data";
    // The input file lies beside the mount point and takes no room in the small file system.
    const std::string input = dir.Write("input.jsonl", "{\"t\": 0, \"x\": 0, \"y\": 1}\n");
    ThrongResult r =
        RunPrefixed(prefix, "run --scene " + TestScene("duel.json") + " --input " + input +
                                " --levels 2 --seconds 10 --data-dir " + data.string());
    // 1 tells a run that was played but not saved from one refused at the start, which exits 2.
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(LinesStartingWith(r.out, "level "), 2) << "both levels were played:\n" << r.out;
    // The failure is logged once even with further levels to save, and the run's closing line,
    // checked next, reports it once more in other words.
    EXPECT_EQ(LinesStartingWith(
                  r.out, "[error] Prefs: could not save " + (data / "prefs.json").string() + ": "),
              1)
        << r.out;
    EXPECT_EQ(LinesStartingWith(r.out, "throng run: the progress could not be saved to " +
                                           (data / "prefs.json").string() + " ("),
              1)
        << r.out;
    EXPECT_NE(r.out.find("No space left on device"), std::string::npos) << r.out;
}

TEST_F(LevelRunTest, StoreThatCannotBeSavedPlaysOnAndExitsOne) {
    // A pipe where the store should be: never read, never replaced, every save fails.
    const std::filesystem::path data = options.dataDir;
    // The folder has to exist before the pipe can be made in it.
    std::filesystem::create_directories(data);
    ASSERT_EQ(::mkfifo((data / "prefs.json").c_str(), 0644), 0);
    DuelTwice();
    Outcome r = Run();
    EXPECT_EQ(r.code, 1) << r.err;
    ASSERT_TRUE(r.summary.is_object()) << r.out;
    ASSERT_EQ(r.summary["levels"].size(), 2u) << "the run plays on";
    EXPECT_EQ(r.summary["store"], (nlohmann::json{{"Tutorial", 1}, {"level", 3}}))
        << "the progress as the game holds it";
    int saveErrors = 0;
    for (const nlohmann::json& line : r.trace) {
        if (line["type"] == "log" && line["level"] == "error") {
            saveErrors += 1;
            // No error other than the failed save may appear in the trace.
            EXPECT_EQ(line["text"].get<std::string>().rfind("Prefs: could not save", 0), 0u)
                << line;
        }
    }
    EXPECT_EQ(saveErrors, 1) << "many failed saves, one report";
    // The closing line is the whole of standard error; the log's own report of the failure is
    // looked for in the trace above.
    EXPECT_EQ(r.err, "throng run: the progress could not be saved to " +
                         (data / "prefs.json").string() +
                         " (it is a named pipe (FIFO), not a regular file; it is left alone); "
                         "what the run stored is lost\n");
    // A save that wrote a new file and renamed it over the old one would have removed the pipe.
    EXPECT_TRUE(std::filesystem::is_fifo(data / "prefs.json"));
}

// Stands for a phone's operating system: kills the process with no warning the moment the
// game reports a won level, before the panel shows or anything else is saved.
class KillOnWin : public engine::Analytics {
protected:
    // SIGKILL cannot be caught, so no destructor, flush or later save runs after it. Whatever the
    // test finds in the store must have been written before this event was sent.
    void Send(const engine::AnalyticsEvent& event) override {
        // Both conditions are needed: a level reported as finished without being complete must not
        // end the process, or the kill would no longer stand for a win.
        if (event.name == engine::AnalyticsEvent::kGameFinished && event.levelComplete) {
            ::kill(::getpid(), SIGKILL);
        }
    }
};

TEST(ProgressTest, KilledRightAfterAWinTheStoredLevelIsTheNextOne) {
    testing_support::TempDir dir;
    const std::filesystem::path file = dir.Path() / "data" / "prefs.json";
    {
        // In a block of its own, so that this store is gone before the child opens the same file.
        engine::Prefs store(file);
        store.SetInt("level", 4);
        ASSERT_TRUE(store.Save());
    }
    // The kill needs a process of its own, as it would otherwise take the test program down.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The game as `throng run --scene duel.json` plays it, walking at the rival.
        engine::Log::SetEcho(false);
        // Done before the boot reads the scene, whose components are given by the names of their
        // types.
        game::RegisterGameTypes();
        engine::EngineConfig config;
        config.assetsRoot = THRONG_DEFAULT_ASSETS;
        // The child then uses the store prepared above, with level 4 in it.
        config.dataDir = file.parent_path();
        engine::Engine engine(config);
        // Set before the boot, so that the events of the level reach this receiver from the start.
        engine.SetAnalytics(std::make_unique<KillOnWin>());
        app::GameBoot boot;
        std::ostringstream err;
        // Exit code 2 here and 3 after the loop let the parent tell a failed boot from a level
        // that was not won.
        if (!app::GameBoot::LoadPhysicsSettings(engine, err) ||
            !boot.Boot(engine, TestScene("duel.json"), err)) {
            ::_exit(2);
        }
        // 60 * 30 is 1800 frames, 30 s of play in steps of 1/60 s.
        for (int frame = 0; frame < 60 * 30; ++frame) {
            // Looked up again in each frame, because the active scene can change or hold no
            // joystick. The input is set before the frame that is to use it.
            if (engine::Ref<engine::Joystick> stick =
                    engine.ActiveScene().FindObjectOfType<engine::Joystick>()) {
                stick->SetInput({0.0f, 1.0f});
            }
            engine.Frame(1.0f / 60.0f);
        }
        ::_exit(3);  // No win in 30 s.
    }
    int status = 0;
    // Waits until the child is gone, so that nothing writes to the store while it is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child exited with " << WEXITSTATUS(status) << " (2: no boot, 3: no win)";
    // Started before the store is opened, so that a complaint about a damaged file would be
    // caught. No entries means the kill left a store that loads without one.
    engine::LogCapture log;
    engine::Prefs stored(file);
    EXPECT_TRUE(log.Entries().empty());
    // Level 4 was being played, so the 5 must have been saved before the win was reported.
    EXPECT_EQ(stored.Entries(),
              (std::vector<std::pair<std::string, int>>{{"Tutorial", 1}, {"level", 5}}));
}

}  // namespace
