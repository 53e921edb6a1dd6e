/*
 * Checks how game events reach a JSON-lines log file, an observer callback and an in-memory
 * recorder. The file tests write events through JsonLinesAnalytics into a folder of their own,
 * then read the file back line by line and parse each line by itself. They also put obstacles at
 * the log's path and expect an error in the log rather than a hang or damage to other files. The
 * recorder test checks the order of recording and telling.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/services/Analytics.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Binary mode keeps the bytes as written. A last piece without a newline still counts as a line,
// which the half-written case relies on, and a file that cannot be opened gives an empty list.
std::vector<std::string> ReadLines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name keep the folders of tests running side by side apart.
        dir = fs::temp_directory_path() /
              ("throng-analytics-" + std::to_string(::getpid()) + "-" + info->name());
        // An earlier run that ended before TearDown may have left a folder under the same process
        // id.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

TEST_F(AnalyticsTest, JsonLinesParseBackWithTheirFields) {
    fs::path file = dir / "deeper" / "analytics.jsonl";  // The folder is created.
    const std::map<std::string, std::string> props = {{"time", "41"}, {"alive", "12"}};
    {
        JsonLinesAnalytics analytics(file);
        analytics.GameStarted("3");
        analytics.GameFinished(true, 12.1f, "3", &props);
    }
    {
        JsonLinesAnalytics analytics(file);  // A later run appends.
        analytics.GameFinished(false, 0, "4", nullptr);
        // The byte 0xFF cannot occur in valid UTF-8, so writing it unchanged would give a line
        // that no longer parses as JSON.
        analytics.GameStarted("bad \xff byte");
    }
    std::vector<std::string> lines = ReadLines(file);
    ASSERT_EQ(lines.size(), 4u);
    std::vector<json> parsed;
    for (const std::string& line : lines) {
        parsed.push_back(json::parse(line));
    }
    EXPECT_EQ(parsed[0], json::parse(R"({"event":"game_started","level":"3"})"));
    // The score must be written in short form: 12.1f widened to double is about 12.1000004, which
    // would not equal the 12.1 parsed here.
    EXPECT_EQ(parsed[1], json::parse(R"({"event":"game_finished","level":"3",
        "levelComplete":true,"score":12.1,"properties":{"alive":"12","time":"41"}})"));
    EXPECT_EQ(parsed[2], json::parse(R"({"event":"game_finished","level":"4",
        "levelComplete":false,"score":0})"));
    EXPECT_EQ(parsed[3]["level"], "bad \xef\xbf\xbd byte");  // Replacement character.
    // A search from the back that may start no later than position 0 can match only at the start
    // of the line.
    EXPECT_EQ(lines[0].rfind(R"({"event":)", 0), 0u);        // The event name leads each line.
}

TEST_F(AnalyticsTest, HalfWrittenLastLineDoesNotSpoilTheNextEvent) {
    fs::path file = dir / "analytics.jsonl";
    // The temporary stream is closed at the end of this statement, so its bytes are in the file
    // before the writer gets to it.
    std::ofstream(file, std::ios::binary) << R"({"event":"game_started","level":"1"})"
                                          << "\n{\"event\":\"game_fin";
    JsonLinesAnalytics analytics(file);
    analytics.GameStarted("2");
    std::vector<std::string> lines = ReadLines(file);
    // Whole line, broken piece, new event. Appending straight after the piece would give two lines
    // and lose the new event along with it.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(json::parse(lines[2])["level"], "2");
}

TEST_F(AnalyticsTest, UnwritableFileLogsAnErrorForEachEventAndTheObserverStillHears) {
    // A plain file stands where a folder is needed. That fails for any user, whereas permission
    // bits would not stop root.
    std::ofstream(dir / "plain-file") << "x";
    JsonLinesAnalytics analytics(dir / "plain-file" / "analytics.jsonl");
    std::vector<std::string> heard;
    analytics.SetObserver([&](const AnalyticsEvent& e) { heard.push_back(e.name); });
    LogCapture log;
    analytics.GameStarted("1");
    analytics.GameFinished(false, 3, "1", nullptr);
    int errors = 0;
    for (const LogEntry& e : log.Entries()) {
        errors += e.level == LogLevel::Error ? 1 : 0;
        EXPECT_NE(e.text.find("plain-file"), std::string::npos) << e.text;
    }
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(heard, (std::vector<std::string>{"game_started", "game_finished"}));
}

TEST_F(AnalyticsTest, LinkOrPipeInThePlaceOfTheLogIsNeitherFollowedNorBlockedOn) {
    const fs::path victim = dir / "victim";
    std::ofstream(victim) << "keep me\n";
    struct Case {
        const char* what;
        fs::path file;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a link to another file", dir / "linked.jsonl", "symbolic link"},
        {"a dangling link", dir / "dangling.jsonl", "symbolic link"},
        {"a named pipe with no reader", dir / "pipe.jsonl", "not a regular file"},
    };
    fs::create_symlink(victim, cases[0].file);
    // The target does not exist, so a plain open that creates files would follow the link and
    // create it; the check for `not-yet` below would catch that.
    fs::create_symlink(dir / "not-yet", cases[1].file);
    // Opening a pipe for writing normally waits for a reader, so a writer that did not look first
    // would hang the test here.
    ASSERT_EQ(::mkfifo(cases[2].file.c_str(), 0644), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        JsonLinesAnalytics analytics(c.file);
        analytics.GameStarted("1");
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].level, LogLevel::Error);
        EXPECT_NE(log.Entries()[0].text.find(c.reason), std::string::npos) << log.Entries()[0].text;
    }
    EXPECT_EQ(ReadLines(victim), std::vector<std::string>{"keep me"});
    EXPECT_FALSE(fs::exists(dir / "not-yet"));
    EXPECT_TRUE(fs::is_fifo(cases[2].file));
}

TEST(RecordingAnalyticsTest, RecordsEventsAndTellsTheObserverAfterwards) {
    RecordingAnalytics analytics;
    // Notes how many events are stored at the moment the observer is called. Counts of 1 and 2
    // show that each event is stored before it is told; telling first would give 0 and 1.
    std::vector<std::size_t> recordedWhenHeard;
    analytics.SetObserver(
        [&](const AnalyticsEvent&) { recordedWhenHeard.push_back(analytics.events.size()); });
    std::map<std::string, std::string> props = {{"kills", "5"}};
    analytics.GameStarted("2");
    analytics.GameFinished(true, 7.5f, "2", &props);
    props["kills"] = "changed";  // The event keeps its own copy.
    // Clearing the observer stops the telling but not the recording: three events are stored and
    // two are heard.
    analytics.SetObserver(nullptr);
    analytics.GameStarted("3");

    ASSERT_EQ(analytics.events.size(), 3u);
    EXPECT_EQ(analytics.events[0].name, AnalyticsEvent::kGameStarted);
    EXPECT_EQ(analytics.events[0].level, "2");
    const AnalyticsEvent& finished = analytics.events[1];
    EXPECT_EQ(finished.name, AnalyticsEvent::kGameFinished);
    EXPECT_TRUE(finished.levelComplete);
    EXPECT_EQ(finished.score, 7.5f);
    EXPECT_EQ(finished.properties, (std::map<std::string, std::string>{{"kills", "5"}}));
    EXPECT_EQ(recordedWhenHeard, (std::vector<std::size_t>{1, 2}));
}

}  // namespace
}  // namespace engine
