#pragma once
// RichLabel markup into styled runs: <b>, <i>, <color=#rrggbb> (or #rrggbbaa), <size=N> and their
// closing tags, nested. A tag is found exactly as RichLabel::PlainText finds one ('<', then a
// letter or '/', then no '<' before the closing '>'), so a tag this does not know is dropped from
// the text just as PlainText drops it, and the runs' text always joins up to PlainText().
#include <string_view>
#include <vector>

#include "render/Font.h"

namespace render {

// `base` gives the style outside any tag (its text is ignored). A bad colour or size value leaves
// that style as it was (the tag still opens, so its closing tag pairs up).
std::vector<TextRun> ParseRichText(std::string_view text, const TextRun& base);

}  // namespace render
