#include "app/PlayCommand.h"

#include <ostream>

#ifdef THRONG_HAS_RENDER

#include <cmath>
#include <filesystem>
#include <iomanip>
#include <memory>

#include "app/AutopilotKind.h"
#include "app/GameBoot.h"
#ifdef THRONG_HAS_OPENAL
#include "audio/OpenAlAudio.h"
#endif
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "game/hud/HelpPanel.h"
#include "game/registry.h"
#include "render/PlayLoop.h"

namespace app {

namespace {

constexpr int kBadInput = 2;

bool CheckOptions(const PlayOptions& options, std::ostream& err) {
    if (options.frames < 0 || options.frames > kMaxPlayFrames) {
        err << "throng play: --frames must be 0 (play until quit) to " << kMaxPlayFrames << " (got "
            << options.frames << ")\n";
        return false;
    }
    if (!options.screenshotFile.empty() && options.frames == 0) {
        err << "throng play: --screenshot saves the last of --frames N frames; give --frames\n";
        return false;
    }
    const std::filesystem::path folder =
        std::filesystem::path(options.screenshotFile).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        err << "throng play: --screenshot: the folder " << folder << " does not exist\n";
        return false;
    }
    for (const auto& [name, value] :
         {std::pair{"--width", options.width}, std::pair{"--height", options.height}}) {
        if (value < 1 || value > kMaxWindowSide) {
            err << "throng play: " << name << " must be 1 to " << kMaxWindowSide
                << " screen units (got " << value << ")\n";
            return false;
        }
    }
    if (!std::filesystem::is_directory(options.assets, ec)) {
        err << "throng: the assets folder " << options.assets << " does not exist\n";
        return false;
    }
    return true;
}

}  // namespace

int RunPlay(const PlayOptions& options, std::ostream& out, std::ostream& err) {
    if (!CheckOptions(options, err)) {
        return kBadInput;
    }
    game::RegisterGameTypes();
    const bool echo = engine::Log::Echo();
    engine::Log::SetEcho(!options.quiet);

    engine::EngineConfig config;
    config.assetsRoot = options.assets;
    config.dataDir = options.dataDir;
    config.seed = options.seed;
    // The engine outlives the loop's window (declared first); the boot's scene factory is used
    // by the engine and so outlives it too.
    GameBoot boot;
    auto engine = std::make_unique<engine::Engine>(config);
#ifdef THRONG_HAS_OPENAL
    // A played game sounds (a warning and silence without a device); a recorded run of --frames
    // goes faster than real time and stays silent.
    if (options.frames == 0) {
        engine->SetAudio(audio::OpenAlAudio::Open());
    }
#endif
    std::unique_ptr<Pilot> autopilot;
    if (options.autopilot) {
        // Seeded as in `throng run`, so the same seed steers the same way.
        autopilot = MakeAutopilot(options.autopilotKind, options.seed);
    }
    int code = 0;
    if (!GameBoot::LoadPhysicsSettings(*engine, err) ||
        !boot.Boot(*engine, options.sceneFile, err)) {
        code = kBadInput;
    }
    render::PlayLoop loop(*engine);
    if (code == 0) {
        render::PlayLoopOptions loopOptions;
        loopOptions.width = options.width;
        loopOptions.height = options.height;
        loopOptions.frames = options.frames;
        loopOptions.screenshotFile = options.screenshotFile;
        loopOptions.fontFile = std::filesystem::path(options.assets) / "fonts" / "DejaVuSans.ttf";
        std::string error;
        if (!loop.Open(loopOptions, error)) {
            err << "throng play: no window: " << error << "\n";
            code = kPlayNoWindow;
        }
    }
    if (code == 0) {
        if (autopilot) {
            // The autopilot closes an open help panel as a player's tap on its close button
            // would, then steers.
            loop.SetPilot([&autopilot](engine::Scene& scene) {
                game::CloseHelpPanelByTap();
                return autopilot->Steer(scene);
            });
        }
        loop.SetFrameCheck([&boot, &err] { return !boot.TakeLoadFailure(err); });
        std::string error;
        if (!loop.Run(error)) {
            err << "throng play: " << error << "\n";
            code = kBadInput;
        }
        const render::PlayStats& stats = loop.Stats();
        if (!options.quiet) {
            out << "play finished: " << stats.frames << " frames, " << std::fixed
                << std::setprecision(2) << stats.averageFrameMs << " ms a frame on average ("
                << stats.averageEngineMs << " ms engine, " << stats.averageDrawMs
                << " ms drawing and swap)\n";
        }
    }
    // In order: the store saved, then the window and SDL closed.
    engine->Shutdown();
    loop.Close();
    engine::Log::SetEcho(echo);
    return code;
}

}  // namespace app

#else

namespace app {

int RunPlay(const PlayOptions&, std::ostream&, std::ostream& err) {
    err << "throng play: this build has no window (it was built with THRONG_RENDER off); "
           "`throng run` plays headless\n";
    return 2;
}

}  // namespace app

#endif
