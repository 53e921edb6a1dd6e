#pragma once
// The engine log: three levels, one line each to standard error and to any attached sinks.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

struct LogEntry {
    LogLevel level = LogLevel::Info;
    std::string text;
};

class Log {
public:
    // The longest line kept: a longer one is cut, with its length.
    static constexpr std::size_t kMaxLineBytes = 2048;

    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Write(LogLevel level, std::string_view text);

    // Standard error gets every line unless echo is switched off (quiet runs, benchmarks).
    static void SetEcho(bool on);
    static bool Echo();

    using Sink = std::function<void(const LogEntry&)>;
    // Returns an id for RemoveSink. Sinks are called in the order they were added.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
};

// Collects every line written while it lives; tests read `entries`.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogEntry>& Entries() const { return entries_; }
    // A whole line equal to `text`.
    bool Contains(LogLevel level, std::string_view text) const;
    // A line holding `part` anywhere in it.
    bool ContainsPart(LogLevel level, std::string_view part) const;
    int Count(LogLevel level, std::string_view text) const;
    void Clear() { entries_.clear(); }

private:
    std::vector<LogEntry> entries_;
    int id_ = 0;
};

}  // namespace engine
