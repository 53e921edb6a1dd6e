#pragma once
// `throng sweep`: plays many seeded autopilot games, one level each, several at a time, and
// reports per level how they ended and how long they took (app/SweepReport.h).
//
// Each game is its own `throng run` process of this same program, started without a shell with
// its arguments as a list: the game is exactly the one `throng run` plays alone, and games share
// nothing (the engine keeps process-wide state: the type registry, the log echo, the UI
// manager). docs/headless.md describes the command.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "app/AutopilotKind.h"

namespace app {

struct SweepOptions {
    std::string assets;
    uint64_t firstLevel = 1;
    uint64_t lastLevel = 5;
    uint64_t firstSeed = 1;
    uint64_t lastSeed = 200;
    int jobs = 1;  // games played at once, 1 to kMaxSweepJobs
    AutopilotKind autopilot = AutopilotKind::Strong;
    double seconds = 300.0;  // game seconds per game, as `throng run --seconds`
    std::string outDir;      // empty: keep no files
    std::string program;     // the `throng` to run for each game; empty: this program
};

inline constexpr int kMaxSweepJobs = 1024;
inline constexpr uint64_t kMaxSweepGames = 1000000;

// The games played at once when --jobs is not given: one per processor.
int DefaultSweepJobs();

// Plays every level x seed, writes the table to `out` (and, with an out folder, results.csv,
// table.txt, sweep.svg and each game's summary under summaries/). Returns 0 when every game was
// won or lost, 1 when a game timed out or failed, 2 for bad options or an out folder that cannot
// be written (with a message on `err`, before any game is played).
int RunSweep(const SweepOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
