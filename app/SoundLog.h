#pragma once
// `throng play --sound-log FILE`: every request the game makes of the sound service, one JSON
// object a line, on the clock of the sound recording (the seconds of sound mixed when it was
// made): {"seconds": 1.25, "kind": "effect", "name": "shot", "volume": 0.8, "unheard": ""}.
// `kind` is "effect", "music" (the loop asked for) or "stop music"; `unheard` says why it is not
// played ("sound off", "music off", "paused", "too far"), empty when it went to the device. What
// the device then makes of it (its voice limits) is in the recording.
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/services/Audio.h"

namespace app {

class SoundLog {
public:
    // Creates `file` (an existing one is replaced). False with `error` when it cannot be written.
    bool Open(const std::filesystem::path& file, std::string& error);
    void Write(double seconds, const engine::SoundRequest& request);
    // Closes the file. False with `error` when a line could not be written.
    bool Close(std::string& error);

private:
    std::filesystem::path file_;
    std::ofstream out_;
};

}  // namespace app
