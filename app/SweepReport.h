#pragma once
// What a sweep of many seeded games found, level by level: how many games were won, lost, timed
// out or failed, and how long they took (game time). Written as a text table, a CSV file of every
// game and an SVG chart of both.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace app {

// One game of a sweep: the level it started at, its seed, and how it ended. `result` is "won",
// "lost" or "timeout" as the game's summary gives it, or "error" when the game gave no summary.
// `seconds` is the summary's game time (for a timeout, the limit); none after an error.
struct SweepGame {
    int level = 0;
    uint64_t seed = 0;
    std::string result;
    std::optional<double> seconds;
};

// The spread of game times of a level's games: every game that has a time, a timeout counting
// as the limit it ran into. Quartiles interpolate between the two nearest sorted times (the
// median of an even count is the mean of the middle two).
struct TimeSpread {
    double min = 0.0;
    double q1 = 0.0;
    double median = 0.0;
    double q3 = 0.0;
    double max = 0.0;
};

struct LevelTally {
    int level = 0;
    int games = 0;
    int won = 0;
    int lost = 0;
    int timeout = 0;
    int error = 0;
    std::optional<TimeSpread> time;  // none when no game of the level has a time
};

// The value at fraction `p` (0 to 1) of the sorted, non-empty `sorted`.
double Quantile(const std::vector<double>& sorted, double p);

// One tally per level that has games, in level order.
std::vector<LevelTally> TallyLevels(const std::vector<SweepGame>& games);

// A fixed-width table: a header line, then a line per level.
void WriteSweepTable(const std::vector<LevelTally>& levels, std::ostream& out);

// "level,seed,result,seconds", then a line per game in the order given (seconds empty after an
// error).
void WriteSweepCsv(const std::vector<SweepGame>& games, std::ostream& out);

// An SVG picture: per level a stacked bar of the share of games won, lost, timed out and failed,
// and a box of the game times (whiskers at the shortest and longest, box from the first to the
// third quartile, a line at the median). `title` names the sweep.
void WriteSweepSvg(const std::vector<LevelTally>& levels, const std::string& title,
                   std::ostream& out);

}  // namespace app
