#pragma once
// One windowed game, set up the way every front end with a window does it (`throng play` on the
// desktop, the page in the browser): an engine on the given assets and data folder, sound
// through OpenAL when it plays in real time (`frames` 0; silence with a warning when there is no
// device), the game booted like `throng run` (the build into the stored level, or one scene
// file), the window and its play loop open, the autopilot steering when asked for (it closes an
// open help panel as a player's tap would), and the frame check that ends the run after a failed
// scene load. The desktop then runs the loop to its end; the browser steps it
// once per animation frame.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "app/GameBoot.h"
#include "app/PlayCommand.h"

namespace engine {
class Engine;
}

namespace render {
class PlayLoop;
}

namespace audio {
class SoundRecorder;
}

namespace app {

class Pilot;
class SoundLog;

class PlaySession {
public:
    PlaySession();
    ~PlaySession();
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    // Makes the engine; `prepare` (may be empty) runs before the boot, for a front end to put in
    // its services and store hooks. Then boots and opens the loop. Returns 0, kBadInput with the
    // message on `err` for data that does not load, or kPlayNoWindow when no window could be
    // opened.
    using Prepare = std::function<void(engine::Engine&)>;
    int Open(const PlayOptions& options, const Prepare& prepare, std::ostream& err);

    engine::Engine& Engine() { return *engine_; }
    render::PlayLoop& Loop() { return *loop_; }

    // Closes the sound recording of --record-audio and the log of --sound-log, if any; false
    // (the reason on `err`) when either could not be written.
    bool FinishRecording(std::ostream& err);

    // In order: the store saved (the engine's orderly shutdown), then the window closed. Safe to
    // call twice.
    void Close();

    static constexpr int kBadInput = 2;

private:
    // The engine outlives the loop's window (it is made first and closed last); the boot's
    // scene factory is used by the engine and so outlives it too.
    GameBoot boot_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<Pilot> autopilot_;
    std::unique_ptr<render::PlayLoop> loop_;
    // Shared only so that a build without sound need not know its type.
    std::shared_ptr<audio::SoundRecorder> recorder_;
    // --sound-log: the requests, on the recording's clock.
    std::shared_ptr<SoundLog> soundLog_;
    std::string recordError_;
    std::ostream* err_ = nullptr;
};

}  // namespace app
