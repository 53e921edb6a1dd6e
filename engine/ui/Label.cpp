/*
 * Converts between alignment names and TextAlignment, and checks the font size and alignment of
 * text. An authored value that is bad gets replaced when the label is created, while the setters
 * refuse a bad value and keep the current one. Since the fields are public and can change later,
 * Alignment falls back once more when it reads.
 */
#include "engine/ui/Label.h"

#include <cmath>

#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/core/Quote.h"

namespace engine {

// The match is exact and case-sensitive, so "Left" is unknown.
bool ParseTextAlignment(std::string_view name, TextAlignment& out) {
    if (name == "left") {
        out = TextAlignment::Left;
    } else if (name == "center") {
        out = TextAlignment::Center;
    } else if (name == "right") {
        out = TextAlignment::Right;
    } else {
        return false;
    }
    return true;
}

const char* TextAlignmentName(TextAlignment alignment) {
    switch (alignment) {
        case TextAlignment::Left:
            return "left";
        case TextAlignment::Right:
            return "right";
        // Center shares the return below the switch, which also gives a value outside the
        // enumerators a name.
        case TextAlignment::Center:
            break;
    }
    return "center";
}

void CheckTextFields(const Entity& entity, const char* typeName, float& fontSize,
                     std::string& alignment) {
    // The finite test is needed beside the comparison: NaN is not <= 0, and neither is positive
    // infinity, so both would otherwise be kept.
    if (!std::isfinite(fontSize) || fontSize <= 0.0f) {
        Log::Error(std::string(typeName) + " of '" + entity.Path() + "': font size " +
                   std::to_string(fontSize) + " is not a positive number; using 48");
        fontSize = Label::kDefaultFontSize;
    }
    TextAlignment parsed;
    if (!ParseTextAlignment(alignment, parsed)) {
        Log::Error(std::string(typeName) + " of '" + entity.Path() + "': unknown alignment " +
                   Quote(alignment) + " (known: left, center, right); using center");
        alignment = "center";
    }
}

void Label::SetFontSize(float size) {
    if (!std::isfinite(size) || size <= 0.0f) {
        Log::Error("Label of '" + GetEntity().Path() + "': font size " + std::to_string(size) +
                   " refused; it must be a positive number");
        return;
    }
    fontSize = size;
}

TextAlignment Label::Alignment() const {
    TextAlignment a = TextAlignment::Center;
    ParseTextAlignment(alignment, a);
    return a;
}

void Label::SetAlignment(const std::string& name) {
    // Used only to test the name; the field keeps the text, which Alignment parses on each read.
    TextAlignment parsed;
    if (!ParseTextAlignment(name, parsed)) {
        Log::Error("Label of '" + GetEntity().Path() + "': unknown alignment " + Quote(name) +
                   " refused (known: left, center, right)");
        return;
    }
    alignment = name;
}

void Label::onCreate() {
    CheckTextFields(GetEntity(), "Label", fontSize, alignment);
}

}  // namespace engine
