// The web page's address options: only the game's own modes, strictly read, never a path.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/PageOptions.h"

namespace {

// Feeds query strings to app::ParsePageQuery and checks the options it returns and the warnings it
// adds to the caller's vector. The rows show that a refused or unknown parameter costs only
// itself: the other parameters still count, and the refused one keeps its default, autopilot off
// or seed 1.
TEST(PageOptionsTest, ReadsOnlyTheGamesOwnModesStrictly) {
    struct Case {
        std::string query;
        bool autopilot;
        uint64_t seed;
        std::vector<std::string> warningsHave;  // one piece of text per expected warning
    };
    // 18446744073709551615 is the largest uint64_t and is accepted; one more is refused and the
    // seed stays 1 instead of wrapping to 0. Of two autopilot values the first stands.
    const std::vector<Case> cases = {
        {"", false, 1, {}},
        {"?", false, 1, {}},
        {"?autopilot=1", true, 1, {}},
        {"autopilot=1&seed=7", true, 7, {}},
        {"?autopilot=0&seed=18446744073709551615", false, 18446744073709551615ull, {}},
        {"?&&autopilot=1&", true, 1, {}},
        {"?autopilot=true", false, 1, {"autopilot must be 0 or 1 (got \"true\")"}},
        {"?autopilot", false, 1, {"autopilot must be 0 or 1 (got \"\")"}},
        {"?seed=-1", false, 1, {"seed must be 0 to"}},
        {"?seed=18446744073709551616", false, 1, {"seed must be 0 to"}},
        {"?seed=1e3", false, 1, {"seed must be 0 to"}},
        {"?autopilot=1&autopilot=0", true, 1, {"\"autopilot\" is given twice"}},
        // Nothing in the address names a file or a scene.
        {"?scene=../../etc/passwd&level=3",
         false,
         1,
         {"unknown parameter \"scene\"", "unknown parameter \"level\""}},
        {"?data=/tmp&seed=5", false, 5, {"unknown parameter \"data\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<std::string> warnings;
        const app::PageOptions options = app::ParsePageQuery(c.query, warnings);
        EXPECT_EQ(options.autopilot, c.autopilot);
        EXPECT_EQ(options.seed, c.seed);
        // This must stop the test on a mismatch, because the loop below indexes warningsHave by
        // the position in warnings.
        ASSERT_EQ(warnings.size(), c.warningsHave.size());
        for (size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_NE(warnings[i].find(c.warningsHave[i]), std::string::npos) << warnings[i];
        }
    }
}

}  // namespace
