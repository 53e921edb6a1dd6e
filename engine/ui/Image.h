#pragma once
// A sprite drawn stretched over the entity's RectTransform, tinted by `color` (the sprite's
// texels times the colour). `sprite` names an image the renderer knows ("indicator_arrow"); an
// empty name draws a plain rectangle in the colour. Colour channels are 0..1; an alpha of 1 or
// more draws fully opaque (game code may set it above 1, and the value is kept as given).
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Script.h"

namespace engine {

class Image : public Script {
public:
    std::string sprite;
    engine::Color color{1.0f, 1.0f, 1.0f, 1.0f};

    const std::string& Sprite() const { return sprite; }
    void SetSprite(std::string name) { sprite = std::move(name); }
    engine::Color Color() const { return color; }
    void SetColor(const engine::Color& c) { color = c; }

    // The size of the entity's RectTransform; zero when the entity has none.
    Vec2 Size() const;
    // Sets the size of the entity's RectTransform (RectTransform::SetSize). An entity without one
    // gets an error and nothing changes.
    void SetSize(const Vec2& size);
};

}  // namespace engine
