/*
 * Fits canvases into the window and finds the button under a tap. MapCanvas yields the scale and
 * offset that CanvasMapping uses in both directions. FindButtonAt takes the pixel back to canvas
 * units for each active canvas and walks the list from CanvasDrawOrder backwards, so a change to
 * that order also changes which button wins.
 */
#include "render/CanvasLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Entity.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"

namespace render {

engine::Vec2 CanvasMapping::ToPixels(const engine::Vec2& canvas) const {
    return engine::Vec2(offset.x + canvas.x * scale, offset.y + (reference.y - canvas.y) * scale);
}

engine::Vec2 CanvasMapping::ToCanvas(const engine::Vec2& pixel) const {
    return engine::Vec2((pixel.x - offset.x) / scale, reference.y - (pixel.y - offset.y) / scale);
}

PixelRect CanvasMapping::ToPixels(const engine::UiRect& rect) const {
    // The canvas's +y is up and the window's down: the rectangle's top (max.y) is its pixel min.
    const engine::Vec2 a = ToPixels(engine::Vec2(rect.min.x, rect.max.y));
    // The second corner is the rectangle's bottom right, so min stays above and left of max in
    // pixels.
    const engine::Vec2 b = ToPixels(engine::Vec2(rect.max.x, rect.min.y));
    return PixelRect{a, b};
}

CanvasMapping MapCanvas(const engine::Vec2& reference, int widthPx, int heightPx) {
    CanvasMapping m;
    m.window = engine::Vec2(static_cast<float>(widthPx), static_cast<float>(heightPx));
    const bool referenceOk = std::isfinite(reference.x) && std::isfinite(reference.y) &&
                             reference.x > 0.0f && reference.y > 0.0f;
    if (referenceOk) {
        m.reference = reference;
    }
    if (!referenceOk || widthPx <= 0 || heightPx <= 0) {
        return m;
    }
    // The smaller ratio makes the whole reference fit, and the spare space is halved on both
    // sides. A 1080 by 1920 reference in a 540 by 1920 window gets scale min(0.5, 1) = 0.5 and
    // offset (0, 480).
    m.scale = std::min(m.window.x / reference.x, m.window.y / reference.y);
    m.offset = (m.window - reference * m.scale) * 0.5f;
    return m;
}

CanvasMapping MapCanvas(const engine::Canvas* canvas, int widthPx, int heightPx) {
    return MapCanvas(canvas ? canvas->ReferenceSize() : engine::Vec2(1080.0f, 1920.0f), widthPx,
                     heightPx);
}

std::vector<engine::Canvas*> ActiveCanvases(const engine::Scene& scene) {
    std::vector<engine::Canvas*> out;
    for (const engine::Ref<engine::Canvas>& c : scene.FindObjectsOfType<engine::Canvas>()) {
        if (c && c->GetEntity().ActiveInHierarchy()) {
            out.push_back(c.Get());
        }
    }
    return out;
}

bool UnderCanvas(const engine::Entity& entity) {
    for (const engine::Entity* e = &entity; e != nullptr; e = e->Parent()) {
        if (e->GetComponent<engine::Canvas>()) {
            return true;
        }
    }
    return false;
}

namespace {

void CollectDrawOrder(engine::Entity& e, std::vector<engine::Entity*>& out) {
    if (!e.ActiveSelf() || !e.Exists()) {
        return;
    }
    // A parent is listed before its children, so they draw over it. An entity without a
    // RectTransform is left out, but its children are still visited.
    if (e.GetComponent<engine::RectTransform>()) {
        out.push_back(&e);
    }
    for (engine::Entity* child : e.Children()) {
        if (child != nullptr) {
            CollectDrawOrder(*child, out);
        }
    }
}

}  // namespace

std::vector<engine::Entity*> CanvasDrawOrder(const engine::Canvas& canvas) {
    std::vector<engine::Entity*> out;
    engine::Entity& root = canvas.GetEntity();
    // The walk below checks each entity's own flag only, so inactive ancestors of the canvas have
    // to be ruled out here.
    if (root.ActiveInHierarchy()) {
        CollectDrawOrder(root, out);
    }
    return out;
}

engine::Button* FindButtonAt(const engine::Scene& scene, const engine::Vec2& pixel, int widthPx,
                             int heightPx) {
    const std::vector<engine::Canvas*> canvases = ActiveCanvases(scene);
    for (auto c = canvases.rbegin(); c != canvases.rend(); ++c) {
        const CanvasMapping mapping = MapCanvas(*c, widthPx, heightPx);
        const engine::Vec2 point = mapping.ToCanvas(pixel);
        const std::vector<engine::Entity*> order = CanvasDrawOrder(**c);
        for (auto e = order.rbegin(); e != order.rend(); ++e) {
            engine::Ref<engine::Button> button = (*e)->GetComponent<engine::Button>();
            // A button that is inactive or not interactable is passed over rather than ending the
            // search, so it does not block a usable button beneath it. Elements without a button
            // do not block taps either.
            if (!button || !button->IsActive() || !button->Interactable()) {
                continue;
            }
            engine::Ref<engine::RectTransform> rect = (*e)->GetComponent<engine::RectTransform>();
            if (rect && rect->Contains(point)) {
                return button.Get();
            }
        }
    }
    return nullptr;
}

}  // namespace render
