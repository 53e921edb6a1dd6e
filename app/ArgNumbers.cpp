#include "app/ArgNumbers.h"

#include <cstdlib>
#include <string>

namespace app {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool ParseWholeNumber(std::string_view text, uint64_t max, uint64_t& out) {
    if (text.empty()) {
        return false;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c)) {
            return false;
        }
        const auto digit = static_cast<uint64_t>(c - '0');
        // value * 10 + digit <= max, without computing anything past max.
        if (value > (max - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

bool ParseDecimal(std::string_view text, double max, double& out) {
    size_t digits = 0;
    size_t dots = 0;
    for (char c : text) {
        if (IsDigit(c)) {
            ++digits;
        } else if (c == '.') {
            ++dots;
        } else {
            return false;
        }
    }
    if (digits == 0 || dots > 1) {
        return false;
    }
    // Digits and one dot only: strtod reads all of it, rounded to the nearest double in every
    // build (the C library's reading is exact), with no locale in play: the program keeps the
    // "C" locale. A value too large for a double reads as infinity and is refused below; one
    // too small to tell from zero reads as zero (or next to it), which is zero for every use here.
    const std::string whole(text);
    const double value = std::strtod(whole.c_str(), nullptr);
    if (!(value <= max)) {
        return false;
    }
    out = value;
    return true;
}

bool ParseWholeRange(std::string_view text, uint64_t min, uint64_t max, uint64_t& first,
                     uint64_t& last) {
    const size_t dash = text.find('-');
    const std::string_view low = text.substr(0, dash);
    const std::string_view high = dash == std::string_view::npos ? low : text.substr(dash + 1);
    uint64_t a = 0;
    uint64_t b = 0;
    if (!ParseWholeNumber(low, max, a) || !ParseWholeNumber(high, max, b) || a < min || a > b) {
        return false;
    }
    first = a;
    last = b;
    return true;
}

}  // namespace app
