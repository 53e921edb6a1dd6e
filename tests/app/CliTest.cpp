// The throng command line, run as a separate process the way players and scripts run it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ThrongProcess.h"
#include "support/TempDir.h"

namespace {

using Result = testing_support::ThrongResult;
using testing_support::RunThrong;
using testing_support::ShellQuoted;

// Runs the throng binary with good and bad command lines and checks the exit code and the text it
// prints: 0 when the run is done, 2 when an argument or a file it names is refused. CliTest holds
// a small project of two scenes, and Args wraps a command with that project's assets and a private
// data folder, so that the player's own save stays out of it. Cases that test those two options
// themselves build their command line without Args. Several tests also check that a bad option is
// refused before play starts, by the absence of the line a finished run prints.
class CliTest : public ::testing::Test {
protected:
    CliTest() {
        assets = dir.Path() / "assets";
        dir.Write("assets/templates/ball.json",
                  R"({"name": "Ball", "components": [{"type": "RigidBody", "useGravity": true},
                      {"type": "SphereCollider", "radius": 0.5}]})");
        // Scene 0 is the one booted and the next one is a level. A build with no level is refused
        // at the start, so level.json must stay in the list even for tests that stay in scene 0.
        dir.Write("assets/build.json", R"({"scenes": ["scenes/only.json", "scenes/level.json"]})");
        dir.Write("assets/scenes/only.json", R"({"entities": [{"name": "Root"}]})");
        dir.Write("assets/scenes/level.json", R"({"entities": [{"name": "Level"}]})");
    }
    // --assets stands before the subcommand and --data-dir after it. Since --data-dir comes last,
    // rest must not end in an option that still wants its value, or that option would take
    // --data-dir as the value. The paths are not quoted, so they must hold no spaces or shell
    // characters.
    std::string Args(const std::string& rest) const {
        return "--assets " + assets.string() + " " + rest + " --data-dir " +
               (dir.Path() / "data").string();
    }
    testing_support::TempDir dir;
    std::filesystem::path assets;
};

TEST_F(CliTest, RunsAnySceneFileHeadlessAndExitsZero) {
    // The template is found in the fixture's assets folder although the scene file lies outside
    // it, and its two positions stand for two balls.
    auto scene = dir.Write("fall.json", R"({"entities": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [50, 1, 50]}]},
        {"template": "templates/ball", "positions": [[0, 4, 0], [2, 6, 0]]}]})");
    Result r = RunThrong(Args("run --scene " + scene.string() + " --seconds 2"));
    EXPECT_EQ(r.code, 0) << r.out;
    // 2 s at 60 frames a second.
    EXPECT_NE(r.out.find("120 frames"), std::string::npos) << r.out;
}

TEST_F(CliTest, BadInputExitsTwoWithAMessageNamingIt) {
    // The radius is a string where a number belongs. The path in the expected message counts
    // entities and components from 0.
    auto broken = dir.Write(
        "broken.json",
        R"({"entities": [{"components": [{"type": "SphereCollider", "radius": "big"}]}]})");
    struct Case {
        std::string args;
        std::string message;
    };
    auto moves = dir.Write("moves.jsonl", "{\"t\": 0, \"x\": 1, \"y\": 0}\n{\"t\": 1, \"x\": 2}\n");
    // For rows that do without Args, because they test another subcommand, a missing value or the
    // assets option, and still must not use the player's folder.
    const std::string data = ShellQuoted((dir.Path() / "data").string());
    // An escape byte in an argument must come back as the visible text \x1b, so that the message
    // does not send a command to the terminal. A quoted empty value reaches the program as an
    // empty argument and is refused as naming no folder, whereas --data-dir= counts as no value
    // given.
    const Case cases[] = {
        {Args("run --scene " + broken.string()),
         "/entities/0/components/0/radius: expected a number"},
        {Args("run --scene " + (dir.Path() / "none.json").string()), "cannot open"},
        {Args("run --seconds nan"), "--seconds"},
        {Args("run --seconds -1"), "--seconds"},
        {Args("run --bogus"), "bogus"},
        {Args("run --levels 0"), "--levels must be a whole number from 1 to 10000"},
        {Args("run --input " + moves.string()), moves.string() + ": line 2: \"y\" is missing"},
        {Args("run --input " + (dir.Path() / "none.jsonl").string()), "cannot open the input file"},
        {Args("run --autopilot --input " + moves.string()), "give one of them"},
        {Args("run --autopilot novice --input " + moves.string()), "give one of them"},
        {Args("run --autopilot expert"),
         "throng run: --autopilot takes strong or novice (got \"expert\")"},
        {Args("play --autopilot=wild"),
         "throng play: --autopilot takes strong or novice (got \"wild\")"},
        {Args("run --trace " + (dir.Path() / "no/such/t.jsonl").string()),
         "cannot write the trace file"},
        {Args("run --dump " + (dir.Path() / "no/such/end.json").string()),
         "no/such/end.json: cannot write the file"},
        {"--assets " + (dir.Path() / "nowhere").string() + " run --data-dir " + data,
         "does not exist"},
        {"", "throng: a subcommand is required: run, play, sweep or prefs"},
        {"prefs frob --data-dir " + data,
         "throng prefs: unknown subcommand \"frob\" (expected list, get, set or delete)"},
        {"prefs --data-dir " + data, "throng prefs: a subcommand is required"},
        {"prefs list extra --data-dir " + data, "throng prefs: unexpected argument \"extra\""},
        {"frob", "throng: unknown command \"frob\" (expected run, play, sweep or prefs)"},
        // An option's value missing: the next option is taken as the value and named.
        {"run --seconds --quiet --data-dir " + data,
         "--seconds must be a number of seconds from 0 to 86400, such as 90 or 2.5 (got "
         "\"--quiet\")"},
        {"run --seconds", "--seconds: 1 required"},
        {"run --seed 1 --seed 2 --data-dir " + data, "--seed"},
        {"run --bogus " + ShellQuoted("\x1b[2J") + " --data-dir " + data,
         "unexpected arguments \"--bogus\", \"\\x1b[2J\""},
        {"run --quiet=" + ShellQuoted("x\x1b[2J") + " --data-dir " + data, "--quiet = x\\x1b[2J"},
        // An empty folder (a script's unset variable) would be the player's own save.
        {"run --seconds 0 --data-dir ''", "throng run: --data-dir names no folder (got \"\")"},
        {"play --frames 1 --data-dir ''", "throng play: --data-dir names no folder"},
        {"prefs list --data-dir ''", "throng prefs: --data-dir names no folder"},
        {"prefs set level 9 --data-dir=", "--data-dir: 1 required"},
    };
    for (const Case& c : cases) {
        Result r = RunThrong(c.args);
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    }
}

TEST_F(CliTest, BadNumbersExitTwoWithAMessageNamingTheOptionAndTheValue) {
    struct Case {
        std::string command;  // run or play
        std::string option;
        std::string value;  // as the program receives it
        std::string shown;  // as the message shows it (engine::Quote)
    };
    // A long value is shown by its first 48 bytes and its length, so the 200 sevens end in "...
    // (200 bytes)".
    const std::string longText(200, '7');
    // Many values lie one step outside a limit or look like a number to a lax parser.
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit seed holds; 4294967297 is
    // 2^32 + 1; 5184001 is one frame more than 86400 s at 60 a second. The row of 401 digits gives
    // just the start of what is shown.
    const std::vector<Case> cases = {
        // The frame count of 35791395 s and more overflowed an int: a 0 s timeout, exit 0.
        {"run", "--seconds", "35791395", "\"35791395\""},
        {"run", "--seconds", "86400.001", "\"86400.001\""},
        {"run", "--seconds", "1" + std::string(400, '0'), "\"" + std::string(1, '1')},
        {"run", "--seconds", "", "\"\""},
        {"run", "--seconds", "-1", "\"-1\""},
        {"run", "--seconds", "+1", "\"+1\""},
        {"run", "--seconds", "1e3", "\"1e3\""},
        {"run", "--seconds", "0x10", "\"0x10\""},
        {"run", "--seconds", "inf", "\"inf\""},
        {"run", "--seconds", "nan", "\"nan\""},
        {"run", "--seconds", " 2", "\" 2\""},
        {"run", "--seconds", "2 ", "\"2 \""},
        {"run", "--seconds", "2s", "\"2s\""},
        {"run", "--seconds", "1.2.3", "\"1.2.3\""},
        {"run", "--seconds", ".", "\".\""},
        {"run", "--seconds", "1,5", "\"1,5\""},
        {"run", "--seconds", "\x01", "\"\\x01\""},
        {"run", "--seed", "18446744073709551616", "\"18446744073709551616\""},
        {"run", "--seed", "99999999999999999999999", "\"99999999999999999999999\""},
        {"run", "--seed", "-1", "\"-1\""},
        {"run", "--seed", "+1", "\"+1\""},
        {"run", "--seed", "", "\"\""},
        {"run", "--seed", "1.0", "\"1.0\""},
        {"run", "--seed", "0x1", "\"0x1\""},
        {"run", "--seed", " 1", "\" 1\""},
        {"run", "--seed", longText, "\"" + longText.substr(0, 48) + "\"... (200 bytes)"},
        {"run", "--levels", "0", "\"0\""},
        {"run", "--levels", "10001", "\"10001\""},
        {"run", "--levels", "", "\"\""},
        {"run", "--levels", "-1", "\"-1\""},
        {"run", "--levels", "4294967297", "\"4294967297\""},
        {"run", "--levels", "1x", "\"1x\""},
        {"play", "--seed", "18446744073709551616", "\"18446744073709551616\""},
        {"play", "--seed", "", "\"\""},
        {"play", "--frames", "-1", "\"-1\""},
        {"play", "--frames", "5184001", "\"5184001\""},
        {"play", "--frames", "", "\"\""},
        {"play", "--frames", "1.5", "\"1.5\""},
        {"play", "--width", "0", "\"0\""},
        {"play", "--width", "16385", "\"16385\""},
        {"play", "--width", "4294967297", "\"4294967297\""},  // 1 in 32 bits
        {"play", "--width", "", "\"\""},
        {"play", "--height", "abc", "\"abc\""},
        {"play", "--height", "-960", "\"-960\""},
    };
    for (const Case& c : cases) {
        // Quoting keeps the empty value, and the ones with a space at either end, as one argument
        // exactly as written.
        const std::string args = Args(c.command + " " + c.option + " " + ShellQuoted(c.value));
        Result r = RunThrong(args);
        EXPECT_EQ(r.code, 2) << args << "\n" << r.out;
        // Subcommand and option stand together in the message, so the check of that very option
        // must have spoken and not a neighbouring one.
        EXPECT_NE(r.out.find("throng " + c.command + ": " + c.option + " must be "),
                  std::string::npos)
            << args << "\n"
            << r.out;
        // The closing bracket is left out, which lets a row give just the beginning of a long
        // value.
        EXPECT_NE(r.out.find("(got " + c.shown), std::string::npos) << args << "\n" << r.out;
        // A value that was clamped or wrapped into range would still be played, so the line of a
        // finished run must be missing.
        EXPECT_EQ(r.out.find("run finished"), std::string::npos) << args << "\n" << r.out;
    }
}

TEST_F(CliTest, NumbersAtTheEdgesOfTheirRangesAreAccepted) {
    struct Case {
        std::string args;
        std::string expected;
    };
    // 18446744073709551615 is 2^64 - 1. The 32-digit seed is 1 with leading zeros, so the number
    // of digits alone must not refuse it. At 60 frames a second 0.01 s is 0.6 of a frame and
    // counts as one, while the last value is below the smallest double, becomes 0 and gives no
    // frame.
    const std::vector<Case> cases = {
        {"run --seed 18446744073709551615 --seconds 0", "0 frames"},
        {"run --seed 0 --seconds 0", "0 frames"},
        {"run --seed 00000000000000000000000000000001 --seconds 0", "0 frames"},
        {"run --levels 10000 --seconds 0", "0 frames"},  // a timeout ends the run at once
        {"run --seconds 0.5", "30 frames"},
        {"run --seconds .5", "30 frames"},
        {"run --seconds 1.", "60 frames"},
        {"run --seconds 0.01", "1 frames"},
        {"run --seconds 0." + std::string(400, '0') + "1", "0 frames"},
    };
    for (const Case& c : cases) {
        Result r = RunThrong(Args(c.args));
        EXPECT_EQ(r.code, 0) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args << "\n" << r.out;
    }
    // `throng play` reads its numbers before anything else: with a --screenshot folder that
    // does not exist, the largest values get as far as that check, and no window opens.
    Result r = RunThrong(
        Args("play --seed 18446744073709551615 --frames 5184000 --width 16384 --height 16384 "
             "--screenshot " +
             ShellQuoted((dir.Path() / "no/such/f.png").string())));
    // Exit 2 is the right result here: the missing screenshot folder is the refusal the command
    // was built to reach.
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("--screenshot: the folder"), std::string::npos) << r.out;
    // Refused numbers are reported with these words, so their absence shows that the four values
    // passed. 5184000 frames are 86400 s at 60 a second.
    EXPECT_EQ(r.out.find("must be"), std::string::npos) << r.out;
}

TEST_F(CliTest, TheSoundIsRecordedOnlyFromFramesIntoAFolderThatExists) {
    // Refused before a window or a sound device opens.
    struct Case {
        std::string args;
        std::string said;
    };
    // The rows share this path and none may create it; the check after each run looks for the file
    // itself.
    const std::string wav = (dir.Path() / "a.wav").string();
    // Each option is tried without the one it depends on and then with a folder that is missing:
    // the sound log needs the recording, and the recording needs a frame count.
    const std::vector<Case> cases = {
        {"play --record-audio " + ShellQuoted(wav),
         "throng play: --record-audio records the sound of --frames N frames; give --frames"},
        {"play --frames 10 --record-audio " + ShellQuoted((dir.Path() / "no/such/a.wav").string()),
         "throng play: --record-audio: the folder"},
        {"play --frames 10 --sound-log " + ShellQuoted((dir.Path() / "a.jsonl").string()),
         "throng play: --sound-log writes the sound requests on the clock of the recording; "
         "give --record-audio"},
        {"play --frames 10 --record-audio " + ShellQuoted(wav) + " --sound-log " +
             ShellQuoted((dir.Path() / "no/such/a.jsonl").string()),
         "throng play: --sound-log: the folder"},
    };
    for (const Case& c : cases) {
        Result r = RunThrong(Args(c.args));
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_FALSE(std::filesystem::exists(wav)) << c.args;
    }
}

TEST(CliSecondsTest, TheLargestSecondsStillLetsALevelEndWhenItsPanelShows) {
    // The game's own build, steered by the autopilot: level 1 is won in well under a minute.
    testing_support::TempDir dir;
    // The longest time allowed is 5184000 frames, and the run must stop at the win rather than
    // play them out. No --assets is given, because the fixture's scenes hold nothing to win.
    Result r = RunThrong("run --autopilot --seconds 86400 --quiet --data-dir " +
                         ShellQuoted((dir.Path() / "data").string()));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("level 1 (scenes/level1.json): won after "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("timeout"), std::string::npos) << r.out;
}

TEST_F(CliTest, BootsTheBuildOfTheGivenAssetsFolder) {
    Result r = RunThrong(Args("run --seconds 0.5"));
    EXPECT_EQ(r.code, 0) << r.out;
    // only.json has no component that loads a level, so the run stays in scene 0.
    EXPECT_NE(r.out.find("scene \"scenes/only.json\" (build index 0)"), std::string::npos) << r.out;
    // This entry climbs out of the assets folder through "..". The list also has no level scene
    // now, but the error expected is the one on the entry itself, /scenes/0.
    dir.Write("assets/build.json", R"({"scenes": ["scenes/../../x.json"]})");
    r = RunThrong(Args("run --seconds 0.5"));
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.out.find("build.json: /scenes/0"), std::string::npos) << r.out;
}

TEST_F(CliTest, BuildWithoutALevelSceneIsRefusedAtStart) {
    // A single scene is the boot scene at index 0, which does not count as a level. The error
    // points at /scenes as a whole, since no one entry is wrong.
    dir.Write("assets/build.json", R"({"scenes": ["scenes/only.json"]})");
    Result r = RunThrong(Args("run --seconds 0.5"));
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("build.json: /scenes: the build lists 1 scene and no level scene"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("run finished"), std::string::npos) << r.out;
}

TEST(CliHelpTest, HelpListsTheCommandsAndOptions) {
    // Asking for help is a success, unlike an empty command line, which exits 2 for want of a
    // subcommand.
    Result r = RunThrong("--help");
    EXPECT_EQ(r.code, 0);
    for (const char* word : {"run", "prefs", "--assets"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
    r = RunThrong("run --help");
    // Single words are looked for, so the help can be reworded freely, while an option or exit
    // code dropped from it is noticed.
    for (const char* word : {"--scene", "--seconds", "--seed", "--data-dir", "--autopilot",
                             "--input", "--levels", "--summary", "--trace", "--dump", "Exit 0"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
    r = RunThrong("prefs --help");
    EXPECT_EQ(r.code, 0);
    for (const char* word :
         {"list", "get", "set", "delete", "--data-dir", "Exit 0", "1 when", "2 for"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

}  // namespace
