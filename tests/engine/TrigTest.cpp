#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "engine/core/Trig.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.57079633f;

// How many floats lie between a and b (0 when they are the same float).
int64_t UlpsApart(float a, float b) {
    auto key = [](float f) {
        const auto i = static_cast<int64_t>(std::bit_cast<int32_t>(f));
        return i < 0 ? std::numeric_limits<int32_t>::min() - i : i;
    };
    return std::llabs(key(a) - key(b));
}

bool SameFloat(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

struct Atan2Case {
    float y;
    float x;
    float angle;
};

// The C library's answers where the plane has edges: signed zeros, infinities, the axes.
TEST(TrigTest, Atan2AtZerosInfinitiesAndAxes) {
    const Atan2Case cases[] = {
        {0.0f, 1.0f, 0.0f},         {-0.0f, 1.0f, -0.0f},         {0.0f, 0.0f, 0.0f},
        {-0.0f, 0.0f, -0.0f},       {0.0f, -0.0f, kPi},           {-0.0f, -0.0f, -kPi},
        {0.0f, -1.0f, kPi},         {-0.0f, -1.0f, -kPi},         {1.0f, 0.0f, kHalfPi},
        {-1.0f, -0.0f, -kHalfPi},   {kInf, 1.0f, kHalfPi},        {-kInf, -1.0f, -kHalfPi},
        {kInf, kInf, kPi / 4},      {kInf, -kInf, 3 * kPi / 4},   {-kInf, -kInf, -3 * kPi / 4},
        {1.0f, kInf, 0.0f},         {-1.0f, -kInf, -kPi},         {1.0f, 1.0f, kPi / 4},
        {1.0f, -1.0f, 3 * kPi / 4}, {-1.0f, -1.0f, -3 * kPi / 4}, {1e-30f, 1e30f, 0.0f},
        {1e30f, -1e-30f, kHalfPi},
    };
    for (const Atan2Case& c : cases) {
        EXPECT_TRUE(SameFloat(engine::Atan2(c.y, c.x), c.angle))
            << "atan2(" << c.y << ", " << c.x << ") = " << engine::Atan2(c.y, c.x);
    }
    EXPECT_TRUE(std::isnan(engine::Atan2(std::nanf(""), 1.0f)));
    EXPECT_TRUE(std::isnan(engine::Atan2(1.0f, std::nanf(""))));
}

TEST(TrigTest, EdgesOfSinCosAsinAcos) {
    EXPECT_TRUE(SameFloat(engine::Sin(0.0f), 0.0f));
    EXPECT_TRUE(SameFloat(engine::Sin(-0.0f), -0.0f));
    EXPECT_TRUE(SameFloat(engine::Cos(0.0f), 1.0f));
    EXPECT_TRUE(SameFloat(engine::Sin(1e-30f), 1e-30f));
    EXPECT_TRUE(std::isnan(engine::Sin(kInf)));
    EXPECT_TRUE(std::isnan(engine::Cos(-kInf)));
    EXPECT_TRUE(std::isnan(engine::Sin(std::nanf(""))));
    EXPECT_TRUE(SameFloat(engine::Asin(1.0f), kHalfPi));
    EXPECT_TRUE(SameFloat(engine::Asin(-1.0f), -kHalfPi));
    EXPECT_TRUE(SameFloat(engine::Asin(-0.0f), -0.0f));
    EXPECT_TRUE(SameFloat(engine::Acos(1.0f), 0.0f));
    EXPECT_TRUE(SameFloat(engine::Acos(-1.0f), kPi));
    EXPECT_TRUE(SameFloat(engine::Acos(0.0f), kHalfPi));
    for (float outside : {1.0000001f, -1.5f, kInf, std::nanf("")}) {
        EXPECT_TRUE(std::isnan(engine::Asin(outside))) << outside;
        EXPECT_TRUE(std::isnan(engine::Acos(outside))) << outside;
    }
    // Huge angles still give a sine and a cosine, not garbage.
    for (float huge : {1e6f, -3e12f, 3.4e38f}) {
        const float s = engine::Sin(huge);
        const float c = engine::Cos(huge);
        EXPECT_NEAR(s * s + c * c, 1.0f, 1e-5f) << huge;
    }
}

// Against the long double functions (80-bit on x86-64): every result within one float of the
// exact value and, but for very rare ties, the nearest float to it. Every 997th float of the
// ranges the game's angles and ratios use, and odd symmetry.
TEST(TrigTest, WithinOneFloatOfTheExactValue) {
    int notNearest = 0;
    int checked = 0;
    auto check = [&](const char* name, float x, float ours, long double exact) {
        const auto nearest = static_cast<float>(exact);
        ++checked;
        if (!SameFloat(ours, nearest)) {
            ++notNearest;
            EXPECT_LE(UlpsApart(ours, nearest), 1) << name << "(" << x << ")";
        }
    };
    const uint32_t to600 = std::bit_cast<uint32_t>(600.0f);
    const uint32_t one = std::bit_cast<uint32_t>(1.0f);
    for (uint32_t b = 0; b <= to600; b += 997) {
        const float x = std::bit_cast<float>(b);
        check("sin", x, engine::Sin(x), sinl(x));
        check("cos", x, engine::Cos(x), cosl(x));
        ASSERT_TRUE(SameFloat(engine::Sin(-x), -engine::Sin(x))) << x;
        ASSERT_TRUE(SameFloat(engine::Cos(-x), engine::Cos(x))) << x;
        if (b <= one) {
            check("asin", x, engine::Asin(x), asinl(x));
            check("acos", x, engine::Acos(x), acosl(x));
            check("acos", -x, engine::Acos(-x), acosl(-x));
        }
        // Directions from every quadrant, short and long.
        const float y = std::bit_cast<float>(b ^ 0x5A5A5u);
        if (std::isfinite(y)) {
            check("atan2", x, engine::Atan2(y, x), atan2l(y, x));
            check("atan2", x, engine::Atan2(-x, -y), atan2l(-x, -y));
        }
    }
    EXPECT_LE(notNearest, checked / 1000000 + 3) << "of " << checked;
}

}  // namespace
