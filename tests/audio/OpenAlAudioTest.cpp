// The OpenAL device: no device is a warning and a silent service; with a device (CTest runs these
// on OpenAL Soft's null output, ALSOFT_DRIVERS=null) a volley is limited on real sources, the
// pause holds every source and the music, and the settings start and stop the loop.
#include <gtest/gtest.h>

// Only a build with the window has the device.
#ifdef THRONG_HAS_OPENAL

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "audio/OpenAlAudio.h"
#include "audio/SoundBank.h"
#include "engine/core/Log.h"
#include "game/core/GameSounds.h"
#include "support/SoundChecks.h"

namespace {

using audio::OpenAlAudio;
using game::GameSounds;

class OpenAlAudioTest : public ::testing::Test {
protected:
    OpenAlAudioTest() { engine::Log::SetEcho(false); }
    ~OpenAlAudioTest() override { engine::Log::SetEcho(true); }

    // The default device, with the limiter on the test's clock; null (the test skips) on a
    // machine without one.
    std::unique_ptr<OpenAlAudio> Device() {
        std::string error;
        std::unique_ptr<OpenAlAudio> device = OpenAlAudio::TryOpen("", error);
        if (device) {
            device->SetClock([this] { return now; });
        }
        return device;
    }

    engine::LogCapture log;
    double now = 100.0;
};

TEST_F(OpenAlAudioTest, NoDeviceIsAWarningAndASilentService) {
    std::string error;
    EXPECT_EQ(OpenAlAudio::TryOpen("no such device", error), nullptr);
    EXPECT_EQ(error, "the audio device \"no such device\" could not be opened");

    std::unique_ptr<engine::Audio> audio = OpenAlAudio::Open("no such device");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(dynamic_cast<OpenAlAudio*>(audio.get()), nullptr);
    EXPECT_NE(dynamic_cast<engine::SilentAudio*>(audio.get()), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "audio: the audio device \"no such device\" could not be opened; the "
                             "game plays without sound"));
    EXPECT_EQ(log.Count(engine::LogLevel::Error, ""), 0);
    // The game goes on asking; nothing happens.
    audio->StartMusic(GameSounds::kMusic);
    audio->Play(GameSounds::kShot);
    audio->PauseAll();
    audio->ResumeAll();
}

TEST_F(OpenAlAudioTest, AVolleyPlaysOnAtMostItsVoicesAndUnknownNamesAreNamed) {
    std::unique_ptr<OpenAlAudio> device = Device();
    if (!device) {
        GTEST_SKIP() << "no audio device (CTest runs this on ALSOFT_DRIVERS=null)";
    }
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Info, "sounds and the music loop made in"));
    for (int i = 0; i < 60; ++i) {
        device->Play(GameSounds::kShot);
        now += 0.005;
    }
    // 0.3 s of volley, a shot allowed every 0.045 s while four at most sound.
    EXPECT_GE(device->Started(), 4);
    EXPECT_LE(device->Started(), 7);
    EXPECT_EQ(device->Started() + device->Refused(), 60);
    EXPECT_LE(device->SourcesPlaying(), 4);

    device->Play("no such sound");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "audio: no sound named \"no such sound\""));
    device->StartMusic("no such loop");
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Warning, "audio: no music loop named \"no such loop\""));
    EXPECT_FALSE(device->MusicPlaying());
}

TEST_F(OpenAlAudioTest, ThePauseHoldsEverythingAndTheSettingsStartAndStopTheLoop) {
    std::unique_ptr<OpenAlAudio> device = Device();
    if (!device) {
        GTEST_SKIP() << "no audio device (CTest runs this on ALSOFT_DRIVERS=null)";
    }
    device->StartMusic(GameSounds::kMusic);
    device->Play(GameSounds::kWin);
    EXPECT_TRUE(device->MusicPlaying());
    EXPECT_EQ(device->SourcesPlaying(), 2);

    device->PauseAll();
    EXPECT_EQ(device->SourcesPlaying(), 2) << "the pause fades the sound out first";
    EXPECT_TRUE(device->Update());
    now += OpenAlAudio::kFadeOutSeconds;
    EXPECT_FALSE(device->Update()) << "the fade is over";
    EXPECT_EQ(device->SourcesPlaying(), 0) << "then holds every source";
    now += 60.0;  // a long pause is no time for the voices
    device->ResumeAll();
    EXPECT_TRUE(device->MusicPlaying());
    EXPECT_EQ(device->SourcesPlaying(), 2) << "the win goes on where it was";
    device->Play(GameSounds::kWin);
    EXPECT_EQ(device->Started(), 1) << "the one win voice is still sounding";

    device->SetMusicOn(false);
    EXPECT_TRUE(device->MusicPlaying()) << "fading out";
    device->SetSoundOn(false);
    now += OpenAlAudio::kFadeOutSeconds;
    device->Update();
    EXPECT_FALSE(device->MusicPlaying());
    EXPECT_EQ(device->SourcesPlaying(), 0);
    device->SetSoundOn(true);
    now += 1.0;  // past the win's interval, inside its length
    device->Play(GameSounds::kWin);
    EXPECT_EQ(device->Started(), 2) << "stopped voices are free";
    device->SetMusicOn(true);
    EXPECT_TRUE(device->MusicPlaying());
}

// What the device really mixes, on OpenAL Soft's loopback device: the music's fades when it
// stops and starts, the pause fading the whole mix out to exact silence and back in, effects
// switched off fading out. Nothing drops to silence from one block to the next.
class OpenAlMixTest : public OpenAlAudioTest {
protected:
    void SetUp() override {
        std::string error;
        device_ = OpenAlAudio::TryOpenRecording(error);
        if (!device_) {
            GTEST_SKIP() << "this OpenAL cannot record: " << error;
        }
        device_->SetClock([this] { return now; });
    }

    // `seconds` of mix, a frame of 1/60 s at a time as the play loop steps the fades.
    void Mix(double seconds) {
        const int frame = OpenAlAudio::kRecordRate / 60;
        for (int n = 0; n < static_cast<int>(std::lround(seconds * 60.0)); ++n) {
            device_->Update();
            std::vector<int16_t> block(static_cast<size_t>(frame));
            device_->Mix(block.data(), frame);
            mixed_.insert(mixed_.end(), block.begin(), block.end());
            now += static_cast<double>(frame) / OpenAlAudio::kRecordRate;
        }
    }
    size_t Mark() const { return mixed_.size(); }
    size_t Ms(double ms) const { return static_cast<size_t>(ms * OpenAlAudio::kRecordRate / 1000); }
    float PeakFrom(size_t at, double fromMs, double toMs) const {
        return testing_support::Peak(mixed_, at + Ms(fromMs), at + Ms(toMs));
    }

    std::unique_ptr<OpenAlAudio> device_;
    std::vector<int16_t> mixed_;
};

TEST_F(OpenAlMixTest, MusicAndPauseFadeOutAndInWithoutAClick) {
    device_->StartMusic(GameSounds::kMusic);
    Mix(1.0);
    const float playing = testing_support::Peak(mixed_, Ms(300), Ms(1000));
    ASSERT_GT(playing, 0.03f) << "the music sounds";

    // Table: what stops the sound, and what brings it back.
    struct Case {
        const char* name;
        void (*stop)(engine::Audio&);
        void (*start)(engine::Audio&);
    };
    const Case cases[] = {
        {"the pause", [](engine::Audio& a) { a.PauseAll(); },
         [](engine::Audio& a) { a.ResumeAll(); }},
        {"music switched off", [](engine::Audio& a) { a.SetMusicOn(false); },
         [](engine::Audio& a) { a.SetMusicOn(true); }},
        {"the level's end", [](engine::Audio& a) { a.StopMusic(); },
         [](engine::Audio& a) { a.StartMusic(GameSounds::kMusic); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mix(0.5);
        const size_t at = Mark();
        c.stop(*device_);
        Mix(1.0);
        // Down over the fade, not in one frame; then exactly silent.
        EXPECT_GT(PeakFrom(at, 0, 50), 0.0f) << "still heard as the fade begins";
        EXPECT_LT(PeakFrom(at, 200, 250), PeakFrom(at, 0, 50) + 1e-6f) << "and lower at its end";
        EXPECT_LE(PeakFrom(at, 300, 1000), testing_support::kSilence) << "silent after the fade";
        EXPECT_LT(testing_support::MaxStep(mixed_, at - Ms(20), at + Ms(300)), 0.02f) << "no click";
        const size_t back = Mark();
        c.start(*device_);
        Mix(1.0);
        EXPECT_LT(PeakFrom(back, 0, 30), 0.5f * playing) << "it comes back in a fade";
        EXPECT_GT(PeakFrom(back, 200, 1000), 0.3f * playing) << "and plays again";
        EXPECT_LT(testing_support::MaxStep(mixed_, back - Ms(20), back + Ms(300)), 0.02f);
    }
}

TEST_F(OpenAlMixTest, EffectsSwitchedOffFadeOutFast) {
    device_->Play(GameSounds::kLose);  // the longest effect, 1.35 s
    Mix(0.3);
    const size_t at = Mark();
    device_->SetSoundOn(false);
    Mix(0.5);
    EXPECT_GT(PeakFrom(at, 0, 20), 0.01f) << "still heard as the fade begins";
    EXPECT_LE(PeakFrom(at, 100, 500), testing_support::kSilence) << "gone after it";
    EXPECT_LT(testing_support::MaxStep(mixed_, at - Ms(20), at + Ms(150)), 0.03f);
}

}  // namespace

#endif  // THRONG_HAS_OPENAL
