// The game's sounds as rendered: clean (no click at either end, no offset, below full scale),
// short, the same on every run, one for every name the game asks for, and a battle's worth of
// them mixed through the voice limiter stays below full scale where the raw volley would not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "audio/SoundBank.h"
#include "audio/Synth.h"
#include "game/core/GameSounds.h"

namespace {

using audio::BankedSound;
using audio::Pcm;
using audio::SoundBank;

// Finds a bank entry by its recipe name. A miss records a failure but does not end the test: the
// first effect is returned in its place so the caller still has a valid reference, and the checks
// after it then describe the wrong sound.
const BankedSound& Effect(const std::string& name) {
    for (const BankedSound& s : SoundBank::Effects()) {
        if (s.recipe.name == name) {
            return s;
        }
    }
    ADD_FAILURE() << "no sound " << name;
    return SoundBank::Effects().front();
}

// The largest |sample| of the first or last `seconds` of a sound.
float EdgePeak(const Pcm& pcm, double seconds, bool atEnd) {
    // The window is cut to the length of the sound, so a shorter one is measured whole and an
    // empty one gives 0. The product is truncated: at 44,100 Hz, 0.00025 s is 11.025, so 11
    // samples.
    const size_t n = std::min(pcm.samples.size(), static_cast<size_t>(seconds * pcm.rate));
    int peak = 0;
    for (size_t i = 0; i < n; ++i) {
        // Counts back from the last sample. The index cannot wrap below zero, since i stays under
        // n and n is at most the number of samples.
        const size_t at = atEnd ? pcm.samples.size() - 1 - i : i;
        peak = std::max(peak, std::abs(static_cast<int>(pcm.samples[at])));
    }
    return static_cast<float>(peak) / 32767.0f;
}

TEST(SoundBankTest, EverySoundIsCleanShortAndBelowFullScale) {
    // Effects and music go through the same checks; the one limit the music is let off is the
    // length at the end.
    std::vector<audio::SoundRecipe> all;
    for (const BankedSound& s : SoundBank::Effects()) {
        all.push_back(s.recipe);
    }
    all.push_back(SoundBank::Music());
    for (const audio::SoundRecipe& recipe : all) {
        SCOPED_TRACE(recipe.name);
        const Pcm pcm = audio::Render(recipe);
        const audio::PcmStats s = audio::Measure(pcm);
        EXPECT_EQ(pcm.rate, audio::kSampleRate);
        // One sample of slack, because length times rate need not be a whole number of samples.
        EXPECT_NEAR(s.seconds, recipe.length, 1.0 / pcm.rate);
        // Each recipe must render to the same peak, so how loud sounds are against each other is
        // set by their gains and not by their recipes.
        EXPECT_NEAR(s.peak, 0.8f, 0.001f) << "peaks a little below full scale";
        EXPECT_LT(std::abs(s.dc), 0.002f) << "no offset";
        EXPECT_GT(s.rms, 0.1f) << "not a whisper";
        EXPECT_EQ(s.firstAbs, 0.0f);
        EXPECT_EQ(s.lastAbs, 0.0f);
        // Rising and falling, not stepping: the first quarter millisecond and the last
        // millisecond stay quiet.
        EXPECT_LT(EdgePeak(pcm, 0.00025, false), 0.1f);
        // The end is held to a stricter limit over a longer window than the start: four times the
        // time at a fifth of the level.
        EXPECT_LT(EdgePeak(pcm, 0.001, true), 0.02f);
        if (recipe.name != game::GameSounds::kMusic) {
            EXPECT_LE(s.seconds, 1.5) << "effects are short";
        }
    }
}

TEST(SoundBankTest, EveryNameTheGameAsksForHasASoundAndARule) {
    using game::GameSounds;
    // The music is left out of this list because it has no rule or bank gain of its own; it is
    // checked by name and by kMusicGain below.
    for (const char* name : {GameSounds::kRecruit, GameSounds::kArm, GameSounds::kGate,
                             GameSounds::kShot, GameSounds::kHit, GameSounds::kDeath,
                             GameSounds::kWin, GameSounds::kLose, GameSounds::kTap}) {
        const BankedSound& s = Effect(name);
        EXPECT_EQ(s.recipe.name, name);
        EXPECT_GE(s.rule.maxVoices, 1) << name;
        EXPECT_LE(s.rule.maxVoices, 4) << name;
        EXPECT_GT(s.rule.minInterval, 0.0) << name;
        EXPECT_GT(s.gain, 0.0f) << name;
        EXPECT_LT(s.gain, 1.0f) << name;
    }
    // Nine names are looked up above, so a tenth effect fails here until it is added to the list
    // and to this count.
    EXPECT_EQ(SoundBank::Effects().size(), 9u);
    EXPECT_EQ(SoundBank::Music().name, GameSounds::kMusic);
    EXPECT_LT(SoundBank::kMasterGain, 1.0f);
    EXPECT_LT(SoundBank::kMusicGain, Effect(GameSounds::kShot).gain) << "music sits under";
}

TEST(SoundBankTest, RenderingIsTheSameEachTimeAndTheNoiseOfEachSoundItsOwn) {
    const BankedSound& shot = Effect(game::GameSounds::kShot);
    EXPECT_EQ(audio::Render(shot.recipe).samples, audio::Render(shot.recipe).samples);
    // Works on a copy, so the bank's recipe keeps its seed. Nothing but the seed differs, so a
    // changed render shows that the noise depends on it.
    audio::SoundRecipe reseeded = shot.recipe;
    reseeded.seed += 1;
    EXPECT_NE(audio::Render(reseeded).samples, audio::Render(shot.recipe).samples);
    EXPECT_EQ(audio::Render(SoundBank::Music()).samples, audio::Render(SoundBank::Music()).samples);
}

TEST(SoundBankTest, TheMusicLoopsWithoutASeam) {
    const Pcm music = audio::Render(SoundBank::Music());
    // Its end runs into its start: both sides of the seam are near silence.
    EXPECT_LT(EdgePeak(music, 0.005, true), 0.01f);
    // Looping goes from the last sample straight to sample 0, so a jump between the two edges
    // would be heard on every pass.
    EXPECT_LT(EdgePeak(music, 0.002, false), 0.1f);
    EXPECT_GE(music.Seconds(), 8.0) << "long enough not to nag";
}

TEST(SoundBankTest, AWavFileHoldsTheSamples) {
    const Pcm pcm = audio::Render(Effect(game::GameSounds::kTap).recipe);
    const std::vector<uint8_t> wav = audio::WavBytes(pcm);
    // Has to stop the test on failure, because the reads below index into the bytes as far as 65.
    // The layout is a 44-byte header, then two bytes for each sample.
    ASSERT_EQ(wav.size(), 44 + pcm.samples.size() * 2);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(wav[22], 1) << "mono";
    // The rate field is four bytes, low byte first. The lower two are read here, which is enough
    // for rates under 65,536.
    EXPECT_EQ(wav[24] | (wav[25] << 8), audio::kSampleRate);
    EXPECT_EQ(wav[34], 16) << "16-bit";
    // Sample index 10 starts at byte 44 + 10 * 2 = 64, low byte first. The cast restores the sign:
    // bytes 0x38 and 0xFF join to 65336, which becomes -200.
    const int16_t tenth = static_cast<int16_t>(wav[44 + 20] | (wav[45 + 20] << 8));
    EXPECT_EQ(tenth, pcm.samples[10]);
}

// A battle next to the player: for four seconds a hundred shots a second with their hits and a
// death every few tenths, all at full volume (as close as they come), over the music.
class BattleMixTest : public ::testing::Test {
protected:
    struct Request {
        double at;
        const char* name;
    };

    // The seed is fixed, so each call gives the same list and the limited and raw mixes can be
    // compared. It holds 400 shots, 400 hits, 14 deaths, 8 recruits, 8 arms and one win: 831
    // requests.
    static std::vector<Request> Battle() {
        std::vector<Request> requests;
        uint32_t state = 12345;
        auto next = [&state] {
            // Unsigned arithmetic wraps at 32 bits by definition. The upper 24 bits divided by
            // 2^24 give a value from 0 up to but not including 1.
            state = state * 1664525u + 1013904223u;
            return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
        };
        for (int i = 0; i < 400; ++i) {
            const double at = next() * 4.0;
            requests.push_back({at, game::GameSounds::kShot});
            requests.push_back({at + 0.1 + next() * 0.1, game::GameSounds::kHit});
            if (i % 30 == 0) {
                requests.push_back({at + 0.15, game::GameSounds::kDeath});
            }
            if (i % 50 == 0) {
                requests.push_back({at, game::GameSounds::kRecruit});
                requests.push_back({at + 0.01, game::GameSounds::kArm});
            }
        }
        requests.push_back({2.0, game::GameSounds::kWin});
        // Requests are made out of time order, as a hit comes 0.1 to 0.2 s after its shot, while
        // the limiter is to be asked in the order the sounds would start.
        std::sort(requests.begin(), requests.end(),
                  [](const Request& a, const Request& b) { return a.at < b.at; });
        return requests;
    }

    // The peak of the mix, as a share of full scale; with `limit` through the voice limiter.
    static float MixPeak(bool limit, int* started = nullptr) {
        const int rate = audio::kSampleRate;
        // Six seconds hold every tail: the last request comes before 4.2 s and effects last at
        // most 1.5 s, so the mix is over by 5.7 s.
        std::vector<double> mix(static_cast<size_t>(6 * rate), 0.0);
        const Pcm music = audio::Render(SoundBank::Music());
        for (size_t i = 0; i < mix.size(); ++i) {
            mix[i] += music.samples[i % music.samples.size()] / 32767.0 * SoundBank::kMusicGain;
        }
        std::vector<Pcm> rendered;
        engine::VoiceLimiter limiter(SoundBank::kVoices);
        // Renders and rules are added in the order of Effects(), so one index serves the bank,
        // `rendered` and the limiter alike.
        for (const BankedSound& s : SoundBank::Effects()) {
            rendered.push_back(audio::Render(s.recipe));
            limiter.AddSound(s.rule);
        }
        int count = 0;
        for (const Request& r : Battle()) {
            // Each name used in Battle() must be in the bank, as the index found here goes
            // straight into `rendered`.
            int index = -1;
            for (size_t i = 0; i < SoundBank::Effects().size(); ++i) {
                if (SoundBank::Effects()[i].recipe.name == r.name) {
                    index = static_cast<int>(i);
                }
            }
            const Pcm& pcm = rendered[static_cast<size_t>(index)];
            // With `limit` false the limiter is not asked at all and each request is mixed.
            if (limit && !limiter.Admit(index, r.at, pcm.Seconds()).admitted) {
                continue;
            }
            ++count;
            const size_t from = static_cast<size_t>(r.at * rate);
            const double gain = SoundBank::Effects()[static_cast<size_t>(index)].gain;
            for (size_t i = 0; i < pcm.samples.size() && from + i < mix.size(); ++i) {
                mix[from + i] += pcm.samples[i] / 32767.0 * gain;
            }
        }
        if (started != nullptr) {
            *started = count;
        }
        double peak = 0.0;
        for (double v : mix) {
            // The sum is kept in doubles and is not clamped, so a mix that would clip shows as a
            // peak above 1.
            peak = std::max(peak, std::abs(v * SoundBank::kMasterGain));
        }
        return static_cast<float>(peak);
    }
};

TEST_F(BattleMixTest, TheLimitedMixStaysBelowFullScaleWhereTheRawVolleyClips) {
    int started = 0;
    const float limited = MixPeak(true, &started);
    const float raw = MixPeak(false);
    std::cout << "battle of " << Battle().size() << " requests: " << started << " started, peak "
              << limited << " of full scale (" << raw << " without the limiter)\n";
    EXPECT_LT(limited, 0.9f) << "headroom left";
    // Proves that the battle is dense enough to need the limiter; without this, a thin battle
    // would pass the check above for nothing.
    EXPECT_GT(raw, 1.0f) << "the volley alone would clip";
    EXPECT_GT(started, 100) << "the battle is still heard";
    // With 831 requests the half is 415, so between 101 and 414 sounds may start.
    EXPECT_LT(started, static_cast<int>(Battle().size()) / 2);
}

}  // namespace
