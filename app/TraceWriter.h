#pragma once
// The trace of a headless run (`throng run --trace FILE`): one JSON object per line, each with
// the game time `t` in seconds (rounded to the millisecond) and its `type` first. While attached
// to an engine it copies every log line ("log") and every analytics event ("analytics") into
// the trace; the run adds its own records (snapshots, level starts and ends, taps). Analytics
// events still reach the engine's own analytics service: the writer only listens.
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace engine {
class Analytics;
class Engine;
}  // namespace engine

namespace app {

class TraceWriter {
public:
    TraceWriter() = default;
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // Creates (or empties) the trace file; false with the reason when it cannot be written.
    bool Open(const std::string& file, std::string& error);
    // Starts copying the log and the analytics events of `engine`. Detach before the engine
    // goes away.
    void Attach(engine::Engine& engine);
    // Stops copying and flushes what was written (Good() then tells whether all of it was).
    void Detach();

    // Writes one record: `t` (the current game time), `type`, then the members of `fields`.
    void Write(const std::string& type, const nlohmann::ordered_json& fields = {});

    // False once a line could not be written.
    bool Good() const { return good_; }
    const std::string& File() const { return file_; }

    // Game seconds rounded to the millisecond, as the trace and the summary show them.
    static double Seconds(double t);

private:
    std::ofstream out_;
    std::string file_;
    bool good_ = true;
    int sink_ = 0;
    engine::Analytics* analytics_ = nullptr;
};

}  // namespace app
