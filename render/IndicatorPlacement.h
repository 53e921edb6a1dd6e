#pragma once
// Where an off-screen indicator goes, with no GL: the tracked point's clip-space position in, the
// arrow's place at the window edge and the way it points out. The arrow sits where the line from
// the window centre toward the point leaves the window, pulled in by half the arrow's size plus a
// margin, so the whole arrow stays visible; a point behind the camera is off screen whatever its
// projection, and its arrow points the way the point lies to the side.
#include <glm/glm.hpp>
#include <optional>

#include "engine/core/Math.h"

namespace render {

struct IndicatorPlacement {
    // The arrow's centre, in pixels (origin top left).
    engine::Vec2 position{0.0f};
    // Unit vector in pixels (y down) from the window centre toward the tracked point: the arrow's
    // "up" is turned onto it.
    engine::Vec2 direction{0.0f, -1.0f};
};

// `clip` is the point times the camera's view-projection. No placement (nullopt) while the point
// is in front of the camera and inside the window. `halfSizePx` is half the arrow's size and
// `marginPx` the extra gap kept from the edge.
std::optional<IndicatorPlacement> PlaceIndicator(const glm::vec4& clip, int widthPx, int heightPx,
                                                 const engine::Vec2& halfSizePx, float marginPx);

// The centre of a text of `textHalfSizePx` set beside the arrow on the window's side of it: moved
// from the arrow back toward the centre until the two boxes just touch along the direction.
engine::Vec2 TextBesideArrow(const IndicatorPlacement& placement, const engine::Vec2& arrowHalfPx,
                             const engine::Vec2& textHalfSizePx, float gapPx);

}  // namespace render
