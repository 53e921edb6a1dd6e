#pragma once
// Text that may hold simple markup tags (<b>, <i>, <color=#rrggbb>, <size=N>, ...), stored exactly
// as given; a renderer that draws tags reads Text(), one that does not reads PlainText(). The
// other fields mean what they mean on a Label. Colour channels are 0..1; an alpha of 1 or more
// draws fully opaque.
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Script.h"
#include "engine/ui/Label.h"

namespace engine {

class RichLabel : public Script {
public:
    std::string text;
    engine::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    float fontSize = Label::kDefaultFontSize;
    std::string alignment = "center";

    const std::string& Text() const { return text; }
    void SetText(std::string t) { text = std::move(t); }
    engine::Color Color() const { return color; }
    void SetColor(const engine::Color& c) { color = c; }
    float FontSize() const { return fontSize; }
    TextAlignment Alignment() const;

    // The text with its tags taken out. A tag is '<' then a letter or '/' and no '<' before the
    // closing '>'; any other '<' (as in "a < b") stays, and so does an unclosed one.
    std::string PlainText() const;

    void onCreate() override;
};

}  // namespace engine
