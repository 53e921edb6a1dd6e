// scripts/play with no display: the headless demo plays the autopilot campaign in a temporary
// data folder (or the one --data-dir names) and leaves the player's own save alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/ThrongProcess.h"
#include "support/TempDir.h"

using testing_support::ShellQuoted;

namespace {

namespace fs = std::filesystem;

// Runs the real scripts/play through a shell and checks what it prints and which files it leaves
// behind. The fixture builds a private home, XDG data folder and temporary folder with a save at
// level 7 in it, and Play() points the script's environment at them. The tests then compare the
// save's bytes and count folder entries to show where the demo wrote.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Counts files and folders at every depth, so a nested file adds one for itself and one for each
// folder above it inside `folder`.
size_t EntriesIn(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::recursive_directory_iterator(folder),
                                             fs::recursive_directory_iterator()));
}

// Standard error is kept apart from standard output because the summary on standard output has to
// parse as JSON by itself.
struct ScriptResult {
    int code = -1;
    std::string out;
    std::string err;
};

class PlayScriptTest : public ::testing::Test {
protected:
    PlayScriptTest() {
        for (const fs::path& folder : {home, xdg / "throng", tmp}) {
            fs::create_directories(folder);
        }
        // The player's save, in the default data folder ($XDG_DATA_HOME/throng).
        std::ofstream(save) << "{\"Tutorial\": 1, \"level\": 7}\n";
    }

    // Runs scripts/play with the already built throng, no display, and this test's HOME,
    // XDG_DATA_HOME and TMPDIR, from the temporary folder.
    ScriptResult Play(const std::string& args) const {
        // The script is found from the test assets folder: its parent's parent is taken as the
        // root that holds scripts/play.
        const fs::path script =
            fs::path(THRONG_TEST_ASSETS).parent_path().parent_path() / "scripts" / "play";
        // Kept beside tmp and not inside it, so that this file does not disturb the count of
        // entries in tmp.
        const fs::path errFile = dir.Path() / "stderr.txt";
        const std::string cmd =
            "cd " + ShellQuoted(dir.Path().string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY" +
            " HOME=" + ShellQuoted(home.string()) + " XDG_DATA_HOME=" + ShellQuoted(xdg.string()) +
            " TMPDIR=" + ShellQuoted(tmp.string()) +
            " THRONG_PLAY_BINARY=" + ShellQuoted(THRONG_BINARY) + " bash " +
            ShellQuoted(script.string()) + " " + args + " 2>" + ShellQuoted(errFile.string());
        const testing_support::ThrongResult run = testing_support::RunShell(cmd);
        ScriptResult r;
        r.code = run.code;
        r.out = run.out;
        r.err = ReadFile(errFile);
        return r;
    }

    // Must stay the first member: the paths below are initialised from it in order of declaration,
    // and the constructor body then creates them.
    testing_support::TempDir dir;
    fs::path home = dir.Path() / "home";
    fs::path xdg = dir.Path() / "xdg";
    fs::path tmp = dir.Path() / "tmp";
    fs::path save = xdg / "throng" / "prefs.json";
};

TEST_F(PlayScriptTest, HeadlessDemoPlaysInATemporaryDataFolderAndRemovesIt) {
    const std::string before = ReadFile(save);
    ScriptResult r = Play("--quiet");
    ASSERT_EQ(r.code, 0) << r.err;

    const std::string prefix = "play: headless data folder: ";
    const size_t at = r.err.find(prefix);
    ASSERT_NE(at, std::string::npos) << r.err;
    const size_t from = at + prefix.size();
    // Takes the text between the prefix and " (temporary". Without that marker the length is huge
    // and substr runs to the end of the text, so the checks below fail with the message shown.
    const fs::path folder = r.err.substr(from, r.err.find(" (temporary", from) - from);
    EXPECT_EQ(folder.parent_path(), tmp) << r.err;
    EXPECT_EQ(folder.filename().string().rfind("throng-demo.", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(folder)) << r.err;
    EXPECT_EQ(EntriesIn(tmp), 0u) << "the temporary folder is removed at exit";

    // With exceptions turned off, bad JSON gives a discarded value, which is not an object, so the
    // next line fails with the output shown.
    const nlohmann::json summary = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(summary.is_object()) << r.out;
    ASSERT_EQ(summary["levels"].size(), 3u) << r.out;
    EXPECT_EQ(summary["levels"][0]["level"], 1) << "a first launch, not the saved level 7";

    EXPECT_EQ(ReadFile(save), before) << "the player's save is untouched";
    // The two entries are the throng folder and the prefs.json inside it.
    EXPECT_EQ(EntriesIn(xdg), 2u) << "nothing new in the default data folder";
    EXPECT_EQ(EntriesIn(home), 0u);
}

TEST_F(PlayScriptTest, HeadlessDemoUsesTheDataFolderGivenAndKeepsIt) {
    const std::string before = ReadFile(save);
    // A relative folder is taken from where the script is run; --width is the window's only.
    ScriptResult r = Play("--data-dir mine --width 720 --quiet");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("play: headless data folder: mine (from --data-dir)"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("leaving out the window's --width 720"), std::string::npos) << r.err;
    // Play() changes into dir before it starts the script, so the relative name "mine" lands
    // there.
    EXPECT_TRUE(fs::exists(dir.Path() / "mine" / "prefs.json"));
    EXPECT_TRUE(fs::exists(dir.Path() / "mine" / "analytics.jsonl"));
    EXPECT_EQ(ReadFile(save), before);
    EXPECT_EQ(EntriesIn(tmp), 0u) << "no temporary folder was made";
}

}  // namespace
