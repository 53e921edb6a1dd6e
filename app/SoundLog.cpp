/*
 * Writes sound requests to a text file, one JSON object a line, between Open and Close. Write
 * checks no errors itself: a failure stays in the stream's state, and Close reports it.
 */
#include "app/SoundLog.h"

#include <nlohmann/json.hpp>

namespace app {

namespace {

const char* KindName(engine::SoundRequest::Kind kind) {
    switch (kind) {
        case engine::SoundRequest::Kind::Effect:
            return "effect";
        case engine::SoundRequest::Kind::Music:
            return "music";
        case engine::SoundRequest::Kind::StopMusic:
            return "stop music";
    }
    // Reached only by a value outside the enum.
    return "effect";
}

}  // namespace

bool SoundLog::Open(const std::filesystem::path& file, std::string& error) {
    file_ = file;
    out_.open(file, std::ios::trunc);
    if (!out_) {
        error = "cannot write the sound log " + file.string();
        return false;
    }
    return true;
}

// Without an open file the request is dropped silently.
void SoundLog::Write(double seconds, const engine::SoundRequest& request) {
    if (!out_.is_open()) {
        return;
    }
    const nlohmann::json line = {{"seconds", seconds},
                                 {"kind", KindName(request.kind)},
                                 {"name", std::string(request.name)},
                                 {"volume", request.volume},
                                 {"unheard", std::string(request.unheard)}};
    // Without an indent argument dump gives a single line and escapes line breaks inside strings,
    // which keeps one object to a line.
    out_ << line.dump() << '\n';
}

bool SoundLog::Close(std::string& error) {
    if (!out_.is_open()) {
        return true;
    }
    out_.close();
    // Covers the final flush as well as earlier writes.
    if (!out_) {
        error = "cannot write the sound log " + file_.string();
        return false;
    }
    return true;
}

}  // namespace app
