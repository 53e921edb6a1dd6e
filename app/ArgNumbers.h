#pragma once
// Strict reading of the numbers given on the command line. The whole text must be the number:
// nothing empty, no spaces, no sign, no exponent, no hexadecimal, no trailing characters, and
// nothing past the caller's limit (checked without overflowing, however long the text).
#include <cstdint>
#include <string_view>

namespace app {

// Decimal digits only ("0", "42", "007"), at most `max`.
bool ParseWholeNumber(std::string_view text, uint64_t max, uint64_t& out);

// Decimal digits with an optional fraction ("90", "2.5", "0.25", ".5", "3."): at least one
// digit, no exponent; the value at most `max`.
bool ParseDecimal(std::string_view text, double max, double& out);

// A range of whole numbers: "N" (first = last = N) or "FIRST-LAST" with FIRST <= LAST, each a
// whole number from `min` to `max` as ParseWholeNumber reads it.
bool ParseWholeRange(std::string_view text, uint64_t min, uint64_t max, uint64_t& first,
                     uint64_t& last);

}  // namespace app
