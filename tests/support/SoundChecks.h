#pragma once
// What the sound tests measure in mixed samples (16-bit, shares of full scale): a WAV file read
// back, the peak and RMS of a stretch, the largest step between neighbours (a click), and where
// the sound ends.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testing_support {

struct Recording {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;

    double Seconds() const { return rate > 0 ? static_cast<double>(samples.size()) / rate : 0.0; }
    size_t At(double seconds) const {
        return std::min(samples.size(), static_cast<size_t>(std::max(seconds, 0.0) * rate));
    }
};

// A 16-bit PCM WAV file with the 44-byte header; empty (rate 0) when it is not one.
inline Recording ReadWav(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    Recording r;
    if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE") {
        return r;
    }
    auto u32 = [&bytes](size_t at) {
        return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     static_cast<uint32_t>(bytes[at + 3]) << 24);
    };
    const uint32_t dataBytes = u32(40);
    if (44 + static_cast<size_t>(dataBytes) != bytes.size() || u32(4) != 36 + dataBytes) {
        return r;
    }
    r.channels = bytes[22] | bytes[23] << 8;
    r.rate = static_cast<int>(u32(24));
    for (size_t at = 44; at + 1 < bytes.size(); at += 2) {
        r.samples.push_back(static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8));
    }
    return r;
}

// The mixer dithers its 16-bit output: silence is within a step of zero.
inline constexpr float kSilence = 2.0f / 32768.0f;

inline float Share(int16_t s) {
    return static_cast<float>(s) / 32768.0f;
}

inline float Peak(const std::vector<int16_t>& s, size_t from, size_t to) {
    float peak = 0.0f;
    for (size_t i = from; i < std::min(to, s.size()); ++i) {
        peak = std::max(peak, std::fabs(Share(s[i])));
    }
    return peak;
}

inline float Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i, ++n) {
        sum += static_cast<double>(Share(s[i])) * Share(s[i]);
    }
    return n > 0 ? static_cast<float>(std::sqrt(sum / static_cast<double>(n))) : 0.0f;
}

// The largest change between neighbouring samples in [from, to).
inline float MaxStep(const std::vector<int16_t>& s, size_t from, size_t to) {
    float step = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < std::min(to, s.size()); ++i) {
        step = std::max(step, std::fabs(Share(s[i]) - Share(s[i - 1])));
    }
    return step;
}

// One past the last sample that is not silence (0 when all are).
inline size_t SoundEnd(const std::vector<int16_t>& s) {
    size_t end = s.size();
    while (end > 0 && std::abs(s[end - 1]) <= 1) {
        --end;
    }
    return end;
}

}  // namespace testing_support
