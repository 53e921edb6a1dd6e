#include "engine/core/Log.h"

#include <cstdio>
#include <utility>

namespace engine {
namespace {

struct SinkEntry {
    int id;
    Log::Sink sink;
};

struct LogState {
    bool echo = true;
    int nextId = 1;
    std::vector<SinkEntry> sinks;
};

LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

void Log::Write(LogLevel level, std::string_view text) {
    // A line stays a line of a log: text quoted from a file is cut to an excerpt where it is
    // written into a message; what is longer still is cut here.
    std::string cut;
    if (text.size() > kMaxLineBytes) {
        cut = std::string(text.substr(0, kMaxLineBytes)) + "... (" + std::to_string(text.size()) +
              " bytes)";
        text = cut;
    }
    LogState& state = State();
    if (state.echo) {
        std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()),
                     text.data());
    }
    if (state.sinks.empty()) {
        return;
    }
    LogEntry entry{level, std::string(text)};
    // A sink may add or remove sinks; call the ones present when the line was written.
    std::vector<SinkEntry> sinks = state.sinks;
    for (const SinkEntry& s : sinks) {
        s.sink(entry);
    }
}

void Log::SetEcho(bool on) {
    State().echo = on;
}
bool Log::Echo() {
    return State().echo;
}

int Log::AddSink(Sink sink) {
    LogState& state = State();
    int id = state.nextId++;
    state.sinks.push_back({id, std::move(sink)});
    return id;
}

void Log::RemoveSink(int id) {
    auto& sinks = State().sinks;
    for (auto it = sinks.begin(); it != sinks.end(); ++it) {
        if (it->id == id) {
            sinks.erase(it);
            return;
        }
    }
}

LogCapture::LogCapture() {
    id_ = Log::AddSink([this](const LogEntry& e) { entries_.push_back(e); });
}

LogCapture::~LogCapture() {
    Log::RemoveSink(id_);
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    return Count(level, text) > 0;
}

bool LogCapture::ContainsPart(LogLevel level, std::string_view part) const {
    for (const LogEntry& e : entries_) {
        if (e.level == level && e.text.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

int LogCapture::Count(LogLevel level, std::string_view text) const {
    int n = 0;
    for (const LogEntry& e : entries_) {
        if (e.level == level && e.text == text) {
            ++n;
        }
    }
    return n;
}

}  // namespace engine
