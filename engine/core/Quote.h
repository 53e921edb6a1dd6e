#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Untrusted text (a key, a name, a path read from a file) quoted for a message: at most
// kQuoteBytes bytes of it between double quotes, control bytes, quotes, backslashes and bytes
// above 0x7E written as escapes, and a longer text cut with "..." and its full length, so one
// line of a log stays one short line whatever the file holds.
inline constexpr std::size_t kQuoteBytes = 48;

std::string Quote(std::string_view text, std::size_t maxBytes = kQuoteBytes);

// The same without the quotes, for text that is not a value of its own (a JSON path).
std::string Excerpt(std::string_view text, std::size_t maxBytes = kQuoteBytes);

}  // namespace engine
