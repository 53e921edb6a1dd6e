#pragma once
// Records what a recording device (OpenAlAudio::TryOpenRecording) mixes, frame by frame, into a
// WAV file: 16-bit mono PCM at OpenAlAudio::kRecordRate, written as it goes, its sizes set when
// it is closed. The device's clock becomes the recording's (the samples mixed so far), so the
// sound's fades and the voice limiter run on the recorded time, however fast the frames go.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace audio {

class OpenAlAudio;

class SoundRecorder {
public:
    explicit SoundRecorder(OpenAlAudio& device);
    ~SoundRecorder();
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    // Creates `file` (an existing one is replaced). False with `error` when it cannot be
    // written.
    bool Open(const std::filesystem::path& file, std::string& error);
    // Mixes and writes the samples of the next `seconds` (a frame's). False with `error` when
    // the file could not be written.
    bool Frame(double seconds, std::string& error);
    // Sets the file's sizes and closes it. False with `error` when that failed.
    bool Close(std::string& error);

    // The recorded time so far, in seconds.
    double Seconds() const;
    int64_t Samples() const { return written_; }

private:
    OpenAlAudio& device_;
    std::filesystem::path file_;
    std::ofstream out_;
    double elapsed_ = 0.0;
    int64_t written_ = 0;
    std::vector<int16_t> block_;
};

}  // namespace audio
