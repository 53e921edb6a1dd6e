// What the game asks the audio service for in whole levels: the music loop from the level's
// start, the player's recruits and armings, the fights heard from where they happen, and the
// end of the level with the music stopped first; the panels' taps; and none of it when the
// store says sound effects are off.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/Autopilot.h"
#include "app/GameBoot.h"
#include "engine/core/Scene.h"
#include "engine/services/Audio.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/Joystick.h"
#include "game/core/GameManager.h"
#include "game/core/GameSounds.h"
#include "game/player/PlayerManager.h"
#include "support/GameFixture.h"

using engine::AnalyticsEvent;
using Kind = engine::RecordingAudio::Entry::Kind;
using game::GameSounds;

namespace {

class LevelSoundsTest : public testing_support::GameFixture {
protected:
    void Boot() {
        std::ostringstream err;
        ASSERT_TRUE(app::GameBoot::LoadPhysicsSettings(eng(), err)) << err.str();
        ASSERT_TRUE(boot.Boot(eng(), "", err)) << err.str();
    }
    // Frames steered by the autopilot until the level is won or lost (false after 60 s).
    bool PlayToTheEnd() {
        app::Autopilot pilot(1);
        for (int frame = 0; frame < 60 * 60; ++frame) {
            if (engine::Ref<engine::Joystick> stick =
                    scene().FindObjectOfType<engine::Joystick>()) {
                stick->SetInput(pilot.Steer(scene()));
            }
            Frame();
            for (const AnalyticsEvent& e : analyticsLog->events) {
                if (e.name == AnalyticsEvent::kGameFinished) {
                    return true;
                }
            }
        }
        return false;
    }
    // The index of the first entry of `kind` (named `name` when given) at or after `from`.
    size_t Find(Kind kind, const std::string& name = "", size_t from = 0) const {
        for (size_t i = from; i < audioLog->entries.size(); ++i) {
            const auto& e = audioLog->entries[i];
            if (e.kind == kind && (name.empty() || e.cue.name == name)) {
                return i;
            }
        }
        return std::string::npos;
    }
    void Tap(const std::string& button) {
        engine::Entity* e = scene().FindEntity(button);
        ASSERT_NE(e, nullptr) << button;
        EXPECT_TRUE(e->GetComponent<engine::Button>()->Tap()) << button;
    }

    app::GameBoot boot;
};

TEST_F(LevelSoundsTest, AWonLevelSoundsItsMusicItsCrowdItsFightsAndItsWin) {
    Boot();
    ASSERT_TRUE(PlayToTheEnd());
    ASSERT_TRUE(analyticsLog->events.back().levelComplete) << "the autopilot wins level 1";
    Frames(5);

    ASSERT_FALSE(audioLog->entries.empty());
    EXPECT_EQ(audioLog->entries.front().kind, Kind::Loop) << "the level starts with its music";
    EXPECT_EQ(audioLog->entries.front().cue.name, GameSounds::kMusic);
    for (const char* name : {GameSounds::kRecruit, GameSounds::kArm, GameSounds::kShot,
                             GameSounds::kHit, GameSounds::kDeath, GameSounds::kWin}) {
        EXPECT_GT(audioLog->Count(name), 0) << name;
    }
    EXPECT_EQ(audioLog->Count(GameSounds::kLose), 0);
    EXPECT_EQ(audioLog->Count(GameSounds::kWin), 1);
    EXPECT_GE(audioLog->Count(GameSounds::kRecruit), audioLog->Count(GameSounds::kArm))
        << "the base arms only recruits";

    // The win comes after the music stops, and nothing of the crowd or the fight is left in
    // between.
    const size_t win = Find(Kind::Sound, GameSounds::kWin);
    const size_t stop = Find(Kind::StopLoop);
    ASSERT_NE(stop, std::string::npos);
    EXPECT_EQ(stop + 1, win);
    EXPECT_EQ(audioLog->Loop(), "");

    // Fights are placed: some are heard from a side, none louder than full or beyond the pan.
    bool panned = false;
    for (const auto& e : audioLog->entries) {
        if (e.kind != Kind::Sound) {
            continue;
        }
        EXPECT_GT(e.cue.volume, 0.0f);
        EXPECT_LE(e.cue.volume, 1.0f);
        EXPECT_LE(std::abs(e.cue.pan), engine::AudioPlacement::kMaxPan + 1e-6f);
        const std::string& n = e.cue.name;
        if (n == GameSounds::kRecruit || n == GameSounds::kArm || n == GameSounds::kWin) {
            EXPECT_EQ(e.cue.pan, 0.0f) << n << " is the player's own: centred";
            EXPECT_EQ(e.cue.volume, 1.0f) << n;
        }
        panned = panned || e.cue.pan != 0.0f;
    }
    EXPECT_TRUE(panned);

    // The panel's button is a tap, and the next level starts its music again.
    RunFor(1.0f);
    const size_t before = audioLog->entries.size();
    Tap("ContinueButton");
    Frame();
    EXPECT_EQ(Find(Kind::Sound, GameSounds::kTap, before), before);
    EXPECT_NE(Find(Kind::Loop, GameSounds::kMusic, before), std::string::npos);
    EXPECT_EQ(audioLog->Loop(), GameSounds::kMusic);
}

TEST_F(LevelSoundsTest, ALostLevelSoundsTheDeathAndTheLossAndTheTutorialButtonsTap) {
    Boot();
    Frames(10);
    Tap("HelpButton");
    Tap("CloseButton");
    EXPECT_EQ(audioLog->Count(GameSounds::kTap), 2);

    engine::Ref<game::PlayerManager> player = scene().FindObjectOfType<game::PlayerManager>();
    ASSERT_TRUE(player);
    const size_t before = audioLog->entries.size();
    for (int i = 0; i < 3; ++i) {
        player->GetDamage();
    }
    std::vector<std::string> after;
    for (size_t i = before; i < audioLog->entries.size(); ++i) {
        const auto& e = audioLog->entries[i];
        after.push_back(e.kind == Kind::StopLoop ? "stop music" : e.cue.name);
    }
    EXPECT_EQ(after,
              (std::vector<std::string>{GameSounds::kDeath, "stop music", GameSounds::kLose}));
    RunFor(1.5f);
    EXPECT_EQ(audioLog->Count(GameSounds::kTap), 2) << "the end of a level taps nothing";
}

TEST_F(LevelSoundsTest, WithSoundEffectsOffALevelPlaysOnlyItsMusic) {
    eng().Store().SetInt(engine::Audio::kSoundOnKey, 0);
    Boot();
    ASSERT_TRUE(PlayToTheEnd());
    EXPECT_TRUE(audioLog->Sounds().empty());
    EXPECT_EQ(Find(Kind::StopSounds), 0u) << "switched off at the write";
    EXPECT_EQ(Find(Kind::Loop, GameSounds::kMusic), 1u);
    EXPECT_NE(Find(Kind::StopLoop), std::string::npos);
}

}  // namespace
