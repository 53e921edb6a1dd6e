#include "render/IndicatorPlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace render {

std::optional<IndicatorPlacement> PlaceIndicator(const glm::vec4& clip, int widthPx, int heightPx,
                                                 const engine::Vec2& halfSizePx, float marginPx) {
    if (widthPx <= 0 || heightPx <= 0 || !std::isfinite(clip.x) || !std::isfinite(clip.y) ||
        !std::isfinite(clip.w)) {
        return std::nullopt;
    }
    const engine::Vec2 half(static_cast<float>(widthPx) * 0.5f,
                            static_cast<float>(heightPx) * 0.5f);
    const bool behind = clip.w <= 1e-5f;
    // Dividing by |w| keeps a point behind the camera on the side it really lies on (dividing by a
    // negative w would mirror it through the centre).
    const float w = std::max(std::fabs(clip.w), 1e-5f);
    const engine::Vec2 ndc(clip.x / w, clip.y / w);
    if (!behind && std::fabs(ndc.x) <= 1.0f && std::fabs(ndc.y) <= 1.0f) {
        return std::nullopt;
    }
    // Pixels are y down.
    engine::Vec2 toward(ndc.x * half.x, -ndc.y * half.y);
    const float length = glm::length(toward);
    if (!(length > 1e-6f)) {
        // Straight behind: point down, toward the player's side of the screen.
        toward = engine::Vec2(0.0f, 1.0f);
    } else {
        toward /= length;
    }

    // The box the arrow's centre may reach; a window smaller than the arrow keeps it centred.
    const engine::Vec2 reach(std::max(half.x - halfSizePx.x - marginPx, 0.0f),
                             std::max(half.y - halfSizePx.y - marginPx, 0.0f));
    float t = std::numeric_limits<float>::max();
    if (std::fabs(toward.x) > 1e-6f) {
        t = std::min(t, reach.x / std::fabs(toward.x));
    }
    if (std::fabs(toward.y) > 1e-6f) {
        t = std::min(t, reach.y / std::fabs(toward.y));
    }
    IndicatorPlacement p;
    p.direction = toward;
    p.position = half + toward * t;
    return p;
}

engine::Vec2 TextBesideArrow(const IndicatorPlacement& placement, const engine::Vec2& arrowHalfPx,
                             const engine::Vec2& textHalfSizePx, float gapPx) {
    const engine::Vec2 d = placement.direction;
    // Half extents of each box measured along the direction.
    const float arrowReach = std::fabs(d.x) * arrowHalfPx.x + std::fabs(d.y) * arrowHalfPx.y;
    const float textReach = std::fabs(d.x) * textHalfSizePx.x + std::fabs(d.y) * textHalfSizePx.y;
    return placement.position - d * (arrowReach + textReach + gapPx);
}

}  // namespace render
