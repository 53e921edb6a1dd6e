// The voice limiter: a volley stays a few clean voices, a sound waits its interval, a full pool
// gives way only to what matters more, and voices come free when their sounds end.
#include <gtest/gtest.h>

#include <vector>

#include "engine/services/VoiceLimiter.h"

namespace engine {
namespace {

// The pool of 12 is larger than the sound's own limit of 4, so it never fills here and no
// admission has to cut off another sound.
TEST(VoiceLimiterTest, AVolleyOfAHundredShotsIsAtMostFourVoicesSpacedByTheInterval) {
    VoiceLimiter limiter(12);
    const int shot = limiter.AddSound({4, 0.045, 0});
    constexpr double kLength = 0.11;
    std::vector<double> starts;
    int mostAtOnce = 0;
    // A hundred shots inside half a second, some in the same instant.
    for (int i = 0; i < 100; ++i) {
        // Integer division gives shots 0 and 1 the same time, and the last pair lands at 0.49. On
        // this 0.01 grid the 0.045 interval is first met 0.05 after a start, so at most ten starts
        // fit, and with a length of 0.11 at most three overlap.
        const double now = (i / 2) * 0.01;
        const VoiceLimiter::Admission a = limiter.Admit(shot, now, kLength);
        if (a.admitted) {
            EXPECT_EQ(a.stoppedSound, -1) << "free voices are used first";
            starts.push_back(now);
        }
        mostAtOnce = std::max(mostAtOnce, limiter.Playing(shot, now));
    }
    EXPECT_LE(mostAtOnce, 4);
    EXPECT_GE(mostAtOnce, 2) << "a volley still sounds like one";
    ASSERT_GE(starts.size(), 5u);
    EXPECT_LE(starts.size(), 12u);
    for (size_t i = 1; i < starts.size(); ++i) {
        // The small tolerance absorbs rounding in the subtraction of two doubles.
        EXPECT_GE(starts[i] - starts[i - 1], 0.045 - 1e-9) << "shot " << i;
    }
}

TEST(VoiceLimiterTest, VoicesComeFreeWhenTheirSoundEnds) {
    VoiceLimiter limiter(4);
    const int hit = limiter.AddSound({2, 0.0, 0});
    EXPECT_TRUE(limiter.Admit(hit, 0.0, 0.1).admitted);
    EXPECT_TRUE(limiter.Admit(hit, 0.0, 0.1).admitted);
    // Two of the four pool voices are still free, so the refusal comes from the sound's own limit
    // of 2.
    EXPECT_FALSE(limiter.Admit(hit, 0.05, 0.1).admitted) << "at its limit: the new one drops";
    EXPECT_EQ(limiter.Playing(hit, 0.05), 2);
    // The end is exclusive: a sound started at 0.0 with length 0.1 no longer counts at exactly
    // 0.1.
    EXPECT_EQ(limiter.Playing(hit, 0.1), 0);
    EXPECT_TRUE(limiter.Admit(hit, 0.1, 0.1).admitted);
    limiter.StopAll();
    EXPECT_EQ(limiter.Playing(hit, 0.1), 0);
    EXPECT_TRUE(limiter.Admit(hit, 0.1, 0.1).admitted);
    EXPECT_TRUE(limiter.Admit(hit, 0.1, 0.1).admitted);
}

TEST(VoiceLimiterTest, AFullPoolGivesItsOldestLowerVoiceToAHigherSoundOnly) {
    VoiceLimiter limiter(3);
    const int shot = limiter.AddSound({3, 0.0, 0});
    const int death = limiter.AddSound({3, 0.0, 1});
    const int win = limiter.AddSound({1, 0.0, 3});
    ASSERT_TRUE(limiter.Admit(shot, 0.00, 1.0).admitted);
    ASSERT_TRUE(limiter.Admit(death, 0.01, 1.0).admitted);
    ASSERT_TRUE(limiter.Admit(shot, 0.02, 1.0).admitted);
    // Only two of the three allowed shots play, so it is the full pool that refuses this one.
    EXPECT_FALSE(limiter.Admit(shot, 0.03, 1.0).admitted) << "same priority: dropped";

    const VoiceLimiter::Admission d = limiter.Admit(death, 0.04, 1.0);
    ASSERT_TRUE(d.admitted);
    EXPECT_EQ(d.voice, 0) << "the oldest shot's voice";
    EXPECT_EQ(d.stoppedSound, shot);
    // Voice 1 holds the older death from 0.01, yet the shot from 0.02 yields: lower priority
    // decides before age.
    const VoiceLimiter::Admission w = limiter.Admit(win, 0.05, 1.0);
    ASSERT_TRUE(w.admitted);
    EXPECT_EQ(w.voice, 2) << "the other shot, older deaths aside";
    EXPECT_EQ(w.stoppedSound, shot);
    EXPECT_EQ(limiter.Playing(shot, 0.05), 0);
    EXPECT_EQ(limiter.Playing(death, 0.05), 2);
    EXPECT_FALSE(limiter.Admit(shot, 0.06, 1.0).admitted);
}

TEST(VoiceLimiterTest, AnUnknownSoundOrAPoolWithoutVoicesRefuses) {
    VoiceLimiter limiter(2);
    const int tap = limiter.AddSound({2, 0.05, 0});
    EXPECT_FALSE(limiter.Admit(tap + 1, 0.0, 0.1).admitted);
    EXPECT_FALSE(limiter.Admit(-1, 0.0, 0.1).admitted);
    EXPECT_TRUE(limiter.Admit(tap, 0.0, 0.1).admitted);
    EXPECT_FALSE(limiter.Admit(tap, 0.049, 0.1).admitted) << "inside the interval";
    // Exactly one interval after the last admitted start is enough, and the refusal at 0.049 did
    // not restart the wait.
    EXPECT_TRUE(limiter.Admit(tap, 0.05, 0.1).admitted);

    VoiceLimiter none(0);
    const int s = none.AddSound({});
    EXPECT_FALSE(none.Admit(s, 0.0, 0.1).admitted);
}

}  // namespace
}  // namespace engine
