// The device's fades: a straight line at a fixed rate, turned back from where it is.
#include <gtest/gtest.h>

#include "audio/GainRamp.h"

namespace {

using audio::GainRamp;

TEST(GainRampTest, MovesInAStraightLineAndTurnsBackFromWhereItIs) {
    GainRamp ramp(1.0f);
    EXPECT_TRUE(ramp.Arrived(0.0));
    ramp.To(0.0f, 0.25, 10.0);
    EXPECT_FLOAT_EQ(ramp.At(10.0), 1.0f);
    EXPECT_FLOAT_EQ(ramp.At(10.125), 0.5f);
    EXPECT_FALSE(ramp.Arrived(10.2));
    EXPECT_FLOAT_EQ(ramp.At(10.25), 0.0f);
    EXPECT_TRUE(ramp.Arrived(10.25));
    EXPECT_FLOAT_EQ(ramp.At(99.0), 0.0f) << "stays at its target";

    // Turned back half way: from 0.5, at the rate of a full swing in 0.2 s.
    ramp.To(1.0f, 0.25, 20.0);
    ramp.To(0.0f, 0.2, 20.125);
    EXPECT_FLOAT_EQ(ramp.At(20.125), 0.5f);
    EXPECT_FLOAT_EQ(ramp.At(20.175), 0.25f);
    EXPECT_FALSE(ramp.Arrived(20.22));
    EXPECT_TRUE(ramp.Arrived(20.225));
    EXPECT_FLOAT_EQ(ramp.At(20.3), 0.0f);

    // A partial swing takes its share of the time; none at once.
    ramp.To(0.35f, 0.8, 30.0);
    EXPECT_TRUE(ramp.Arrived(30.0 + 0.65 * 0.8 + 1e-9));
    ramp.To(0.0f, 0.0, 40.0);
    EXPECT_FLOAT_EQ(ramp.At(40.0), 0.0f);
    ramp.Set(0.7f);
    EXPECT_FLOAT_EQ(ramp.At(0.0), 0.7f);
    EXPECT_TRUE(ramp.Arrived(0.0));
}

}  // namespace
