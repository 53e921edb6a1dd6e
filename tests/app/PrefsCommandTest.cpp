// `throng prefs`: listing, reading, setting and deleting saved values, and refusing bad keys and
// values without touching the file.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/PrefsCommand.h"
#include "app/ThrongProcess.h"
#include "engine/store/Prefs.h"
#include "support/TempDir.h"

using testing_support::RunThrong;
using testing_support::ShellQuoted;
using testing_support::ThrongResult;

namespace {

// Drives `throng prefs` as separate processes against one data folder and checks exit codes,
// printed text and the bytes of prefs.json. Prefs() runs a command and File() and FileBytes() look
// at the store behind it. The exit codes keep two kinds of failure apart: 1 when a valid command
// finds no such key or cannot save, 2 when the command itself is refused. The last test calls
// app::ParseInt32 directly for the number rules.
class PrefsCommandTest : public ::testing::Test {
protected:
    ThrongResult Prefs(const std::string& rest) {
        return RunThrong("prefs " + rest + " --data-dir " + ShellQuoted(data.string()));
    }
    std::filesystem::path File() const { return data / "prefs.json"; }
    // A missing file reads as an empty string, so a test that compares bytes first puts something
    // in the file.
    std::string FileBytes() const {
        std::ifstream in(File(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Declared before `data`, whose initialiser uses it.
    testing_support::TempDir dir;
    std::filesystem::path data = dir.Path() / "data";
};

TEST_F(PrefsCommandTest, SetGetListAndDeleteWorkOnTheStoreOfTheDataFolder) {
    ThrongResult r = Prefs("list");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "") << "an empty store lists nothing";

    r = Prefs("set level 5");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "level=5\n");
    // A new engine::Prefs on the same file sees only what the finished process wrote to disk.
    EXPECT_EQ(engine::Prefs(File()).GetInt("level"), 5) << "saved to disk";
    EXPECT_EQ(Prefs("set Tutorial 1").code, 0);
    EXPECT_EQ(Prefs("set coins -2147483648").code, 0);

    r = Prefs("get level");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "5\n");
    r = Prefs("list");
    EXPECT_EQ(r.code, 0);
    // The order is by byte value, so the capital T comes before the small letters.
    EXPECT_EQ(r.out, "Tutorial=1\ncoins=-2147483648\nlevel=5\n") << "sorted by key";

    r = Prefs("delete level");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_FALSE(engine::Prefs(File()).HasKey("level"));
    r = Prefs("get level");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("no key \"level\""), std::string::npos) << r.out;
    r = Prefs("delete level");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("no key \"level\""), std::string::npos) << r.out;
}

struct BadCase {
    std::string args;
    std::string message;
};

TEST_F(PrefsCommandTest, BadKeysAndValuesExitTwoAndLeaveTheFileUntouched) {
    ASSERT_EQ(Prefs("set level 3").code, 0);
    const std::string before = FileBytes();
    // One character past the longest key allowed, to test the limit itself.
    const std::string longKey(engine::Prefs::kMaxKeyLength + 1, 'k');
    // The numbers just outside the 32-bit range, 2147483648 and -2147483649, must be refused and
    // not clamped or wrapped. The quoted '' reaches the program as an empty argument, while "set
    // level" has no value argument at all, so the two give different messages.
    const std::vector<BadCase> cases = {
        {"set level 1.5", "not a whole number"},
        {"set level abc", "not a whole number"},
        {"set level ''", "not a whole number"},
        {"set level 2147483648", "not a whole number"},
        {"set level -2147483649", "not a whole number"},
        {"set level 0x10", "not a whole number"},
        {"set level ' 4'", "not a whole number"},
        {"set level 1e3", "not a whole number"},
        {"set '' 1", "invalid key"},
        {"set " + longKey + " 1", "invalid key"},
        {"set " + ShellQuoted("tab\tkey") + " 1", "invalid key"},
        {"set " + ShellQuoted("caf\xc3\xa9") + " 1", "invalid key"},
        {"get ''", "invalid key"},
        {"delete " + ShellQuoted("new\nline"), "invalid key"},
        {"set level", "VALUE"},
        {"get", "KEY"},
        {"rename level", "subcommand"},
        {"", "subcommand"},
    };
    for (const BadCase& c : cases) {
        ThrongResult r = Prefs(c.args);
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_EQ(FileBytes(), before) << c.args;
    }
}

TEST_F(PrefsCommandTest, RefusedCommandLeavesEvenAnUnusableFileInPlace) {
    std::filesystem::create_directories(data);
    std::ofstream(File()) << "{ not json";
    ThrongResult r = Prefs("set level x");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(FileBytes(), "{ not json");
    // The one entry is prefs.json itself; a backup copy would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data),
                            std::filesystem::directory_iterator()),
              1)
        << "nothing was kept aside";
}

TEST_F(PrefsCommandTest, UnwritableStoreReportsTheFailureAndExitsOne) {
    // A folder where the file should be: loading leaves it alone and saving fails.
    std::filesystem::create_directories(File());
    // The value is valid, so the command gets as far as saving: the exit code is 1 and not the 2
    // of a refused argument.
    ThrongResult r = Prefs("set level 2");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("could not be saved"), std::string::npos) << r.out;
}

TEST_F(PrefsCommandTest, CommandsRunAtOnceEachKeepTheirKeys) {
    ASSERT_EQ(Prefs("set untouched 42").code, 0);
    // Four shells each run twelve `throng prefs set` of their own keys, all at the same time.
    constexpr int kShells = 4;
    constexpr int kSets = 12;
    std::string script;
    for (int w = 0; w < kShells; ++w) {
        // Shell w sets the keys w0-0 to w0-11 when w is 0, each in a new process on the same file.
        // Normal output is dropped and a failed set prints "failed", so empty output means that
        // all of them succeeded.
        script += "(i=0; while [ $i -lt " + std::to_string(kSets) + " ]; do " + THRONG_BINARY +
                  " prefs set w" + std::to_string(w) + "-$i $i --data-dir " +
                  ShellQuoted(data.string()) + " >/dev/null || echo failed; i=$((i+1)); done) & ";
    }
    // Without `wait` the outer shell could end before the background loops, and the list below
    // would be read too early.
    ThrongResult r = testing_support::RunShell(script + "wait");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "") << "every set succeeded";
    // std::map orders strings by byte as the listing does, so w0-10 comes before w0-2. There are
    // 49 keys in the end, 4 times 12 and the untouched one; an update lost between two processes
    // would show as a missing line.
    std::map<std::string, int> keys = {{"untouched", 42}};  // Listed sorted by key.
    for (int w = 0; w < kShells; ++w) {
        for (int i = 0; i < kSets; ++i) {
            keys["w" + std::to_string(w) + "-" + std::to_string(i)] = i;
        }
    }
    std::string expected;
    for (const auto& [key, value] : keys) {
        expected += key + "=" + std::to_string(value) + "\n";
    }
    r = Prefs("list");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, expected);
}

struct IntCase {
    const char* text;
    bool ok;
    int value;
};

TEST(ParseInt32Test, AcceptsWholeDecimalNumbersInTheSignedRange) {
    // The lowest value is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // in an int.
    const std::vector<IntCase> cases = {
        {"0", true, 0},
        {"42", true, 42},
        {"+7", true, 7},
        {"-0", true, 0},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"1.0", false, 0},
        {"1 ", false, 0},
        {"--1", false, 0},
        {"1-", false, 0},
        {"١", false, 0},
    };
    for (const IntCase& c : cases) {
        // Starts at a number that no row expects, so a call that returns true without storing a
        // result is caught. After a refusal the value is not checked.
        int value = 12345;
        EXPECT_EQ(app::ParseInt32(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
