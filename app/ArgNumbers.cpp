#include "app/ArgNumbers.h"

#include <charconv>
#include <system_error>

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
    double value = 0.0;
    const char* end = text.data() + text.size();
    // Digits and one dot only: from_chars reads all of it. It reports result_out_of_range for
    // a value too large for a double, and for one too small to tell from zero (a whole part of
    // zeros only), which is zero for every use here.
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range &&
        text.substr(0, text.find('.')).find_first_not_of('0') == std::string_view::npos) {
        value = 0.0;
    } else if (ec != std::errc() || ptr != end) {
        return false;
    }
    if (!(value <= max)) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace app
