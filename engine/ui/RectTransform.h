#pragma once
// The rectangle of a UI entity. Its position is the entity's own world position, in canvas units
// (so moving the entity, by hand or with Tween::MoveTo, moves the rectangle); `size` is its width
// and height in canvas units before the entity's world scale, and `pivot` the point of the
// rectangle that sits at the position ((0, 0) bottom-left, (0.5, 0.5) centre, (1, 1) top-right).
// Rotation does not turn the rectangle.
#include "engine/core/Math.h"
#include "engine/core/Script.h"

namespace engine {

// An axis-aligned rectangle in canvas units.
struct UiRect {
    Vec2 min{0.0f};
    Vec2 max{0.0f};

    Vec2 Size() const { return max - min; }
    Vec2 Centre() const { return (min + max) * 0.5f; }
    bool Contains(const Vec2& p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
};

class RectTransform : public Script {
public:
    Vec2 size{100.0f, 100.0f};
    Vec2 pivot{0.5f, 0.5f};

    Vec2 Size() const { return size; }
    // Width and height must be finite and not negative; anything else is refused with an error.
    void SetSize(const Vec2& newSize);

    Vec3 WorldPosition() const;
    void SetWorldPosition(const Vec3& position);
    // Size times the x/y of the entity's world scale (its absolute value: a mirrored rectangle
    // covers the same area).
    Vec2 WorldSize() const;
    // Where the rectangle lies on the canvas, pivot and world scale applied.
    UiRect WorldRect() const;
    // Whether a point in canvas units falls inside the rectangle (edges included): the tap test.
    bool Contains(const Vec2& canvasPoint) const { return WorldRect().Contains(canvasPoint); }
};

}  // namespace engine
