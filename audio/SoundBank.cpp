/*
 * Builds the data for the game's sounds as lists of tones, without rendering a sample. Small
 * helpers fill in a Tone for a steady note, a pitch glide or a noise burst, and the builders
 * gather these into one recipe per effect, with its voice rule and gain, and one recipe for the
 * music loop. Both results are made on the first call of their accessor and then shared as
 * constant references. Render later scales each recipe to its peak, so tone levels only balance
 * tones within one sound, while gain sets the loudness between sounds.
 */
#include "audio/SoundBank.h"

#include <array>

#include "game/core/GameSounds.h"

namespace audio {

namespace {

using game::GameSounds;

// Equal-tempered pitches, Hz.
constexpr float kF2 = 87.31f;
constexpr float kG2 = 98.00f;
constexpr float kA2 = 110.00f;
constexpr float kC3 = 130.81f;
constexpr float kC4 = 261.63f;
constexpr float kEb4 = 311.13f;
constexpr float kG4 = 392.00f;
constexpr float kA4 = 440.00f;
constexpr float kB4 = 493.88f;
constexpr float kC5 = 523.25f;
constexpr float kD5 = 587.33f;
constexpr float kE5 = 659.25f;
constexpr float kF5 = 698.46f;
constexpr float kG5 = 783.99f;
constexpr float kA5 = 880.00f;
constexpr float kB5 = 987.77f;
constexpr float kC6 = 1046.50f;

// A tone of one pitch.
Tone Note(Wave wave, float start, float length, float freq, float level, float decay,
          float attack = 0.004f, float release = 0.02f) {
    Tone t;
    t.wave = wave;
    t.start = start;
    t.length = length;
    t.freqStart = freq;
    t.freqEnd = freq;
    t.level = level;
    t.decay = decay;
    t.attack = attack;
    t.release = release;
    return t;
}

// A tone gliding from one pitch to another.
Tone Glide(Wave wave, float start, float length, float from, float to, float level, float decay,
           float attack = 0.003f, float release = 0.015f) {
    // Only the end pitch differs from a steady note. The glide is exponential, so halfway through
    // it stands at the geometric mean: 240 to 90 Hz passes about 147 Hz, not 165.
    Tone t = Note(wave, start, length, from, level, decay, attack, release);
    t.freqEnd = to;
    return t;
}

// A burst of noise darkened to below `lowpass` Hz.
Tone Burst(float start, float length, float lowpass, float level, float decay) {
    // The 1 Hz pitch is only a filler, since the oscillator ignores the phase for noise; the
    // low-pass alone shapes the colour. The short attack keeps the burst crisp.
    Tone t = Note(Wave::Noise, start, length, 1.0f, level, decay, 0.002f, 0.01f);
    t.lowpass = lowpass;
    return t;
}

// Length must reach past the end of the last tone, because Render drops whatever runs beyond the
// buffer and fades out the final 8 ms. The effects below leave at least 10 ms. The seed matters
// only to recipes with noise tones.
BankedSound Effect(const char* name, float length, std::vector<Tone> tones, engine::VoiceRule rule,
                   float gain, uint32_t seed = 1) {
    BankedSound sound;
    sound.recipe.name = name;
    sound.recipe.length = length;
    sound.recipe.tones = std::move(tones);
    // With the same peak for every effect, a voice's level follows from its gain: a gain of 0.30
    // puts the largest sample at 0.8 * 0.30 = 0.24 of full scale, before the master gain.
    sound.recipe.peak = 0.8f;
    sound.recipe.seed = seed;
    sound.rule = rule;
    sound.gain = gain;
    return sound;
}

std::vector<BankedSound> MakeEffects() {
    std::vector<BankedSound> effects;
    // Combat: short, dark and quiet each, since many overlap; dropped freely.
    effects.push_back(Effect(GameSounds::kShot, 0.11f,
                             {Burst(0.0f, 0.07f, 2600.0f, 0.8f, 0.02f),
                              Glide(Wave::Sine, 0.0f, 0.10f, 240.0f, 90.0f, 0.7f, 0.035f)},
                             {4, 0.045, 0}, 0.30f, 11));
    // The falling sine is the body and comes first; the noise is a 40 ms tick at its front.
    // Swapping the two would also change the noise, since its seed is mixed with the tone's index.
    effects.push_back(Effect(GameSounds::kHit, 0.13f,
                             {Glide(Wave::Sine, 0.0f, 0.12f, 190.0f, 95.0f, 1.0f, 0.04f),
                              Burst(0.0f, 0.04f, 1200.0f, 0.4f, 0.012f)},
                             {3, 0.06, 0}, 0.30f, 12));
    effects.push_back(Effect(GameSounds::kDeath, 0.40f,
                             {Glide(Wave::SoftSquare, 0.0f, 0.36f, 440.0f, 160.0f, 0.6f, 0.14f),
                              Burst(0.0f, 0.16f, 800.0f, 0.3f, 0.06f)},
                             {3, 0.08, 1}, 0.38f, 13));
    // The player's progress: bright and a little louder.
    effects.push_back(Effect(GameSounds::kRecruit, 0.12f,
                             {Glide(Wave::Sine, 0.0f, 0.11f, 420.0f, 980.0f, 1.0f, 0.05f),
                              Glide(Wave::Triangle, 0.0f, 0.08f, 840.0f, 1960.0f, 0.25f, 0.03f)},
                             {3, 0.06, 1}, 0.42f));
    // The noise click starts 10 ms ahead of two ringing sines. The upper one is a fifth above
    // (ratio about 1.5) and decays faster, so the ring grows purer as it fades.
    effects.push_back(Effect(GameSounds::kArm, 0.30f,
                             {Burst(0.0f, 0.03f, 3000.0f, 0.5f, 0.01f),
                              Note(Wave::Sine, 0.01f, 0.28f, 1318.5f, 0.8f, 0.08f),
                              Note(Wave::Sine, 0.01f, 0.22f, 1975.5f, 0.4f, 0.05f)},
                             {3, 0.07, 1}, 0.40f, 14));
    // A rising C major chord with notes 60 ms apart. Each lasts at least 200 ms, so they overlap,
    // and all four sound together from 0.18 to 0.20 s.
    effects.push_back(Effect(GameSounds::kGate, 0.48f,
                             {Note(Wave::Triangle, 0.00f, 0.20f, kC5, 0.8f, 0.10f),
                              Note(Wave::Triangle, 0.06f, 0.20f, kE5, 0.8f, 0.10f),
                              Note(Wave::Triangle, 0.12f, 0.20f, kG5, 0.8f, 0.10f),
                              Note(Wave::Triangle, 0.18f, 0.28f, kC6, 0.9f, 0.12f)},
                             {1, 0.3, 2}, 0.50f));
    // The panels and the end of a level: never dropped for combat.
    effects.push_back(
        Effect(GameSounds::kTap, 0.06f,
               {Glide(Wave::Sine, 0.0f, 0.045f, 1800.0f, 1200.0f, 1.0f, 0.015f, 0.002f, 0.01f),
                Note(Wave::Triangle, 0.0f, 0.05f, 900.0f, 0.3f, 0.02f, 0.002f, 0.01f)},
               {2, 0.05, 3}, 0.45f));
    // The gate's four pitches at half the pace, ending on a held top note with a sine an octave
    // below it. The held pair ends at 0.36 + 0.85 = 1.21 s, inside the 1.25 s buffer.
    effects.push_back(Effect(GameSounds::kWin, 1.25f,
                             {Note(Wave::Triangle, 0.00f, 0.26f, kC5, 0.7f, 0.15f),
                              Note(Wave::Triangle, 0.12f, 0.26f, kE5, 0.7f, 0.15f),
                              Note(Wave::Triangle, 0.24f, 0.26f, kG5, 0.7f, 0.15f),
                              Note(Wave::Triangle, 0.36f, 0.85f, kC6, 0.9f, 0.35f, 0.006f, 0.12f),
                              Note(Wave::Sine, 0.36f, 0.85f, kC5, 0.6f, 0.40f, 0.006f, 0.12f)},
                             {1, 1.0, 3}, 0.55f));
    // Falls through C minor (G, E flat, C) and holds the last note over a sine an octave lower.
    // That pair ends at 0.44 + 0.88 = 1.32 s, so lengthening it also means raising the 1.35 s.
    effects.push_back(
        Effect(GameSounds::kLose, 1.35f,
               {Note(Wave::Triangle, 0.00f, 0.30f, kG4, 0.8f, 0.18f),
                Note(Wave::Triangle, 0.22f, 0.30f, kEb4, 0.8f, 0.18f),
                Note(Wave::Triangle, 0.44f, 0.88f, kC4, 0.9f, 0.40f, 0.006f, 0.12f),
                Note(Wave::Sine, 0.44f, 0.88f, kC4 / 2.0f, 0.5f, 0.45f, 0.006f, 0.12f)},
               {1, 1.0, 3}, 0.55f));
    return effects;
}

SoundRecipe MakeMusic() {
    // Four bars at 100 beats a minute (9.6 s): C, G, Am, F, as a soft triangle arpeggio in
    // eighths over a bass note on the first and third beats. Every note ends inside the loop,
    // so its end meets its start in silence.
    constexpr float kBeat = 0.6f;
    constexpr float kEighth = kBeat / 2.0f;
    constexpr float kBar = 4.0f * kBeat;
    struct Chord {
        std::array<float, 4> tones;  // arpeggio: root, third, fifth, octave (or an inversion)
        float bass;
    };
    // The G and F chords are inverted so that the arpeggio stays between A4 and C6 instead of
    // leaping with each root; the separate bass note still gives the root.
    const std::array<Chord, 4> chords = {{
        {{kC5, kE5, kG5, kC6}, kC3},
        {{kB4, kD5, kG5, kB5}, kG2},
        {{kA4, kC5, kE5, kA5}, kA2},
        {{kA4, kC5, kF5, kA5}, kF2},
    }};
    // Indices into a chord's tones, one per eighth. Eight steps of 0.3 s fill the 2.4 s bar
    // exactly; a longer pattern would run into the next bar, and past the loop's end in the last
    // one.
    constexpr std::array<int, 8> kPattern = {0, 1, 2, 3, 2, 1, 0, 1};
    SoundRecipe music;
    music.name = GameSounds::kMusic;
    music.length = 4.0f * kBar;
    music.peak = 0.8f;
    for (size_t bar = 0; bar < chords.size(); ++bar) {
        const float barStart = static_cast<float>(bar) * kBar;
        for (size_t i = 0; i < kPattern.size(); ++i) {
            const float start = barStart + static_cast<float>(i) * kEighth;
            const float pitch = chords[bar].tones[static_cast<size_t>(kPattern[i])];
            // Even steps fall on the beat and are played louder than the ones between.
            const float accent = i % 2 == 0 ? 0.38f : 0.28f;
            // At 0.28 s the note ends 20 ms before the next eighth. The last one starts at 7.2 +
            // 2.1 = 9.3 s and ends at 9.58 s, before the loop's end at 9.6 s.
            music.tones.push_back(
                Note(Wave::Triangle, start, 0.28f, pitch, accent, 0.16f, 0.005f, 0.03f));
        }
        for (int beat : {0, 2}) {
            const float start = barStart + static_cast<float>(beat) * kBeat;
            // Sounds an octave above the table's pitch, so kF2 plays at 174.62 Hz, still under the
            // lowest arpeggio note. Its 1.1 s fits within the two beats (1.2 s) before the next
            // bass note.
            music.tones.push_back(Note(Wave::Triangle, start, 1.1f, chords[bar].bass * 2.0f, 0.45f,
                                       0.55f, 0.01f, 0.12f));
        }
    }
    return music;
}

}  // namespace

// The list is built once and lives until the program ends, so callers may keep references to its
// entries.
const std::vector<BankedSound>& SoundBank::Effects() {
    static const std::vector<BankedSound> effects = MakeEffects();
    return effects;
}

const SoundRecipe& SoundBank::Music() {
    static const SoundRecipe music = MakeMusic();
    return music;
}

}  // namespace audio
