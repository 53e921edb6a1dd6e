/*
 * Boils a sweep's games down to one tally per level and writes the results in three forms.
 * TallyLevels groups the games by level, counts how they ended and takes the spread of their times
 * with Quantile. The table and the chart are made from those tallies, while the CSV takes the raw
 * games and needs no tally. No state is kept between calls; bars and key share kOutcomes, which
 * fixes the order, names and colours of the outcomes.
 */
#include "app/SweepReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>

namespace app {

namespace {

std::string Fixed(double value, const char* format = "%.1f") {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

std::string Cell(const std::optional<TimeSpread>& time, double TimeSpread::*field) {
    return time ? Fixed((*time).*field) : "-";
}

// Text for an XML attribute or element: the five characters XML reserves, escaped.
std::string XmlText(const std::string& text) {
    std::string s;
    for (char c : text) {
        switch (c) {
            case '&':
                s += "&amp;";
                break;
            case '<':
                s += "&lt;";
                break;
            case '>':
                s += "&gt;";
                break;
            case '"':
                s += "&quot;";
                break;
            case '\'':
                s += "&apos;";
                break;
            default:
                s += c;
        }
    }
    return s;
}

struct OutcomeColour {
    const char* name;
    int LevelTally::*count;
    const char* colour;
};

// The order counts: bars are stacked in it from the bottom up, and the key lists it from the top
// down. The names also become class names in the SVG.
constexpr OutcomeColour kOutcomes[] = {
    {"won", &LevelTally::won, "#3c9a48"},
    {"lost", &LevelTally::lost, "#c8423a"},
    {"timeout", &LevelTally::timeout, "#9a9a9a"},
    {"error", &LevelTally::error, "#222222"},
};

}  // namespace

// The fraction becomes a position between the first and last index, and its fractional part weighs
// the two neighbours. For 10, 20, 30, 40 and p = 0.25, h is 0.75, which gives 10 + 0.75 * 10 =
// 17.5. An empty vector must not be passed: size() - 1 is unsigned and would wrap round.
double Quantile(const std::vector<double>& sorted, double p) {
    const double h = p * static_cast<double>(sorted.size() - 1);
    const auto lo = static_cast<size_t>(std::floor(h));
    // At p = 1, and for a single value, lo is already the last index; the clamp keeps hi inside
    // the vector.
    const size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

std::vector<LevelTally> TallyLevels(const std::vector<SweepGame>& games) {
    std::map<int, LevelTally> tallies;
    std::map<int, std::vector<double>> times;
    for (const SweepGame& g : games) {
        LevelTally& t = tallies[g.level];
        t.level = g.level;
        ++t.games;
        if (g.result == "won") {
            ++t.won;
        } else if (g.result == "lost") {
            ++t.lost;
        } else if (g.result == "timeout") {
            ++t.timeout;
        } else {
            // Anything but the three known results counts as an error, so the four counters add up
            // to `games`.
            ++t.error;
        }
        if (g.seconds) {
            times[g.level].push_back(*g.seconds);
        }
    }
    std::vector<LevelTally> out;
    for (auto& [level, t] : tallies) {
        // For a level where no game had a time, this lookup adds an empty list and `time` stays
        // unset. Sorting has to come first: front(), back() and Quantile all rely on it.
        std::vector<double>& s = times[level];
        if (!s.empty()) {
            std::sort(s.begin(), s.end());
            t.time = TimeSpread{s.front(), Quantile(s, 0.25), Quantile(s, 0.5), Quantile(s, 0.75),
                                s.back()};
        }
        out.push_back(t);
    }
    return out;
}

void WriteSweepTable(const std::vector<LevelTally>& levels, std::ostream& out) {
    char line[256];
    // The header and the rows below use the same column widths, so a change to one must be made in
    // the other.
    std::snprintf(line, sizeof line, "%-6s %6s %6s %6s %8s %6s %8s %8s %10s %8s %8s\n", "level",
                  "games", "won", "lost", "timeout", "error", "min s", "q1 s", "median s", "q3 s",
                  "max s");
    out << line;
    for (const LevelTally& t : levels) {
        // The strings returned by Cell live until the end of the whole call, so their c_str()
        // pointers hold while snprintf reads them.
        std::snprintf(
            line, sizeof line, "%-6d %6d %6d %6d %8d %6d %8s %8s %10s %8s %8s\n", t.level, t.games,
            t.won, t.lost, t.timeout, t.error, Cell(t.time, &TimeSpread::min).c_str(),
            Cell(t.time, &TimeSpread::q1).c_str(), Cell(t.time, &TimeSpread::median).c_str(),
            Cell(t.time, &TimeSpread::q3).c_str(), Cell(t.time, &TimeSpread::max).c_str());
        out << line;
    }
}

void WriteSweepCsv(const std::vector<SweepGame>& games, std::ostream& out) {
    out << "level,seed,result,seconds\n";
    for (const SweepGame& g : games) {
        // The JSON dump writes as many digits as it takes to read the same double back, where the
        // stream's default would round to six: 123.4567 stays whole instead of becoming 123.457.
        out << g.level << ',' << g.seed << ',' << g.result << ','
            << (g.seconds ? nlohmann::json(*g.seconds).dump() : "") << '\n';
    }
}

void WriteSweepSvg(const std::vector<LevelTally>& levels, const std::string& title,
                   std::ostream& out) {
    // Two charts one above the other, a column per level: the outcome shares (0 to 100 %) and
    // the game times (0 to the longest time of any level, at least a second).
    constexpr double kColumn = 90.0;
    constexpr double kLeft = 60.0;
    constexpr double kChart = 200.0;
    constexpr double kTop1 = 50.0;
    constexpr double kTop2 = kTop1 + kChart + 60.0;
    constexpr double kBar = 40.0;
    // Each level adds one column; the last 140 units are kept for the key. Five levels give 60 +
    // 450 + 140 = 650.
    const double width = kLeft + kColumn * static_cast<double>(levels.size()) + 140.0;
    const double height = kTop2 + kChart + 50.0;
    // Starting at 1 keeps timeY from dividing by zero when no level has a time.
    double longest = 1.0;
    for (const LevelTally& t : levels) {
        if (t.time) {
            longest = std::max(longest, t.time->max);
        }
    }
    // SVG y grows downward, so a time of 0 lands on the chart's bottom edge (510) and the longest
    // time on its top edge (310).
    const auto timeY = [&](double s) { return kTop2 + kChart - kChart * s / longest; };
    const auto xy = [](const char* a, double x, const char* b, double y) {
        return std::string(" ") + a + "=\"" + Fixed(x, "%.2f") + "\" " + b + "=\"" +
               Fixed(y, "%.2f") + "\"";
    };

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Fixed(width, "%.0f")
        << "\" height=\"" << Fixed(height, "%.0f") << "\" viewBox=\"0 0 " << Fixed(width, "%.0f")
        << " " << Fixed(height, "%.0f") << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
        << "<text x=\"" << kLeft << "\" y=\"24\" font-size=\"15\">" << XmlText(title) << "</text>\n"
        << "<text" << xy("x", kLeft, "y", kTop1 - 8) << ">Games won, lost, timed out (%)</text>\n"
        << "<text" << xy("x", kLeft, "y", kTop2 - 8)
        << ">Game time (s): min, quartiles, median, max</text>\n";
    // Axes with a few ticks.
    for (int i = 0; i <= 4; ++i) {
        const double y1 = kTop1 + kChart - kChart * i / 4.0;
        const double y2 = kTop2 + kChart - kChart * i / 4.0;
        out << "<line" << xy("x1", kLeft - 4, "y1", y1) << xy("x2", width - 140, "y2", y1)
            << " stroke=\"#dddddd\"/>\n"
            << "<text" << xy("x", kLeft - 8, "y", y1 + 4) << " text-anchor=\"end\">" << i * 25
            << "</text>\n"
            << "<line" << xy("x1", kLeft - 4, "y1", y2) << xy("x2", width - 140, "y2", y2)
            << " stroke=\"#dddddd\"/>\n"
            << "<text" << xy("x", kLeft - 8, "y", y2 + 4) << " text-anchor=\"end\">"
            << Fixed(longest * i / 4.0) << "</text>\n";
    }
    for (size_t i = 0; i < levels.size(); ++i) {
        const LevelTally& t = levels[i];
        const double x = kLeft + kColumn * static_cast<double>(i) + (kColumn - kBar) / 2.0;
        const double mid = x + kBar / 2.0;
        out << "<g class=\"level\" data-level=\"" << t.level << "\">\n";
        double y = kTop1 + kChart;
        for (const OutcomeColour& o : kOutcomes) {
            const int n = t.*(o.count);
            if (n == 0) {
                continue;
            }
            // kChart is a double, so the share is not cut to a whole number. With 3 of 4 games
            // won, that bar is 150 high and y goes from 250 to 100; one lost game then fills the
            // last 50 up to the top.
            const double h = kChart * n / std::max(1, t.games);
            y -= h;
            out << "<rect class=\"bar " << o.name << "\"" << xy("x", x, "y", y)
                << xy("width", kBar, "height", h) << " fill=\"" << o.colour << "\"><title>level "
                << t.level << ": " << n << " " << o.name << "</title></rect>\n";
        }
        out << "<text" << xy("x", mid, "y", kTop1 + kChart + 16) << " text-anchor=\"middle\">level "
            << t.level << "</text>\n";
        if (t.time) {
            const TimeSpread& s = *t.time;
            // Drawing order matters, as later shapes cover earlier ones: whisker, then the filled
            // box, then the median. The box starts at q3 because the larger time has the smaller
            // y, which also keeps its height from going negative.
            out << "<line class=\"whisker\"" << xy("x1", mid, "y1", timeY(s.min))
                << xy("x2", mid, "y2", timeY(s.max)) << " stroke=\"#333333\"/>\n"
                << "<rect class=\"box\"" << xy("x", x, "y", timeY(s.q3))
                << xy("width", kBar, "height", timeY(s.q1) - timeY(s.q3))
                << " fill=\"#9cc3e6\" stroke=\"#333333\"><title>level " << t.level << ": min "
                << Fixed(s.min) << ", q1 " << Fixed(s.q1) << ", median " << Fixed(s.median)
                << ", q3 " << Fixed(s.q3) << ", max " << Fixed(s.max) << " s</title></rect>\n"
                << "<line class=\"median\"" << xy("x1", x, "y1", timeY(s.median))
                << xy("x2", x + kBar, "y2", timeY(s.median))
                << " stroke=\"#000000\" stroke-width=\"2\"/>\n";
        }
        out << "<text" << xy("x", mid, "y", kTop2 + kChart + 16) << " text-anchor=\"middle\">level "
            << t.level << "</text>\n"
            << "</g>\n";
    }
    // The key of the outcome colours.
    double keyY = kTop1 + 10;
    for (const OutcomeColour& o : kOutcomes) {
        out << "<rect" << xy("x", width - 120, "y", keyY) << " width=\"12\" height=\"12\" fill=\""
            << o.colour << "\"/>\n"
            << "<text" << xy("x", width - 102, "y", keyY + 10) << ">" << o.name << "</text>\n";
        keyY += 20;
    }
    out << "</svg>\n";
}

}  // namespace app
