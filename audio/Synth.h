#pragma once
// A small synthesiser that renders a sound recipe (a few tones: oscillators or noise, each with
// a pitch glide and an envelope) into 16-bit mono PCM. Deterministic: the same recipe gives the
// same samples on every machine (noise comes from the recipe's seed, no library random).
//
// Every rendered sound is clean by construction: each tone rises from zero (a raised-cosine
// attack) and falls back to exactly zero at its end (a raised-cosine release), a DC blocker
// takes out any offset, the whole buffer fades in over kEdgeFadeIn and out over kEdgeFadeOut
// seconds, and it is scaled so its largest sample is `peak` of full scale.
#include <cstdint>
#include <string>
#include <vector>

namespace audio {

enum class Wave {
    Sine,
    Triangle,
    SoftSquare,  // the first three odd harmonics of a square: hollow, never harsh
    Noise,       // white noise, optionally darkened by `lowpass`
};

struct Tone {
    Wave wave = Wave::Sine;
    float start = 0.0f;        // seconds into the sound
    float length = 0.1f;       // seconds, attack to the end of the release
    float attack = 0.004f;     // seconds from zero to full
    float decay = 0.0f;        // time constant of the fall after the attack, seconds (0: sustained)
    float release = 0.01f;     // seconds of fade to zero at the end of `length`
    float freqStart = 440.0f;  // Hz; the pitch glides exponentially to freqEnd over `length`
    float freqEnd = 440.0f;
    float level = 1.0f;    // relative amplitude
    float lowpass = 0.0f;  // Hz, one-pole low-pass on this tone (0: none)
};

struct SoundRecipe {
    std::string name;
    float length = 0.2f;  // seconds of the whole sound
    std::vector<Tone> tones;
    float peak = 0.8f;  // the largest sample, as a share of full scale
    uint32_t seed = 1;  // for noise tones
};

struct Pcm {
    int rate = 0;  // samples per second
    std::vector<int16_t> samples;

    double Seconds() const { return rate > 0 ? static_cast<double>(samples.size()) / rate : 0.0; }
};

// What the clean-sound checks look at, as shares of full scale.
struct PcmStats {
    double seconds = 0.0;
    float peak = 0.0f;  // largest |sample|
    float rms = 0.0f;
    float dc = 0.0f;        // the mean sample
    float firstAbs = 0.0f;  // |first sample|
    float lastAbs = 0.0f;   // |last sample|
    float maxStep = 0.0f;   // largest change between neighbouring samples
};

inline constexpr int kSampleRate = 22050;
inline constexpr float kEdgeFadeIn = 0.002f;
inline constexpr float kEdgeFadeOut = 0.008f;

Pcm Render(const SoundRecipe& recipe, int rate = kSampleRate);
PcmStats Measure(const Pcm& pcm);

// A RIFF/WAVE file of the samples (16-bit mono PCM), for the developer's sound report.
std::vector<uint8_t> WavBytes(const Pcm& pcm);

}  // namespace audio
