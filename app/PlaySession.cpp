#include "app/PlaySession.h"

#ifdef THRONG_HAS_RENDER

#include <filesystem>
#include <ostream>

#include "app/AutopilotKind.h"
#include "app/SoundLog.h"
#ifdef THRONG_HAS_OPENAL
#include "audio/OpenAlAudio.h"
#include "audio/SoundRecorder.h"
#endif
#include "engine/core/Engine.h"
#include "game/hud/HelpPanel.h"
#include "render/FrontEnd.h"
#include "render/PlayLoop.h"

namespace app {

PlaySession::PlaySession() = default;

PlaySession::~PlaySession() {
    Close();
}

namespace {

// The game opens on its title; one scene file played on its own (a developer's look at a
// scene) goes straight to it.
bool OpensOnTitle(const PlayOptions& options) {
    return options.sceneFile.empty();
}

}  // namespace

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
    // goes faster than real time and stays silent, unless its sound is recorded into a file,
    // mixed frame by frame on the recorded time.
    if (options.frames == 0) {
        engine_->SetAudio(audio::OpenAlAudio::Open());
    } else if (!options.recordAudioFile.empty()) {
        std::string error;
        std::unique_ptr<audio::OpenAlAudio> device = audio::OpenAlAudio::TryOpenRecording(error);
        if (!device) {
            err << "throng play: --record-audio: " << error << "\n";
            return kBadInput;
        }
        recorder_ = std::make_shared<audio::SoundRecorder>(*device);
        if (!recorder_->Open(options.recordAudioFile, error)) {
            err << "throng play: --record-audio: " << error << "\n";
            return kBadInput;
        }
        if (!options.soundLogFile.empty()) {
            soundLog_ = std::make_shared<SoundLog>();
            if (!soundLog_->Open(options.soundLogFile, error)) {
                err << "throng play: --sound-log: " << error << "\n";
                return kBadInput;
            }
            // Each request at the recorded time it is made: a sound started in a frame is
            // mixed from that frame's first sample on.
            // The session owns the log and the recorder; Close stops the observing before
            // either goes.
            device->ObserveRequests([log = soundLog_.get(), recorder = recorder_.get()](
                                        const engine::SoundRequest& request) {
                log->Write(recorder->Seconds(), request);
            });
        }
        engine_->SetAudio(std::move(device));
    }
#else
    if (!options.recordAudioFile.empty()) {
        err << "throng play: --record-audio: this build plays no sound (THRONG_AUDIO off)\n";
        return kBadInput;
    }
#endif
    if (OpensOnTitle(options)) {
        // The music the boot starts plays softly under the title from its first sample.
        engine_->GetAudio().SetMusicVolume(render::FrontEnd::kTitleMusicVolume);
    }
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
    loopOptions.title = OpensOnTitle(options);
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
#ifdef THRONG_HAS_OPENAL
    if (recorder_) {
        loop_->SetAfterFrame([this] {
            if (recordError_.empty()) {
                recorder_->Frame(render::PlayLoop::kFixedFrame, recordError_);
            }
        });
    }
#endif
    return 0;
}

bool PlaySession::FinishRecording(std::ostream& err) {
    if (!recorder_) {
        return true;
    }
#ifdef THRONG_HAS_OPENAL
    if (recordError_.empty()) {
        recorder_->Close(recordError_);
    }
#endif
    bool written = true;
    if (!recordError_.empty()) {
        err << "throng play: --record-audio: " << recordError_ << "\n";
        written = false;
    }
    std::string logError;
    if (soundLog_ && !soundLog_->Close(logError)) {
        err << "throng play: --sound-log: " << logError << "\n";
        written = false;
    }
    return written;
}

void PlaySession::Close() {
    if (engine_) {
        engine_->Shutdown();
        if (soundLog_) {
            engine_->GetAudio().ObserveRequests(nullptr);
        }
    }
    if (loop_) {
        loop_->Close();
    }
}

}  // namespace app

#endif
