#pragma once
// What the front end's own screens do (render/FrontScreens.h draws their layout): the title
// until its tap, the settings panel writing the store's settings keys (the engine applies them
// to the sound and the haptics at once through the store's change observer), and "Reset
// progress" behind its confirmation. No GL: the play loop hands it the taps and asks whether
// the level must hold.
//
// The sound under the screens (ApplySound, each frame): the level's music plays softly under the
// title and the settings opened from it (kTitleMusicVolume of its gain; the title is no pause,
// and a music switched on there is heard), and rises to full with the tap that plays. The
// settings opened during play hold the level, and the sound with it, as a pause does.
#include "render/FrontScreens.h"

namespace engine {
class Engine;
}

namespace render {

class FrontEnd {
public:
    // The music's share of its gain under the title.
    static constexpr float kTitleMusicVolume = 0.35f;

    explicit FrontEnd(engine::Engine& engine) : engine_(engine) {}

    // Starts on the title, or straight in play.
    void Start(bool title);
    // A tap at `pixel`; true when the screens took it (then it must not steer nor reach the
    // level): every tap over the title and the panels, and the gear's during play.
    bool Tap(const engine::Vec2& pixel, int widthPx, int heightPx);
    // What a tap on a button does.
    void Do(FrontAction action);
    // A pilot is no player to tap the title: it goes at once.
    void PassTitle();
    // True while a screen shows: the level holds (no engine frames).
    bool Holds() const { return state_.screen != FrontScreen::None; }
    // The state to draw, its settings and level read from the store now.
    const FrontState& State();
    // True while the title, or the settings opened from it, show: the level has not started.
    bool BeforePlay() const;
    // Sets the engine's sound for the screen showing: the music's volume share, and the pause
    // (held while `windowPaused`, or while the settings hold a level in play).
    void ApplySound(bool windowPaused);

private:
    void Read();

    engine::Engine& engine_;
    FrontState state_;
};

}  // namespace render
