/*
 * Finds room for HUD elements around the widgets already on screen. CanvasKeepOut walks the active
 * canvases and turns their visible furniture into pixel rectangles, and PlayKeepOut adds the front
 * buttons. KeepClear then searches for a nearby centre where a box misses all of those rectangles,
 * and LayOutIndicator uses it to place an arrow with its text, adding each placed box to the list
 * for the next caller. StackUpward separately spreads boxes that crowd each other. Canvas
 * rectangles have y growing upward, while pixel rectangles have y growing downward.
 */
#include "render/HudLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Entity.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "engine/ui/RichLabel.h"
#include "game/hud/ScoreboardManager.h"

namespace render {
namespace {

// How many pushes deep KeepClear looks, and how many candidate places it weighs at most.
constexpr int kPushDepth = 4;
constexpr size_t kMaxCandidates = 512;

// A missing component and an inactive one count the same, so a switched-off image reserves no
// space.
template <class T>
bool Has(const engine::Entity& e) {
    const engine::Ref<T> c = e.GetComponent<T>();
    return c && c->IsActive();
}

// Walks the tree depth first; an inactive entity hides its whole subtree. `insideFurniture` tells
// the children that an ancestor has already been listed, so their text adds no rectangle of its
// own, while solid children still do. A plain container adds nothing and passes the flag on
// unchanged.
void CollectKeepOut(const engine::Entity& e, const CanvasMapping& mapping, float largest,
                    bool insideFurniture, std::vector<PixelRect>& out) {
    if (!e.ActiveSelf() || !e.Exists()) {
        return;
    }
    bool furniture = insideFurniture;
    if (engine::Ref<engine::RectTransform> rect = e.GetComponent<engine::RectTransform>()) {
        const engine::UiRect r = ShownRect(e, *rect);
        // The size is in canvas units, like `largest`; only the stored rectangle is converted to
        // pixels.
        const engine::Vec2 size = r.max - r.min;
        const bool solid = Has<engine::Panel>(e) || Has<engine::Image>(e) || Has<engine::Button>(e);
        const bool text = Has<engine::Label>(e) || Has<engine::RichLabel>(e);
        if (size.x * size.y > largest) {
            // Too large to keep off: what lies under it is hidden instead. Its children may
            // still be furniture of their own.
        } else if (solid || (text && !insideFurniture)) {
            out.push_back(mapping.ToPixels(r));
            furniture = true;
        }
    }
    for (const engine::Entity* child : e.Children()) {
        if (child != nullptr) {
            CollectKeepOut(*child, mapping, largest, furniture, out);
        }
    }
}

// The small tolerance absorbs float rounding: a box pulled exactly onto an edge by KeepClear may
// come out a hair beyond it when its corners are computed from centre and half size.
bool Inside(const PixelRect& box, const PixelRect& bounds) {
    return box.min.x >= bounds.min.x - 1e-3f && box.min.y >= bounds.min.y - 1e-3f &&
           box.max.x <= bounds.max.x + 1e-3f && box.max.y <= bounds.max.y + 1e-3f;
}

PixelRect BoxAt(const engine::Vec2& centre, const engine::Vec2& half) {
    return PixelRect{centre - half, centre + half};
}

}  // namespace

// For a scoreboard, shrinks the height to the active rows plus the authored margin; other entities
// keep their authored rectangle. With a panel from 0 to 100, slots from 10 to 90 and active rows
// from 50 to 90, the margin is 10 and the result runs from 40 to 100. The width does not change.
engine::UiRect ShownRect(const engine::Entity& e, const engine::RectTransform& rect) {
    const engine::UiRect authored = rect.WorldRect();
    const engine::Ref<game::ScoreboardManager> board = e.GetComponent<game::ScoreboardManager>();
    if (!board) {
        return authored;
    }
    // The slots' span against the authored rectangle gives the margin round the rows.
    float slotsTop = authored.min.y;
    // Each edge starts at the opposite side and is moved outward by the slots. Without slots the
    // margin becomes the full height, so rows inside the panel leave it at its authored size.
    float slotsBottom = authored.max.y;
    for (const engine::Ref<engine::RectTransform>& slot : board->alignmentDefault) {
        if (slot) {
            const engine::UiRect r = slot->WorldRect();
            slotsTop = std::max(slotsTop, r.max.y);
            slotsBottom = std::min(slotsBottom, r.min.y);
        }
    }
    // The smaller of the two gaps is used at both ends, and slots that stick out of the panel give
    // 0 rather than a negative margin.
    const float margin =
        std::max(0.0f, std::min(authored.max.y - slotsTop, slotsBottom - authored.min.y));
    float top = -std::numeric_limits<float>::infinity();
    float bottom = std::numeric_limits<float>::infinity();
    for (const game::ScoreBoardElement& row : board->scoreboardElements) {
        if (row.scoreboardTransform && row.scoreboardTransform->GetEntity().ActiveSelf()) {
            const engine::UiRect r = row.scoreboardTransform->WorldRect();
            top = std::max(top, r.max.y);
            bottom = std::min(bottom, r.min.y);
        }
    }
    // With no active row the infinities are still in place, so the test holds and the authored
    // rectangle is kept.
    if (top < bottom) {
        return authored;
    }
    engine::UiRect shown = authored;
    // Clamping to the authored edges means the result can shrink but never grow.
    shown.max.y = std::min(authored.max.y, top + margin);
    shown.min.y = std::max(authored.min.y, bottom - margin);
    return shown;
}

// The comparisons are strict, so boxes that merely share an edge do not overlap; a push with a gap
// of 0 therefore counts as clear.
bool Overlap(const PixelRect& a, const PixelRect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

PixelRect Inflated(const PixelRect& r, float by) {
    return PixelRect{r.min - engine::Vec2(by), r.max + engine::Vec2(by)};
}

std::vector<PixelRect> CanvasKeepOut(const engine::Scene& scene, int widthPx, int heightPx) {
    std::vector<PixelRect> out;
    for (engine::Canvas* canvas : ActiveCanvases(scene)) {
        const CanvasMapping mapping = MapCanvas(canvas, widthPx, heightPx);
        // Half the canvas's reference area: a panel covering more than that would leave hardly any
        // room if it had to be avoided.
        const float largest = mapping.reference.x * mapping.reference.y * 0.5f;
        for (const engine::Entity* child : canvas->GetEntity().Children()) {
            if (child != nullptr) {
                CollectKeepOut(*child, mapping, largest, false, out);
            }
        }
    }
    return out;
}

std::vector<PixelRect> PlayKeepOut(const engine::Scene& scene, const FrontState* front, int widthPx,
                                   int heightPx) {
    std::vector<PixelRect> out = CanvasKeepOut(scene, widthPx, heightPx);
    // The front buttons are added only while no front screen is open; a null `front` leaves just
    // the canvas furniture.
    if (front != nullptr && front->screen == FrontScreen::None) {
        for (const FrontButton& button : FrontButtons(*front, widthPx, heightPx)) {
            out.push_back(button.rect);
        }
    }
    return out;
}

// Returns `centre` itself when the box already fits there. Otherwise it searches breadth first,
// pushing the box out of each rectangle it overlaps, and returns the clear place nearest to
// `centre` among those tried, or nothing. Pushes come only from overlapped rectangles, so a start
// outside `bounds` that touches none of them gives nothing. `gap` sets how far a push goes; the
// clear test itself does not demand it.
std::optional<engine::Vec2> KeepClear(const engine::Vec2& centre, const engine::Vec2& halfSize,
                                      const std::vector<PixelRect>& keepOut,
                                      const PixelRect& bounds, float gap) {
    auto clear = [&](const engine::Vec2& c) {
        const PixelRect box = BoxAt(c, halfSize);
        if (!Inside(box, bounds)) {
            return false;
        }
        return std::none_of(keepOut.begin(), keepOut.end(),
                            [&](const PixelRect& r) { return Overlap(box, r); });
    };
    if (clear(centre)) {
        return centre;
    }
    std::vector<engine::Vec2> frontier{centre};
    std::vector<engine::Vec2> seen{centre};
    std::optional<engine::Vec2> best;
    float bestDistance = 0.0f;
    for (int depth = 0; depth < kPushDepth && !frontier.empty(); ++depth) {
        std::vector<engine::Vec2> next;
        for (const engine::Vec2& c : frontier) {
            const PixelRect box = BoxAt(c, halfSize);
            for (const PixelRect& r : keepOut) {
                if (!Overlap(box, r)) {
                    continue;
                }
                // Left, right, up and down, each just past the rectangle. With a half width of 10,
                // a gap of 4 and r.min.x at 100, the left push puts the centre at 86 and the box's
                // right edge at 96.
                const engine::Vec2 pushes[4] = {engine::Vec2(r.min.x - halfSize.x - gap, c.y),
                                                engine::Vec2(r.max.x + halfSize.x + gap, c.y),
                                                engine::Vec2(c.x, r.min.y - halfSize.y - gap),
                                                engine::Vec2(c.x, r.max.y + halfSize.y + gap)};
                for (engine::Vec2 p : pushes) {
                    // A push past the window's edge is pulled back inside it.
                    p.x =
                        std::clamp(p.x, bounds.min.x + halfSize.x,
                                   std::max(bounds.min.x + halfSize.x, bounds.max.x - halfSize.x));
                    // The inner max keeps the upper limit from dropping below the lower one when
                    // the box is larger than the bounds, which std::clamp does not permit.
                    p.y =
                        std::clamp(p.y, bounds.min.y + halfSize.y,
                                   std::max(bounds.min.y + halfSize.y, bounds.max.y - halfSize.y));
                    // Places within half a pixel of an earlier one are dropped; otherwise two
                    // neighbouring rectangles could push the box back and forth between them.
                    const bool known = std::any_of(seen.begin(), seen.end(), [&](const auto& s) {
                        return std::fabs(s.x - p.x) < 0.5f && std::fabs(s.y - p.y) < 0.5f;
                    });
                    if (known || seen.size() >= kMaxCandidates) {
                        continue;
                    }
                    seen.push_back(p);
                    const float d = glm::length(p - centre);
                    if (clear(p)) {
                        // The search goes on after a hit, because a later push may land closer to
                        // the start.
                        if (!best || d < bestDistance) {
                            best = p;
                            bestDistance = d;
                        }
                    } else {
                        next.push_back(p);
                    }
                }
            }
        }
        // Only blocked places are pushed further; a clear one ends its branch.
        frontier = std::move(next);
    }
    return best;
}

// Returns how many pixels each box must rise, in input order. Earlier boxes have priority and the
// first never moves. With a gap of 4, a box at y 100 to 120 and a second at 110 to 130 in the same
// column, the second goes to 76 to 96, a shift of 34.
std::vector<float> StackUpward(const std::vector<PixelRect>& boxes, float gap) {
    std::vector<float> shift(boxes.size(), 0.0f);
    std::vector<PixelRect> settled;
    settled.reserve(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        PixelRect box = boxes[i];
        // Each raise clears one settled box and never comes back down, so this ends within as
        // many rounds as there are settled boxes.
        for (size_t round = 0; round <= settled.size(); ++round) {
            float raiseTo = box.min.y;
            bool met = false;
            for (const PixelRect& s : settled) {
                // Half the gap on each box makes them meet as soon as they are closer than the
                // full gap, sideways as well as vertically.
                if (Overlap(Inflated(box, gap * 0.5f), Inflated(s, gap * 0.5f))) {
                    // The minimum takes the box above the highest of all the settled boxes it
                    // meets in this round.
                    raiseTo = std::min(raiseTo, s.min.y - gap - box.Size().y);
                    met = true;
                }
            }
            if (!met) {
                break;
            }
            const float dy = box.min.y - raiseTo;
            box.min.y -= dy;
            box.max.y -= dy;
            shift[i] += dy;
        }
        settled.push_back(box);
    }
    return shift;
}

// Each success appends its box to `keepOut`, so call order sets priority: later indicators give
// way to earlier ones. When it returns nothing, the list is unchanged.
std::optional<IndicatorLayout> LayOutIndicator(const glm::vec4& clip, int widthPx, int heightPx,
                                               const engine::Vec2& arrowHalf,
                                               const engine::Vec2& textHalf, float marginPx,
                                               float gapPx, std::vector<PixelRect>& keepOut) {
    const std::optional<IndicatorPlacement> place =
        PlaceIndicator(clip, widthPx, heightPx, arrowHalf, marginPx);
    if (!place) {
        return std::nullopt;
    }
    IndicatorLayout layout;
    layout.direction = place->direction;
    layout.arrow = place->position;
    layout.box = PixelRect{place->position - arrowHalf, place->position + arrowHalf};
    // A text size of zero on either axis means an arrow alone; otherwise the box grows to cover
    // both, so that they are moved and kept clear as one.
    if (textHalf.x > 0.0f && textHalf.y > 0.0f) {
        layout.text = TextBesideArrow(*place, arrowHalf, textHalf, gapPx);
        const PixelRect text{layout.text - textHalf, layout.text + textHalf};
        layout.box =
            PixelRect{glm::min(layout.box.min, text.min), glm::max(layout.box.max, text.max)};
    } else {
        layout.text = layout.arrow;
    }
    // Half the margin passed to PlaceIndicator, which lets the joint box sit closer to the edge
    // than that margin. On an 800 by 600 window with a margin of 24, the bounds run from 12 to 788
    // and from 12 to 588.
    const engine::Vec2 inset(marginPx * 0.5f);
    const PixelRect bounds{
        inset, engine::Vec2(static_cast<float>(widthPx), static_cast<float>(heightPx)) - inset};
    const std::optional<engine::Vec2> clear =
        KeepClear(layout.box.Centre(), layout.box.Size() * 0.5f, keepOut, bounds, gapPx);
    if (!clear) {
        return std::nullopt;
    }
    // Arrow, text and box move by the same amount, which keeps their spacing; the direction stays
    // as PlaceIndicator gave it.
    const engine::Vec2 shift = *clear - layout.box.Centre();
    layout.arrow += shift;
    layout.text += shift;
    layout.box = PixelRect{layout.box.min + shift, layout.box.max + shift};
    keepOut.push_back(layout.box);
    return layout;
}

}  // namespace render
