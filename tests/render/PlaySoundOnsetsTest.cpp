// What the player hears, from the recorded mix: a short scripted start (tests/assets/render/
// sounds.json: the autopilot's leader recruits three neutrals, takes a gate, then fights and beats
// a rival leader, all within two seconds) played by the real `throng play --frames N
// --record-audio` with `--sound-log`, once per setting of the store's SoundOn and MusicOn. The
// sound log gives each request's time on the recording's clock; the recordings are read at
// those times. Sound never changes the match, so every case asks for the same sounds at the same
// times, and the mixer adds what it plays: the full mix is the music alone (SoundOn 0) plus the
// effects alone (MusicOn 0), within the dither.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audio/SoundBank.h"
#include "audio/Synth.h"
#include "render/PlayProcess.h"
#include "support/SoundChecks.h"
#include "support/TempDir.h"

#ifdef THRONG_HAS_OPENAL

namespace {

using namespace testing_support;

struct Request {
    double seconds = 0.0;
    std::string kind;
    std::string name;
    std::string unheard;
};

std::vector<Request> ReadSoundLog(const std::filesystem::path& file) {
    std::vector<Request> requests;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded()) {
            ADD_FAILURE() << "not a JSON line in the sound log: " << line;
            continue;
        }
        requests.push_back({j.value("seconds", -1.0), j.value("kind", ""), j.value("name", ""),
                            j.value("unheard", "")});
    }
    return requests;
}

// The first request of an effect, or -1.
double FirstAsked(const std::vector<Request>& requests, const std::string& name) {
    for (const Request& r : requests) {
        if (r.kind == "effect" && r.name == name) {
            return r.seconds;
        }
    }
    return -1.0;
}

// How much of `recorded` from `at` on is `sound`'s own waveform: the largest normalised
// correlation over the lags in [at, at + a frame), where the mixer starts what a frame asked for,
// over the sound's first `length` samples; the lag found goes into `lag`.
float Likeness(const std::vector<int16_t>& recorded, size_t at, const std::vector<int16_t>& sound,
               size_t length, size_t& lag) {
    const size_t frame = 22050 / 60 + 1;
    length = std::min(length, sound.size());
    float best = 0.0f;
    for (size_t l = 0; l < frame; ++l) {
        double rs = 0.0;
        double rr = 0.0;
        double ss = 0.0;
        for (size_t i = 0; i < length && at + l + i < recorded.size(); ++i) {
            const double r = recorded[at + l + i];
            const double v = sound[i];
            rs += r * v;
            rr += r * r;
            ss += v * v;
        }
        const float c = rr > 0.0 && ss > 0.0 ? static_cast<float>(rs / std::sqrt(rr * ss)) : 0.0f;
        if (c > best) {
            best = c;
            lag = l;
        }
    }
    return best;
}

std::vector<int16_t> Waveform(const std::string& name) {
    for (const audio::BankedSound& b : audio::SoundBank::Effects()) {
        if (b.recipe.name == name) {
            return audio::Render(b.recipe).samples;
        }
    }
    ADD_FAILURE() << "no sound " << name << " in the bank";
    return {};
}

struct Case {
    const char* name;
    bool soundOn;
    bool musicOn;
};

constexpr Case kCases[] = {
    {"all", true, true},
    {"musicOnly", false, true},
    {"effectsOnly", true, false},
    {"none", false, false},
};

// The sounds the scripted start asks for, each at its first request.
const char* const kEffects[] = {"recruit", "gate", "shot", "hit", "death"};

constexpr int kFrames = 150;  // 2.5 s: the win comes before 2 s

struct Played {
    Recording sound;
    std::vector<Request> requests;
};

class PlaySoundOnsetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveXvfbRun()) {
            GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs xvfb): no display "
                            "to play on";
        }
    }

    Played Play(const Case& c) {
        const std::filesystem::path data = dir_.Path() / c.name;
        for (const auto& [key, on] : {std::pair{"SoundOn", c.soundOn}, {"MusicOn", c.musicOn}}) {
            const Output prefs =
                Shell(ShellQuoted(THRONG_BINARY) + " prefs set " + key + (on ? " 1" : " 0") +
                      " --data-dir " + ShellQuoted(data.string()));
            EXPECT_EQ(prefs.code, 0) << prefs.text;
        }
        const std::filesystem::path wav = dir_.Path() / (std::string(c.name) + ".wav");
        const std::filesystem::path log = dir_.Path() / (std::string(c.name) + ".jsonl");
        const Output o = testing_support::Play(
            "--scene " + ShellQuoted(std::string(THRONG_TEST_ASSETS) + "/render/sounds.json") +
            " --autopilot --seed 1 --width 90 --height 160 --frames " + std::to_string(kFrames) +
            " --record-audio " + ShellQuoted(wav.string()) + " --sound-log " +
            ShellQuoted(log.string()) + " --data-dir " + ShellQuoted(data.string()));
        EXPECT_EQ(o.code, 0) << o.command << "\n" << o.text;
        Played p{ReadWav(wav), ReadSoundLog(log)};
        EXPECT_EQ(p.sound.rate, 22050) << o.text;
        EXPECT_NEAR(p.sound.Seconds(), kFrames / 60.0, 0.001);
        return p;
    }

    TempDir dir_;
};

TEST_F(PlaySoundOnsetsTest, EachSoundStartsWhereItIsAskedForAndTheSettingsSilenceTheirShare) {
    std::map<std::string, Played> played;
    for (const Case& c : kCases) {
        played[c.name] = Play(c);
        if (HasFailure()) {
            return;
        }
    }
    const Played& all = played["all"];
    const Played& musicOnly = played["musicOnly"];
    const Played& effectsOnly = played["effectsOnly"];
    const Played& none = played["none"];
    const size_t n = all.sound.samples.size();
    for (const Case& c : kCases) {
        ASSERT_EQ(played[c.name].sound.samples.size(), n) << c.name;
    }

    // The requests: every effect asked for, at the same times whatever the settings, and marked
    // unheard with the effects off.
    double first = 1e9;
    for (const char* effect : kEffects) {
        const double t = FirstAsked(all.requests, effect);
        ASSERT_GT(t, 0.0) << effect << " is asked for in the scripted start";
        first = std::min(first, t);
        for (const Case& c : kCases) {
            EXPECT_DOUBLE_EQ(FirstAsked(played[c.name].requests, effect), t)
                << effect << " in " << c.name;
        }
    }
    ASSERT_GT(first, 0.3) << "a stretch of music alone before the first effect";
    for (const Case& c : kCases) {
        for (const Request& r : played[c.name].requests) {
            if (r.kind == "effect") {
                EXPECT_EQ(r.unheard, c.soundOn ? "" : "sound off")
                    << r.name << " at " << r.seconds << " in " << c.name;
            }
        }
        ASSERT_FALSE(played[c.name].requests.empty());
        const Request& music = played[c.name].requests.front();
        EXPECT_EQ(music.kind, "music") << "the level starts its music first";
        EXPECT_EQ(music.seconds, 0.0);
        EXPECT_EQ(music.unheard, c.musicOn ? "" : "music off") << c.name;
    }

    const size_t ms = static_cast<size_t>(all.sound.rate / 1000);
    const size_t firstAt = all.sound.At(first);
    // Before the first effect: the music (past its 0.2 s rise), or silence without it.
    EXPECT_GT(Rms(all.sound.samples, 200 * ms, firstAt), 0.005f) << "the music plays";
    EXPECT_GT(Rms(musicOnly.sound.samples, 200 * ms, firstAt), 0.005f);
    EXPECT_LE(Peak(effectsOnly.sound.samples, 0, firstAt), kSilence)
        << "nothing before the first effect with the music off";
    EXPECT_LE(Peak(none.sound.samples, 0, n), kSilence) << "nothing at all with both off";

    // Each effect's onset: the effects alone rise from what was sounding just before to a
    // clear level in the 30 ms from its request.
    int firstLag = -1;
    for (const char* effect : kEffects) {
        const size_t at = all.sound.At(FirstAsked(all.requests, effect));
        const float before = Rms(effectsOnly.sound.samples, at - 30 * ms, at);
        const float after = Rms(effectsOnly.sound.samples, at, at + 30 * ms);
        EXPECT_GT(after, 0.01f) << effect << " sounds at its request";
        EXPECT_GT(after, 1.5f * before)
            << effect << " starts there (" << before << " before, " << after << " after)";
        // In the full mix it comes over the music it plays with.
        const float musicThere = Rms(musicOnly.sound.samples, at, at + 30 * ms);
        const float allThere = Rms(all.sound.samples, at, at + 30 * ms);
        EXPECT_GT(allThere, musicThere) << effect << " adds to the music in the full mix";
        // And it is that sound: the effects alone follow its own waveform from there.
        size_t lag = 0;
        const float like = Likeness(effectsOnly.sound.samples, at, Waveform(effect), 150 * ms, lag);
        EXPECT_GT(like, 0.6f) << effect << " is heard as itself";
        EXPECT_LT(lag, 2 * ms) << effect << " starts within the mixer's latency of its request";
        firstLag = firstLag < 0 ? static_cast<int>(lag) : firstLag;
        EXPECT_EQ(static_cast<int>(lag), firstLag) << "every sound at the same latency";
        float other = 0.0f;
        for (const audio::BankedSound& b : audio::SoundBank::Effects()) {
            if (b.recipe.name != effect) {
                size_t otherLag = 0;
                other =
                    std::max(other, Likeness(effectsOnly.sound.samples, at,
                                             audio::Render(b.recipe).samples, 150 * ms, otherLag));
            }
        }
        EXPECT_GT(like, other) << effect << " is more like itself than like any other sound";
        std::cout << effect << ": likeness to its own waveform " << like << " at " << lag
                  << " samples, to the likest other " << other << "\n";
        std::cout << effect << " at " << static_cast<double>(at) / all.sound.rate
                  << " s: effects alone " << before << " -> " << after << ", music alone "
                  << musicThere << ", full mix " << allThere << "\n";
    }

    // The full mix is the music alone plus the effects alone: with SoundOn 0 only the music
    // is left, with MusicOn 0 only the effects (the dither of three recordings apart).
    float worst = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const float rest = Share(all.sound.samples[i]) - Share(musicOnly.sound.samples[i]) -
                           Share(effectsOnly.sound.samples[i]);
        worst = std::max(worst, std::fabs(rest));
    }
    std::cout << "full mix - music alone - effects alone: at most " << worst * 32768.0f
              << " steps; silence with both off peaks at "
              << Peak(none.sound.samples, 0, n) * 32768.0f << " steps\n";
    EXPECT_LE(worst, 3.0f * kSilence) << "each setting takes out its own share, and only it";
}

TEST_F(PlaySoundOnsetsTest, ASoundLogThatCannotBeWrittenIsAnErrorNamingTheFile) {
    const std::filesystem::path wav = dir_.Path() / "full.wav";
    const Output o = testing_support::Play(
        "--frames 30 --width 90 --height 160 --record-audio " + ShellQuoted(wav.string()) +
        " --sound-log /dev/full --data-dir " + ShellQuoted((dir_.Path() / "data").string()));
    EXPECT_EQ(o.code, 2) << o.command << "\n" << o.text;
    EXPECT_NE(o.text.find("throng play: --sound-log: cannot write the sound log /dev/full"),
              std::string::npos)
        << o.text;
    EXPECT_EQ(ReadWav(wav).samples.size(), 30u * 22050u / 60u) << "the recording is still whole";
}

}  // namespace

#endif  // THRONG_HAS_OPENAL
