#pragma once
// Points at the entity it sits on while that entity is off screen. On the first frame after its
// onBegin (so every onBegin of the scene has run, and a colour set there is used) it builds its
// panel: UI entities at the root of the scene, since the tracked entity's own coordinates are
// world units, not canvas units.
//
//   "Indicator <tracked entity's name>"   RectTransform
//     "OffScreen"                         RectTransform, Image (sprite "indicator_arrow")
//       "Label"                           RectTransform, Label
//     "OffScreenText"                     RectTransform, Label
//
// The renderer places the panel at the screen edge toward the tracked entity and turns the arrow
// its way; placement is not kept here. The panel is hidden while the indicator is inactive and
// destroyed with it. The arrow and both labels take `color`.
#include <string>

#include "engine/core/Entity.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace engine {

class Image;
class Label;

struct IndicatorPanel {
    Ref<Entity> root;
    Ref<Entity> offScreen;      // the arrow part
    Ref<Image> arrow;           // the Image on offScreen
    Ref<Label> offScreenLabel;  // the Label on offScreen's child
    Ref<Label> offScreenText;   // the separate text
};

class OffscreenIndicator : public Script {
public:
    static constexpr const char* kArrowSprite = "indicator_arrow";

    engine::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    bool showOffScreen = true;

    // The panel; nullptr until it is built.
    const IndicatorPanel* Panel() const { return built_ ? &panel_ : nullptr; }
    bool IsBuilt() const { return built_; }
    Entity& Tracked() const { return GetEntity(); }

    engine::Color Color() const { return color; }
    // Recolours the arrow and both labels of a built panel too.
    void SetColor(const engine::Color& c);
    // Shows or hides the off-screen part (the arrow with its label).
    void SetShowOffScreen(bool show);

    void onActivate() override;
    void onBegin() override { beginSeen_ = true; }
    void onFrame() override;
    // Field edits (color, showOffScreen) reach the panel by the end of the frame.
    void onLateFrame() override;
    void onDeactivate() override;
    void onRemoved() override;

private:
    void Build();

    IndicatorPanel panel_;
    bool built_ = false;
    bool beginSeen_ = false;
};

}  // namespace engine
