#pragma once
// The `throng` command line: parses the arguments and runs a command. Returns the exit code:
// 0 after a finished run, 2 for bad arguments or bad data (with a message on standard error).
#include <iosfwd>

namespace app {

struct PlayOptions;

// What `throng play` does once its arguments are read: the windowed game in this process
// (app::RunPlay), or starting the program that has the windowed front end (app/PlayLauncher.h).
// `argv` is the command line as given.
using PlayRunner = int (*)(const PlayOptions& options, const char* const* argv, std::ostream& out,
                           std::ostream& err);

int RunCli(int argc, const char* const* argv, PlayRunner play);

}  // namespace app
