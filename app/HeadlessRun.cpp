#include "app/HeadlessRun.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/AutopilotKind.h"
#include "app/GameBoot.h"
#include "app/InputScript.h"
#include "app/MatchObserver.h"
#include "app/TraceWriter.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Quote.h"
#include "engine/scene/SceneDump.h"
#include "engine/services/DataDir.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/Joystick.h"
#include "game/hud/HelpPanel.h"
#include "game/hud/UIManager.h"
#include "game/registry.h"

namespace app {

namespace {

constexpr int kBadInput = 2;
// The run finished but the store could not be saved: the progress it made is lost.
constexpr int kNotSaved = 1;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFramesPerSecond = 60;

using Json = nlohmann::ordered_json;

std::string Dump(const Json& j, int indent = -1) {
    // Names come from authored text: bytes that are not UTF-8 are written as U+FFFD.
    return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// Puts the log echo back as it was when the run ends.
class EchoScope {
public:
    explicit EchoScope(bool on) : previous_(engine::Log::Echo()) { engine::Log::SetEcho(on); }
    ~EchoScope() { engine::Log::SetEcho(previous_); }
    EchoScope(const EchoScope&) = delete;
    EchoScope& operator=(const EchoScope&) = delete;

private:
    bool previous_;
};

// One run, from the checks of the options to the summary.
class Run {
public:
    Run(const RunOptions& options, std::ostream& out, std::ostream& err)
        : options_(options), out_(out), err_(err) {}

    int Execute();

private:
    bool CheckOptions();
    // A load of a level scene by build index that failed: the message, and the run stops.
    bool LoadFailed();

    // Plays one level until its panel shows or its time runs out.
    LevelReport PlayLevel();
    void Steer();
    void Snapshot(int level);
    // Taps the showing panel's continue (after a win) or retry (after a loss) button and loads
    // the scene it asks for.
    bool TapPanel(LevelResult result);

    void Finish(const std::vector<LevelReport>& levels);

    const RunOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    bool failed_ = false;
    bool notSaved_ = false;

    InputScript input_;
    bool hasInput_ = false;
    std::ofstream dump_;
    GameBoot boot_;

    // The engine outlives everything that listens to it (declared first, destroyed last).
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<TraceWriter> trace_;
    MatchObserver observer_;
    std::unique_ptr<Pilot> autopilot_;
};

bool Run::CheckOptions() {
    if (!(options_.seconds >= 0.0 && options_.seconds <= kMaxLevelSeconds)) {
        err_ << "throng run: --seconds must be a number of seconds from 0 to " << kMaxLevelSeconds
             << "\n";
        return false;
    }
    if (options_.levels < 1 || options_.levels > kMaxLevels) {
        err_ << "throng run: --levels must be 1 to " << kMaxLevels << " (got " << options_.levels
             << ")\n";
        return false;
    }
    if (options_.autopilot && !options_.inputFile.empty()) {
        err_ << "throng run: --autopilot and --input both steer the joystick; give one of them\n";
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(options_.assets, ec)) {
        err_ << "throng: the assets folder " << options_.assets << " does not exist\n";
        return false;
    }
    if (!options_.inputFile.empty()) {
        std::string why;
        if (!InputScript::Load(options_.inputFile, input_, why)) {
            err_ << "throng run: --input: " << why << "\n";
            return false;
        }
        hasInput_ = true;
    }
    // A run whose progress cannot be saved would play on and lose it.
    const std::filesystem::path dataDir = engine::DataDirOrDefault(options_.dataDir);
    if (std::string why; !engine::PrepareDataDir(dataDir, why)) {
        err_ << "throng run: the data folder " << dataDir.string() << " cannot be used: " << why
             << "\n";
        return false;
    }
    if (!options_.dumpFile.empty()) {
        dump_.open(options_.dumpFile, std::ios::binary | std::ios::trunc);
        if (!dump_) {
            err_ << "throng run: --dump: " << options_.dumpFile << ": cannot write the file\n";
            return false;
        }
    }
    if (!options_.traceFile.empty()) {
        trace_ = std::make_unique<TraceWriter>();
        std::string why;
        if (!trace_->Open(options_.traceFile, why)) {
            err_ << "throng run: --trace: " << why << "\n";
            return false;
        }
    }
    return true;
}

bool Run::LoadFailed() {
    if (!boot_.TakeLoadFailure(err_)) {
        return false;
    }
    failed_ = true;
    return true;
}

void Run::Steer() {
    const bool autopilot = options_.autopilot;
    if (!autopilot && !hasInput_) {
        return;
    }
    engine::Scene& scene = engine_->ActiveScene();
    // Gone once the level has hidden its controls.
    engine::Ref<engine::Joystick> stick = scene.FindObjectOfType<engine::Joystick>();
    if (!stick) {
        return;
    }
    if (autopilot) {
        stick->SetInput(autopilot_->Steer(scene));
        return;
    }
    // The value for the frame about to run: entries up to the time it starts (with a margin for
    // the rounding of summed frame lengths).
    stick->SetInput(input_.ValueAt(engine::Time::timeAsDouble() + 1e-6));
}

void Run::Snapshot(int level) {
    if (!trace_) {
        return;
    }
    Json teams = Json::array();
    for (const TeamReport& t : observer_.Teams(engine_->ActiveScene())) {
        teams.push_back(MatchObserver::TeamJson(t, true));
    }
    Json fields{{"level", level}, {"teams", teams}};
    if (autopilot_) {
        fields["autopilot"] = autopilot_->Intent();
    }
    trace_->Write("snapshot", fields);
}

LevelReport Run::PlayLevel() {
    engine::Engine& engine = *engine_;
    LevelReport report;
    // The number the level label shows.
    report.level = engine.Store().GetInt("level", 1);
    report.buildIndex = engine.ActiveSceneIndex();
    report.scene = boot_.SceneFileOf(engine, report.buildIndex);
    // A level that opens its help panel waits for the player in the window; the run reads it
    // and closes it as a tap on its close button would, before the level's first frame. The
    // tap changes nothing of the match, so it is not traced.
    game::CloseHelpPanelByTap();
    observer_.BeginLevel();
    observer_.Observe();
    if (trace_) {
        trace_->Write(
            "level_start",
            {{"level", report.level}, {"scene", report.scene}, {"buildIndex", report.buildIndex}});
    }
    Snapshot(report.level);

    const int64_t frames = LevelFrameLimit(options_.seconds);
    std::optional<LevelResult> result = MatchObserver::PanelShown();
    int64_t played = 0;
    while (!result && played < frames) {
        Steer();
        engine.Frame(kFrame);
        ++played;
        if (LoadFailed()) {
            break;
        }
        observer_.Observe();
        if (played % kFramesPerSecond == 0) {
            Snapshot(report.level);
        }
        result = MatchObserver::PanelShown();
    }
    report.result = result.value_or(LevelResult::Timeout);
    report.seconds = TraceWriter::Seconds(static_cast<double>(played) / kFramesPerSecond);
    report.teams = observer_.Teams(engine.ActiveScene());
    if (trace_) {
        Json teams = Json::array();
        for (const TeamReport& t : report.teams) {
            teams.push_back(MatchObserver::TeamJson(t, true));
        }
        trace_->Write("level_end", {{"level", report.level},
                                    {"result", LevelResultName(report.result)},
                                    {"seconds", report.seconds},
                                    {"teams", teams}});
    }
    return report;
}

bool Run::TapPanel(LevelResult result) {
    const engine::Ref<game::UIManager>& ui = game::UIManager::instance;
    const bool won = result == LevelResult::Won;
    const engine::Ref<engine::Entity>& panel = won ? ui->levelCompletePanel : ui->levelFailedPanel;
    const std::string method = won ? "OnTapToContinue" : "OnTapToRetry";
    engine::Ref<engine::Button> button;
    for (const engine::Ref<engine::Button>& b : panel->GetComponentsInChildren<engine::Button>()) {
        if (b->targetType == "UIManager" && b->method == method) {
            button = b;
            break;
        }
    }
    const std::string which = won ? "level-complete" : "level-failed";
    if (!button) {
        err_ << "throng: the " << which << " panel \"" << panel->Path()
             << "\" has no active button bound to UIManager." << method
             << "; the run cannot go on to the next level\n";
        return false;
    }
    if (trace_) {
        trace_->Write("tap",
                      {{"button", button->GetEntity().Path()}, {"binding", button->Binding()}});
    }
    engine::Engine& engine = *engine_;
    const engine::Scene* before = &engine.ActiveScene();
    if (!button->Tap()) {
        err_ << "throng: the button \"" << button->GetEntity().Path() << "\" (" << button->Binding()
             << ") did not take the tap\n";
        return false;
    }
    // The tap asks for a scene load; it happens now rather than at the end of the next frame,
    // so that the next level starts on a clean frame.
    engine.ApplyPendingLoad();
    if (LoadFailed()) {
        return false;
    }
    if (&engine.ActiveScene() == before) {
        err_ << "throng: the tap on \"" << button->GetEntity().Path() << "\" (" << button->Binding()
             << ") loaded no scene\n";
        return false;
    }
    return true;
}

void Run::Finish(const std::vector<LevelReport>& levels) {
    engine::Engine& engine = *engine_;
    if (dump_.is_open()) {
        dump_ << engine::DumpScene(engine.ActiveScene())
                     .dump(2, ' ', false, engine::Json::error_handler_t::replace)
              << '\n';
        dump_.close();
        if (!dump_) {
            err_ << "throng run: --dump: " << options_.dumpFile
                 << ": the scene could not be written\n";
            failed_ = true;
        }
    }
    // The store is saved while the trace still listens, so that a failed save is in it.
    engine.Shutdown();
    if (engine.HasStore() && engine.Store().Dirty()) {
        err_ << "throng run: the progress could not be saved to " << engine.Store().File().string()
             << " (" << engine.Store().SaveFailure() << "); what the run stored is lost\n";
        notSaved_ = true;
    }
    if (trace_) {
        trace_->Detach();
        if (!trace_->Good()) {
            err_ << "throng run: --trace: " << trace_->File()
                 << ": the trace could not be written\n";
            failed_ = true;
        }
    }

    const int index = engine.ActiveSceneIndex();
    const std::string closing =
        "run finished: scene " + engine::Quote(engine.ActiveScene().Name(), 256) + " (" +
        (index >= 0 ? "build index " + std::to_string(index) : std::string("not in the build")) +
        "), " + std::to_string(engine::Time::frameCount()) + " frames, " +
        Dump(TraceWriter::Seconds(engine::Time::timeAsDouble())) + " s of game time\n";
    if (!options_.summary) {
        for (const LevelReport& level : levels) {
            out_ << "level " << level.level << " (" << level.scene
                 << "): " << LevelResultName(level.result) << " after " << Dump(level.seconds)
                 << " s\n";
        }
        out_ << closing;
        return;
    }
    if (!options_.quiet) {
        err_ << closing;
    }
    Json summary;
    summary["levels"] = Json::array();
    for (const LevelReport& level : levels) {
        summary["levels"].push_back(MatchObserver::LevelJson(level));
    }
    summary["store"] = Json::object();
    for (const auto& [key, value] : engine.Store().Entries()) {
        summary["store"][key] = value;
    }
    out_ << Dump(summary, 2) << "\n";
}

int Run::Execute() {
    if (!CheckOptions()) {
        return kBadInput;
    }
    game::RegisterGameTypes();
    EchoScope echo(!options_.quiet);

    engine::EngineConfig config;
    config.assetsRoot = options_.assets;
    config.dataDir = options_.dataDir;
    config.seed = options_.seed;
    engine_ = std::make_unique<engine::Engine>(config);
    if (trace_) {
        trace_->Attach(*engine_);
    }
    if (options_.autopilot) {
        // The autopilot draws from its own generator, seeded from the run's seed.
        autopilot_ = MakeAutopilot(options_.autopilotKind, options_.seed);
    }
    if (!GameBoot::LoadPhysicsSettings(*engine_, err_) ||
        !boot_.Boot(*engine_, options_.sceneFile, err_)) {
        if (trace_) {
            trace_->Detach();
        }
        return kBadInput;
    }

    std::vector<LevelReport> levels;
    while (!failed_) {
        levels.push_back(PlayLevel());
        const LevelResult result = levels.back().result;
        // After a timeout the run ends: the level would only be played on from where it stuck.
        if (failed_ || result == LevelResult::Timeout ||
            static_cast<int>(levels.size()) >= options_.levels) {
            break;
        }
        if (!TapPanel(result)) {
            failed_ = true;
        }
    }
    Finish(levels);
    return failed_ ? kBadInput : notSaved_ ? kNotSaved : 0;
}

}  // namespace

int64_t LevelFrameLimit(double seconds) {
    if (!(seconds > 0.0)) {
        return 0;
    }
    if (seconds > kMaxLevelSeconds) {
        seconds = kMaxLevelSeconds;
    }
    // A hair below the exact product, so a whole number of frames given in seconds (0.5, 2.25)
    // is not rounded up by the error of the decimal fraction.
    return static_cast<int64_t>(std::ceil(seconds * kFramesPerSecond - 1e-6));
}

int RunHeadless(const RunOptions& options, std::ostream& out, std::ostream& err) {
    Run run(options, out, err);
    return run.Execute();
}

}  // namespace app
