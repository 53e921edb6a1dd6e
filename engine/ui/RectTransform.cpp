/*
 * Derives a UI rectangle from its entity's world position and world scale together with its own
 * size and pivot, caching nothing, so each query sees the entity as it is now.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>

#include "engine/core/Entity.h"
#include "engine/core/Log.h"

namespace engine {

void RectTransform::SetSize(const Vec2& newSize) {
    if (!std::isfinite(newSize.x) || !std::isfinite(newSize.y) || newSize.x < 0.0f ||
        newSize.y < 0.0f) {
        Log::Error("RectTransform of '" + GetEntity().Path() + "': size (" +
                   std::to_string(newSize.x) + ", " + std::to_string(newSize.y) +
                   ") refused; width and height must be finite and not negative");
        return;
    }
    size = newSize;
}

Vec3 RectTransform::WorldPosition() const {
    return GetEntity().Position();
}

void RectTransform::SetWorldPosition(const Vec3& position) {
    GetEntity().SetPosition(position);
}

Vec2 RectTransform::WorldSize() const {
    Vec3 s = GetEntity().WorldScale();
    return Vec2(size.x * std::abs(s.x), size.y * std::abs(s.y));
}

UiRect RectTransform::WorldRect() const {
    Vec3 p = WorldPosition();
    Vec2 s = WorldSize();
    UiRect r;
    // With size (100, 50), scale 1, pivot (0.5, 0) and position (10, 20), min is (-40, 20) and max
    // is (60, 70).
    r.min = Vec2(p.x, p.y) - pivot * s;
    r.max = r.min + s;
    return r;
}

}  // namespace engine
