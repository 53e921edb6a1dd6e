// `throng run` boots the project's build the way the game does, from an empty data folder and
// again from the progress the first run left.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/ThrongProcess.h"
#include "engine/store/Prefs.h"
#include "support/TempDir.h"

using testing_support::RunThrong;
using testing_support::ThrongResult;

namespace {

std::vector<nlohmann::json> AnalyticsLines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return lines;
}

TEST(HeadlessRunTest, BootFromAnEmptyDataFolderCreatesLevelOneAndPlaysSceneOne) {
    testing_support::TempDir dir;
    const std::filesystem::path data = dir.Path() / "data";
    const std::string args = "run --seconds 1 --data-dir " + data.string();

    ThrongResult first = RunThrong(args);
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_NE(first.out.find("[info] Current: 0\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("(build index 1)"), std::string::npos) << first.out;
    EXPECT_EQ(engine::Prefs(data / "prefs.json").GetInt("level", -1), 1);
    std::vector<nlohmann::json> events = AnalyticsLines(data / "analytics.jsonl");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (nlohmann::json{{"event", "game_started"}, {"level", "1"}}));

    ThrongResult second = RunThrong(args);
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_NE(second.out.find("[info] Current: 1\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("(build index 1)"), std::string::npos) << second.out;
    EXPECT_EQ(engine::Prefs(data / "prefs.json").GetInt("level", -1), 1);
    EXPECT_EQ(AnalyticsLines(data / "analytics.jsonl").size(), 2u);
}

TEST(HeadlessRunTest, StoredLevelPastTheLastLevelSceneBootsADrawnScene) {
    testing_support::TempDir dir;
    const std::filesystem::path data = dir.Path() / "data";
    engine::Prefs store(data / "prefs.json");
    store.SetInt("level", 12);
    ASSERT_TRUE(store.Save());

    ThrongResult r = RunThrong("run --seconds 0.5 --data-dir " + data.string());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[info] Current: 12\n"), std::string::npos) << r.out;
    // Two level scenes: the draw is from 1 to n - 2, that is always scene 1.
    EXPECT_NE(r.out.find("(build index 1)"), std::string::npos) << r.out;
    std::vector<nlohmann::json> events = AnalyticsLines(data / "analytics.jsonl");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["level"], "12");
}

}  // namespace
