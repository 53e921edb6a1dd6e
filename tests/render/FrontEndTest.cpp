// The front end's screens without a window: the title holds the level until a tap, the settings
// panel writes its keys (heard by the sound and the haptics at once), its taps never reach the
// level, and "Reset progress" asks first, then forgets the progress and nothing else.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/services/Audio.h"
#include "engine/services/Haptics.h"
#include "engine/store/Prefs.h"
#include "render/FrontEnd.h"
#include "support/GameFixture.h"

namespace {

using engine::Vec2;
using render::FrontAction;
using render::FrontEnd;
using render::FrontScreen;

// Drives a FrontEnd with taps given in window pixels, then reads the outcome from its State, the
// engine's Prefs and the recording audio and haptics logs. Taps on buttons are aimed through the
// list FrontButtons returns for the current state, so a test has to open a screen before it can
// press what is on it. Start picks the opening screen: true gives the title, false goes straight
// into play. State carries over from tap to tap within a test, so the order of the taps matters.
constexpr int kWidth = 540;
constexpr int kHeight = 960;

class FrontEndTest : public testing_support::GameFixture {
protected:
    // A build of three empty scenes (boot, level 1, level 2).
    FrontEndTest() {
        // The index passed to LoadScene comes back here as the scene to build. With a count of 3
        // the valid indexes are 0 to 2, which lets the reset test leave scene 2 and land on scene
        // 1.
        eng().SetSceneFactory(
            [](engine::Engine& e, int index) {
                return std::make_unique<engine::Scene>(e, "scene " + std::to_string(index));
            },
            3);
    }

    // The centre of the button for `action` on the screen showing now.
    Vec2 Centre(FrontAction action) {
        // The state is read afresh on each call, so only buttons of the screen now open can be
        // found.
        for (const render::FrontButton& b : render::FrontButtons(front.State(), kWidth, kHeight)) {
            if (b.action == action) {
                return b.rect.Centre();
            }
        }
        // ADD_FAILURE marks the test failed but does not stop it, so a point must still be
        // returned; (-1, -1) lies outside the window.
        ADD_FAILURE() << "no button for action " << static_cast<int>(action);
        return Vec2(-1.0f);
    }
    bool TapOn(FrontAction action) { return front.Tap(Centre(action), kWidth, kHeight); }
    engine::Prefs& Store() { return eng().Store(); }

    // Default member initialisers run after the base class is built and before the constructor
    // body, so the engine already exists here while the scene factory is not set yet.
    FrontEnd front{eng()};
    // Works out at (270, 528). The tests rely on this point missing the gear during play.
    const Vec2 middle{kWidth * 0.5f, kHeight * 0.55f};
};

TEST_F(FrontEndTest, TheTitleHoldsUntilATapWhichOnlyStartsPlay) {
    front.Start(true);
    EXPECT_TRUE(front.Holds());
    EXPECT_EQ(front.State().screen, FrontScreen::Title);
    // Written after Start, so the title passes only if State looks the level up when asked instead
    // of keeping what Start saw.
    Store().SetInt("level", 2);
    EXPECT_EQ(front.State().level, 2) << "the title names the stored level";

    // Tap returns true when the front end used the tap and false when the level may have it. The
    // same point gives both answers here, since the first tap closes the title.
    EXPECT_TRUE(front.Tap(middle, kWidth, kHeight)) << "the tap is the title's, not a steer";
    EXPECT_FALSE(front.Holds());
    EXPECT_FALSE(front.Tap(middle, kWidth, kHeight)) << "in play a tap off the gear steers";

    // A second FrontEnd on the same engine is needed because the first has already left its title.
    FrontEnd piloted(eng());
    piloted.Start(true);
    piloted.PassTitle();
    EXPECT_FALSE(piloted.Holds()) << "a pilot passes the title";

    FrontEnd scene(eng());
    scene.Start(false);
    EXPECT_FALSE(scene.Holds());
}

TEST_F(FrontEndTest, TheGearOpensSettingsWhichHoldAndGoBackWhereTheyWereOpened) {
    // Both rounds share one FrontEnd: the first ends on the title, so Start(false) must also clear
    // a screen that is still up.
    for (const bool fromTitle : {true, false}) {
        SCOPED_TRACE(fromTitle ? "from the title" : "during play");
        front.Start(fromTitle);
        EXPECT_TRUE(TapOn(FrontAction::OpenSettings));
        EXPECT_EQ(front.State().screen, FrontScreen::Settings);
        EXPECT_TRUE(front.Holds()) << "the level holds while the panel is open";
        EXPECT_TRUE(TapOn(FrontAction::CloseSettings));
        EXPECT_EQ(front.State().screen, fromTitle ? FrontScreen::Title : FrontScreen::None);
    }
}

TEST_F(FrontEndTest, EachToggleFlipsItsOwnKeyAndTheServicesHearItAtOnce) {
    struct Case {
        FrontAction action;
        const char* key;
    };
    // Each action is paired with the constant its service publishes, so a front end writing to
    // some other key would fail.
    const std::vector<Case> cases = {
        {FrontAction::ToggleSound, engine::Audio::kSoundOnKey},
        {FrontAction::ToggleMusic, engine::Audio::kMusicOnKey},
        {FrontAction::ToggleVibration, engine::Haptics::kVibrationOnKey},
    };
    front.Start(false);
    TapOn(FrontAction::OpenSettings);
    // A missing key counts as on, so the first tap writes 0 and the second 1. Deleting the key at
    // the end of the round gives the next case the same untouched start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_FALSE(Store().HasKey(c.key)) << "untouched before its own button";
        EXPECT_TRUE(TapOn(c.action));
        // The default of -1 tells a stored 0 from a key that was never written.
        EXPECT_EQ(Store().GetInt(c.key, -1), 0);
        // Off at once for its own service only.
        EXPECT_EQ(audioLog->SoundOn(), c.action != FrontAction::ToggleSound);
        EXPECT_EQ(audioLog->MusicOn(), c.action != FrontAction::ToggleMusic);
        EXPECT_EQ(hapticsLog->On(), c.action != FrontAction::ToggleVibration);
        EXPECT_TRUE(TapOn(c.action));
        EXPECT_EQ(Store().GetInt(c.key, -1), 1);
        EXPECT_TRUE(audioLog->SoundOn());
        EXPECT_TRUE(audioLog->MusicOn());
        EXPECT_TRUE(hapticsLog->On());
        Store().DeleteKey(c.key);
    }
    // The loop has just deleted this key, which reads as on again, so a single tap turns vibration
    // off.
    TapOn(FrontAction::ToggleVibration);
    const int before = hapticsLog->count;
    eng().GetHaptics().Vibrate();
    EXPECT_EQ(hapticsLog->count, before) << "vibration off: the motor stays still";
}

TEST_F(FrontEndTest, TapsOnThePanelsAreTheirsEvenOffTheButtons) {
    front.Start(false);
    TapOn(FrontAction::OpenSettings);
    // The whole store is compared, so a write to an unexpected key would show up too.
    const auto entries = Store().Entries();
    for (const Vec2& p : {Vec2(4.0f, 4.0f), Vec2(kWidth * 0.5f, kHeight * 0.9f), middle}) {
        const FrontAction at = render::FrontActionAt(front.State(), p, kWidth, kHeight);
        if (at != FrontAction::None) {
            continue;  // a button's own tap is tested above
        }
        EXPECT_TRUE(front.Tap(p, kWidth, kHeight)) << "a tap on the open panel never steers";
        EXPECT_EQ(front.State().screen, FrontScreen::Settings);
    }
    EXPECT_EQ(Store().Entries(), entries) << "taps off the buttons change nothing";
}

TEST_F(FrontEndTest, ResetAsksFirstThenForgetsTheProgressButKeepsTheSettings) {
    Store().SetInt("level", 2);
    Store().SetInt("Tutorial", 1);
    Store().SetInt(engine::Audio::kMusicOnKey, 0);
    Store().SetInt(engine::Haptics::kVibrationOnKey, 0);
    Store().SetInt("coins", 40);
    // LoadScene only queues the change; ApplyPendingLoad makes scene 2 active before the reset is
    // tried.
    eng().LoadScene(2);
    eng().ApplyPendingLoad();
    // Taken after the load, so anything the load itself stores is not blamed on the taps.
    const auto kept = Store().Entries();

    front.Start(false);
    TapOn(FrontAction::OpenSettings);
    EXPECT_TRUE(TapOn(FrontAction::AskReset));
    EXPECT_EQ(front.State().screen, FrontScreen::ConfirmReset);
    EXPECT_EQ(Store().Entries(), kept) << "asking changes nothing";
    EXPECT_TRUE(TapOn(FrontAction::CancelReset));
    EXPECT_EQ(front.State().screen, FrontScreen::Settings);
    EXPECT_EQ(Store().Entries(), kept) << "No keeps everything";
    EXPECT_EQ(eng().ActiveSceneIndex(), 2);

    TapOn(FrontAction::AskReset);
    EXPECT_TRUE(TapOn(FrontAction::ConfirmReset));
    EXPECT_EQ(Store().GetInt("level", -1), 1) << "level 1 again, as a first launch stores it";
    EXPECT_FALSE(Store().HasKey("Tutorial")) << "the help shows again";
    EXPECT_EQ(Store().GetInt(engine::Audio::kMusicOnKey, -1), 0) << "settings stay";
    EXPECT_EQ(Store().GetInt(engine::Haptics::kVibrationOnKey, -1), 0);
    EXPECT_EQ(Store().GetInt("coins", -1), 40) << "keys the game does not own stay";
    // No ApplyPendingLoad comes between the tap and this check, so the confirming tap must have
    // completed the load itself.
    EXPECT_EQ(eng().ActiveSceneIndex(), 1) << "level 1 restarts at once";
    EXPECT_FALSE(front.Holds()) << "back in play";
}

}  // namespace

// The sound under the screens, frame by frame as the play loop applies it: the music soft under
// the title and its settings (no pause there), full from the tap that plays; the settings
// opened during play pause the sound as they hold the level, and closing them resumes it; a
// lost focus pauses it on any screen.
TEST_F(FrontEndTest, TheMusicIsSoftUnderTheTitleAndTheSettingsInPlayPauseTheSound) {
    engine::RecordingAudio& audio = *audioLog;
    // One row per frame, all on the same FrontEnd. Each row starts from the screen the row before
    // left open, so rows cannot be reordered or dropped alone.
    struct Step {
        const char* what;
        FrontAction tap;  // None: no tap, the window's focus changes instead
        bool windowPaused;
        float share;
        bool held;
    };
    const Step steps[] = {
        {"the title", FrontAction::None, false, FrontEnd::kTitleMusicVolume, false},
        {"its settings", FrontAction::OpenSettings, false, FrontEnd::kTitleMusicVolume, false},
        {"the reset's question", FrontAction::AskReset, false, FrontEnd::kTitleMusicVolume, false},
        {"back to the settings", FrontAction::CancelReset, false, FrontEnd::kTitleMusicVolume,
         false},
        {"focus lost over them", FrontAction::None, true, FrontEnd::kTitleMusicVolume, true},
        {"focus back", FrontAction::None, false, FrontEnd::kTitleMusicVolume, false},
        {"closed: the title again", FrontAction::CloseSettings, false, FrontEnd::kTitleMusicVolume,
         false},
        {"the tap that plays", FrontAction::Play, false, 1.0f, false},
        {"the settings in play", FrontAction::OpenSettings, false, 1.0f, true},
        {"closed: play again", FrontAction::CloseSettings, false, 1.0f, false},
        {"focus lost in play", FrontAction::None, true, 1.0f, true},
    };
    front.Start(true);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Play is tapped at the middle of the window because the title takes a tap anywhere, not
        // just on a button.
        if (step.tap == FrontAction::Play) {
            EXPECT_TRUE(front.Tap(middle, kWidth, kHeight));
        } else if (step.tap != FrontAction::None) {
            EXPECT_TRUE(TapOn(step.tap));
        }
        // Called after the tap, so the sound follows the new screen within the same frame.
        front.ApplySound(step.windowPaused);
        EXPECT_FLOAT_EQ(audio.MusicVolume(), step.share);
        EXPECT_FLOAT_EQ(audio.LoopShare(), step.share) << "passed on to the device";
        // The same settings panel gives false when opened from the title and true when opened in
        // play; a paused window gives true in both.
        EXPECT_EQ(audio.Paused(), step.held);
        EXPECT_EQ(audio.Held(), step.held);
    }
}
