#pragma once
// `throng play` in the headless program: it starts the windowed front end, the program
// `throng-window` in the same folder as this one (app/window_main.cpp), in place of this process
// and with the same command line, so the game, its output and its exit code are that program's.
// `throng run`, `sweep` and `prefs` thereby never load the window, OpenGL or sound libraries.
#include <iosfwd>

#include "app/PlayCommand.h"

namespace app {

// The name of the windowed front end's program, beside `throng`.
inline constexpr const char* kWindowProgram = "throng-window";

// Replaces this process with the windowed front end; returns only when it cannot be started
// (exit code 2, with a message on `err`: a build without the front end, or a failed start).
int LaunchWindowedPlay(const PlayOptions& options, const char* const* argv, std::ostream& out,
                       std::ostream& err);

}  // namespace app
