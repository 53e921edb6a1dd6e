// The whole game under load: bench/scenes/stress.json (the player's leader and four rival leaders
// close together in the middle of the arena, each with its base, gate spawners in the corners and
// 300 neutral characters around), with a number of armed members per team added at set-up the
// way a gate adds soldiers: the character template instantiated, a formation slot from the leader,
// the arming for the leader's team. The match has high hit points (5000 per character, a million
// per leader), so after a few seconds of warm-up every team is shooting at its neighbours and the
// fight stays steady for minutes.
//
//   BM_StressFrame/N  one engine frame of 1/60 s (0 or 1 physics steps of 0.02 s) in that fight,
//                   with N armed members per team (5 N + 300 characters), over the same 600
//                   frames after the warm-up in every run. Counters: characters
//                   and armed members alive, bullets in flight, physics pairs, and per_char, the
//                   frame's CPU time divided by the characters alive at the end: flat when the
//                   frame grows as the crowd does; reused, the share of the members' assault
//                   orders answered without a search. N = 2000 is the 10,000-character fight.
//   BM_StressFrameFixed  400 members per team, exactly 120 frames: the same work in every run, to
//   compare
//                   two builds under a cache simulator, e.g.
//                     valgrind --tool=cachegrind ./stress_bench --benchmark_filter=Fixed
//   BM_StressSoak   30 minutes of game time, once; reports peak RSS (VmHWM) and the growth of the
//                   resident set (VmRSS) between minute 1 and minute 30. Takes minutes of wall
//                   time, so it is only registered when asked:
//                     THRONG_SOAK=1 ./stress_bench --benchmark_filter=BM_StressSoak
//                   (THRONG_SOAK_MINUTES=N shortens it for a quick look.)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Joystick.h"
#include "game/combat/Bullet.h"
#include "game/core/TeamMaster.h"
#include "game/crowd/CharacterStateController.h"
#include "game/crowd/CharacterTeamManager.h"
#include "game/crowd/CircleManager.h"
#include "game/player/PlayerAttackManager.h"
#include "game/registry.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFixedMembersPerTeam = 400;
// The same 10 game seconds of the fight at every size and in every build (the match is
// reproducible): the fight ebbs and flows, so a run timed to a minimum of wall time would
// measure a different part of it in a faster build.
constexpr int kMeasuredFrames = 600;
constexpr float kWarmUpSeconds = 5.0f;
// The player steers round in a circle (the stick turns at this rate, radians per game second),
// as a player does: a leader with the stick let go stops and stops shooting.
constexpr float kStickTurnRate = 1.5f;
const char* const kScene = THRONG_DEFAULT_ASSETS "/../bench/scenes/stress.json";

// A data folder of its own for the store and the analytics file, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("throng-stress-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The stress match: the scene loaded and begun, every leader given its armed members.
class StressMatch {
public:
    explicit StressMatch(int membersPerTeam) : membersPerTeam_(membersPerTeam) {}

    bool Start(std::string& why) {
        engine::Log::SetEcho(false);
        game::RegisterGameTypes();
        engine::EngineConfig config;
        config.assetsRoot = THRONG_DEFAULT_ASSETS;
        config.dataDir = dir_.Path();
        config.seed = 1;
        engine_ = std::make_unique<engine::Engine>(config);
        engine::LoadError error;
        std::unique_ptr<engine::Scene> scene =
            engine::SceneLoader::LoadSceneFile(*engine_, kScene, error);
        if (!scene) {
            why = error.Message();
            return false;
        }
        engine_->SetActiveScene(std::move(scene));
        stick_ = engine_->ActiveScene().FindObjectOfType<engine::Joystick>();
        // The first frame begins every script: the leaders claim their team assets.
        engine_->Frame(kFrame);
        if (!ArmTeams(why)) {
            return false;
        }
        Run(static_cast<int>(kWarmUpSeconds / kFrame));
        return true;
    }

    // One frame, the stick set first as the headless runner does.
    void Frame() {
        if (stick_) {
            const float a = kStickTurnRate * engine::Time::time();
            stick_->SetInput(engine::Vec2(std::cos(a), std::sin(a)));
        }
        engine_->Frame(kFrame);
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            Frame();
        }
    }

    engine::Engine& Eng() { return *engine_; }
    engine::Scene& GetScene() { return engine_->ActiveScene(); }

    size_t Characters() const {
        return engine_->ActiveScene().FindObjectsOfType<game::CharacterStateController>().size();
    }
    size_t Armed() const {
        size_t n = 0;
        for (const auto& m : engine_->ActiveScene().FindObjectsOfType<game::TeamMaster>()) {
            n += m->CharacterList().size();
        }
        return n;
    }
    size_t Bullets() const {
        return engine_->ActiveScene().FindObjectsOfType<game::Bullet>().size();
    }
    size_t Pairs() { return engine_->ActiveScene().Physics().World().PairCount(); }
    // Assault answers reused and searched for, summed over the leaders alive.
    std::pair<double, double> AssaultAnswers() const {
        double reused = 0.0;
        double searched = 0.0;
        for (const auto& m : engine_->ActiveScene().FindObjectsOfType<game::TeamMaster>()) {
            reused += static_cast<double>(m->AssaultIndex().Reused());
            searched += static_cast<double>(m->AssaultIndex().Searched());
        }
        return {reused, searched};
    }

private:
    // As a gate does it (Multiplier::Multiply): a soldier from the character template, a slot
    // in the leader's formation, the arming for the leader's team, the player's circle resized.
    bool ArmTeams(std::string& why) {
        std::string err;
        const engine::Template* character =
            engine_->Assets().Get<engine::Template>("templates/character", err);
        if (character == nullptr) {
            why = err;
            return false;
        }
        std::vector<engine::Ref<game::TeamMaster>> leaders =
            engine_->ActiveScene().FindObjectsOfType<game::TeamMaster>();
        if (leaders.size() != 5) {
            why =
                "the stress scene should have 5 leaders, it has " + std::to_string(leaders.size());
            return false;
        }
        for (const engine::Ref<game::TeamMaster>& leader : leaders) {
            if (leader->TeamInfo() == nullptr) {
                why = "leader '" + leader->GetEntity().Name() + "' has no team asset";
                return false;
            }
            for (int i = 0; i < membersPerTeam_; ++i) {
                engine::Ref<engine::Entity> soldier = engine::Instantiate(character);
                if (!soldier) {
                    why = "the character template did not instantiate";
                    return false;
                }
                engine::Ref<engine::Entity> slot = leader->AddToFormation(soldier);
                if (slot) {
                    soldier->SetPosition(slot->Position());
                }
                engine::Ref<game::CharacterTeamManager> arming =
                    soldier->GetComponent<game::CharacterTeamManager>();
                if (arming) {
                    arming->AddToTeam(leader->TeamInfo());
                }
                engine::Ref<game::PlayerAttackManager> playerVolume =
                    leader->GetComponentInChildren<game::PlayerAttackManager>();
                if (playerVolume && playerVolume->circleManager) {
                    playerVolume->circleManager->SetCircleSize();
                }
            }
        }
        return true;
    }

    int membersPerTeam_;
    ScratchDir dir_;
    std::unique_ptr<engine::Engine> engine_;
    engine::Ref<engine::Joystick> stick_;
};

void BM_StressFrame(benchmark::State& state) {
    StressMatch match(static_cast<int>(state.range(0)));
    std::string why;
    if (!match.Start(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const auto [reusedBefore, searchedBefore] = match.AssaultAnswers();
    for (auto _ : state) {
        match.Frame();
    }
    const auto [reusedAfter, searchedAfter] = match.AssaultAnswers();
    const double reused = reusedAfter - reusedBefore;
    const double searched = searchedAfter - searchedBefore;
    // The share of assault orders answered without a search.
    state.counters["reused"] = reused + searched > 0.0 ? reused / (reused + searched) : 0.0;
    const double characters = static_cast<double>(match.Characters());
    state.counters["characters"] = characters;
    // Seconds of CPU per frame and character.
    state.counters["per_char"] = benchmark::Counter(
        characters, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["armed"] = static_cast<double>(match.Armed());
    state.counters["bullets"] = static_cast<double>(match.Bullets());
    state.counters["pairs"] = static_cast<double>(match.Pairs());
    state.counters["game_s"] = engine::Time::time();
}
BENCHMARK(BM_StressFrame)
    ->Arg(50)
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Arg(800)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kMeasuredFrames);
// The match is reproducible, so a fixed number of frames is the same work in every run: a cache
// simulator or an instruction count then compares two builds where a busy machine's clock
// cannot.
BENCHMARK(BM_StressFrame)
    ->Name("BM_StressFrameFixed")
    ->Arg(kFixedMembersPerTeam)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(120);

// Kilobytes of one /proc/self/status line ("VmRSS:", "VmHWM:"); -1 when unreadable.
double StatusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atof(line.c_str() + key.size());
        }
    }
    return -1.0;
}

void BM_StressSoak(benchmark::State& state) {
    int minutes = 30;
    if (const char* m = std::getenv("THRONG_SOAK_MINUTES")) {
        minutes = std::max(2, std::atoi(m));
    }
    for (auto _ : state) {
        StressMatch match(kFixedMembersPerTeam);
        std::string why;
        if (!match.Start(why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        const int framesPerMinute = 60 * 60;
        double rssAtOne = 0.0;
        for (int minute = 1; minute <= minutes; ++minute) {
            match.Run(framesPerMinute);
            if (minute == 1) {
                rssAtOne = StatusKb("VmRSS:");
            }
        }
        const double rssAtEnd = StatusKb("VmRSS:");
        state.counters["minutes"] = minutes;
        state.counters["peak_MB"] = StatusKb("VmHWM:") / 1024.0;
        state.counters["rss_min1_MB"] = rssAtOne / 1024.0;
        state.counters["rss_end_MB"] = rssAtEnd / 1024.0;
        state.counters["growth_pct"] = 100.0 * (rssAtEnd - rssAtOne) / rssAtOne;
        state.counters["characters_end"] = static_cast<double>(match.Characters());
        state.counters["armed_end"] = static_cast<double>(match.Armed());
        state.counters["bullets_end"] = static_cast<double>(match.Bullets());
    }
}

// Registered only on request (see the top of the file).
const bool kSoakRegistered = [] {
    if (std::getenv("THRONG_SOAK") != nullptr) {
        benchmark::RegisterBenchmark("BM_StressSoak", BM_StressSoak)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    return true;
}();

}  // namespace
