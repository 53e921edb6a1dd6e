/*
 * Keeps which front-end screen is showing and carries out what its buttons ask for. A tap is
 * resolved to an action by the layout code and then applied by Do, which changes the screen, the
 * stored settings or the progress. The store is the authority on the level and the switches: Read
 * copies them into the state before they are used and again after an action, while the screen
 * lives only here.
 */
#include "render/FrontEnd.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/services/Audio.h"
#include "engine/services/Haptics.h"
#include "engine/store/Prefs.h"
#include "game/core/PreloadLevel.h"

namespace render {

void FrontEnd::Start(bool title) {
    // Clears the return screen too; the level and switches hold defaults until the next Read.
    state_ = FrontState{};
    state_.screen = title ? FrontScreen::Title : FrontScreen::None;
}

void FrontEnd::PassTitle() {
    if (state_.screen == FrontScreen::Title) {
        state_.screen = FrontScreen::None;
    }
}

const FrontState& FrontEnd::State() {
    Read();
    return state_;
}

void FrontEnd::Read() {
    engine::Prefs& store = engine_.Store();
    state_.level = store.GetInt("level", 1);
    state_.soundOn = store.GetInt(engine::Audio::kSoundOnKey, 1) != 0;
    state_.musicOn = store.GetInt(engine::Audio::kMusicOnKey, 1) != 0;
    state_.vibrationOn = store.GetInt(engine::Haptics::kVibrationOnKey, 1) != 0;
}

bool FrontEnd::BeforePlay() const {
    return render::BeforePlay(state_);
}

void FrontEnd::ApplySound(bool windowPaused) {
    engine::Audio& audio = engine_.GetAudio();
    audio.SetMusicVolume(BeforePlay() ? kTitleMusicVolume : 1.0f);
    // Before play the music goes on although a screen is showing.
    if (windowPaused || (Holds() && !BeforePlay())) {
        audio.PauseAll();
    } else {
        audio.ResumeAll();
    }
}

bool FrontEnd::Tap(const engine::Vec2& pixel, int widthPx, int heightPx) {
    Read();
    // Taken before Do, since the tap may close the screen: the title's tap leaves no screen
    // showing but still must not reach the level.
    const bool over = Holds();
    const FrontAction action = FrontActionAt(state_, pixel, widthPx, heightPx);
    Do(action);
    return over || action != FrontAction::None;
}

void FrontEnd::Do(FrontAction action) {
    Read();
    engine::Prefs& store = engine_.Store();
    // Writes the opposite of the value Read fetched at the top: on stores 0, off stores 1.
    auto flip = [&](const char* key, bool on) { store.SetInt(key, on ? 0 : 1); };
    switch (action) {
        case FrontAction::None:
            break;
        case FrontAction::Play:
            state_.screen = FrontScreen::None;
            break;
        case FrontAction::OpenSettings:
            // Asking for a reset and cancelling it leave `back` alone, so closing the panel
            // afterwards still returns to the title or to play.
            state_.back = state_.screen;
            state_.screen = FrontScreen::Settings;
            break;
        case FrontAction::ToggleSound:
            flip(engine::Audio::kSoundOnKey, state_.soundOn);
            break;
        case FrontAction::ToggleMusic:
            flip(engine::Audio::kMusicOnKey, state_.musicOn);
            break;
        case FrontAction::ToggleVibration:
            flip(engine::Haptics::kVibrationOnKey, state_.vibrationOn);
            break;
        case FrontAction::AskReset:
            state_.screen = FrontScreen::ConfirmReset;
            break;
        case FrontAction::CancelReset:
            state_.screen = FrontScreen::Settings;
            break;
        case FrontAction::ConfirmReset: {
            game::PreloadLevel::ResetProgress(store);
            // Level 1 again, from its start (with its help, the help seen being forgotten).
            const int scene = game::PreloadLevel::ChooseLevelScene();
            // A negative index loads nothing, but the panel still closes.
            if (scene >= 0) {
                engine_.LoadScene(scene);
                engine_.ApplyPendingLoad();
            }
            state_.screen = state_.back;
            break;
        }
        case FrontAction::CloseSettings:
            state_.screen = state_.back;
            break;
    }
    // Brings the state in line with what the action just stored.
    Read();
}

}  // namespace render
