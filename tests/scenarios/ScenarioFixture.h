#pragma once
// Whole matches through the real `throng` binary: fresh data folders, the project's assets or a
// copy of them with changed levels, and the run's summary, trace and analytics read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "tests/app/ThrongProcess.h"

namespace scenario_testing {

using Json = nlohmann::json;
using testing_support::ShellQuoted;

inline std::filesystem::path ProjectAssets() {
    return THRONG_DEFAULT_ASSETS;
}

inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<Json> ReadLines(const std::filesystem::path& p) {
    std::vector<Json> lines;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(Json::parse(line));
        }
    }
    return lines;
}

struct MatchRun {
    int code = -1;
    Json summary;
    std::string summaryText;
    std::string trace;
};

class ScenarioFixture : public ::testing::Test {
protected:
    // `throng [--assets A] run --summary --quiet --data-dir D` plus `args`; the summary parsed.
    // With `traceName`, the trace goes to that file in the data folder and is read back.
    MatchRun Play(const std::string& args, const std::string& traceName = "",
             const std::filesystem::path& assets = {}) {
        std::string cmd;
        if (!assets.empty()) {
            cmd += "--assets " + ShellQuoted(assets.string()) + " ";
        }
        cmd += "run --summary --quiet --data-dir " + ShellQuoted(data.Path().string()) + " " + args;
        std::filesystem::path trace = data.Path() / traceName;
        if (!traceName.empty()) {
            cmd += " --trace " + ShellQuoted(trace.string());
        }
        // Standard error is empty with --quiet, so the output is the summary alone.
        testing_support::ThrongResult r = testing_support::RunThrong(cmd);
        MatchRun run;
        run.code = r.code;
        run.summaryText = r.out;
        run.summary = Json::parse(r.out, nullptr, false);
        EXPECT_FALSE(run.summary.is_discarded()) << r.out;
        if (!traceName.empty()) {
            run.trace = ReadText(trace);
        }
        return run;
    }

    // The project's level 1 scene as JSON, to change and write as another scene.
    static Json LevelOne() { return Json::parse(ReadText(ProjectAssets() / "scenes/level1.json")); }

    // The entry of the level's rival leader.
    static Json& RivalEntry(Json& level) {
        for (Json& e : level["entities"]) {
            if (e.value("template", "") == "templates/rival") {
                return e;
            }
        }
        ADD_FAILURE() << "the level has no rival";
        return level;
    }

    // A level the player cannot survive: the rival starts a few steps from the player's
    // leader, takes two gates laid on its starting spot (1 soldier, then 50), and attacks at
    // once.
    static Json TrapLevel() {
        Json level = LevelOne();
        Json player;
        for (const Json& e : level["entities"]) {
            if (e.value("template", "") == "templates/player") {
                player = e["position"];
            }
        }
        Json at = {player[0].get<float>() + 7.0f, 0, player[2].get<float>()};
        Json& rival = RivalEntry(level);
        rival["position"] = at;
        rival["set"]["AIManager"]["minCollectPeopleForAggresion"] = 0;
        rival["set"]["AIManager"]["countForAdvantage"] = 0;
        rival["set"]["AIManager"]["radiusForAggression"] = 200;
        rival["set"]["AIMovement"]["moveSpeed"] = 12;
        for (int i = 0; i < 2; ++i) {
            level["entities"].push_back({{"template", "templates/gate"},
                                         {"position", at},
                                         {"set", {{"Multiplier", {{"multiplyWith", 50}}}}}});
        }
        level["name"] = "Trap";
        return level;
    }

    // A copy of the project's assets whose build is the boot scene and `levels` (scene paths
    // relative to the copy), with `extra` scene files written into it.
    std::filesystem::path AssetsWith(const std::vector<std::string>& levels,
                                     const std::vector<std::pair<std::string, Json>>& extra) {
        std::filesystem::path root = work.Path() / "assets";
        std::filesystem::copy(ProjectAssets(), root, std::filesystem::copy_options::recursive);
        for (const auto& [path, doc] : extra) {
            work.Write("assets/" + path, doc.dump(2));
        }
        Json build = {{"scenes", Json::array({"scenes/boot.json"})}};
        for (const std::string& l : levels) {
            build["scenes"].push_back(l);
        }
        work.Write("assets/build.json", build.dump());
        return root;
    }

    std::filesystem::path WriteScene(const std::string& name, const Json& doc) {
        return work.Write(name, doc.dump(2));
    }

    testing_support::TempDir data;
    testing_support::TempDir work;
};

}  // namespace scenario_testing
