#include <ostream>

#include "app/Cli.h"
#include "app/PlayCommand.h"

// `throng-window`: the `throng` program with the windowed front end, which `throng play` starts
// (app/PlayLauncher.h). It takes every command `throng` takes and plays `play` in this process.
int main(int argc, char** argv) {
    return app::RunCli(argc, argv,
                       [](const app::PlayOptions& options, const char* const*, std::ostream& out,
                          std::ostream& err) { return app::RunPlay(options, out, err); });
}
