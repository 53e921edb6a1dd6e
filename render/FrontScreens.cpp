/*
 * Decides where the front end's panels and buttons lie and which action a tap means. Positions are
 * written in canvas units and turned into window pixels by FrontMapping, which is worked out
 * afresh from the window size on each call. Hit testing goes through the same button list that
 * callers can get for drawing, so what is shown and what responds cannot drift apart. Nothing is
 * kept between calls.
 */
#include "render/FrontScreens.h"

#include <algorithm>

namespace render {
namespace {

using engine::Vec2;

constexpr float kCanvasWidth = 1080.0f;
constexpr float kCanvasHeight = 1920.0f;

PixelRect Box(float x0, float y0, float x1, float y1) {
    return PixelRect{Vec2(x0, y0), Vec2(x1, y1)};
}

// The gear: at the right edge under the level's help button, clear of the level label and the
// scoreboard along the top.
const PixelRect kGear = Box(940.0f, 180.0f, 1050.0f, 290.0f);

}  // namespace

// A 1080 x 2400 window gives scale min(1, 1.25) = 1 and offset (0, 240), leaving equal bands above
// and below. Sizes under 1 count as 1, so the scale stays positive.
FrontMapping FrontMapping::For(int widthPx, int heightPx) {
    const float w = static_cast<float>(std::max(widthPx, 1));
    const float h = static_cast<float>(std::max(heightPx, 1));
    FrontMapping m;
    m.scale = std::min(w / kCanvasWidth, h / kCanvasHeight);
    m.offset = Vec2((w - kCanvasWidth * m.scale) * 0.5f, (h - kCanvasHeight * m.scale) * 0.5f);
    return m;
}

// `back` counts only while a panel shows, because it keeps its old value after the panel closes
// and play begins.
bool BeforePlay(const FrontState& state) {
    const bool panel =
        state.screen == FrontScreen::Settings || state.screen == FrontScreen::ConfirmReset;
    return state.screen == FrontScreen::Title || (panel && state.back == FrontScreen::Title);
}

std::string SettingText(const char* name, bool on) {
    return std::string(name) + ": " + (on ? "On" : "Off");
}

PixelRect FrontPanelRect(FrontScreen screen, int widthPx, int heightPx) {
    const FrontMapping m = FrontMapping::For(widthPx, heightPx);
    if (screen == FrontScreen::ConfirmReset) {
        return m.ToPixels(Box(140.0f, 700.0f, 940.0f, 1180.0f));
    }
    // Any screen but the confirmation gets the settings panel's rectangle.
    return m.ToPixels(Box(110.0f, 420.0f, 970.0f, 1560.0f));
}

std::vector<FrontButton> FrontButtons(const FrontState& state, int widthPx, int heightPx) {
    const FrontMapping m = FrontMapping::For(widthPx, heightPx);
    std::vector<FrontButton> buttons;
    auto add = [&](FrontAction action, const PixelRect& canvas, std::string text) {
        buttons.push_back(FrontButton{action, m.ToPixels(canvas), std::move(text)});
    };
    switch (state.screen) {
        case FrontScreen::None:
            add(FrontAction::OpenSettings, kGear, "");
            break;
        case FrontScreen::Title:
            add(FrontAction::OpenSettings, kGear, "");
            // Built from the window size rather than the canvas, so taps in the bands beside the
            // canvas start play too.
            buttons.push_back(FrontButton{FrontAction::Play,
                                          PixelRect{Vec2(0.0f), Vec2(static_cast<float>(widthPx),
                                                                     static_cast<float>(heightPx))},
                                          "Tap to play"});
            break;
        case FrontScreen::Settings:
            // These boxes lie inside the panel rectangle FrontPanelRect gives for the settings;
            // move the two together.
            add(FrontAction::ToggleSound, Box(190.0f, 640.0f, 890.0f, 790.0f),
                SettingText("Sound effects", state.soundOn));
            add(FrontAction::ToggleMusic, Box(190.0f, 830.0f, 890.0f, 980.0f),
                SettingText("Music", state.musicOn));
            add(FrontAction::ToggleVibration, Box(190.0f, 1020.0f, 890.0f, 1170.0f),
                SettingText("Vibration", state.vibrationOn));
            add(FrontAction::AskReset, Box(190.0f, 1230.0f, 890.0f, 1350.0f), "Reset progress");
            add(FrontAction::CloseSettings, Box(390.0f, 1400.0f, 690.0f, 1510.0f), "Close");
            break;
        case FrontScreen::ConfirmReset:
            // Likewise inside the confirmation's smaller panel, 140 to 940 across and 700 to 1180
            // down.
            add(FrontAction::ConfirmReset, Box(200.0f, 980.0f, 520.0f, 1120.0f), "Yes");
            add(FrontAction::CancelReset, Box(560.0f, 980.0f, 880.0f, 1120.0f), "No");
            break;
    }
    return buttons;
}

FrontAction FrontActionAt(const FrontState& state, const engine::Vec2& pixel, int widthPx,
                          int heightPx) {
    // The first match wins, so on the title a tap on the gear opens the settings although the play
    // button covers it as well.
    for (const FrontButton& b : FrontButtons(state, widthPx, heightPx)) {
        if (b.rect.Contains(pixel)) {
            return b.action;
        }
    }
    return FrontAction::None;
}

}  // namespace render
