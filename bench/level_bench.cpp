// Level 1 played headless by the autopilot, the way `throng run --autopilot` plays it: boot scene,
// the stored level (a fresh data folder, so level 1), every frame at 1/60 s until the level's
// panel shows. The `speedup` counter is game seconds played per wall-clock second, boot and
// scene loads included; one run per seed, as the scenario tests play it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>

#include "app/HeadlessRun.h"
#include "engine/core/Log.h"

namespace {

std::filesystem::path FreshDataDir() {
    std::random_device rd;
    std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("throng-level-bench-" + std::to_string(rd()));
    std::filesystem::remove_all(p);
    return p;
}

void BM_Level1Autopilot(benchmark::State& state) {
    engine::Log::SetEcho(false);
    double gameSeconds = 0.0;
    int won = 0;
    int played = 0;
    uint64_t seed = static_cast<uint64_t>(state.range(0));
    for (auto _ : state) {
        std::filesystem::path data = FreshDataDir();
        app::RunOptions options;
        options.assets = THRONG_DEFAULT_ASSETS;
        options.dataDir = data.string();
        options.seed = seed;
        options.levels = 1;
        options.autopilot = true;
        options.summary = true;
        options.quiet = true;
        std::ostringstream out;
        std::ostringstream err;
        int code = app::RunHeadless(options, out, err);
        state.PauseTiming();
        std::filesystem::remove_all(data);
        if (code != 0) {
            state.SkipWithError(("the run failed: " + err.str()).c_str());
            return;
        }
        nlohmann::json summary = nlohmann::json::parse(out.str(), nullptr, false);
        if (summary.is_discarded() || !summary.contains("levels") || summary["levels"].empty()) {
            state.SkipWithError("the run printed no summary");
            return;
        }
        const nlohmann::json& level = summary["levels"][0];
        gameSeconds += level.value("seconds", 0.0);
        won += level.value("result", std::string()) == "won" ? 1 : 0;
        ++played;
        state.ResumeTiming();
    }
    state.counters["speedup"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
    state.counters["game_s"] = played > 0 ? gameSeconds / played : 0.0;
    state.counters["won"] = played > 0 ? static_cast<double>(won) / played : 0.0;
}
BENCHMARK(BM_Level1Autopilot)
    ->DenseRange(1, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
