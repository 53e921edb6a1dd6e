#pragma once
// The root of a screen-space user interface. UI entities below it are placed in canvas units:
// the reference screen is referenceWidth × referenceHeight (portrait, 1080 × 1920 by default),
// with (0, 0) at its bottom-left corner, +x to the right and +y up. A renderer fits the reference
// screen into the window with one uniform scale. Keep the canvas entity itself at the origin with
// a scale of 1, so that world positions of its descendants are canvas units.
#include "engine/core/Math.h"
#include "engine/core/Script.h"

namespace engine {

class Canvas : public Script {
public:
    float referenceWidth = 1080.0f;
    float referenceHeight = 1920.0f;

    Vec2 ReferenceSize() const { return Vec2(referenceWidth, referenceHeight); }
    // The centre of the reference screen, in canvas units.
    Vec2 Centre() const { return ReferenceSize() * 0.5f; }
};

}  // namespace engine
