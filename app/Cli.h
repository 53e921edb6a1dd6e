#pragma once
// The `throng` command line: parses the arguments and runs a command. Returns the exit code:
// 0 after a finished run, 2 for bad arguments or bad data (with a message on standard error).
#include <iosfwd>

namespace app {

int RunCli(int argc, const char* const* argv);

}  // namespace app
