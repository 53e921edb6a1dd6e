#pragma once
// A headless run: the engine at a fixed 1/60 s frame, for a number of game seconds, either booting
// the build from its boot scene or running one scene file.
#include <cstdint>
#include <iosfwd>
#include <string>

namespace app {

struct RunOptions {
    std::string assets;
    std::string sceneFile;  // empty: boot the build
    std::string dataDir;    // empty: the user's data folder
    float seconds = 10.0f;
    uint64_t seed = 1;
    bool quiet = false;
};

// Returns the exit code: 0 after a finished run, 2 for bad data.
int RunHeadless(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
