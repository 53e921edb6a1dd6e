/*
 * Turns marked-up label text into runs that each have one colour, size, bold and italic setting.
 * One scan from left to right gathers plain characters in a pending string. A well-formed tag,
 * known or not, first flushes that string in the style so far and only then changes the style,
 * which is held in two stacks and two nesting counters. The value parsers write their output only
 * on success, so an opening tag with a bad value can push the current style again.
 */
#include "render/RichText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace render {
namespace {

bool ParseHexColour(std::string_view v, engine::Color& out) {
    if (v.empty() || v[0] != '#' || (v.size() != 7 && v.size() != 9)) {
        return false;
    }
    // Alpha stays 1 when only six digits are given: "#ff8000" fills k = 0 to 2 with 1, 128/255 and
    // 0.
    engine::Color c(1.0f);
    for (size_t k = 0; k * 2 + 1 < v.size(); ++k) {
        unsigned value = 0;
        const char* first = v.data() + 1 + k * 2;
        auto [ptr, ec] = std::from_chars(first, first + 2, value, 16);
        // A pair such as "1g" reports no error, as its first digit is read; the end pointer shows
        // that the second was not.
        if (ec != std::errc() || ptr != first + 2) {
            return false;
        }
        c[static_cast<int>(k)] = static_cast<float>(value) / 255.0f;
    }
    out = c;
    return true;
}

bool ParseSize(std::string_view v, float& out) {
    // Accepts "N" and "Npx"; both are font-size units.
    if (v.size() > 2 && v.substr(v.size() - 2) == "px") {
        // A bare "px" is not stripped and fails the character check below.
        v.remove_suffix(2);
    }
    // Plain decimal text only ("24", "18.5", "2e1"), read by strtof on a copy: the browser
    // build's C++ library has no floating-point from_chars. What strtof takes beyond that
    // (leading spaces, a sign, hexadecimal, "inf") is refused before it reads.
    if (v.empty() || v.find_first_not_of("0123456789.eE-") != std::string_view::npos ||
        v.front() == '-') {
        return false;
    }
    const std::string text(v);
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // The end check refuses "1.2.3", of which strtof reads only "1.2"; the finite check refuses an
    // overflow such as "1e99".
    if (end != text.c_str() + text.size() || !(value > 0.0f) || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // tolower is undefined for negative values, which a plain char can hold in non-ASCII text.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view text, const TextRun& base) {
    std::vector<TextRun> runs;
    std::vector<engine::Color> colours{base.color};
    std::vector<float> sizes{base.size};
    int bold = base.bold ? 1 : 0;
    int italic = base.italic ? 1 : 0;
    std::string pending;
    auto flush = [&]() {
        if (pending.empty()) {
            return;
        }
        // The style is read at flush time, so flush has to run before a tag changes it.
        TextRun run;
        run.text = std::move(pending);
        run.color = colours.back();
        run.size = sizes.back();
        run.bold = bold > 0;
        run.italic = italic > 0;
        runs.push_back(std::move(run));
        pending.clear();
    };

    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '<' && i + 1 < text.size() &&
            (text[i + 1] == '/' || std::isalpha(static_cast<unsigned char>(text[i + 1])))) {
            // If another '<' comes first, this one is plain text: "<b<i>x" keeps "<b" and makes
            // "x" italic.
            const size_t close = text.find_first_of("<>", i + 1);
            if (close != std::string_view::npos && text[close] == '>') {
                const std::string_view body = text.substr(i + 1, close - i - 1);
                const bool closing = body[0] == '/';
                const std::string_view tag = closing ? body.substr(1) : body;
                const size_t eq = tag.find('=');
                const std::string name = Lower(tag.substr(0, eq));
                const std::string_view value =
                    eq == std::string_view::npos ? std::string_view() : tag.substr(eq + 1);
                flush();
                if (name == "b") {
                    // The count stops at 0, so a stray closing tag cannot cancel a later opening
                    // one.
                    bold += closing ? (bold > 0 ? -1 : 0) : 1;
                } else if (name == "i") {
                    italic += closing ? (italic > 0 ? -1 : 0) : 1;
                } else if (name == "color") {
                    if (closing) {
                        if (colours.size() > 1) {
                            colours.pop_back();
                        }
                    } else {
                        // The enclosing colour already includes the base alpha, so only a newly
                        // parsed one is multiplied by it.
                        engine::Color colour = colours.back();
                        if (ParseHexColour(value, colour)) {
                            // The label's alpha (a fade) still applies to coloured words.
                            colour.w *= base.color.w;
                        }
                        colours.push_back(colour);
                    }
                } else if (name == "size") {
                    if (closing) {
                        if (sizes.size() > 1) {
                            sizes.pop_back();
                        }
                    } else {
                        float size = sizes.back();
                        ParseSize(value, size);
                        sizes.push_back(size);
                    }
                }
                i = close + 1;
                continue;
            }
        }
        pending += c;
        ++i;
    }
    flush();
    return runs;
}

}  // namespace render
