// The OpenAL device: no device is a warning and a silent service; with a device (CTest runs these
// on OpenAL Soft's null output, ALSOFT_DRIVERS=null) a volley is limited on real sources, the
// pause holds every source and the music, and the settings start and stop the loop.
#include <gtest/gtest.h>

// Only a build with the window has the device.
#ifdef THRONG_HAS_OPENAL

#include <memory>
#include <string>

#include "audio/OpenAlAudio.h"
#include "audio/SoundBank.h"
#include "engine/core/Log.h"
#include "game/core/GameSounds.h"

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
    EXPECT_EQ(device->SourcesPlaying(), 0);
    now += 60.0;  // a long pause is no time for the voices
    device->ResumeAll();
    EXPECT_TRUE(device->MusicPlaying());
    EXPECT_EQ(device->SourcesPlaying(), 2) << "the win goes on where it was";
    device->Play(GameSounds::kWin);
    EXPECT_EQ(device->Started(), 1) << "the one win voice is still sounding";

    device->SetMusicOn(false);
    EXPECT_FALSE(device->MusicPlaying());
    device->SetSoundOn(false);
    EXPECT_EQ(device->SourcesPlaying(), 0);
    device->SetSoundOn(true);
    now += 1.0;  // past the win's interval, inside its length
    device->Play(GameSounds::kWin);
    EXPECT_EQ(device->Started(), 2) << "stopped voices are free";
    device->SetMusicOn(true);
    EXPECT_TRUE(device->MusicPlaying());
}

}  // namespace

#endif  // THRONG_HAS_OPENAL
