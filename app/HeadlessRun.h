#pragma once
// A headless run: the engine at a fixed 1/60 s frame, booting the build from its boot scene into
// the stored level (or playing one scene file as every level), level after level. A level ends
// when its level-complete or level-failed panel shows; the run then taps the panel's continue
// or retry button and plays the next level, until `levels` levels have been played or a level
// runs out of time. docs/headless.md describes the options, the summary and the trace.
#include <cstdint>
#include <iosfwd>
#include <string>

namespace app {

struct RunOptions {
    std::string assets;
    std::string sceneFile;   // empty: boot the build
    std::string dataDir;     // empty: the user's data folder
    float seconds = 300.0f;  // game seconds per level
    uint64_t seed = 1;
    int levels = 1;  // levels to play
    bool autopilot = false;
    std::string inputFile;  // timed joystick values (app/InputScript.h)
    bool summary = false;   // one JSON object on `out` instead of the closing line
    std::string traceFile;
    std::string dumpFile;  // the final scene, in the scene format
    bool quiet = false;
};

// Returns the exit code: 0 after a finished run, 1 after a finished run whose progress could
// not be saved, 2 for bad arguments or data, a data folder that cannot be written among them
// (each with a message on `err`).
int RunHeadless(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
