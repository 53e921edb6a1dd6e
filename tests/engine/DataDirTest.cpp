#include <gtest/gtest.h>

#include <cstdlib>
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

}  // namespace
}  // namespace engine
