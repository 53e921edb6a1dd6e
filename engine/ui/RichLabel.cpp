/*
 * Strips markup from label text in one left-to-right pass and turns the alignment string into its
 * enum value on each request.
 */
#include "engine/ui/RichLabel.h"

#include <cctype>

#include "engine/core/Entity.h"

namespace engine {

TextAlignment RichLabel::Alignment() const {
    TextAlignment a = TextAlignment::Center;
    ParseTextAlignment(alignment, a);
    return a;
}

std::string RichLabel::PlainText() const {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '<' && i + 1 < text.size() &&
            (text[i + 1] == '/' || std::isalpha(static_cast<unsigned char>(text[i + 1])))) {
            // Searching for either bracket lets a '<' met first disqualify this one as a tag, so
            // "<b <i>x" becomes "<b x".
            size_t close = text.find_first_of("<>", i + 1);
            if (close != std::string::npos && text[close] == '>') {
                i = close + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

void RichLabel::onCreate() {
    CheckTextFields(GetEntity(), "RichLabel", fontSize, alignment);
}

}  // namespace engine
