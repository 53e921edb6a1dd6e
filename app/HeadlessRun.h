#pragma once
// A headless run: the engine at a fixed 1/60 s frame, booting the build from its boot scene into
// the stored level (or playing one scene file as every level), level after level. A level ends
// when its level-complete or level-failed panel shows; the run then taps the panel's continue
// or retry button and plays the next level, until `levels` levels have been played or a level
// runs out of time. docs/headless.md describes the options, the summary and the trace.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "app/AutopilotKind.h"

namespace app {

struct RunOptions {
    std::string assets;
    std::string sceneFile;   // empty: boot the build
    std::string dataDir;     // empty: the user's data folder
    double seconds = 300.0;  // game seconds per level, 0 to kMaxLevelSeconds
    uint64_t seed = 1;
    int levels = 1;  // levels to play, 1 to kMaxLevels
    bool autopilot = false;
    AutopilotKind autopilotKind = AutopilotKind::Strong;  // which bot, with autopilot
    std::string inputFile;  // timed joystick values (app/InputScript.h)
    bool summary = false;   // one JSON object on `out` instead of the closing line
    std::string traceFile;
    std::string dumpFile;  // the final scene, in the scene format
    bool quiet = false;
};

// The largest --seconds (a day of game time per level: 5,184,000 frames) and --levels. Together
// they keep every frame count and game time of a run far from overflowing.
inline constexpr double kMaxLevelSeconds = 86400.0;
inline constexpr int kMaxLevels = 10000;

// The frames of 1/60 s a level may take before it is a timeout: `seconds` rounded up to a whole
// frame (0 for a negative or NaN value, the frames of kMaxLevelSeconds past that limit).
int64_t LevelFrameLimit(double seconds);

// Returns the exit code: 0 after a finished run, 1 after a finished run whose progress could
// not be saved, 2 for bad arguments or data, a data folder that cannot be written among them
// (each with a message on `err`).
int RunHeadless(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
