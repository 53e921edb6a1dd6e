// The audio service: where placed sounds sit, what the settings and the pause let through, and
// the engine applying the store's sound keys to it at once and after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/services/Audio.h"
#include "engine/store/Prefs.h"
#include "support/TempDir.h"

namespace engine {
namespace {

using Kind = RecordingAudio::Entry::Kind;

TEST(AudioPlacementTest, VolumeFallsWithTheFloorDistanceAndThePanStaysGentle) {
    const Vec3 listener(10.0f, 0.0f, 5.0f);
    const Vec3 right(1.0f, 0.0f, 0.0f);
    struct Case {
        const char* what;
        Vec3 offset;
        float volume;
        float pan;
    };
    const float mid = (AudioPlacement::kNearDistance + AudioPlacement::kFarDistance) / 2.0f;
    const std::vector<Case> cases = {
        {"on the listener", {0.0f, 0.0f, 0.0f}, 1.0f, 0.0f},
        {"high above counts as on it", {0.0f, 30.0f, 0.0f}, 1.0f, 0.0f},
        {"just inside the near ring, ahead", {0.0f, 0.0f, 9.9f}, 1.0f, 0.0f},
        {"halfway to the far ring, ahead", {0.0f, 0.0f, mid}, 0.25f, 0.0f},
        {"at the far ring", {0.0f, 0.0f, AudioPlacement::kFarDistance}, 0.0f, 0.0f},
        {"beyond it", {0.0f, 0.0f, 100.0f}, 0.0f, 0.0f},
        {"a little to the right", {4.0f, 0.0f, 0.0f}, 1.0f, 0.15f},
        {"far to the left", {-29.5f, 0.0f, 0.0f}, 0.0625f, -AudioPlacement::kMaxPan},
    };
    for (const Case& c : cases) {
        const AudioPlacement p = AudioPlacement::Place(listener, right, listener + c.offset);
        EXPECT_NEAR(p.volume, c.volume, 1e-4f) << c.what;
        EXPECT_NEAR(p.pan, c.pan, 1e-4f) << c.what;
    }
    // The camera turned half round: right is the world's left.
    const AudioPlacement turned =
        AudioPlacement::Place(listener, Vec3(-2.0f, 0.0f, 0.0f), listener + Vec3(4.0f, 0, 0));
    EXPECT_NEAR(turned.pan, -0.15f, 1e-4f);
    EXPECT_EQ(AudioPlacement::Place(listener, Vec3(0.0f), listener + Vec3(8, 0, 0)).pan, 0.0f)
        << "no right-hand direction, no pan";
}

TEST(AudioServiceTest, PlacedSoundsUseTheListenerOnceItIsSetAndFarOnesAreDropped) {
    RecordingAudio audio;
    audio.PlayAt("shot", Vec3(500.0f, 0.0f, 0.0f));
    ASSERT_EQ(audio.entries.size(), 1u) << "no listener yet: heard centred";
    EXPECT_FLOAT_EQ(audio.entries[0].cue.volume, 1.0f);

    audio.SetListener(Vec3(0.0f), Vec3(1.0f, 0.0f, 0.0f));
    audio.PlayAt("shot", Vec3(500.0f, 0.0f, 0.0f));
    audio.PlayAt("shot", Vec3(3.0f, 0.0f, 0.0f), 0.5f);
    audio.Play("tap", 2.0f);
    audio.Play("tap", 0.0f);
    audio.Play("");
    ASSERT_EQ(audio.Sounds(), (std::vector<std::string>{"shot", "shot", "tap"}));
    EXPECT_FLOAT_EQ(audio.entries[1].cue.volume, 0.5f);
    EXPECT_GT(audio.entries[1].cue.pan, 0.0f);
    EXPECT_FLOAT_EQ(audio.entries[2].cue.volume, 1.0f) << "volumes stop at one";
    EXPECT_FLOAT_EQ(audio.entries[2].cue.pan, 0.0f);

    audio.SetListener(Vec3(NAN, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f));
    audio.PlayAt("hit", Vec3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(audio.Count("hit"), 1) << "a listener that is not a place is ignored";
}

TEST(AudioServiceTest, TheMusicVolumeIsAShareKeptAcrossLoopsAndPassedOnOnlyWhenItChanges) {
    RecordingAudio audio;
    EXPECT_FLOAT_EQ(audio.MusicVolume(), 1.0f);
    // Table: asked for, then what the service keeps.
    const std::pair<float, float> cases[] = {{0.35f, 0.35f}, {0.35f, 0.35f}, {2.0f, 1.0f},
                                             {-1.0f, 0.0f},  {NAN, 1.0f},    {0.5f, 0.5f}};
    for (const auto& [asked, kept] : cases) {
        audio.SetMusicVolume(asked);
        EXPECT_FLOAT_EQ(audio.MusicVolume(), kept) << asked;
        EXPECT_FLOAT_EQ(audio.LoopShare(), kept) << asked;
    }
    const auto changes = std::count_if(audio.entries.begin(), audio.entries.end(),
                                       [](const auto& e) { return e.kind == Kind::LoopVolume; });
    EXPECT_EQ(changes, 5) << "the repeated 0.35 is not passed on again";
    // Kept while no loop plays, and for the next one: starting a loop does not reset it.
    audio.StartMusic("music");
    audio.StopMusic();
    audio.StartMusic("music");
    EXPECT_FLOAT_EQ(audio.MusicVolume(), 0.5f);
}

TEST(AudioServiceTest, SettingsAndPauseDecideWhatReachesTheDevice) {
    RecordingAudio audio;
    audio.StartMusic("music");
    audio.StartMusic("music");
    EXPECT_EQ(audio.Loop(), "music");
    EXPECT_EQ(audio.entries.size(), 1u) << "the same loop carries on";

    audio.SetSoundOn(false);
    audio.Play("recruit");
    EXPECT_EQ(audio.Count("recruit"), 0);
    EXPECT_EQ(audio.entries.back().kind, Kind::StopSounds) << "what played is stopped";
    audio.SetSoundOn(true);
    audio.Play("recruit");
    EXPECT_EQ(audio.Count("recruit"), 1);

    audio.SetMusicOn(false);
    EXPECT_EQ(audio.Loop(), "");
    EXPECT_EQ(audio.WantedMusic(), "music") << "the game still wants it";
    audio.StartMusic("music");
    EXPECT_EQ(audio.Loop(), "") << "music off: nothing starts";
    audio.SetMusicOn(true);
    EXPECT_EQ(audio.Loop(), "music") << "music on again: the wanted loop starts";

    audio.PauseAll();
    audio.PauseAll();
    EXPECT_TRUE(audio.Held());
    audio.Play("shot");
    EXPECT_EQ(audio.Count("shot"), 0) << "no new effects while paused";
    audio.StopMusic();
    audio.StartMusic("music");
    EXPECT_EQ(audio.Loop(), "") << "a loop asked for in a pause waits for the resume";
    audio.ResumeAll();
    EXPECT_FALSE(audio.Held());
    EXPECT_EQ(audio.Loop(), "music");
    std::vector<Kind> kinds;
    for (const auto& e : audio.entries) {
        kinds.push_back(e.kind);
    }
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Loop, Kind::StopSounds, Kind::Sound, Kind::StopLoop,
                                        Kind::Loop, Kind::Hold, Kind::StopLoop, Kind::Release,
                                        Kind::Loop}));
    audio.StopMusic();
    EXPECT_EQ(audio.WantedMusic(), "");
}

TEST(AudioServiceTest, EveryRequestIsToldToTheObserverWithWhyItIsNotHeard) {
    RecordingAudio audio;
    std::vector<std::string> told;
    audio.ObserveRequests([&told](const SoundRequest& r) {
        const char* kind = r.kind == SoundRequest::Kind::Effect  ? "effect"
                           : r.kind == SoundRequest::Kind::Music ? "music"
                                                                 : "stop music";
        told.push_back(std::string(kind) + " " + std::string(r.name) + " " +
                       std::to_string(static_cast<int>(std::lround(r.volume * 100))) + " " +
                       std::string(r.unheard));
    });
    audio.StartMusic("music");
    audio.StartMusic("music");  // carries on: no new request
    audio.Play("recruit", 0.5f);
    audio.SetListener(Vec3(0.0f), Vec3(1.0f, 0.0f, 0.0f));
    audio.PlayAt("shot", Vec3(0.0f, 0.0f, 50.0f));
    audio.SetSoundOn(false);
    audio.Play("gate");
    audio.SetSoundOn(true);
    audio.PauseAll();
    audio.Play("hit");
    audio.ResumeAll();
    audio.SetMusicOn(false);
    audio.StopMusic();
    audio.StartMusic("music");
    audio.Play("", 1.0f);       // no sound at all: nothing asked for
    audio.Play("death", 0.0f);  // nor at no volume
    EXPECT_EQ(told, (std::vector<std::string>{"music music 100 ", "effect recruit 50 ",
                                              "effect shot 0 too far", "effect gate 100 sound off",
                                              "effect hit 100 paused", "stop music music 0 ",
                                              "music music 100 music off"}));
    EXPECT_EQ(audio.Sounds(), (std::vector<std::string>{"recruit"}))
        << "the observer only watches: what is heard is decided as before";
}

class AudioSettingsTest : public ::testing::Test {
protected:
    AudioSettingsTest() { Log::SetEcho(false); }
    ~AudioSettingsTest() override { Log::SetEcho(true); }

    // An engine on the data folder with a recording service.
    std::unique_ptr<Engine> Start() {
        EngineConfig config;
        config.dataDir = data.Path();
        auto eng = std::make_unique<Engine>(config);
        auto audio = std::make_unique<RecordingAudio>();
        recorder = audio.get();
        eng->SetAudio(std::move(audio));
        return eng;
    }

    testing_support::TempDir data;
    RecordingAudio* recorder = nullptr;
};

TEST_F(AudioSettingsTest, MissingKeysMeanOnAndAWrittenKeyIsHonouredAtOnceAndAfterARestart) {
    {
        std::unique_ptr<Engine> eng = Start();
        EXPECT_FALSE(eng->HasStore()) << "setting the service does not open the store";
        eng->Store();
        EXPECT_TRUE(recorder->SoundOn());
        EXPECT_TRUE(recorder->MusicOn());
        recorder->StartMusic("music");

        eng->Store().SetInt(Audio::kSoundOnKey, 0);
        EXPECT_FALSE(recorder->SoundOn()) << "at once";
        eng->Store().SetInt(Audio::kMusicOnKey, 0);
        EXPECT_EQ(recorder->Loop(), "") << "the loop stops at once";
        eng->Store().SetInt(Audio::kMusicOnKey, 7);
        EXPECT_EQ(recorder->Loop(), "music") << "any value but 0 is on";
        eng->Store().SetInt(Audio::kMusicOnKey, 0);
        eng->Store().SetInt("level", 3);
        EXPECT_FALSE(recorder->MusicOn()) << "other keys change nothing";
        eng->Shutdown();
    }
    {
        std::unique_ptr<Engine> eng = Start();
        EXPECT_TRUE(recorder->SoundOn()) << "nothing read before the store opens";
        eng->Store();
        EXPECT_FALSE(recorder->SoundOn()) << "after a restart";
        EXPECT_FALSE(recorder->MusicOn());
        recorder->Play("tap");
        EXPECT_EQ(recorder->Count("tap"), 0);
        EXPECT_TRUE(eng->Store().DeleteKey(Audio::kSoundOnKey));
        EXPECT_TRUE(recorder->SoundOn()) << "a deleted key is a missing key: on";
        recorder->Play("tap");
        EXPECT_EQ(recorder->Count("tap"), 1);
    }
    {
        // A service put in after the store opened takes the settings at once.
        EngineConfig config;
        config.dataDir = data.Path();
        Engine eng(config);
        eng.Store();
        auto audio = std::make_unique<RecordingAudio>();
        RecordingAudio* late = audio.get();
        eng.SetAudio(std::move(audio));
        EXPECT_TRUE(late->SoundOn());
        EXPECT_FALSE(late->MusicOn());
    }
}

TEST_F(AudioSettingsTest, AnotherProcessWritingAKeyIsHeardAtTheGamesNextSave) {
    std::unique_ptr<Engine> eng = Start();
    eng->Store().SetInt("level", 1);
    {
        // `throng prefs set SoundOn 0` while the game runs.
        Prefs other(eng->Store().File());
        other.SetInt(Audio::kSoundOnKey, 0);
        ASSERT_TRUE(other.Save());
    }
    EXPECT_TRUE(recorder->SoundOn());
    eng->Store().SetInt("level", 2);
    EXPECT_FALSE(recorder->SoundOn());
}

TEST(PrefsObserverTest, EveryChangeOfAValueIsToldOnceAndNoChangeIsNotTold) {
    testing_support::TempDir dir;
    Prefs store(dir.Path() / "prefs.json");
    std::vector<std::string> told;
    store.SetChangeObserver([&told](const std::string& key) { told.push_back(key); });
    store.SetInt("a", 1);
    store.SetInt("a", 1);
    store.SetInt("a", 2);
    store.SetInt("b", 0);
    EXPECT_FALSE(store.DeleteKey("missing"));
    EXPECT_TRUE(store.DeleteKey("b"));
    EXPECT_EQ(told, (std::vector<std::string>{"a", "a", "b", "b"}));
    told.clear();
    {
        Prefs other(store.File());
        other.SetInt("c", 5);
        ASSERT_TRUE(other.Save());
    }
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(told, (std::vector<std::string>{"c"})) << "the save took in the other write";
    EXPECT_EQ(store.GetInt("c"), 5);
    store.SetChangeObserver({});
    store.SetInt("a", 9);
    EXPECT_EQ(told.size(), 1u);
}

}  // namespace
}  // namespace engine
