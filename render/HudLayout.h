#pragma once
// Keeping the HUD's pieces off each other, with no GL. The canvas's furniture (its panels,
// images and buttons, and labels outside them) is a set of keep-out rectangles; an off-screen
// indicator that would land on one slides to the nearest free place inside the window, and the
// labels floating over the world are stacked upward until no two overlap.
#include <optional>
#include <vector>

#include "engine/core/Math.h"
#include "render/CanvasLayout.h"
#include "render/FrontScreens.h"
#include "render/IndicatorPlacement.h"

namespace engine {
class Entity;
class RectTransform;
class Scene;
struct UiRect;
}  // namespace engine

namespace render {

bool Overlap(const PixelRect& a, const PixelRect& b);

// Where an entity's panel is drawn and kept clear of, in canvas units: the rectangle of `rect`
// (the entity's own), except for the scoreboard. Its panel is authored with room for a row per
// team the canvas can rank, and a level may hold fewer teams: it is drawn over the rows that
// show only, trimmed in height to them with the margin it is authored with round its slots.
// With no row showing it keeps its authored rectangle.
engine::UiRect ShownRect(const engine::Entity& e, const engine::RectTransform& rect);
PixelRect Inflated(const PixelRect& r, float by);

// The rectangles, in pixels, of what the active canvases show that other pieces must keep off:
// every visible entity with a panel, an image or a button, and every visible label not inside
// one of those. Rectangles covering more than half the canvas (an end-of-level panel, the
// joystick's touch area, a help panel) are left out: pieces are hidden under those instead.
std::vector<PixelRect> CanvasKeepOut(const engine::Scene& scene, int widthPx, int heightPx);

// What the pieces shown during play keep off: the canvas's furniture and, with a front end, the
// buttons it shows over the playing level (the settings gear in its corner).
std::vector<PixelRect> PlayKeepOut(const engine::Scene& scene, const FrontState* front, int widthPx,
                                   int heightPx);

// Where a box of `halfSize` centred at `centre` can go: itself when it lies inside `bounds` and
// overlaps none of `keepOut`, otherwise the nearest centre that does, found by pushing the box
// out of the rectangles it meets (each side in turn, a few pushes deep) with `gap` pixels to
// spare. None when no such place is found.
std::optional<engine::Vec2> KeepClear(const engine::Vec2& centre, const engine::Vec2& halfSize,
                                      const std::vector<PixelRect>& keepOut,
                                      const PixelRect& bounds, float gap);

// Moves boxes up (pixels, y down) so that no two overlap, keeping `gap` between them: boxes are
// settled in the order given (the first never moves), each raised above whatever settled box it
// meets until it meets none. Returns each box's upward shift.
std::vector<float> StackUpward(const std::vector<PixelRect>& boxes, float gap);

// An off-screen indicator laid out whole: its arrow at the window edge toward the tracked point
// (PlaceIndicator), its text beside the arrow on the window's side (TextBesideArrow), the two
// moved together off `keepOut` (KeepClear, inside the window less half the margin). The arrow
// keeps pointing the way the point lies.
struct IndicatorLayout {
    engine::Vec2 arrow{0.0f};
    engine::Vec2 text{0.0f};
    engine::Vec2 direction{0.0f, -1.0f};
    // Arrow and text together.
    PixelRect box;
};

// None while the point is on screen, or when no free place is found. A laid-out indicator's box
// is added to `keepOut`, so that the next one keeps off it too. `textHalf` zero: no text.
std::optional<IndicatorLayout> LayOutIndicator(const glm::vec4& clip, int widthPx, int heightPx,
                                               const engine::Vec2& arrowHalf,
                                               const engine::Vec2& textHalf, float marginPx,
                                               float gapPx, std::vector<PixelRect>& keepOut);

}  // namespace render
