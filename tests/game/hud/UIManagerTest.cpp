// The display script: its singleton rule, the level label, the tutorial and panel buttons, the
// feedback words and image with their pre-emption rules, and the stars.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichLabel.h"
#include "engine/ui/SimpleAnimation.h"
#include "game/hud/UIManager.h"
#include "support/GameFixture.h"

using engine::Entity;
using engine::LogLevel;
using game::UIManager;
using Json = nlohmann::json;

namespace {

// Converts seconds into frame counts for Frames(). The multiplication has to come before the
// division: 60 * 4 / 10 gives 24 frames for 0.4 s, while 4 / 10 on its own would be 0.
constexpr int kFramesPerSecond = 60;

// An empty list must be passed as Json::array(), because a bare {} would make a null value and not
// an array.
Json Widget(const std::string& name, Json components, bool active = true,
            Json children = Json::array()) {
    // The JSON library reads a brace list as an object when each element is a pair that starts
    // with a string, and as an array otherwise. The four pairs here therefore make one object.
    return {{"name", name},
            {"active", active},
            {"components", std::move(components)},
            {"children", std::move(children)}};
}

// A display entity with `id` and everything its script points at; `stars` star images.
Json Display(const std::string& id, int stars = 3) {
    Json starImages = Json::array();
    Json starRefs = Json::array();
    for (int i = 0; i < stars; ++i) {
        std::string name = "Star" + std::to_string(i + 1);
        // The sprite starts as "untouched", a name SetStars never writes, so a test can tell a
        // star that was skipped from one set to the default sprite.
        starImages.push_back(Widget(name, {{{"type", "Image"}, {"sprite", "untouched"}}}));
        // A reference is the display's id followed by the child path, such as a/Stars/Star1, so it
        // must match the names in the widget tree built below.
        starRefs.push_back({{"ref", id + "/Stars/" + name}});
    }
    Json rect = {{"type", "RectTransform"}, {"size", {100, 100}}};
    // Panels, word and picture start inactive, so a test that finds one active knows the script
    // did it. The two feedback tasks differ in size as well as sprite, so a mix-up between them
    // shows.
    Json display =
        Widget("Display " + id,
               {{{"type", "UIManager"},
                 {"scoreboardPanel", {{"ref", id + "/Scoreboard"}}},
                 {"levelCompletePanel", {{"ref", id + "/Complete"}}},
                 {"levelFailedPanel", {{"ref", id + "/Failed"}}},
                 {"levelText", {{"ref", id + "/LabelBox/Label"}}},
                 {"tutorialPanel", {{"ref", id + "/Tutorial"}}},
                 {"joystick", {{"ref", id + "/Stick"}}},
                 {"starList", starRefs},
                 {"defaultStar", "star_default"},
                 {"yellowStar", "star_yellow"},
                 {"feedbackText", {{"ref", id + "/Word"}}},
                 {"feedbackImage", {{"ref", id + "/Picture"}}},
                 {"fbTasks",
                  {{{"sizeDelta", {300, 200}}, {"sprite", "thumbs"}},
                   {{"sizeDelta", {150, 150}}, {"sprite", "fire"}}}}}},
               true,
               {Widget("LabelBox", Json::array(), true,
                       {Widget("Label", {{{"type", "Label"}, {"text", "authored"}}})}),
                Widget("Stick", {{{"type", "Joystick"}}}), Widget("Scoreboard", Json::array()),
                Widget("Tutorial", Json::array(), false), Widget("Complete", Json::array(), false),
                Widget("Failed", Json::array(), false),
                // A looping clip, so that a stop is seen whenever it happens.
                Widget("Word",
                       {{{"type", "RichLabel"}},
                        {{"type", "SimpleAnimation"},
                         {"clip", "pop"},
                         {"clips", {{{"name", "pop"}, {"duration", 0.5}, {"loop", true}}}}}},
                       false),
                Widget("Picture",
                       {rect,
                        {{"type", "Image"}},
                        {{"type", "Animator"}, {"controller", {{"asset", "anim/feedback"}}}}},
                       false),
                Widget("Stars", Json::array(), true, starImages)});
    // The references above start with this id. Different ids keep two displays in one document
    // from pointing at each other's widgets.
    display["id"] = id;
    return display;
}

class UIManagerTest : public testing_support::GameFixture {
protected:
    // Builds the displays into the active scene, as build index `buildIndex` of a build of six
    // empty scenes, and runs their onBegins.
    void Build(std::vector<Json> displays, int buildIndex = 2) {
        // Six scenes give build indexes 0 to 5. The continue and retry tests need them, because
        // they check which index is active after a load.
        eng().SetSceneFactory(
            [](engine::Engine& e, int index) {
                return std::make_unique<engine::Scene>(e, "scene " + std::to_string(index));
            },
            6);
        Json doc = {{"entities", Json::array()}};
        for (Json& d : displays) {
            doc["entities"].push_back(std::move(d));
        }
        engine::LoadError error;
        // A failed assertion only leaves this helper; the calling test goes on.
        ASSERT_TRUE(engine::SceneLoader::BuildScene(scene(), doc, "hud.json", error))
            << error.Message();
        // The test scene does not come from the factory, so it is told its index here. Retry
        // reloads this index.
        scene().SetBuildIndex(buildIndex);
        Frame();
    }
    // Valid only while a display is registered, so after Build. With two displays it is the first
    // one, whichever entity a test looked up by name.
    UIManager& Ui() { return *UIManager::instance; }
    Entity& Find(const std::string& name) {
        Entity* e = scene().FindEntity(name);
        EXPECT_NE(e, nullptr) << name;
        return *e;
    }
    engine::RichLabel& Word() { return *Ui().feedbackText; }
    bool WordShown() { return Word().GetEntity().ActiveInHierarchy(); }
    engine::SimpleAnimation& WordAnimation() {
        return *Word().GetComponent<engine::SimpleAnimation>();
    }
    engine::Image& Picture() { return *Ui().feedbackImage; }
    // Nothing is in progress: no flag, no word routine, no image end still to come. The image
    // handle is asked whether it is pending because a spent handle stays set and would still test
    // true.
    bool Idle() {
        return !Ui().feedbackRoutineRunning && !Ui().stageFeedbackRoutine &&
               !Ui().feedbackRun.IsPending();
    }
    static bool In(const std::vector<std::string>& words, const std::string& word) {
        return std::find(words.begin(), words.end(), word) != words.end();
    }
    // These lists must match the script's words exactly: one test compares the sets for equality,
    // so a word added on either side alone fails it.
    const std::vector<std::string> positive{"Wow!",   "Amazing!",    "Perfect!", "Good!",
                                            "Great!", "Incredible!", "Nice!"};
    const std::vector<std::string> negative{"OOPS!", "Big Loss!", "Bad Move!"};
};

// Both displays load from one document and the first registers. The second's entity goes only when
// a frame runs, which Build does at its end.
TEST_F(UIManagerTest, FirstDisplayStaysAndANewcomerRemovesItsOwnEntity) {
    Build({Display("a"), Display("b")});
    Entity* first = scene().FindEntity("Display a");
    ASSERT_TRUE(first != nullptr);
    EXPECT_EQ(&Ui().GetEntity(), first);
    EXPECT_EQ(scene().FindEntity("Display b"), nullptr) << "the newcomer's entity is gone";
    EXPECT_TRUE(first->Exists());

    // Once the registered display's entity is gone, the next display registers.
    scene().Destroy(*first);
    // Destruction takes effect during the frame; only then does the singleton reference read as
    // empty.
    Frame();
    ASSERT_FALSE(UIManager::instance);
    Json doc = {{"entities", Json::array({Display("c")})}};
    engine::LoadError error;
    // No frame runs after this load, so the checks below also show that registering happens while
    // the scene is being built.
    ASSERT_TRUE(engine::SceneLoader::BuildScene(scene(), doc, "more.json", error));
    ASSERT_TRUE(UIManager::instance);
    EXPECT_EQ(Ui().GetEntity().Name(), "Display c");
}

TEST_F(UIManagerTest, NewcomerStillSetsItsOwnLabelBeforeItGoes) {
    eng().Store().SetInt("level", 2);
    // Loaded by hand, because the frame that Build runs would already have removed the second
    // display before its label could be read.
    Json doc = {{"entities", Json::array({Display("a"), Display("b")})}};
    engine::LoadError error;
    ASSERT_TRUE(engine::SceneLoader::BuildScene(scene(), doc, "hud.json", error));
    Entity* label = scene().FindEntity("Display b")->FindChild("LabelBox/Label");
    ASSERT_NE(label, nullptr);
    // The label was authored as "authored", so this text can only come from the newcomer's own
    // set-up.
    EXPECT_EQ(label->GetComponent<engine::Label>()->Text(), "Level 2");
}

struct LabelCase {
    int stored;  // -1: no key
    const char* text;
};

TEST_F(UIManagerTest, SetupCapsTheFrameRateAndShowsTheStoredLevel) {
    const std::vector<LabelCase> cases = {{-1, "Level 1"}, {3, "Level 3"}, {6, "Level 6"}};
    for (const LabelCase& c : cases) {
        eng().NewScene("hud");
        // Cleared for each case, so the 60 checked below comes from this build and not from the
        // one before.
        eng().SetTargetFrameRate(-1);
        if (c.stored < 0) {
            // Without a stored level the label falls back to level 1.
            eng().Store().DeleteKey("level");
        } else {
            eng().Store().SetInt("level", c.stored);
        }
        Build({Display("a")});
        EXPECT_EQ(Ui().levelText->Text(), c.text);
        EXPECT_EQ(engine::Application::TargetFrameRate(), 60);
    }
}

TEST_F(UIManagerTest, TutorialPanelOpensAndCloses) {
    Build({Display("a")});
    Entity& tutorial = Find("Tutorial");
    Ui().OpenTutorialPanel();
    EXPECT_TRUE(tutorial.ActiveSelf());
    Ui().CloseTutorialPanel();
    EXPECT_FALSE(tutorial.ActiveSelf());
}

TEST_F(UIManagerTest, ContinueVibratesOnceAndLoadsTheSceneTheStoredLevelNames) {
    Build({Display("a")});
    // Stored after the display was built, so the tap must read the level when it happens and not
    // keep one from set-up.
    eng().Store().SetInt("level", 4);
    Ui().OnTapToContinue();
    EXPECT_EQ(hapticsLog->count, 1);
    // The requested scene becomes active only when a frame runs.
    Frame();
    EXPECT_EQ(eng().ActiveSceneIndex(), 4);

    // Past the last level scene each continue draws again.
    eng().Store().SetInt("level", 9);
    std::set<int> loaded;
    // Each continue replaces the scene, so the display is rebuilt every round. If the four scenes
    // are equally likely, 40 draws miss one of them about 4 times in 100,000. Indexes 0 and 5 must
    // never come up.
    for (int i = 0; i < 40; ++i) {
        eng().NewScene("hud");
        Build({Display("a")});
        Ui().OnTapToContinue();
        Frame();
        loaded.insert(eng().ActiveSceneIndex());
    }
    EXPECT_EQ(loaded, (std::set<int>{1, 2, 3, 4}));
}

// A stored level of 9 would make a continue draw a scene at random. Retry must load index 3 five
// times running, which four equally likely draws would do once in 1024.
TEST_F(UIManagerTest, RetryReplaysTheActiveSceneEvenWhenItWasDrawn) {
    eng().Store().SetInt("level", 9);
    for (int i = 0; i < 5; ++i) {
        eng().NewScene("hud");
        Build({Display("a")}, /*buildIndex=*/3);
        // Cleared each round so that the count below covers this tap alone. A normal retry writes
        // one line at error level.
        log.Clear();
        Ui().OnTapToRetry();
        EXPECT_EQ(log.Count(LogLevel::Error, "retry"), 1);
        Frame();
        EXPECT_EQ(eng().ActiveSceneIndex(), 3);
    }
    EXPECT_EQ(hapticsLog->count, 5);
    EXPECT_EQ(eng().Store().GetInt("level"), 9);
}

// One call of StartFeedback with the colour it must give; negativeWord tells which list the text
// must come from.
struct WordCase {
    bool isNegative;
    bool isWall;
    engine::Color color;
    bool negativeWord;
};

TEST_F(UIManagerTest, WordShowsInItsColourForOneSecond) {
    const engine::Color yellow{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};
    const engine::Color black{0.0f, 0.0f, 0.0f, 1.0f};
    const engine::Color magenta{1.0f, 0.0f, 1.0f, 1.0f};
    const std::vector<WordCase> cases = {
        {true, false, yellow, true},
        {true, true, black, true},
        {false, false, magenta, false},
        {false, true, magenta, false},  // isWall only matters for negative words
    };
    for (const WordCase& c : cases) {
        eng().NewScene("hud");
        Build({Display("a")});
        Ui().StartFeedback(c.isNegative, c.isWall);
        // Checked before any frame runs: the word, its colour and its animation are set within the
        // call itself.
        EXPECT_TRUE(WordShown());
        EXPECT_NEAR(Word().Color().x, c.color.x, 1e-6f);
        EXPECT_NEAR(Word().Color().y, c.color.y, 1e-6f);
        EXPECT_NEAR(Word().Color().z, c.color.z, 1e-6f);
        EXPECT_EQ(Word().Color().w, 1.0f);
        EXPECT_TRUE(In(c.negativeWord ? negative : positive, Word().Text())) << Word().Text();
        EXPECT_TRUE(WordAnimation().IsPlaying("pop"));
        EXPECT_TRUE(Ui().feedbackRoutineRunning);
        EXPECT_TRUE(Ui().stageFeedbackRoutine.IsRunning());
        // After 59 frames, about 0.98 s, the word still shows; the 60th completes the second and
        // hides it.
        Frames(kFramesPerSecond - 1);
        EXPECT_TRUE(WordShown());
        Frame();
        EXPECT_FALSE(WordShown());
        EXPECT_TRUE(Idle());
    }
}

TEST_F(UIManagerTest, EveryWordOfEachListCanBeDrawn) {
    Build({Display("a")});
    std::set<std::string> seenPositive;
    std::set<std::string> seenNegative;
    // Even rounds draw a negative word and odd ones a positive word, 100 draws for each list, so
    // missing one of the seven positive words is very unlikely.
    for (int i = 0; i < 200; ++i) {
        Ui().StartFeedback(i % 2 == 0, false);
        (i % 2 == 0 ? seenNegative : seenPositive).insert(Word().Text());
        // Lets the word end first. A call made while it shows would only recolour it and draw no
        // new text.
        RunFor(1.0f);
    }
    EXPECT_EQ(seenPositive, std::set<std::string>(positive.begin(), positive.end()));
    EXPECT_EQ(seenNegative, std::set<std::string>(negative.begin(), negative.end()));
}

TEST_F(UIManagerTest, SecondWordHalfwayOnlyStopsTheAnimationAndRecolours) {
    Build({Display("a")});
    Ui().StartFeedback(true, false);
    std::string first = Word().Text();
    // Half a second is the clip's full length; it is still playing only because it loops, so the
    // stop checked below must come from the second call.
    Frames(kFramesPerSecond / 2);
    ASSERT_TRUE(WordAnimation().IsPlaying());
    // A positive call over a negative word: the colour turns magenta while the text stays
    // negative.
    Ui().StartFeedback(false, false);
    EXPECT_FALSE(WordAnimation().IsPlaying());
    EXPECT_EQ(Word().Color(), UIManager::kMagenta);
    EXPECT_EQ(Word().Text(), first) << "the word already showing stays";
    EXPECT_TRUE(WordShown());
    // 30 + 30 frames make the first word's full second, so the second call did not extend it.
    Frames(kFramesPerSecond / 2);
    EXPECT_FALSE(WordShown()) << "it ends at its own time";
    EXPECT_TRUE(Idle());
    RunFor(1.5f);
    EXPECT_FALSE(WordShown()) << "no second word follows";
}

TEST_F(UIManagerTest, ImageFeedbackShowsATaskAndRestartsItsAnimation) {
    Build({Display("a")});
    Ui().StartFeedbackNew();
    EXPECT_TRUE(Picture().GetEntity().ActiveInHierarchy());
    const std::string sprite = Picture().Sprite();
    ASSERT_TRUE(sprite == "thumbs" || sprite == "fire") << sprite;
    // The picture was authored at 100 by 100, so either size shows that the task's own size was
    // applied along with its sprite.
    EXPECT_EQ(Picture().Size(),
              sprite == "thumbs" ? engine::Vec2(300.0f, 200.0f) : engine::Vec2(150.0f, 150.0f));
    EXPECT_TRUE(Ui().feedbackRoutineRunning);
    EXPECT_TRUE(Ui().feedbackRun.IsPending());

    // 23 frames, one short of the 0.4 s after which the flag is cleared.
    Frames(kFramesPerSecond * 4 / 10 - 1);
    EXPECT_TRUE(Ui().feedbackRoutineRunning);
    // Had this call restarted the wait, the flag would still be set after the next frame.
    Ui().StartFeedbackNew();  // still pending: ignored
    Frame();
    EXPECT_FALSE(Ui().feedbackRoutineRunning) << "free again 0.4 s later";
    EXPECT_TRUE(static_cast<bool>(Ui().feedbackRun)) << "the spent handle stays";
    EXPECT_TRUE(Picture().GetEntity().ActiveInHierarchy()) << "hiding is the animation's";

    engine::AnimatorStateMachine& machine = *Picture().GetComponent<engine::Animator>()->Machine();
    // The state must have run for a while first, or the zero below would prove nothing about a
    // restart.
    ASSERT_GT(machine.TimeInState(0), 0.3f);
    Ui().StartFeedbackNew();
    EXPECT_EQ(machine.TimeInState(0), 0.0f) << "the animation starts over";
}

TEST_F(UIManagerTest, ImageFeedbackWaitsWhileAWordShowsOrWithoutTasks) {
    Build({Display("a")});
    Ui().StartFeedback(false, false);
    // Refused because the word has set the running flag; the image handle is never filled.
    Ui().StartFeedbackNew();
    EXPECT_FALSE(Picture().GetEntity().ActiveInHierarchy());
    EXPECT_FALSE(Ui().feedbackRun);

    RunFor(1.0f);
    // Emptied once the word is over, so only the missing tasks can hold the image back.
    Ui().fbTasks.clear();
    Ui().StartFeedbackNew();
    EXPECT_FALSE(Picture().GetEntity().ActiveInHierarchy());
    EXPECT_TRUE(Idle());
}

// Image and word share one running flag. If the image's delayed end still fired, it would clear
// the flag at 0.4 s, in the middle of the word, so the word cancels it and takes over clearing the
// flag.
TEST_F(UIManagerTest, WordDuringAPendingImageCancelsItsEndAndClearsTheFlagItself) {
    Build({Display("a")});
    Ui().StartFeedbackNew();
    Frames(kFramesPerSecond / 5);  // 0.2 s
    Ui().StartFeedback(false, false);
    EXPECT_FALSE(Ui().feedbackRun) << "the pending end is aborted and cleared";
    EXPECT_TRUE(WordShown());
    // 12 + 18 frames put this at 0.5 s after the image began and 0.3 s into the word.
    Frames(kFramesPerSecond * 3 / 10);  // past the image's 0.4 s
    EXPECT_TRUE(Ui().feedbackRoutineRunning) << "the aborted action did not fire";
    // 18 + 42 frames complete the word's own second.
    Frames(kFramesPerSecond * 7 / 10);  // the word's 1.0 s
    EXPECT_FALSE(WordShown());
    EXPECT_TRUE(Idle());
}

TEST_F(UIManagerTest, RandomWordRoutineShowsAPositiveWordAndTouchesNoState) {
    Build({Display("a")});
    // A colour that StartFeedback never sets, so finding it unchanged shows that this routine
    // leaves the colour alone.
    const engine::Color grey{0.5f, 0.5f, 0.5f, 1.0f};
    Word().SetColor(grey);
    // Started directly and not through StartFeedback, so neither the flag nor the handle is set
    // and other feedback is not held back by it.
    Ui().StartRoutine(Ui().StageFeedback());
    EXPECT_TRUE(WordShown());
    EXPECT_TRUE(In(positive, Word().Text())) << Word().Text();
    EXPECT_TRUE(WordAnimation().IsPlaying());
    EXPECT_EQ(Word().Color(), grey);
    EXPECT_FALSE(Ui().feedbackRoutineRunning);
    EXPECT_FALSE(Ui().stageFeedbackRoutine);
    RunFor(1.0f);
    EXPECT_FALSE(WordShown());
}

TEST_F(UIManagerTest, WordsStillShowAfterTheDisplayWasInactive) {
    Build({Display("a")});
    Ui().GetEntity().SetActive(false);
    Ui().StartFeedback(true, false);
    // The refused start must leave no flag behind, or later feedback would be taken for a second
    // word and never show.
    EXPECT_TRUE(Idle()) << "no routine can run on an inactive display";
    Ui().GetEntity().SetActive(true);

    // Hiding the display mid-word ends the word's routine before it could clear its handle.
    Ui().StartFeedback(true, false);
    Frames(kFramesPerSecond / 2);
    Ui().GetEntity().SetActive(false);
    Ui().GetEntity().SetActive(true);
    // The handle left from the hidden word is still set but no longer running, so the script has
    // to ask whether the routine runs, not whether the handle is filled.
    Ui().StartFeedback(false, false);
    EXPECT_TRUE(Ui().stageFeedbackRoutine.IsRunning()) << "a new word routine starts";
    // The interrupted word was negative, so a positive text proves a new draw and not just a
    // recolouring.
    EXPECT_TRUE(In(positive, Word().Text())) << Word().Text();
    RunFor(1.0f);
    EXPECT_FALSE(WordShown());
    EXPECT_TRUE(Idle());
}

struct StarsCase {
    int collected;
    int max;
    std::vector<std::string> sprites;
};

// The thresholds are max / 3, max / 2 and max, rounded down. For 2 of 7 they are 2, 3 and 7, so
// one star is earned. For a max of 0 they are all 0, so 0 collected earns three stars and -1 earns
// none.
TEST_F(UIManagerTest, SetStarsEarnsAtAThirdAHalfAndAllWithIntegerDivision) {
    const std::string y = "star_yellow";
    const std::string d = "star_default";
    const std::vector<StarsCase> cases = {
        {3, 10, {y, d, d}},  {5, 10, {y, y, d}}, {2, 7, {y, d, d}},  {0, 0, {y, y, y}},
        {10, 10, {y, y, y}}, {1, 10, {d, d, d}}, {-1, 0, {d, d, d}},
    };
    // One display serves all cases, so SetStars must also take stars back: 1 of 10 follows 10 of
    // 10 and has to return all three to the default sprite.
    Build({Display("a")});
    for (const StarsCase& c : cases) {
        Ui().SetStars(c.collected, c.max);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(Ui().starList[i]->Sprite(), c.sprites[i])
                << c.collected << "/" << c.max << " star " << i;
        }
    }
}

TEST_F(UIManagerTest, SetStarsTouchesOnlyTheFirstThreeOfItsList) {
    // With only two stars in the list, SetStars must stop at the list's end and not reach for a
    // third.
    Build({Display("a", 2)});
    Ui().SetStars(5, 10);
    EXPECT_EQ(Ui().starList[0]->Sprite(), "star_yellow");
    EXPECT_EQ(Ui().starList[1]->Sprite(), "star_yellow");

    eng().NewScene("hud");
    Build({Display("b", 5)});
    Ui().SetStars(5, 10);
    std::vector<std::string> sprites;
    for (const auto& star : Ui().starList) {
        sprites.push_back(star->Sprite());
    }
    // 5 of 10 meets the thresholds 3 and 5 but not 10, so the third star gets the default sprite.
    // The fourth and fifth keep their authored one.
    EXPECT_EQ(sprites, (std::vector<std::string>{"star_yellow", "star_yellow", "star_default",
                                                 "untouched", "untouched"}));
}

}  // namespace
