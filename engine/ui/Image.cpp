/*
 * Forwards an image's size to the RectTransform on the same entity. It is looked up on each call
 * and no copy is kept, so both always agree.
 */
#include "engine/ui/Image.h"

#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/ui/RectTransform.h"

namespace engine {

Vec2 Image::Size() const {
    Ref<RectTransform> rect = GetComponent<RectTransform>();
    return rect ? rect->Size() : Vec2(0.0f);
}

void Image::SetSize(const Vec2& size) {
    Ref<RectTransform> rect = GetComponent<RectTransform>();
    if (!rect) {
        Log::Error("Image of '" + GetEntity().Path() +
                   "': the entity has no RectTransform; its size was not set");
        return;
    }
    rect->SetSize(size);
}

}  // namespace engine
