/*
 * Turns text into a short printable form for messages. Both public functions send their bytes
 * through one escaper, and the limit counts input bytes, so the output can grow to four times that
 * plus the length note.
 */
#include "engine/core/Quote.h"

namespace engine {

namespace {

void AppendEscaped(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    // Two hex digits follow, high half first: byte 0x1B becomes \x1b.
    if (c < 0x20 || c > 0x7E) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
        return;
    }
    out += static_cast<char>(c);
}

}  // namespace

std::string Excerpt(std::string_view text, std::size_t maxBytes) {
    std::string out;
    std::size_t shown = text.size() <= maxBytes ? text.size() : maxBytes;
    out.reserve(shown + 32);
    for (std::size_t i = 0; i < shown; ++i) {
        AppendEscaped(out, static_cast<unsigned char>(text[i]));
    }
    if (shown < text.size()) {
        out += "... (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

std::string Quote(std::string_view text, std::size_t maxBytes) {
    // Cut before the call, so Excerpt adds no note of its own and the length lands after the
    // closing quote: abcdef with a limit of 3 gives "abc"... (6 bytes).
    std::string_view head = text.substr(0, maxBytes);
    std::string out = "\"" + Excerpt(head, maxBytes) + "\"";
    if (head.size() < text.size()) {
        out += "... (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

}  // namespace engine
