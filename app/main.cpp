#include "app/Cli.h"
#include "app/PlayLauncher.h"

// The `throng` program. `throng play` hands over to the windowed front end (app/PlayLauncher.h);
// everything else runs here, with no window, OpenGL or sound library loaded.
int main(int argc, char** argv) {
    return app::RunCli(argc, argv, app::LaunchWindowedPlay);
}
