#pragma once
// A filled rectangle behind other UI: the entity's RectTransform in `color`.
// Colour channels are 0..1; an alpha of 1 or more draws fully opaque (game code may set it above
// 1, and the value is kept as given).
#include "engine/core/Math.h"
#include "engine/core/Script.h"

namespace engine {

class Panel : public Script {
public:
    engine::Color color{1.0f, 1.0f, 1.0f, 1.0f};

    engine::Color Color() const { return color; }
    void SetColor(const engine::Color& c) { color = c; }
};

}  // namespace engine
