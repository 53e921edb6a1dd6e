#include "app/PlaySession.h"

#ifdef THRONG_HAS_RENDER

#include <filesystem>
#include <ostream>

#include "app/AutopilotKind.h"
#ifdef THRONG_HAS_OPENAL
#include "audio/OpenAlAudio.h"
#endif
#include "engine/core/Engine.h"
#include "game/hud/HelpPanel.h"
#include "render/PlayLoop.h"

namespace app {

PlaySession::PlaySession() = default;

PlaySession::~PlaySession() {
    Close();
}

int PlaySession::Open(const PlayOptions& options, const Prepare& prepare, std::ostream& err) {
    Close();
    err_ = &err;
    engine::EngineConfig config;
    config.assetsRoot = options.assets;
    config.dataDir = options.dataDir;
    config.seed = options.seed;
    engine_ = std::make_unique<engine::Engine>(config);
#ifdef THRONG_HAS_OPENAL
    // A played game sounds (a warning and silence without a device); a recorded run of --frames
    // goes faster than real time and stays silent.
    if (options.frames == 0) {
        engine_->SetAudio(audio::OpenAlAudio::Open());
    }
#endif
    if (prepare) {
        prepare(*engine_);
    }
    if (options.autopilot) {
        // Seeded as in `throng run`, so the same seed steers the same way.
        autopilot_ = MakeAutopilot(options.autopilotKind, options.seed);
    }
    loop_ = std::make_unique<render::PlayLoop>(*engine_);
    if (!GameBoot::LoadPhysicsSettings(*engine_, err) ||
        !boot_.Boot(*engine_, options.sceneFile, err)) {
        return kBadInput;
    }
    render::PlayLoopOptions loopOptions;
    loopOptions.width = options.width;
    loopOptions.height = options.height;
    loopOptions.frames = options.frames;
    loopOptions.screenshotFile = options.screenshotFile;
    // The game opens on its title; one scene file played on its own (a developer's look at a
    // scene) goes straight to it.
    loopOptions.title = options.sceneFile.empty();
    loopOptions.fontFile = std::filesystem::path(options.assets) / "fonts" / "DejaVuSans.ttf";
    std::string error;
    if (!loop_->Open(loopOptions, error)) {
        err << "throng play: no window: " << error << "\n";
        return kPlayNoWindow;
    }
    if (autopilot_) {
        Pilot* pilot = autopilot_.get();
        // The autopilot closes an open help panel as a player's tap on its close button would,
        // then steers.
        loop_->SetPilot([pilot](engine::Scene& scene) {
            game::CloseHelpPanelByTap();
            return pilot->Steer(scene);
        });
    }
    loop_->SetFrameCheck([this] { return !boot_.TakeLoadFailure(*err_); });
    return 0;
}

void PlaySession::Close() {
    if (engine_) {
        engine_->Shutdown();
    }
    if (loop_) {
        loop_->Close();
    }
}

}  // namespace app

#endif
