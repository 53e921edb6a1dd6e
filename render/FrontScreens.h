#pragma once
// The front end's own screens over the level, with no GL: the title shown once when the game
// starts (the game's name, the level about to be played, "Tap to play" and a settings button),
// the settings panel (sound effects, music, vibration, "Reset progress") and the confirmation
// of a reset. They belong to the window, not to the level's scene: the level waits under them
// (no engine frames) and none of their taps reaches the level.
//
// Layout is in a portrait canvas of 1080 x 1920 units fitted into the window (the shorter
// scale of the two, centred), so the screens keep their shape on any window.
#include <string>
#include <vector>

#include "render/CanvasLayout.h"

namespace render {

enum class FrontScreen {
    None,          // the level plays (a small settings button shows in a corner)
    Title,         // once when the game starts, until a tap
    Settings,      // the settings panel; the level holds while it is open
    ConfirmReset,  // "Reset progress?" Yes / No
};

enum class FrontAction {
    None,
    Play,          // the title's tap
    OpenSettings,  // the gear button (on the title or during play)
    ToggleSound,
    ToggleMusic,
    ToggleVibration,
    AskReset,
    ConfirmReset,
    CancelReset,
    CloseSettings,
};

// What the screens show besides their fixed texts.
struct FrontState {
    FrontScreen screen = FrontScreen::None;
    // Where the settings panel was opened from: it goes back there when closed.
    FrontScreen back = FrontScreen::None;
    int level = 1;
    bool soundOn = true;
    bool musicOn = true;
    bool vibrationOn = true;
};

struct FrontButton {
    FrontAction action = FrontAction::None;
    PixelRect rect;
    std::string text;
};

// The canvas fitted into the window: canvas point p goes to p * scale + offset.
struct FrontMapping {
    float scale = 1.0f;
    engine::Vec2 offset{0.0f};

    static FrontMapping For(int widthPx, int heightPx);
    engine::Vec2 ToPixels(const engine::Vec2& canvas) const { return canvas * scale + offset; }
    PixelRect ToPixels(const PixelRect& canvas) const {
        return PixelRect{ToPixels(canvas.min), ToPixels(canvas.max)};
    }
};

// The buttons of the state's screen, in pixels, topmost first. The title's "Tap to play" is the
// whole window (listed last, so that the gear above it wins). During play only the gear.
std::vector<FrontButton> FrontButtons(const FrontState& state, int widthPx, int heightPx);

// The action of a tap at `pixel`: the first button that holds it. On the settings panel and its
// confirmation a tap off the buttons does nothing (None), as it does during play.
FrontAction FrontActionAt(const FrontState& state, const engine::Vec2& pixel, int widthPx,
                          int heightPx);

// The panel behind the settings' buttons (or the confirmation's), in pixels.
PixelRect FrontPanelRect(FrontScreen screen, int widthPx, int heightPx);

// True while the title, or a panel opened from it, shows: the level has not started (the arena
// shows bare under them, and the music soft).
bool BeforePlay(const FrontState& state);

// "On" / "Off" after a setting's name: "Sound effects: On".
std::string SettingText(const char* name, bool on);

}  // namespace render
