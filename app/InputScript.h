#pragma once
// A joystick script for headless runs (`throng run --input FILE`): timed stick values, each held
// until the next one. The file holds one JSON object per line,
//   {"t": 0.5, "x": 1, "y": 0}
// where `t` is game seconds since the start of the run (the trace's clock, not restarted by a
// level load), non-decreasing from line to line, and `x` (right) and `y` (up) are stick values
// from -1 to 1. Blank lines and lines starting with '#' are skipped. Before the first entry the
// stick is at rest (0, 0).
#include <istream>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace app {

class InputScript {
public:
    struct Entry {
        double t = 0.0;
        engine::Vec2 value{0.0f};
    };

    // Reads a whole script. On bad input returns false with `error` naming `name`, the line and
    // the reason, and leaves `out` as it was.
    static bool Parse(std::istream& in, const std::string& name, InputScript& out,
                      std::string& error);
    static bool Load(const std::string& file, InputScript& out, std::string& error);

    // The stick value at game time `t`: the latest entry whose time is t or earlier.
    engine::Vec2 ValueAt(double t) const;
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace app
