#pragma once
// Plain text drawn in the entity's RectTransform: `text` as given (no markup), in `color`, at
// `fontSize` canvas units, aligned "left", "center" or "right" inside the rectangle and centred
// vertically. Colour channels are 0..1; an alpha of 1 or more draws fully opaque (game code may
// set it above 1, and the value is kept as given).
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/core/Script.h"

namespace engine {

enum class TextAlignment { Left, Center, Right };

// "left", "center", "right"; false (and `out` untouched) for anything else.
bool ParseTextAlignment(std::string_view name, TextAlignment& out);
const char* TextAlignmentName(TextAlignment alignment);

// Checks the authored text fields of a label on `entity`: a font size that is not a positive
// number goes back to 48 and an unknown alignment to "center", each with an error naming the
// entity and the value.
void CheckTextFields(const Entity& entity, const char* typeName, float& fontSize,
                     std::string& alignment);

class Label : public Script {
public:
    static constexpr float kDefaultFontSize = 48.0f;

    std::string text;
    engine::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    float fontSize = kDefaultFontSize;
    std::string alignment = "center";

    const std::string& Text() const { return text; }
    void SetText(std::string t) { text = std::move(t); }
    engine::Color Color() const { return color; }
    void SetColor(const engine::Color& c) { color = c; }
    float FontSize() const { return fontSize; }
    // A size that is not a positive number is refused with an error.
    void SetFontSize(float size);
    // The alignment to draw with; "center" when the field holds an unknown name.
    TextAlignment Alignment() const;
    // An unknown name is refused with an error.
    void SetAlignment(const std::string& name);

    void onCreate() override;
};

}  // namespace engine
