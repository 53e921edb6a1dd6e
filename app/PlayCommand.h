#pragma once
// `throng play`: the windowed game. It boots like `throng run` (the build from its boot scene
// into the stored level, or one scene file as every level; the same data folder and seed), opens
// the window and plays frame by frame (render/PlayLoop.h) until the window is closed or Escape
// is pressed; it then saves the store (the engine's orderly shutdown) and closes SDL.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "app/AutopilotKind.h"

namespace app {

struct PlayOptions {
    std::string assets;
    std::string sceneFile;  // empty: boot the build
    std::string dataDir;    // empty: the user's data folder
    uint64_t seed = 1;
    bool autopilot = false;  // the bot steers the joystick instead of the player
    AutopilotKind autopilotKind = AutopilotKind::Strong;  // which bot, with autopilot
    int frames = 0;               // above 0: exactly that many frames of 1/60 s, then exit
    std::string screenshotFile;   // with frames: the last frame as PNG
    std::string recordAudioFile;  // with frames: the mixed sound of every frame as WAV
    std::string soundLogFile;     // with recordAudioFile: every sound request, on its clock
    int width = 540;
    int height = 960;
    bool quiet = false;
};

// The largest --frames: a day of frames at 60 a second.
inline constexpr int kMaxPlayFrames = 5184000;
// The largest --width and --height: a window edge past this many screen units is a typing
// mistake, not a screen.
inline constexpr int kMaxWindowSide = 16384;

// Exit codes of `throng play`.
inline constexpr int kPlayNoWindow = 3;

// Returns the exit code: 0 after the game was quit (or the frames were played), 2 for bad
// arguments or data (and in a build without the windowed front end), kPlayNoWindow when no
// window could be opened (no display, no OpenGL ES 3.0); messages go to `err`.
int RunPlay(const PlayOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
