#pragma once
// The 2D pass over the 3D one: the world-space labels (crowd counts, gate factors) projected
// through the camera, then each active canvas (panels, images as procedural sprites, labels and
// rich labels, with the widgets' authored pop animations), then the off-screen indicators at the
// window edge, then the floating joystick. Everything goes through one batch with one texture
// (the font atlas, whose opaque rows fill the shapes), so a frame is one draw call however many
// labels it shows.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/core/Math.h"
#include "render/CameraView.h"
#include "render/Font.h"
#include "render/FrontScreens.h"
#include "render/JoystickOverlay.h"
#include "render/Juice.h"
#include "render/RenderStats.h"

namespace engine {
class Button;
class Scene;
}  // namespace engine

namespace render {

class Batch2D;
struct HudFacts;

class HudRenderer {
public:
    // World-space text is `fontSize` times this many world units tall (a count of font size 48
    // stands 1.2 units tall over its leader).
    static constexpr float kWorldUnitsPerFontUnit = 1.0f / 40.0f;

    HudRenderer();
    ~HudRenderer();
    HudRenderer(const HudRenderer&) = delete;
    HudRenderer& operator=(const HudRenderer&) = delete;

    // With the GL context current: loads and bakes the font, uploads its atlas, builds the
    // shader. A missing or broken font file or a shader that does not build fails with `error`;
    // Draw then draws nothing.
    bool Init(const std::filesystem::path& fontFile, std::string& error);

    // `paused`: the game is paused (the window lost focus) and says so over everything.
    void Draw(const engine::Scene& scene, const CameraView& camera, int widthPx, int heightPx,
              const JoystickOverlay& joystick, bool paused = false);
    // The front end's screen to draw over everything (render/FrontScreens.h): the title hides
    // the level's canvases (its help panel shows after the title), the settings panel covers
    // them; during play only the gear button shows. Without a call none of them is drawn (a
    // HUD drawn by itself, as in a test or a still).
    void SetFront(const FrontState& front) { front_ = front; }
    const RenderStats& Stats() const { return stats_; }
    // The cosmetic feedback read from the frames drawn so far (render/Juice.h): the view's shake
    // and the bursts for the next frame's 3D pass.
    const Juice& Feedback() const { return juice_; }

    // The active, visible button under a pixel (origin top left), or none; for taps.
    engine::Button* ButtonAt(const engine::Scene& scene, engine::Vec2 pixel, int widthPx,
                             int heightPx) const;

    const Font& TextFont() const { return font_; }

private:
    struct Health {
        int points = 0;
        float hitAt = -1.0f;  // game time of the last lost point, below 0 for none
    };
    // Notes a new level's start and the leaders' lost hit points.
    void Remember(const HudFacts& facts, float now);
    // 1 at a leader's hit, down to 0 once its flash is over.
    float HitFlash(uint64_t leader, float now) const;

    Font font_;
    std::unique_ptr<Batch2D> batch_;
    unsigned atlasTexture_ = 0;
    RenderStats stats_;
    uint64_t level_ = 0;
    float levelStart_ = 0.0f;
    std::unordered_map<uint64_t, Health> health_;
    std::optional<FrontState> front_;
    Juice juice_;
};

}  // namespace render
