#pragma once
// The analytics service: the game reports when a level starts and how it finished. The
// interface builds the events; an implementation sends them somewhere. The default appends
// JSON lines to a file, the test double records them.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct AnalyticsEvent {
    static constexpr const char* kGameStarted = "game_started";
    static constexpr const char* kGameFinished = "game_finished";

    std::string name;  // kGameStarted or kGameFinished
    std::string level;
    bool levelComplete = false;  // Finished events only.
    float score = 0;             // Finished events only.
    std::map<std::string, std::string> properties;
};

class Analytics {
public:
    using Observer = std::function<void(const AnalyticsEvent&)>;

    virtual ~Analytics() = default;

    virtual void GameStarted(const std::string& level);
    // `properties` may be null.
    virtual void GameFinished(bool levelComplete, float score, const std::string& level,
                              const std::map<std::string, std::string>* properties);

    // Called with every event after it was sent (a trace writer listens here); an empty
    // function removes it.
    void SetObserver(Observer observer) { observer_ = std::move(observer); }

protected:
    virtual void Send(const AnalyticsEvent& event) = 0;
    // Sends the event, then tells the observer.
    void Emit(const AnalyticsEvent& event);

private:
    Observer observer_;
};

// Appends one JSON object per event to a file, one line each, flushed at once:
//   {"event":"game_started","level":"3"}
//   {"event":"game_finished","level":"3","levelComplete":true,"score":12.5,
//    "properties":{"time":"41"}}
// (`properties` only when there are some). The folder is created when missing. The file is
// opened only as a regular file and never through a symbolic link. A write that fails logs an
// error and the next event tries again; the game carries on either way.
class JsonLinesAnalytics : public Analytics {
public:
    explicit JsonLinesAnalytics(std::filesystem::path file);
    ~JsonLinesAnalytics() override;
    JsonLinesAnalytics(const JsonLinesAnalytics&) = delete;
    JsonLinesAnalytics& operator=(const JsonLinesAnalytics&) = delete;

    const std::filesystem::path& File() const { return file_; }
    // The JSON line written for an event, without the newline.
    static std::string ToJsonLine(const AnalyticsEvent& event);

protected:
    void Send(const AnalyticsEvent& event) override;

private:
    bool Open();
    void Close();

    std::filesystem::path file_;
    std::FILE* out_ = nullptr;
};

// Keeps every event in `events`, for tests.
class RecordingAnalytics : public Analytics {
public:
    std::vector<AnalyticsEvent> events;

protected:
    void Send(const AnalyticsEvent& event) override { events.push_back(event); }
};

}  // namespace engine
