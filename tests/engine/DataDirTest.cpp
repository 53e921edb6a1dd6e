/*
 * Checks how the engine picks its default data folder and how it makes a given folder ready for
 * writing. The first test sets XDG_DATA_HOME and HOME through ScopedEnv, which puts the old values
 * back as each case ends, so one case cannot leak into the next. The second works on real paths,
 * mostly under a root in the temporary directory, and expects each refusal to come with its
 * reason.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/services/DataDir.h"

namespace engine {
namespace {

// Sets (or unsets) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string, since the text getenv points to may change or go away once
            // Apply sets the variable.
            old_ = old;
        }
        Apply(value);
    }
    ~ScopedEnv() { Apply(old_); }

private:
    void Apply(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

// A nullopt here means the variable is unset for the case, which is not the same as set to some
// text.
struct DataDirCase {
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
    std::string expected;
};

TEST(DataDirTest, FollowsXdgDataHomeThenHomeThenTheWorkingFolder) {
    const std::vector<DataDirCase> cases = {
        {"/x/data", "/home/p", "/x/data/throng"},
        {"relative/data", "/home/p", "/home/p/.local/share/throng"},
        {"", "/home/p", "/home/p/.local/share/throng"},
        {std::nullopt, "/home/p", "/home/p/.local/share/throng"},
        {std::nullopt, "", "./throng-data"},
        {"relative", std::nullopt, "./throng-data"},
    };
    for (const DataDirCase& c : cases) {
        SCOPED_TRACE(c.xdgDataHome.value_or("(unset)") + " / " + c.home.value_or("(unset)"));
        ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(DefaultDataDir(), std::filesystem::path(c.expected));
    }
}

TEST(DataDirTest, PreparedFolderIsMadeWhenMissingAndLeftAsItWas) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("throng-datadir-" + std::to_string(::getpid()));
    // A process id can come round again, so a root left by an earlier run is cleared first.
    std::filesystem::remove_all(root);
    const std::filesystem::path data = root / "a" / "b";
    std::string why;
    ASSERT_TRUE(PrepareDataDir(data, why)) << why;
    EXPECT_TRUE(std::filesystem::is_directory(data));
    EXPECT_TRUE(std::filesystem::is_empty(data)) << "the write check leaves nothing behind";
    ASSERT_TRUE(PrepareDataDir(data, why)) << why;

    // The unnamed stream is destroyed at the end of this statement, so the file is written and
    // closed before the cases use it.
    std::ofstream(root / "file") << "x";
    struct Case {
        std::filesystem::path dir;
        const char* why;
    };
    const std::vector<Case> cases = {
        {root / "file", "it is not a folder"},
        {root / "file" / "data", "cannot create it: Not a directory"},
        {"/dev/null", "it is not a folder"},
        // A folder that takes no new file, even from an administrator.
        {"/proc/self", "cannot write in it: "},
    };
    for (const Case& c : cases) {
        why.clear();
        EXPECT_FALSE(PrepareDataDir(c.dir, why)) << c.dir;
        // Only a match at position 0 counts, so the reason must start with the expected text; what
        // follows is free.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.dir << ": " << why;
    }
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace engine
