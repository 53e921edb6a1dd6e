/*
 * Renders a recipe by adding its tones into one buffer of doubles, then cleaning, fading and
 * scaling that buffer into 16-bit samples. Each tone runs its own oscillator, low-pass and
 * envelope from its start time, and shares nothing with other tones but the buffer. Measure reads
 * the finished samples back as statistics, and WavBytes wraps them in a file image.
 */
#include "audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace audio {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The DC blocker's corner, well below anything the sounds hold.
constexpr double kDcCornerHz = 20.0;

// A raised-cosine ramp from 0 (x = 0) to 1 (x = 1).
double Ramp(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
}

// The gain at u seconds into the tone, as a product of attack, decay and release. Since they
// multiply, a release that overlaps the attack or a slow decay still ends at zero.
double Envelope(const Tone& tone, double u) {
    double env = 1.0;
    if (tone.attack > 0.0f && u < tone.attack) {
        env *= Ramp(u / tone.attack);
    }
    if (tone.decay > 0.0f && u > tone.attack) {
        env *= std::exp(-(u - tone.attack) / tone.decay);
    }
    const double releaseFrom = tone.length - tone.release;
    if (tone.release > 0.0f && u > releaseFrom) {
        env *= 1.0 - Ramp((u - releaseFrom) / tone.release);
    }
    return env;
}

// xorshift32: a fixed generator, so noise is the same everywhere.
struct Noise {
    uint32_t state;
    // A zero state would stay zero under the shifts and give a constant instead of noise, so a
    // zero seed is swapped for a fixed one.
    explicit Noise(uint32_t seed) : state(seed != 0 ? seed : 0x9E3779B9u) {}
    double Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The state runs from 1 to 4294967295, which maps to just above -1 up to 1.
        return static_cast<double>(state) / 2147483647.5 - 1.0;
    }
};

// The phase is in radians and wraps at a full turn; the soft square's harmonics are whole
// multiples, so the wrap makes no jump. Its sum peaks near 0.93, or 0.84 after the factor, so it
// stays within one.
double Oscillator(Wave wave, double phase, Noise& noise) {
    switch (wave) {
        case Wave::Sine:
            return std::sin(phase);
        case Wave::Triangle:
            return (2.0 / std::numbers::pi) * std::asin(std::sin(phase));
        case Wave::SoftSquare:
            return (std::sin(phase) + std::sin(3.0 * phase) / 3.0 + std::sin(5.0 * phase) / 5.0) *
                   0.9;
        case Wave::Noise:
            return noise.Next();
    }
    return 0.0;
}

void AddTone(const Tone& tone, size_t toneIndex, uint32_t seed, int rate,
             std::vector<double>& mix) {
    // Written as a negated test so that a NaN length is skipped too. A negative start would not
    // convert to a valid index.
    if (!(tone.length > 0.0f) || tone.start < 0.0f) {
        return;
    }
    const size_t first = static_cast<size_t>(std::lround(tone.start * rate));
    const size_t count = static_cast<size_t>(std::lround(tone.length * rate));
    // Mixing in the tone's index gives two noise tones of one recipe different noise. The unsigned
    // arithmetic wraps by design of the type.
    Noise noise(seed * 2654435761u + static_cast<uint32_t>(toneIndex) * 40503u + 1u);
    // A floor of 1 Hz keeps the glide's ratio finite and above zero.
    const double f0 = std::max(tone.freqStart, 1.0f);
    const double f1 = std::max(tone.freqEnd, 1.0f);
    // The share of the distance to the new sample that the filter covers each step: about 0.29 for
    // 1200 Hz at 22050 samples a second. At 1 the filter passes the input unchanged.
    const double alpha = tone.lowpass > 0.0f ? 1.0 - std::exp(-kTwoPi * tone.lowpass / rate) : 1.0;
    // The exponential glide as a fixed ratio from one sample to the next.
    const double glide = std::pow(f1 / f0, 1.0 / (static_cast<double>(tone.length) * rate));
    double freq = f0;
    double phase = 0.0;
    double filtered = 0.0;
    for (size_t i = 0; i < count && first + i < mix.size(); ++i, freq *= glide) {
        const double u = static_cast<double>(i) / rate;
        const double raw = Oscillator(tone.wave, phase, noise);
        filtered += alpha * (raw - filtered);
        mix[first + i] += tone.level * Envelope(tone, u) * filtered;
        // Adding up the phase step by step keeps the wave continuous while the frequency glides;
        // computing it from time and the current frequency would make it jump.
        phase = std::fmod(phase + kTwoPi * freq / rate, kTwoPi);
    }
}

}  // namespace

// The order of the stages matters. The DC blocker leaves a tail, so the edge fades come after it,
// and scaling comes last so that the largest sample of the finished sound meets the peak.
Pcm Render(const SoundRecipe& recipe, int rate) {
    Pcm pcm;
    pcm.rate = rate;
    // A bad rate or length gives a Pcm without samples, which Measure and WavBytes both accept.
    if (rate <= 0 || !(recipe.length > 0.0f)) {
        return pcm;
    }
    std::vector<double> mix(static_cast<size_t>(std::lround(recipe.length * rate)), 0.0);
    for (size_t t = 0; t < recipe.tones.size(); ++t) {
        AddTone(recipe.tones[t], t, recipe.seed, rate, mix);
    }
    // DC blocker: y[n] = x[n] - x[n-1] + R y[n-1].
    const double r = 1.0 - kTwoPi * kDcCornerHz / rate;
    double previousIn = 0.0;
    double previousOut = 0.0;
    for (double& v : mix) {
        const double out = v - previousIn + r * previousOut;
        previousIn = v;
        previousOut = out;
        v = out;
    }
    // Edge fades: the first and last samples are exactly zero.
    const size_t fadeIn = std::min(mix.size(), static_cast<size_t>(kEdgeFadeIn * rate) + 1);
    const size_t fadeOut = std::min(mix.size(), static_cast<size_t>(kEdgeFadeOut * rate) + 1);
    for (size_t i = 0; i < fadeIn; ++i) {
        mix[i] *= Ramp(static_cast<double>(i) / static_cast<double>(fadeIn));
    }
    for (size_t i = 0; i < fadeOut; ++i) {
        mix[mix.size() - 1 - i] *= Ramp(static_cast<double>(i) / static_cast<double>(fadeOut));
    }
    double largest = 0.0;
    for (double v : mix) {
        largest = std::max(largest, std::abs(v));
    }
    // A silent mix gets a scale of zero instead of a division by zero. A peak of 0.8 makes the
    // largest sample 26214.
    const double scale = largest > 0.0 ? std::clamp(recipe.peak, 0.0f, 1.0f) / largest : 0.0;
    pcm.samples.reserve(mix.size());
    for (double v : mix) {
        const long s = std::lround(v * scale * 32767.0);
        pcm.samples.push_back(static_cast<int16_t>(std::clamp(s, -32767L, 32767L)));
    }
    return pcm;
}

PcmStats Measure(const Pcm& pcm) {
    PcmStats stats;
    stats.seconds = pcm.Seconds();
    if (pcm.samples.empty()) {
        return stats;
    }
    double sum = 0.0;
    double squares = 0.0;
    // Starting from the first sample makes its own step zero, so a jump from silence at the start
    // shows in firstAbs, not in maxStep.
    int previous = pcm.samples.front();
    int peak = 0;
    int step = 0;
    for (int16_t s : pcm.samples) {
        sum += s;
        squares += static_cast<double>(s) * s;
        peak = std::max(peak, std::abs(static_cast<int>(s)));
        step = std::max(step, std::abs(s - previous));
        previous = s;
    }
    const double n = static_cast<double>(pcm.samples.size());
    constexpr double kFull = 32767.0;
    stats.peak = static_cast<float>(peak / kFull);
    stats.rms = static_cast<float>(std::sqrt(squares / n) / kFull);
    stats.dc = static_cast<float>(sum / n / kFull);
    stats.firstAbs = static_cast<float>(std::abs(pcm.samples.front()) / kFull);
    stats.lastAbs = static_cast<float>(std::abs(pcm.samples.back()) / kFull);
    // A swing from one extreme to the other counts as about 2, so this share can exceed one.
    stats.maxStep = static_cast<float>(step / kFull);
    return stats;
}

// With no samples the result is the bare 44-byte header, which the recorder writes first and
// completes later.
std::vector<uint8_t> WavBytes(const Pcm& pcm) {
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.samples.size() * 2);
    std::vector<uint8_t> out(44 + static_cast<size_t>(dataBytes));
    size_t at = 0;
    auto u32 = [&out, &at](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out[at++] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    auto u16 = [&out, &at](uint16_t v) {
        out[at++] = static_cast<uint8_t>(v);
        out[at++] = static_cast<uint8_t>(v >> 8);
    };
    auto tag = [&out, &at](const char* t) {
        for (int i = 0; i < 4; ++i) {
            out[at++] = static_cast<uint8_t>(t[i]);
        }
    };
    tag("RIFF");
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(static_cast<uint32_t>(pcm.rate));
    // Bytes per second: two for each mono sample, so 44100 at a rate of 22050. The next two fields
    // are the bytes per sample frame and the bits per sample.
    u32(static_cast<uint32_t>(pcm.rate) * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(dataBytes);
    for (int16_t s : pcm.samples) {
        u16(static_cast<uint16_t>(s));
    }
    return out;
}

}  // namespace audio
