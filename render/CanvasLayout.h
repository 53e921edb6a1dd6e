#pragma once
// Where the canvas lands in the window, with no GL: the reference screen (canvas units, origin at
// the bottom left, +y up) fitted into the window (pixels, origin at the top left, +y down) with
// one uniform scale, centred. The HUD pass draws through it and taps go back through it, so what
// is drawn and what is hit are the same rectangles.
#include <vector>

#include "engine/core/Math.h"
#include "engine/ui/RectTransform.h"

namespace engine {
class Button;
class Canvas;
class Entity;
class Scene;
}  // namespace engine

namespace render {

// A rectangle in window pixels, origin top left.
struct PixelRect {
    engine::Vec2 min{0.0f};
    engine::Vec2 max{0.0f};

    engine::Vec2 Size() const { return max - min; }
    engine::Vec2 Centre() const { return (min + max) * 0.5f; }
    bool Contains(const engine::Vec2& p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
};

struct CanvasMapping {
    engine::Vec2 reference{1080.0f, 1920.0f};
    engine::Vec2 window{1080.0f, 1920.0f};
    // Pixels per canvas unit.
    float scale = 1.0f;
    // The pixel of the reference screen's top-left corner.
    engine::Vec2 offset{0.0f};

    engine::Vec2 ToPixels(const engine::Vec2& canvas) const;
    engine::Vec2 ToCanvas(const engine::Vec2& pixel) const;
    PixelRect ToPixels(const engine::UiRect& rect) const;
};

// scale = min(width / reference width, height / reference height), the reference screen centred.
// A reference or window size that is not positive maps with a scale of 1 at the origin rather
// than dividing by zero.
CanvasMapping MapCanvas(const engine::Vec2& reference, int widthPx, int heightPx);
// The mapping of a canvas (its reference size); the default 1080 × 1920 without one.
CanvasMapping MapCanvas(const engine::Canvas* canvas, int widthPx, int heightPx);

// The active canvases of the scene, in creation order.
std::vector<engine::Canvas*> ActiveCanvases(const engine::Scene& scene);
// Whether the entity or one of its ancestors holds a Canvas.
bool UnderCanvas(const engine::Entity& entity);

// The UI entities of a canvas in drawing order: its subtree depth-first in child order, inactive
// entities skipped with their subtrees, only entities with a RectTransform.
std::vector<engine::Entity*> CanvasDrawOrder(const engine::Canvas& canvas);

// The topmost button that takes a tap at the pixel: active, interactable, its rectangle holding
// the pixel. Canvases are tested from the last drawn, each in reverse drawing order, so the
// element drawn on top wins. nullptr when none.
engine::Button* FindButtonAt(const engine::Scene& scene, const engine::Vec2& pixel, int widthPx,
                             int heightPx);

}  // namespace render
