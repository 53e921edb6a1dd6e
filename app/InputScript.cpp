/*
 * Turns text holding one JSON object per line into a time-ordered list of joystick values, and
 * looks up the value that holds at a given time. Loading reads the whole file into memory and
 * hands it to the parser, which checks each line in turn and stops at the first bad one with its
 * line number. The lookup is a binary search, so it depends on the time order that parsing
 * enforces.
 */
#include "app/InputScript.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/FileRead.h"
#include "engine/core/JsonParse.h"
#include "engine/core/Quote.h"
#include "engine/scene/TypeRegistry.h"

namespace app {

namespace {

// Reads member `key` of `line` as a finite number into `value`; the reason on failure.
bool ReadNumber(const nlohmann::json& line, const char* key, double& value, std::string& why) {
    auto it = line.find(key);
    if (it == line.end()) {
        why = std::string("\"") + key + "\" is missing";
        return false;
    }
    if (!it->is_number()) {
        why = std::string("\"") + key + "\" must be a number";
        return false;
    }
    // Integers are accepted too and converted. The finite check matters to ReadEntry: comparisons
    // with NaN are false, so a NaN would pass its range checks.
    value = it->get<double>();
    if (!std::isfinite(value)) {
        why = std::string("\"") + key + "\" must be finite";
        return false;
    }
    return true;
}

bool ReadEntry(const std::string& text, InputScript::Entry& entry, std::string& why) {
    nlohmann::json line;
    if (!engine::ParseJson(text, line, why)) {
        // The text is one line: its column is enough.
        const std::string lineOne = " at line 1, column ";
        const size_t at = why.find(lineOne);
        if (at != std::string::npos) {
            why.replace(at, lineOne.size(), " at column ");
        }
        return false;
    }
    if (!line.is_object()) {
        why = "expected an object like {\"t\": 0.5, \"x\": 1, \"y\": 0}";
        return false;
    }
    // Runs before the values are read, so {"t": 0, "x": 1, "z": 0} is reported for its "z", not
    // for the missing "y".
    for (const auto& member : line.items()) {
        if (member.key() != "t" && member.key() != "x" && member.key() != "y") {
            why = "unknown member " + engine::Quote(member.key()) + " (expected t, x and y)";
            return false;
        }
    }
    double t = 0.0;
    double x = 0.0;
    double y = 0.0;
    if (!ReadNumber(line, "t", t, why) || !ReadNumber(line, "x", x, why) ||
        !ReadNumber(line, "y", y, why)) {
        return false;
    }
    if (t < 0.0) {
        why = "\"t\" must be 0 or more seconds";
        return false;
    }
    if (std::abs(x) > 1.0 || std::abs(y) > 1.0) {
        why = "\"x\" and \"y\" must be between -1 and 1";
        return false;
    }
    entry.t = t;
    entry.value = engine::Vec2(static_cast<float>(x), static_cast<float>(y));
    return true;
}

}  // namespace

bool InputScript::Parse(std::istream& in, const std::string& fileName, InputScript& out,
                        std::string& error) {
    const std::string name = engine::Excerpt(fileName, engine::kFileNameBytes);
    std::vector<Entry> entries;
    std::string text;
    int lineNumber = 0;
    while (std::getline(in, text)) {
        ++lineNumber;
        // getline removes only the '\n'. Without this, an empty line of a CRLF file would hold a
        // '\r' and not count as blank.
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        // Not even a comment may hold one: the file is text.
        const size_t nul = text.find('\0');
        if (nul != std::string::npos) {
            error = name + ": line " + std::to_string(lineNumber) + ": a NUL byte at column " +
                    std::to_string(nul + 1) + " (the input file is text)";
            return false;
        }
        // Skipped lines still count in lineNumber, and ReadEntry gets the text with its
        // indentation, so reported positions match the file.
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos || text[first] == '#') {
            continue;
        }
        Entry entry;
        std::string why;
        if (!ReadEntry(text, entry, why)) {
            error = name + ": line " + std::to_string(lineNumber) + ": " + why;
            return false;
        }
        // Equal times are allowed; ValueAt then returns the last of them.
        if (!entries.empty() && entry.t < entries.back().t) {
            error = name + ": line " + std::to_string(lineNumber) + ": \"t\" goes back in time (" +
                    nlohmann::json(entry.t).dump() + " after " +
                    nlohmann::json(entries.back().t).dump() + ")";
            return false;
        }
        entries.push_back(entry);
    }
    // getline also ends the loop on a read error, which must not pass for the end of the text.
    if (in.bad()) {
        error = name + ": cannot be read";
        return false;
    }
    if (entries.empty()) {
        error = name + ": holds no entry (one {\"t\": .., \"x\": .., \"y\": ..} per line)";
        return false;
    }
    // The only write to `out`: a failed parse leaves its earlier entries as they were.
    out.entries_ = std::move(entries);
    return true;
}

bool InputScript::Load(const std::string& file, InputScript& out, std::string& error) {
    std::string text;
    std::string why;
    if (!engine::ReadRegularFile(file, engine::kInputFileLimit, text, why)) {
        error = engine::Excerpt(file, engine::kFileNameBytes) + ": " + why;
        return false;
    }
    std::istringstream in(std::move(text));
    return Parse(in, file, out, error);
}

// With entries at 0.5 and 2, t = 0.2 gives zero, 0.5 and 1.9 give the first value, and 9 still
// gives the second. With no entries the result is zero.
engine::Vec2 InputScript::ValueAt(double t) const {
    // The first entry later than t; the one before it holds.
    auto later = std::upper_bound(entries_.begin(), entries_.end(), t,
                                  [](double time, const Entry& e) { return time < e.t; });
    if (later == entries_.begin()) {
        return engine::Vec2(0.0f);
    }
    return std::prev(later)->value;
}

}  // namespace app
