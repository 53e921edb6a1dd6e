// The authored build played through its buttons: the boot scene, the level scenes with their
// match and display scripts, winning, losing, continuing and retrying.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Scene.h"
#include "engine/scene/BuildList.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "game/core/GameManager.h"
#include "game/hud/UIManager.h"
#include "support/GameFixture.h"

using engine::AnalyticsEvent;
using engine::LogLevel;
using game::GameManager;
using game::UIManager;

namespace {

// Plays the shipped build list as a player would, by tapping buttons found by entity name and
// checking the scene, label, events and store that follow. The constructor loads and installs the
// list, so scene indices in the tests are positions in it, with the boot scene at 0. A scene
// change asked for by a tap comes in with the next Frame(), which is why a frame follows each such
// tap. The helpers read the live scene and display, so a scene has to be loaded before they are
// used.
class LevelFlowTest : public testing_support::GameFixture {
protected:
    LevelFlowTest() {
        std::string why;
        EXPECT_TRUE(engine::BuildList::Load(eng().Assets(), build, why)) << why;
        build.Install(eng());
    }
    // Loads the boot scene and runs the frame at whose end the level scene comes in.
    void Boot() {
        // LoadScene() only asks for the scene; ApplyPendingLoad() brings it in without running a
        // frame. The Frame() after it lets the boot scene choose the level.
        eng().LoadScene(0);
        eng().ApplyPendingLoad();
        Frame();
    }
    engine::Entity& Find(const std::string& name) {
        engine::Entity* e = scene().FindEntity(name);
        EXPECT_NE(e, nullptr) << name;
        return *e;
    }
    // Needs an entity that carries a Button. Tap() returning false counts as a failure.
    void Tap(const std::string& button) {
        EXPECT_TRUE(Find(button).GetComponent<engine::Button>()->Tap()) << button;
    }
    std::string LevelLabel() { return UIManager::instance->levelText->Text(); }
    // Needs at least one logged event, as back() on an empty vector is undefined.
    const AnalyticsEvent& LastEvent() const { return analyticsLog->events.back(); }

    engine::BuildList build;
};

TEST_F(LevelFlowTest, BuildHoldsTheBootSceneAndAtLeastTwoLevelScenes) {
    // Three is the boot scene plus two levels. It is an ASSERT because the lines below index into
    // the list.
    ASSERT_GE(build.scenes.size(), 3u);
    EXPECT_EQ(build.scenes[0], "scenes/boot.json");
    for (int index = 1; index < static_cast<int>(build.scenes.size()); ++index) {
        // Each level is inspected straight after loading, with no frame run in between.
        eng().LoadScene(index);
        eng().ApplyPendingLoad();
        EXPECT_EQ(scene().FindObjectsOfType<GameManager>().size(), 1u) << build.scenes[index];
        EXPECT_EQ(scene().FindObjectsOfType<UIManager>().size(), 1u) << build.scenes[index];
        UIManager& ui = *UIManager::instance;
        EXPECT_TRUE(ui.scoreboardPanel && ui.levelCompletePanel && ui.levelFailedPanel &&
                    ui.levelText && ui.tutorialPanel && ui.joystick && ui.feedbackText &&
                    ui.feedbackImage)
            << build.scenes[index];
        ASSERT_NE(ui.levelText->GetEntity().Parent(), nullptr) << "the label's container";
        EXPECT_EQ(ui.starList.size(), 3u);
        EXPECT_FALSE(ui.fbTasks.empty());
        EXPECT_FALSE(ui.feedbackText->GetEntity().ActiveSelf()) << "hidden between words";
        EXPECT_FALSE(ui.levelCompletePanel->ActiveSelf());
        EXPECT_FALSE(ui.levelFailedPanel->ActiveSelf());
    }
    // The log has gathered the messages of all the loads above, so one warning from any level
    // fails the test.
    for (const engine::LogEntry& e : log.Entries()) {
        EXPECT_NE(e.level, LogLevel::Error) << e.text;
        EXPECT_NE(e.level, LogLevel::Warning) << e.text;
    }
}

TEST_F(LevelFlowTest, FirstBootPlaysLevelOneAndTheButtonsLeadThroughTheLevels) {
    Boot();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Current: 0"));
    ASSERT_EQ(eng().ActiveSceneIndex(), 1);
    EXPECT_EQ(LevelLabel(), "Level 1");
    ASSERT_EQ(analyticsLog->events.size(), 1u);
    EXPECT_EQ(LastEvent().name, AnalyticsEvent::kGameStarted);
    EXPECT_EQ(LastEvent().level, "1");

    // The tutorial opens and closes through its buttons.
    Tap("HelpButton");
    EXPECT_TRUE(Find("TutorialPanel").ActiveSelf());
    Tap("CloseButton");
    EXPECT_FALSE(Find("TutorialPanel").ActiveSelf());

    // The win raises the stored level from 1 to 2, and the second that follows brings up the panel
    // holding the button.
    GameManager::Instance()->Win();
    RunFor(1.0f);
    Tap("ContinueButton");
    Frame();
    ASSERT_EQ(eng().ActiveSceneIndex(), 2);
    EXPECT_EQ(LevelLabel(), "Level 2");
    EXPECT_EQ(LastEvent().level, "2");

    // A loss leaves the stored level at 2, so the retry leads back to scene 2 with the same label.
    GameManager::Instance()->Lose();
    RunFor(1.0f);
    Tap("RetryButton");
    Frame();
    EXPECT_EQ(eng().ActiveSceneIndex(), 2);
    EXPECT_EQ(LevelLabel(), "Level 2");
    // Four buttons have been tapped by now, but only Continue and Retry vibrate; Help and Close
    // add nothing.
    EXPECT_EQ(hapticsLog->count, 2) << "one vibration per tap";

    // Past the last level scene: a drawn level scene, labelled with the stored number.
    GameManager::Instance()->Win();
    RunFor(1.0f);
    Tap("ContinueButton");
    Frame();
    EXPECT_GE(eng().ActiveSceneIndex(), 1);
    // The last index is left out as well: a build of six scenes would allow 1 to 4. The label is
    // checked apart from the index because it follows the stored level.
    EXPECT_LT(eng().ActiveSceneIndex(), static_cast<int>(build.scenes.size()) - 1);
    EXPECT_EQ(LevelLabel(), "Level 3");
    // Opens the file through a Prefs of its own, so the value comes from disk and not from the
    // engine's store in memory.
    EXPECT_EQ(engine::Prefs(data.Path() / "prefs.json").GetInt("level"), 3)
        << "the raised level was saved at the scene load";
}

}  // namespace
