#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "engine/core/NumberText.h"

namespace {

// The text std::to_chars gives with no format: the layout ShortestText keeps in every build,
// also where the C++ library has no floating-point to_chars (emscripten's).
template <typename T>
std::string ToChars(T value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

struct TextCase {
    double value;
    const char* text;
};

TEST(NumberTextTest, ShortestTextOfDoubles) {
    const TextCase cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {12.1, "12.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {86400.0, "86400"},
        {1e10, "1e+10"},
        {123456.0, "123456"},
        {1e-3, "0.001"},
        {1e-5, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e22, "1e+22"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(engine::ShortestText(c.value), c.text);
        if (!std::isnan(c.value)) {
            EXPECT_EQ(engine::ShortestText(c.value), ToChars(c.value)) << c.text;
        }
    }
    EXPECT_EQ(engine::ShortestText(12.1f), "12.1");
    EXPECT_EQ(engine::ShortestText(-0.0f), "-0");
    EXPECT_EQ(engine::ShortestText(1e10f), "1e+10");
    EXPECT_EQ(engine::ShortestText(16777216.0f), "16777216");
}

// Every kind of number the bit patterns give, whole ones and ones of few digits among them (the
// plain and exponent layouts meet there), each against the standard library's to_chars.
TEST(NumberTextTest, MatchesToCharsOnManyNumbers) {
    std::mt19937_64 bits(20261225);
    int mismatches = 0;
    auto check = [&](auto value) {
        if (std::isnan(value)) {
            return;
        }
        const std::string ours = engine::ShortestText(value);
        const std::string theirs = ToChars(value);
        if (ours != theirs && ++mismatches <= 10) {
            ADD_FAILURE() << "ShortestText gives " << ours << ", to_chars " << theirs;
        }
    };
    for (int i = 0; i < 100000; ++i) {
        const uint64_t b = bits();
        check(std::bit_cast<double>(b));
        check(std::bit_cast<float>(static_cast<uint32_t>(b >> 32)));
        // Decimal numbers of 1 to 17 digits at every scale.
        const int digits = 1 + static_cast<int>(b % 17);
        const int power = static_cast<int>((b >> 8) % 80) - 40;
        const double mantissa = static_cast<double>((b >> 16) % 100000000000000000ull);
        const double scaled = std::trunc(mantissa / std::pow(10.0, 17 - digits));
        check(scaled * std::pow(10.0, power));
        check(static_cast<float>(scaled * std::pow(10.0, power)));
        check(static_cast<double>(static_cast<int64_t>(b >> 11)));
        check(static_cast<float>(b % 100000) / 1000.0f);
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
