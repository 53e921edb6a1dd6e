/*
 * Appends records to a file as JSON lines, taking them from direct Write calls and, between Attach
 * and Detach, from a log sink and an analytics observer that end in the same Write. Both callbacks
 * hold `this`, so they must be gone before the writer is; the destructor sees to that. Before
 * Open, Write does nothing.
 */
#include "app/TraceWriter.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/services/Analytics.h"

namespace app {

TraceWriter::~TraceWriter() {
    Detach();
}

bool TraceWriter::Open(const std::string& file, std::string& error) {
    file_ = file;
    out_.open(file, std::ios::binary | std::ios::trunc);
    if (!out_) {
        error = file + ": cannot write the trace file";
        return false;
    }
    return true;
}

void TraceWriter::Attach(engine::Engine& engine) {
    // Without this a second Attach would leave the earlier sink in place and log each line twice.
    Detach();
    sink_ = engine::Log::AddSink([this](const engine::LogEntry& entry) {
        Write("log", {{"level", engine::LogLevelName(entry.level)}, {"text", entry.text}});
    });
    analytics_ = &engine.GetAnalytics();
    analytics_->SetObserver([this](const engine::AnalyticsEvent& event) {
        nlohmann::ordered_json fields{{"event", event.name}, {"level", event.level}};
        if (event.name == engine::AnalyticsEvent::kGameFinished) {
            fields["levelComplete"] = event.levelComplete;
            fields["score"] = event.score;
            if (!event.properties.empty()) {
                fields["properties"] = event.properties;
            }
        }
        Write("analytics", fields);
    });
}

void TraceWriter::Detach() {
    if (sink_ != 0) {
        engine::Log::RemoveSink(sink_);
        sink_ = 0;
    }
    if (analytics_ != nullptr) {
        analytics_->SetObserver({});
        analytics_ = nullptr;
    }
    // Flushing brings out a write error the buffer was still hiding. The file stays open, so Write
    // goes on working after a Detach.
    if (out_.is_open()) {
        out_.flush();
        good_ = good_ && static_cast<bool>(out_);
    }
}

void TraceWriter::Write(const std::string& type, const nlohmann::ordered_json& fields) {
    if (!out_.is_open()) {
        return;
    }
    // Records may be written with no engine alive; they get the time 0.
    const double now = engine::Engine::TryCurrent() ? engine::Time::timeAsDouble() : 0.0;
    nlohmann::ordered_json line{{"t", Seconds(now)}, {"type", type}};
    for (const auto& member : fields.items()) {
        line[member.key()] = member.value();
    }
    // A log line is any text: bytes that are not UTF-8 are written as U+FFFD.
    out_ << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    if (!out_) {
        good_ = false;
    }
}

double TraceWriter::Seconds(double t) {
    return std::round(t * 1000.0) / 1000.0;
}

}  // namespace app
