/*
 * Turns frame times into a whole number of samples, has the device mix them and appends them to a
 * WAV file. The count of samples written is also the device's clock, so each block moves the time
 * on for the fades and the limiter. Open writes a header with empty sizes, Frame adds samples, and
 * Close goes back to fill in the sizes.
 */
#include "audio/SoundRecorder.h"

#include <cmath>

#include "audio/OpenAlAudio.h"
#include "audio/Synth.h"

namespace audio {

namespace {

// Where the RIFF chunk's and the data chunk's sizes sit in the 44-byte header.
constexpr std::streamoff kRiffSizeAt = 4;
constexpr std::streamoff kDataSizeAt = 40;
constexpr int64_t kHeaderBytes = 44;

// Writes little-endian on any host. It leaves the write position inside the header, so it may run
// only after the last samples.
void PutU32(std::ofstream& out, std::streamoff at, uint32_t value) {
    out.seekp(at);
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                           static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
    out.write(bytes, 4);
}

}  // namespace

SoundRecorder::SoundRecorder(OpenAlAudio& device) : device_(device) {
    // The clock refers to this object, so the destructor must replace it; the device itself has to
    // outlive the recorder.
    device_.SetClock([this] { return Seconds(); });
}

SoundRecorder::~SoundRecorder() {
    std::string ignored;
    Close(ignored);
    // The device may outlive the recording: its clock stands at the recording's end.
    const double end = Seconds();
    device_.SetClock([end] { return end; });
}

double SoundRecorder::Seconds() const {
    return static_cast<double>(written_) / OpenAlAudio::kRecordRate;
}

bool SoundRecorder::Open(const std::filesystem::path& file, std::string& error) {
    file_ = file;
    out_.open(file, std::ios::binary | std::ios::trunc);
    // The header of an empty recording; its sizes are set at the end.
    const std::vector<uint8_t> header = WavBytes(Pcm{OpenAlAudio::kRecordRate, {}});
    out_.write(reinterpret_cast<const char*>(header.data()),
               static_cast<std::streamsize>(header.size()));
    // One check covers both a failed open and a failed header write.
    if (!out_) {
        error = "cannot write the sound recording " + file.string();
        return false;
    }
    return true;
}

bool SoundRecorder::Frame(double seconds, std::string& error) {
    if (!out_.is_open()) {
        error = "the sound recording is not open";
        return false;
    }
    // Rounding the running total, not each frame, keeps the error from building up: at 60 frames a
    // second a frame is 367.5 samples, and two frames give 735. A frame too short for a sample is
    // carried into the next.
    elapsed_ += seconds;
    const int64_t due = static_cast<int64_t>(std::llround(elapsed_ * OpenAlAudio::kRecordRate));
    const int64_t count = due - written_;
    if (count <= 0) {
        return true;
    }
    block_.assign(static_cast<size_t>(count), 0);
    device_.Mix(block_.data(), static_cast<int>(count));
    out_.write(reinterpret_cast<const char*>(block_.data()),
               static_cast<std::streamsize>(count * 2));
    written_ = due;
    if (!out_) {
        error = "cannot write the sound recording " + file_.string();
        return false;
    }
    return true;
}

bool SoundRecorder::Close(std::string& error) {
    if (!out_.is_open()) {
        return true;
    }
    const int64_t dataBytes = written_ * 2;
    // The RIFF size leaves out its own tag and size field, 8 bytes. One second is 44100 data
    // bytes, giving 44136 here.
    PutU32(out_, kRiffSizeAt, static_cast<uint32_t>(kHeaderBytes - 8 + dataBytes));
    PutU32(out_, kDataSizeAt, static_cast<uint32_t>(dataBytes));
    out_.close();
    if (!out_) {
        error = "cannot write the sound recording " + file_.string();
        return false;
    }
    return true;
}

}  // namespace audio
