// The strict reading of command-line numbers, and the frame limit a level's seconds give.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/ArgNumbers.h"
#include "app/HeadlessRun.h"

namespace {

// Pins down how numbers from the command line are read and limited, at three levels. The two
// parsers are run over tables of accepted and refused texts, with a check that a refused text
// leaves the output alone. LevelFrameLimit is then checked for rounding up and for its cap, and
// RunHeadless for refusing options that never went through a parser.
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

TEST(ArgNumbersTest, WholeNumbersAreDigitsOnlyUpToTheLimit) {
    struct Case {
        std::string text;
        uint64_t max;
        bool ok;
        uint64_t value;
    };
    // The long values sit on both sides of 2^64 - 1 = 18446744073709551615. Read digit by digit,
    // ...616 goes over when its last digit is added, but ...620 already when 1844674407370955162
    // is multiplied by ten, so both steps need a check. The value padded with zeros shows that
    // length alone must not refuse a text, and the one with a NUL inside that the whole string
    // counts.
    const std::vector<Case> cases = {
        {"0", kU64Max, true, 0},
        {"42", kU64Max, true, 42},
        {"007", kU64Max, true, 7},
        {"18446744073709551615", kU64Max, true, kU64Max},
        {"000000000000000000000000018446744073709551615", kU64Max, true, kU64Max},
        {"18446744073709551616", kU64Max, false, 0},
        {"18446744073709551620", kU64Max, false, 0},
        {"99999999999999999999999", kU64Max, false, 0},
        {"10000", 10000, true, 10000},
        {"10001", 10000, false, 0},
        {"100000", 10000, false, 0},
        {"", kU64Max, false, 0},
        {"-1", kU64Max, false, 0},
        {"+1", kU64Max, false, 0},
        {" 1", kU64Max, false, 0},
        {"1 ", kU64Max, false, 0},
        {"1x", kU64Max, false, 0},
        {"1.0", kU64Max, false, 0},
        {"0x10", kU64Max, false, 0},
        {"1e3", kU64Max, false, 0},
        {std::string("1\0", 2), kU64Max, false, 0},
    };
    for (const Case& c : cases) {
        // A value that no accepted case expects, so a write on refusal shows up.
        uint64_t value = 12345;
        EXPECT_EQ(app::ParseWholeNumber(c.text, c.max, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 12345u) << c.text << ": untouched when refused";
    }
}

TEST(ArgNumbersTest, DecimalsAreDigitsWithAnOptionalFractionUpToTheLimit) {
    struct Case {
        std::string text;
        bool ok;
        double value;
    };
    // Accepted values are exact in binary, which lets the test compare with EXPECT_EQ. The tiny
    // fraction is about 1e-401, below the smallest double, and must read as 0 rather than fail.
    const std::vector<Case> cases = {
        {"0", true, 0.0},
        {"90", true, 90.0},
        {"2.5", true, 2.5},
        {".5", true, 0.5},
        {"3.", true, 3.0},
        {"0086400.000", true, 86400.0},
        {"86400", true, 86400.0},
        {"0." + std::string(400, '0') + "1", true, 0.0},  // too small to tell from 0
        {"86400.001", false, 0},
        {"35791395", false, 0},
        {"1" + std::string(400, '0'), false, 0},  // past any double
        {"", false, 0},
        {".", false, 0},
        {"1.2.3", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"-0", false, 0},
        {"1e3", false, 0},
        {"0x10", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {" 2", false, 0},
        {"2 ", false, 0},
        {"1,5", false, 0},
    };
    for (const Case& c : cases) {
        double value = -7.0;
        EXPECT_EQ(app::ParseDecimal(c.text, app::kMaxLevelSeconds, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -7.0) << c.text;
    }
}

// At 60 frames a second 0.01 s is 0.6 of a frame and gives 1, while the cap of 86400 s gives 86400
// * 60 = 5184000.
TEST(ArgNumbersTest, LevelFrameLimitIsTheSecondsInWholeFramesAndNeverOverflows) {
    EXPECT_EQ(app::LevelFrameLimit(0.0), 0);
    EXPECT_EQ(app::LevelFrameLimit(0.5), 30);
    EXPECT_EQ(app::LevelFrameLimit(0.1), 6) << "the decimal's error does not add a frame";
    EXPECT_EQ(app::LevelFrameLimit(0.01), 1) << "a part of a frame is a whole frame";
    EXPECT_EQ(app::LevelFrameLimit(300.0), 18000);
    EXPECT_EQ(app::LevelFrameLimit(app::kMaxLevelSeconds), 5184000);
    // What the CLI refuses, called directly: no overflow, no negative count.
    EXPECT_EQ(app::LevelFrameLimit(35791395.0), 5184000);
    // 35791395 s would be 2147483700 frames, just past the largest signed 32-bit number,
    // 2147483647. These larger values must end at the same cap.
    EXPECT_EQ(app::LevelFrameLimit(1e300), 5184000);
    EXPECT_EQ(app::LevelFrameLimit(std::numeric_limits<double>::infinity()), 5184000);
    EXPECT_EQ(app::LevelFrameLimit(-1.0), 0);
    // NaN compares false with everything, so a plain range check could let it through to the
    // conversion.
    EXPECT_EQ(app::LevelFrameLimit(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(ArgNumbersTest, RunOptionsPastTheLimitsAreRefusedWhenGivenDirectly) {
    // Just above the limit, far above it and below zero. The streams are new for each value, so an
    // earlier message cannot satisfy a later check.
    for (double seconds : {app::kMaxLevelSeconds + 0.5, 1e300, -0.5}) {
        app::RunOptions options;
        options.assets = THRONG_TEST_ASSETS;
        options.seconds = seconds;
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(app::RunHeadless(options, out, err), 2) << seconds;
        EXPECT_NE(err.str().find("--seconds must be a number of seconds from 0 to 86400"),
                  std::string::npos)
            << err.str();
    }
    app::RunOptions options;
    options.assets = THRONG_TEST_ASSETS;
    // One past the limit, with the seconds left at their default, so the message has to be about
    // the levels.
    options.levels = app::kMaxLevels + 1;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(app::RunHeadless(options, out, err), 2);
    EXPECT_NE(err.str().find("--levels must be 1 to 10000 (got 10001)"), std::string::npos)
        << err.str();
}

}  // namespace
