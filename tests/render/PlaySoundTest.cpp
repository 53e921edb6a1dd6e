// The windowed game's sound end to end: the real `throng play --frames N --record-audio` under a
// virtual X display, its sound mixed by OpenAL frame by frame on the recorded time and read back.
// Effects are switched off (SoundOn 0) so that the music alone is measured: soft under the title
// and full in play, and faded out, not cut, when a won level stops it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "render/PlayProcess.h"
#include "support/SoundChecks.h"
#include "support/TempDir.h"

#ifdef THRONG_HAS_OPENAL

namespace {

using namespace testing_support;

class PlaySoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveXvfbRun()) {
            GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs xvfb): no display "
                            "to play on";
        }
    }

    // `frames` frames of a fresh game with the effects off, recorded; a small window, since only
    // the sound is looked at.
    Recording Record(const std::string& name, const std::string& args, int frames) {
        const std::filesystem::path data = dir_.Path() / name;
        const Output prefs = Shell(ShellQuoted(THRONG_BINARY) + " prefs set SoundOn 0 --data-dir " +
                                   ShellQuoted(data.string()));
        EXPECT_EQ(prefs.code, 0) << prefs.text;
        const std::filesystem::path wav = dir_.Path() / (name + ".wav");
        const Output o = Play(args + " --width 90 --height 160 --frames " + std::to_string(frames) +
                              " --record-audio " + ShellQuoted(wav.string()) + " --data-dir " +
                              ShellQuoted(data.string()));
        EXPECT_EQ(o.code, 0) << o.command << "\n" << o.text;
        Recording r = ReadWav(wav);
        EXPECT_EQ(r.rate, 22050) << o.text;
        EXPECT_EQ(r.channels, 1);
        EXPECT_NEAR(r.Seconds(), frames / 60.0, 0.001) << "every frame's samples, in time";
        return r;
    }

    TempDir dir_;
};

TEST_F(PlaySoundTest, TheTitleCarriesTheMusicSoftlyAndPlayCarriesItFull) {
    // The title holds the level (no pilot taps it); the autopilot passes it at once, as the tap
    // of a player does.
    const Recording title = Record("title", "", 150);
    const Recording play = Record("play", "--autopilot", 150);
    ASSERT_FALSE(title.samples.empty());
    ASSERT_FALSE(play.samples.empty());
    // Past the rise to full in play (0.8 s at most).
    const float underTitle = Rms(title.samples, title.At(1.0), title.At(2.5));
    const float inPlay = Rms(play.samples, play.At(1.0), play.At(2.5));
    EXPECT_GT(underTitle, 0.002f) << "the music plays under the title";
    EXPECT_GT(inPlay, 0.01f) << "and in play";
    const float ratio = underTitle / inPlay;
    EXPECT_GT(ratio, 0.2f);
    EXPECT_LT(ratio, 0.5f) << "soft under the title, about a third of its level in play";
}

TEST_F(PlaySoundTest, AWonLevelFadesTheMusicOutWithoutAClick) {
    // When the autopilot wins level 1, from the same seed headless.
    std::string why;
    const double seconds = HeadlessWinSeconds(dir_.Path() / "headless", why);
    ASSERT_GT(seconds, 5.0) << why;
    ASSERT_LT(seconds, 120.0);
    const Recording r =
        Record("won", "--autopilot", static_cast<int>(std::ceil((seconds + 2.0) * 60.0)));
    const std::vector<int16_t>& s = r.samples;
    const size_t end = SoundEnd(s);
    ASSERT_GT(end, r.At(5.0)) << "the music played through the level";
    EXPECT_GT(r.Seconds() - static_cast<double>(end) / r.rate, 1.0)
        << "and stopped well before the recording's end (the win stops it)";

    // The envelope falls over the fade (a quarter of a second), not in one block: just before
    // the silence it is a small part of what it was a little earlier.
    const size_t ms = static_cast<size_t>(r.rate / 1000);
    const float before = Peak(s, end - 600 * ms, end - 300 * ms);
    const float last = Peak(s, end - 40 * ms, end);
    EXPECT_GT(before, 0.02f) << "the music sounded before the fade";
    EXPECT_LT(last, before * 0.35f) << "faded out, not cut";
    // No step at the stop larger than the music's own between neighbouring samples.
    EXPECT_LT(MaxStep(s, end - 300 * ms, end + 10 * ms), 0.02f) << "no click at the stop";
}

TEST_F(PlaySoundTest, ARecordingThatCannotBeWrittenIsAnErrorNamingTheFile) {
    const Output o =
        Play("--frames 30 --width 90 --height 160 --record-audio /dev/full --data-dir " +
             ShellQuoted((dir_.Path() / "data").string()));
    EXPECT_EQ(o.code, 2) << o.command << "\n" << o.text;
    EXPECT_NE(
        o.text.find("throng play: --record-audio: cannot write the sound recording /dev/full"),
        std::string::npos)
        << o.text;
}

}  // namespace

#endif  // THRONG_HAS_OPENAL
