// The developer's sound report: renders every sound of the bank and the music loop, writes each
// as NAME.wav into the folder given (nothing is written without one), and prints a table of the
// numbers that tell a clean sound: length, peak, RMS, DC offset, the first and last samples and
// the largest step between neighbouring samples, all as shares of full scale, and under each
// sound its envelope (the peak of every 10 ms as a digit, the first 1.2 s).
//
//   throng_sounds [FOLDER]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio/SoundBank.h"
#include "audio/Synth.h"

namespace {

bool Write(const std::filesystem::path& file, const audio::Pcm& pcm) {
    const std::vector<uint8_t> bytes = audio::WavBytes(pcm);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool Report(const audio::SoundRecipe& recipe, float gain, const std::filesystem::path& folder) {
    const audio::Pcm pcm = audio::Render(recipe);
    const audio::PcmStats s = audio::Measure(pcm);
    std::printf("%-8s %6.3f s %6.3f %6.3f %+8.5f %7.5f %7.5f %6.3f %5.2f %6.1f KiB\n",
                recipe.name.c_str(), s.seconds, s.peak, s.rms, s.dc, s.firstAbs, s.lastAbs,
                s.maxStep, gain, static_cast<double>(pcm.samples.size() * 2) / 1024.0);
    // The envelope: the peak of each 10 ms as a digit, 0 (silence) to 9 (full scale).
    std::string envelope;
    const size_t block = static_cast<size_t>(pcm.rate / 100);
    for (size_t at = 0; at < pcm.samples.size() && envelope.size() < 120; at += block) {
        int peak = 0;
        for (size_t i = at; i < std::min(at + block, pcm.samples.size()); ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(pcm.samples[i])));
        }
        envelope += static_cast<char>('0' + std::min(9, peak * 10 / 32768));
    }
    std::printf("         %s\n", envelope.c_str());
    if (folder.empty()) {
        return true;
    }
    const std::filesystem::path file = folder / (recipe.name + ".wav");
    if (!Write(file, pcm)) {
        std::fprintf(stderr, "throng_sounds: could not write %s\n", file.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: throng_sounds [FOLDER]\n");
        return 2;
    }
    std::filesystem::path folder;
    if (argc == 2) {
        folder = argv[1];
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            std::fprintf(stderr, "throng_sounds: the folder %s does not exist\n", argv[1]);
            return 2;
        }
    }
    std::printf("%-8s %8s %6s %6s %8s %7s %7s %6s %5s %10s\n", "sound", "length", "peak", "rms",
                "dc", "first", "last", "step", "gain", "size");
    bool ok = true;
    for (const audio::BankedSound& sound : audio::SoundBank::Effects()) {
        ok = Report(sound.recipe, sound.gain, folder) && ok;
    }
    ok = Report(audio::SoundBank::Music(), audio::SoundBank::kMusicGain, folder) && ok;
    std::printf("rate %d Hz, master gain %.2f, %d effect voices\n", audio::kSampleRate,
                static_cast<double>(audio::SoundBank::kMasterGain), audio::SoundBank::kVoices);
    return ok ? 0 : 1;
}
