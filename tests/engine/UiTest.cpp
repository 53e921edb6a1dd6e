// The user-interface model: joystick input, rotation constraints, simple animations, off-screen
// indicator panels, button taps, rectangles and label fields.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Label.h"
#include "engine/ui/OffscreenIndicator.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichLabel.h"
#include "engine/ui/RotationConstraint.h"
#include "engine/ui/SimpleAnimation.h"
#include "support/EngineFixture.h"

using engine::Entity;
using engine::LogLevel;
using engine::Ref;
using engine::Vec2;
using engine::Vec3;

namespace {

// Absolute tolerance for values that should come out exact but for rounding. Blended rotations and
// scaled rectangles lose more precision and are compared with 1e-3f instead.
constexpr float kEps = 1e-5f;

// Whether a line of that level holding `part` was logged.

class UiTest : public testing_support::EngineFixture {};

// ---------------------------------------------------------------------------------------------
// Joystick

struct JoystickCase {
    // Streamed into each failed check, as one stick runs through all the cases in a loop.
    const char* what;
    Vec2 raw;
    float deadZone;
    bool snapX;
    bool snapY;
    // Takes the option's name as authored: "Both", "Horizontal" or "Vertical".
    const char* axes;
    Vec2 expected;  // Horizontal(), Vertical()
};

// Each row is one raw input with its settings. (3, 4) has length 5, so with both axes it is scaled
// to (0.6, 0.8). With "Horizontal" the same input gives 1.0, not 0.6, because the unused axis is
// dropped before the clamp. The dead zone works the same way: (0.1, 0.9) is long, but its
// horizontal part alone is under 0.2, so the result is zero. The 1e30 row matters because its
// square overflows a float, and dividing by an infinite length would give 0 instead of 1.
TEST_F(UiTest, JoystickTurnsRawInputIntoAxes) {
    const std::vector<JoystickCase> cases = {
        {"inside the circle, as given", {0.3f, -0.4f}, 0.0f, false, false, "Both", {0.3f, -0.4f}},
        {"past the rim, clamped to it", {3.0f, 4.0f}, 0.0f, false, false, "Both", {0.6f, 0.8f}},
        {"huge but finite, clamped", {1e30f, 0.0f}, 0.0f, false, false, "Both", {1.0f, 0.0f}},
        {"inside the dead zone", {0.1f, 0.1f}, 0.2f, false, false, "Both", {0.0f, 0.0f}},
        {"on the dead zone's edge", {0.2f, 0.0f}, 0.2f, false, false, "Both", {0.0f, 0.0f}},
        {"past the dead zone, not rescaled",
         {0.3f, 0.0f},
         0.2f,
         false,
         false,
         "Both",
         {0.3f, 0.0f}},
        {"snapped by sign", {0.3f, -0.2f}, 0.0f, true, true, "Both", {1.0f, -1.0f}},
        {"a snapped zero stays zero", {0.3f, 0.0f}, 0.0f, true, true, "Both", {1.0f, 0.0f}},
        {"snapping one axis only", {-0.3f, 0.2f}, 0.0f, true, false, "Both", {-1.0f, 0.2f}},
        {"snapping leaves the dead zone dead",
         {0.1f, 0.1f},
         0.2f,
         true,
         true,
         "Both",
         {0.0f, 0.0f}},
        {"horizontal only", {0.6f, 0.8f}, 0.0f, false, false, "Horizontal", {0.6f, 0.0f}},
        {"vertical only", {0.6f, 0.8f}, 0.0f, false, false, "Vertical", {0.0f, 0.8f}},
        {"one axis clamped on its own",
         {3.0f, 4.0f},
         0.0f,
         false,
         false,
         "Horizontal",
         {1.0f, 0.0f}},
        {"dead zone on the axis in use",
         {0.1f, 0.9f},
         0.2f,
         true,
         false,
         "Horizontal",
         {0.0f, 0.0f}},
    };
    Entity& e = scene().CreateEntity("stick");
    Ref<engine::Joystick> stick = e.AddComponent<engine::Joystick>();
    for (const JoystickCase& c : cases) {
        // All four settings are written on each pass, so nothing carries over from the row before.
        // They go in ahead of SetInput, so the row holds whether the stick applies them there or
        // when an axis is read.
        stick->deadZone = c.deadZone;
        stick->snapX = c.snapX;
        stick->snapY = c.snapY;
        stick->axisOptions = c.axes;
        stick->SetInput(c.raw);
        EXPECT_NEAR(stick->Horizontal(), c.expected.x, kEps) << c.what;
        EXPECT_NEAR(stick->Vertical(), c.expected.y, kEps) << c.what;
        // Input() is the unsnapped position and has to stay in the unit circle whatever the row.
        // The margin allows for a clamped vector whose length rounds to just above 1.
        EXPECT_LE(glm::length(stick->Input()), 1.0f + kEps) << c.what;
    }
}

// Snapping changes what Horizontal() reports and leaves Input() alone: 0.5 reads as 1.0 on the
// axis while the knob stays at 0.5. The later steps build on that 0.5, so their order matters.
TEST_F(UiTest, JoystickKeepsTheUnsnappedKnobAndLetsGo) {
    Entity& e = scene().CreateEntity("stick");
    Ref<engine::Joystick> stick = e.AddComponent<engine::Joystick>();
    stick->snapX = true;
    stick->SetInput({0.5f, 0.0f});
    EXPECT_FLOAT_EQ(stick->Horizontal(), 1.0f);
    EXPECT_FLOAT_EQ(stick->Input().x, 0.5f) << "the knob is drawn where the thumb is";

    // Bad input is refused and the stick stays where it was.
    stick->SetInput({std::numeric_limits<float>::quiet_NaN(), 0.0f});
    EXPECT_TRUE(log_.ContainsPart(LogLevel::Error, "both axes must be finite"));
    // Still 0.5 from the earlier call, so a refused input neither clears the stick nor stores part
    // of the vector.
    EXPECT_FLOAT_EQ(stick->Input().x, 0.5f);

    stick->Release();
    EXPECT_EQ(stick->Input(), Vec2(0.0f));
    EXPECT_EQ(stick->Horizontal(), 0.0f);

    // Pushes the stick away from zero again after Release(), otherwise the zero read after
    // SetActive(false) would prove nothing.
    stick->SetInput({0.0f, -0.7f});
    e.SetActive(false);
    EXPECT_EQ(stick->Input(), Vec2(0.0f)) << "a hidden joystick lets go";
}

// The bad values are set between CreateEntityForBuild and FinishBuild, so they are in place before
// the build is finished. Each bad field is reported and replaced by a usable value: "Both" for the
// axes and 0 for the dead zone.
TEST_F(UiTest, JoystickRepairsBadAuthoredFieldsAtCreation) {
    Entity& e = scene().CreateEntityForBuild("stick", nullptr);
    Ref<engine::Joystick> stick = e.AddComponent<engine::Joystick>();
    stick->axisOptions = "Diagonal";
    stick->deadZone = -0.5f;
    scene().FinishBuild({&e});
    EXPECT_TRUE(log_.ContainsPart(LogLevel::Error, "unknown axis option \"Diagonal\""));
    EXPECT_TRUE(log_.ContainsPart(LogLevel::Error, "dead zone"));
    EXPECT_EQ(stick->axisOptions, "Both");
    EXPECT_EQ(stick->deadZone, 0.0f);
    // The repaired stick has to work as well: the vertical axis is live and 0.4 passes through
    // unchanged.
    stick->SetInput({0.3f, 0.4f});
    EXPECT_NEAR(stick->Vertical(), 0.4f, kEps);
}

// ---------------------------------------------------------------------------------------------
// RotationConstraint

// Turns an entity to a yaw during onFrame, before the constraint's onLateFrame.
class Turner : public engine::Script {
public:
    // In degrees. A test may change it between frames, and the next onFrame applies it.
    float yaw = 0.0f;
    void onFrame() override { GetEntity().SetRotation(engine::Euler(0.0f, yaw, 0.0f)); }
};

// Two possible sources and a follower that carries the constraint. The follower starts at a yaw of
// -30 degrees, which none of the tests gives to a source, so a rotation left alone can be told
// from one that was followed.
class RotationConstraintTest : public UiTest {
protected:
    RotationConstraintTest()
        : a(scene().CreateEntity("a")),
          b(scene().CreateEntity("b")),
          follower(scene().CreateEntity("follower")) {
        constraint = follower.AddComponent<engine::RotationConstraint>();
        follower.SetRotation(engine::Euler(0.0f, -30.0f, 0.0f));
    }
    float FollowerYaw() const { return engine::Yaw(follower.Rotation()); }

    Entity& a;
    Entity& b;
    Entity& follower;
    Ref<engine::RotationConstraint> constraint;
};

TEST_F(RotationConstraintTest, OneSourceGivesExactlyItsRotationInTheSameFrame) {
    Ref<Turner> turner = a.AddComponent<Turner>();
    turner->yaw = 73.0f;
    // AddSource returns the index of the new entry, which is 0 for the first one.
    EXPECT_EQ(constraint->AddSource({&a, 1.0f}), 0);
    Frame();
    EXPECT_NEAR(FollowerYaw(), -30.0f, kEps) << "an inactive constraint leaves the rotation";

    constraint->SetConstraintActive(true);
    Frame();
    // Compared exactly, without a tolerance: a single source has to hand over its rotation with no
    // rounding from a blend. A constraint that ran before the Turner would still hold the rotation
    // of the frame before.
    EXPECT_EQ(follower.Rotation(), a.Rotation()) << "turned in onFrame, followed in onLateFrame";
    turner->yaw = 120.0f;
    Frame();
    EXPECT_EQ(follower.Rotation(), a.Rotation());
}

// The sources stand at 0 and 90 degrees, so the expected yaw is 90 times b's share of the total
// weight. Weights 1 and 3 give 3/4 of 90, which is 67.5, and 2 and 2 give the same 45 as 1 and 1.
// With 0 and 0.5 the share is the whole, so the follower reaches 90 and not 45.
TEST_F(RotationConstraintTest, TwoSourcesBlendByNormalisedWeight) {
    struct Case {
        float weightA;
        float weightB;
        float yaw;
    };
    const std::vector<Case> cases = {
        {1.0f, 1.0f, 45.0f}, {2.0f, 2.0f, 45.0f}, {1.0f, 3.0f, 67.5f},
        {3.0f, 1.0f, 22.5f}, {1.0f, 0.0f, 0.0f},  {0.0f, 0.5f, 90.0f},
    };
    a.SetRotation(engine::Euler(0.0f, 0.0f, 0.0f));
    b.SetRotation(engine::Euler(0.0f, 90.0f, 0.0f));
    constraint->SetConstraintActive(true);
    constraint->AddSource({&a, 1.0f});
    constraint->AddSource({&b, 1.0f});
    ASSERT_EQ(constraint->SourceCount(), 2);
    for (const Case& c : cases) {
        // The weights are edited in place, in the order the sources were added, and the next frame
        // has to pick them up without another call on the constraint.
        constraint->sources[0].weight = c.weightA;
        constraint->sources[1].weight = c.weightB;
        Frame();
        EXPECT_NEAR(FollowerYaw(), c.yaw, 1e-3f) << c.weightA << " : " << c.weightB;
    }
}

// Entry a is alive but weighs nothing, and entry b has weight but is destroyed halfway. Once b is
// gone there is no weight left to normalise by, and the follower must keep the rotation it has.
TEST_F(RotationConstraintTest, WithoutALiveSourceTheRotationStays) {
    a.SetRotation(engine::Euler(0.0f, 10.0f, 0.0f));
    b.SetRotation(engine::Euler(0.0f, 80.0f, 0.0f));
    constraint->SetConstraintActive(true);
    constraint->AddSource({&a, 0.0f});
    constraint->AddSource({&b, 1.0f});
    // A negative weight is refused with -1 instead of an index, and no entry is added, so the
    // count below stays at 2.
    EXPECT_EQ(constraint->AddSource({&b, -1.0f}), -1);
    EXPECT_TRUE(log_.ContainsPart(LogLevel::Error, "source weight"));
    EXPECT_EQ(constraint->SourceCount(), 2);

    scene().Destroy(b);
    Frame();  // b goes at this frame's destroy pass, after the constraint followed it
    EXPECT_NEAR(FollowerYaw(), 80.0f, 1e-3f);
    // Moves the follower off b's 80 degrees. Without this, a constraint still following b would
    // look the same as one that leaves the rotation alone.
    follower.SetRotation(engine::Euler(0.0f, -30.0f, 0.0f));
    Frame();
    EXPECT_NEAR(FollowerYaw(), -30.0f, kEps) << "a gone source and a zero weight leave nothing";
    EXPECT_EQ(constraint->SourceCount(), 2) << "entries of gone sources stay until pruned";
}

// ---------------------------------------------------------------------------------------------
// SimpleAnimation

class SimpleAnimationTest : public UiTest {
protected:
    // Each clip is a name, a length in seconds and whether it loops. "pop" is both the one-shot
    // clip and the default that Play() uses when given no name.
    SimpleAnimationTest() : widget(scene().CreateEntity("widget")) {
        anim = widget.AddComponent<engine::SimpleAnimation>();
        anim->clip = "pop";
        anim->clips = {{"pop", 0.5f, false}, {"pulse", 0.25f, true}};
    }
    Entity& widget;
    Ref<engine::SimpleAnimation> anim;
};

TEST_F(SimpleAnimationTest, ClipPlaysForItsDurationThenStopsByItself) {
    EXPECT_FALSE(anim->IsPlaying());
    ASSERT_TRUE(anim->Play());
    EXPECT_EQ(anim->CurrentClip(), "pop");
    EXPECT_EQ(anim->ClipTime(), 0.0f);
    // A fixture frame lasts 1/60 s, so 29 frames make about 0.483 s, just short of the clip's 0.5
    // s. The next frame reaches the end, and the clip stops with no call to Stop().
    Frames(29);
    EXPECT_TRUE(anim->IsPlaying());
    EXPECT_NEAR(anim->ClipTime(), 29.0f / 60.0f, kEps);
    Frame();
    EXPECT_FALSE(anim->IsPlaying()) << "0.5 s is 30 frames";
    EXPECT_EQ(anim->CurrentClip(), "");
}

TEST_F(SimpleAnimationTest, LoopingClipGoesOnUntilStopped) {
    ASSERT_TRUE(anim->Play("pulse"));
    Frames(40);
    EXPECT_TRUE(anim->IsPlaying("pulse"));
    // ClipTime() keeps counting across loops and does not wrap at 0.25 s.
    EXPECT_NEAR(anim->ClipTime(), 40.0f / 60.0f, kEps);
    // Phase() is the fraction of the current loop. After 0.667 s two loops of 0.25 s are done and
    // 0.167 s of the third has passed, so the phase is about 0.667.
    EXPECT_NEAR(anim->Phase(), std::fmod(40.0f / 60.0f, 0.25f) / 0.25f, 1e-3f);
    anim->Stop();
    EXPECT_FALSE(anim->IsPlaying());
    EXPECT_EQ(anim->ClipTime(), 0.0f);
}

// Starts a clip from its own onFrame.
class ClipStarter : public engine::Script {
public:
    Ref<engine::SimpleAnimation> target;
    // Compared for equality with the frame counter, so Play is called in that one frame and the
    // clip is not restarted in later ones.
    int64_t onFrameNumber = 2;
    void onFrame() override {
        if (engine::Time::frameCount() == onFrameNumber) {
            target->Play("pulse");
        }
    }
};

TEST_F(SimpleAnimationTest, ClipTimeCountsFromTheFrameAfterPlay) {
    // The starter script is made before the widget's, so its onFrame runs first in the frame where
    // it plays the clip: no time has passed for the clip by that frame's end.
    Ref<ClipStarter> starter = scene().CreateEntity("starter").AddComponent<ClipStarter>();
    Entity& later = scene().CreateEntity("later widget");
    Ref<engine::SimpleAnimation> late = later.AddComponent<engine::SimpleAnimation>();
    late->clips = anim->clips;
    // Has to be set before the frames run, because the starter uses target without checking it.
    starter->target = late;
    // Play happens in the second of these frames, so the clip is already playing while its time is
    // still exactly 0. The frame after that adds the first 1/60 s.
    Frames(2);
    EXPECT_TRUE(late->IsPlaying());
    EXPECT_EQ(late->ClipTime(), 0.0f);
    Frame();
    EXPECT_NEAR(late->ClipTime(), 1.0f / 60.0f, kEps);
}

// Play is tried with an unknown name twice, first with nothing playing and then over a running
// clip. The second try must neither stop "pulse" nor reset its clock, which still shows 3 frames.
// The warning lists the known clips in their stored order.
TEST_F(SimpleAnimationTest, UnknownClipWarnsAndChangesNothing) {
    EXPECT_FALSE(anim->Play("spin"));
    EXPECT_TRUE(log_.ContainsPart(LogLevel::Warning, "no clip named \"spin\" (clips: pop, pulse)"));
    EXPECT_FALSE(anim->IsPlaying());

    anim->Play("pulse");
    Frames(3);
    EXPECT_FALSE(anim->Play("spin"));
    EXPECT_TRUE(anim->IsPlaying("pulse")) << "the clip already playing goes on";
    EXPECT_NEAR(anim->ClipTime(), 3.0f / 60.0f, kEps);

    // With an empty default, Play() without a name has nothing to play and gives its own warning.
    anim->clip = "";
    EXPECT_FALSE(anim->Play());
    EXPECT_TRUE(log_.ContainsPart(LogLevel::Warning, "without a default clip"));
}

TEST_F(SimpleAnimationTest, DeactivationStopsAndInactiveWidgetsDoNotPlay) {
    anim->Play("pulse");
    Frames(3);
    widget.SetActive(false);
    EXPECT_FALSE(anim->IsPlaying());
    EXPECT_FALSE(anim->Play("pop"));
    EXPECT_TRUE(log_.ContainsPart(LogLevel::Warning, "while the widget is inactive"));

    // Set while the widget is inactive, so it takes effect at the next activation. The default
    // "pop" starts then, not the "pulse" that deactivation stopped, and no frame has to pass
    // first.
    anim->playOnActivate = true;
    widget.SetActive(true);
    EXPECT_TRUE(anim->IsPlaying("pop")) << "playOnActivate plays the default clip";
}

// ---------------------------------------------------------------------------------------------
// OffscreenIndicator

class OffscreenIndicatorTest : public UiTest {
protected:
    // The panel's root is named after the tracked entity, "Indicator Blue Leader", which is how
    // the tests find it in the scene.
    OffscreenIndicatorTest() : tracked(scene().CreateEntity("Blue Leader")) {
        tracked.SetPosition(Vec3(40.0f, 0.0f, -25.0f));
        indicator = tracked.AddComponent<engine::OffscreenIndicator>();
    }
    Entity& tracked;
    Ref<engine::OffscreenIndicator> indicator;
};

TEST_F(OffscreenIndicatorTest, PanelIsBuiltOnTheFirstFrameAfterBegin) {
    const engine::Color blue{0.1f, 0.3f, 1.0f, 1.0f};
    // Set before the panel exists, so the checks below show that the colour reaches both the arrow
    // image and the text when they are built.
    indicator->color = blue;
    // Runs the pending onBegin calls without running a frame, which separates what onBegin does
    // from what the first frame does.
    scene().FlushBegins();
    ASSERT_TRUE(indicator->HasBegun());
    EXPECT_EQ(indicator->Panel(), nullptr) << "not built by onBegin";
    EXPECT_EQ(scene().FindEntity("Indicator Blue Leader"), nullptr);

    Frame();
    const engine::IndicatorPanel* panel = indicator->Panel();
    ASSERT_NE(panel, nullptr);
    Entity* root = scene().FindEntity("Indicator Blue Leader");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Parent(), nullptr) << "UI entities live in canvas units, not under the tracked";
    EXPECT_EQ(panel->root, root);
    ASSERT_TRUE(panel->offScreen);
    EXPECT_EQ(panel->offScreen->Name(), "OffScreen");
    EXPECT_EQ(panel->offScreen->Parent(), root);
    Ref<engine::Image> arrow = panel->offScreen->GetComponent<engine::Image>();
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->Sprite(), "indicator_arrow");
    EXPECT_EQ(arrow->Color(), blue);
    Entity* arrowLabel = panel->offScreen->FindChild("Label");
    ASSERT_NE(arrowLabel, nullptr);
    EXPECT_TRUE(arrowLabel->GetComponent<engine::Label>());
    ASSERT_TRUE(panel->offScreenText);
    EXPECT_EQ(panel->offScreenText->GetEntity().Name(), "OffScreenText");
    EXPECT_EQ(panel->offScreenText->Color(), blue);
    EXPECT_TRUE(panel->offScreenText->GetEntity().GetComponent<engine::RectTransform>());

    Frames(3);
    EXPECT_EQ(indicator->Panel()->root, root) << "built once";
    // The tracked entity, the panel's root, OffScreen, its Label child and OffScreenText. A panel
    // built again on a later frame would raise the count.
    EXPECT_EQ(scene().EntityCount(), 5u);
}

TEST_F(OffscreenIndicatorTest, PanelHidesWithTheIndicatorAndGoesWithIt) {
    Frame();
    ASSERT_NE(indicator->Panel(), nullptr);
    // Held as Ref so they can still be tested after the entities are destroyed, when they turn
    // false. The panel they come from goes away with the indicator.
    Ref<Entity> root = indicator->Panel()->root;
    Ref<Entity> offScreen = indicator->Panel()->offScreen;

    // The root is not a child of the tracked entity, so the indicator itself has to pass the
    // active state on. It does so at once, whereas the showOffScreen edit below needs a frame.
    tracked.SetActive(false);
    EXPECT_FALSE(root->ActiveInHierarchy());
    tracked.SetActive(true);
    EXPECT_TRUE(root->ActiveInHierarchy());

    indicator->showOffScreen = false;
    Frame();
    EXPECT_FALSE(offScreen->ActiveInHierarchy()) << "field edits reach the panel by frame end";

    scene().Destroy(tracked);
    Frame();
    EXPECT_FALSE(root);
    EXPECT_FALSE(offScreen);
    // The tracked entity was the only one the test made, so a count of zero means that no part of
    // the panel is left behind.
    EXPECT_EQ(scene().EntityCount(), 0u);
}

TEST_F(OffscreenIndicatorTest, RemovingTheIndicatorAloneTakesItsPanel) {
    Frame();
    Ref<Entity> root = indicator->Panel()->root;
    // Destroys the component and not its entity, so the panel's removal cannot depend on the
    // tracked entity going away. The frame that follows carries out the destruction.
    scene().Destroy(*indicator);
    Frame();
    EXPECT_FALSE(root);
    EXPECT_TRUE(scene().FindEntity("Blue Leader"));
}

// The entity is made inactive before the indicator is added, so frames pass without a panel. The
// first frame after activation builds it, just as for an indicator that was active from the start.
TEST_F(OffscreenIndicatorTest, IndicatorStartedInactiveBuildsOnceActive) {
    Entity& other = scene().CreateEntity("Red Leader");
    other.SetActive(false);
    Ref<engine::OffscreenIndicator> late = other.AddComponent<engine::OffscreenIndicator>();
    Frames(2);
    EXPECT_EQ(late->Panel(), nullptr);
    other.SetActive(true);
    Frame();
    ASSERT_NE(late->Panel(), nullptr);
    EXPECT_EQ(late->Panel()->root->Name(), "Indicator Red Leader");
}

// ---------------------------------------------------------------------------------------------
// Button

class ButtonTest : public UiTest {
protected:
    // The invoker is shared by all buttons, not held by one, so the fixture remembers the current
    // one before a test replaces it and puts it back afterwards. Without that, a test's lambda
    // would stay installed after the local variables it refers to are gone.
    ButtonTest() : saved_(engine::Button::CurrentInvoker()) {}
    ~ButtonTest() override { engine::Button::SetInvoker(saved_); }

private:
    engine::Button::Invoker saved_;
};

TEST_F(ButtonTest, TapCallsTheInstalledInvokerOrSaysWhyNot) {
    enum class Invoker { Finds, FindsNothing, None };
    struct Case {
        const char* what;
        bool interactable;
        bool active;
        Invoker invoker;
        // Kept apart from result because the two can differ: when the binding is not found, the
        // invoker is called and Tap() still returns false.
        bool called;
        bool result;
        const char* error;  // empty: no error
    };
    const std::vector<Case> cases = {
        {"bound method found", true, true, Invoker::Finds, true, true, ""},
        {"binding not found", true, true, Invoker::FindsNothing, true, false,
         "binding LevelManager.Continue not found"},
        {"no invoker installed", true, true, Invoker::None, false, false,
         "no button invoker is installed; LevelManager.Continue was not called"},
        {"not interactable", false, true, Invoker::Finds, false, false, ""},
        {"inactive", true, false, Invoker::Finds, false, false, ""},
    };
    for (const Case& c : cases) {
        // The log has to be empty for each row, since rows without an error check that nothing at
        // all was logged.
        log_.Clear();
        Entity& e = scene().CreateEntity("Continue");
        Ref<engine::Button> button = e.AddComponent<engine::Button>();
        button->targetType = "LevelManager";
        button->method = "Continue";
        button->SetInteractable(c.interactable);
        e.SetActive(c.active);
        std::vector<std::string> calls;
        if (c.invoker == Invoker::None) {
            // An empty function stands for having no invoker installed.
            engine::Button::SetInvoker({});
        } else {
            bool finds = c.invoker == Invoker::Finds;
            // Holds a reference to this pass's calls vector, so it must not be called after the
            // pass ends. The next pass installs its own invoker before it taps. The return value
            // tells the button whether the bound method was found.
            engine::Button::SetInvoker([&calls, finds](engine::Button& b) {
                calls.push_back(b.Binding());
                return finds;
            });
        }
        EXPECT_EQ(button->Tap(), c.result) << c.what;
        EXPECT_EQ(calls.size(), c.called ? 1u : 0u) << c.what;
        if (c.called) {
            EXPECT_EQ(calls[0], "LevelManager.Continue") << c.what;
        }
        if (*c.error) {
            EXPECT_TRUE(log_.ContainsPart(LogLevel::Error, c.error)) << c.what;
            // The quotes matter: the binding LevelManager.Continue also contains the word, but
            // only the button's own name appears in quotes.
            EXPECT_TRUE(log_.ContainsPart(LogLevel::Error, "'Continue'")) << "names the button";
        } else {
            EXPECT_TRUE(log_.Entries().empty()) << c.what;
        }
        // The next row creates another entity with the same name, so this one is destroyed and a
        // frame is run to complete it.
        scene().Destroy(e);
        Frame();
    }
}

// Only targetType is set, and a type without a method counts as no binding. The invoker would
// return true if it were called, so a call would show up in the result as well as in the count.
TEST_F(ButtonTest, EmptyBindingIsAnErrorWithoutCallingTheInvoker) {
    int calls = 0;
    engine::Button::SetInvoker([&calls](engine::Button&) { return ++calls > 0; });
    Ref<engine::Button> button = scene().CreateEntity("Retry").AddComponent<engine::Button>();
    button->targetType = "LevelManager";
    EXPECT_FALSE(button->Tap());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(log_.ContainsPart(LogLevel::Error, "has no binding"));
}

// ---------------------------------------------------------------------------------------------
// RectTransform, Image, labels

TEST_F(UiTest, RectTransformCoversItsSizeAroundThePivot) {
    struct Case {
        Vec2 pivot;
        Vec3 scale;
        engine::UiRect expected;
    };
    const std::vector<Case> cases = {
        {{0.5f, 0.5f}, {1, 1, 1}, {{450, 900}, {550, 1000}}},
        {{0.0f, 0.0f}, {1, 1, 1}, {{500, 950}, {600, 1050}}},
        {{1.0f, 0.5f}, {2, 1, 1}, {{300, 900}, {500, 1000}}},
        {{0.5f, 0.5f}, {-1, 1, 1}, {{450, 900}, {550, 1000}}},
    };
    Entity& parent = scene().CreateEntity("row");
    Entity& e = scene().CreateEntity("cell", &parent);
    Ref<engine::RectTransform> rect = e.AddComponent<engine::RectTransform>();
    parent.SetPosition(Vec3(400.0f, 900.0f, 0.0f));
    e.SetLocalPosition(Vec3(100.0f, 50.0f, 0.0f));
    for (const Case& c : cases) {
        rect->pivot = c.pivot;
        parent.SetLocalScale(c.scale);
        // Dividing by the parent's scale cancels it, so the entity stays at the same world
        // position. For a scale of 2 the local x is 50, and 400 + 2 * 50 is again 500.
        e.SetLocalPosition(Vec3(100.0f, 50.0f, 0.0f) / c.scale);
        engine::UiRect r = rect->WorldRect();
        EXPECT_NEAR(r.min.x, c.expected.min.x, 1e-3f);
        EXPECT_NEAR(r.min.y, c.expected.min.y, 1e-3f);
        EXPECT_NEAR(r.max.x, c.expected.max.x, 1e-3f);
        EXPECT_NEAR(r.max.y, c.expected.max.y, 1e-3f);
        EXPECT_TRUE(rect->Contains(r.Centre()));
        // One unit beyond the right edge, so the point is clearly outside whether or not the edge
        // itself counts as inside.
        EXPECT_FALSE(rect->Contains(r.max + Vec2(1.0f, 0.0f)));
    }
    EXPECT_EQ(rect->WorldPosition(), Vec3(500.0f, 950.0f, 0.0f));
}

// The size lives in the RectTransform on the same entity. Without one, SetSize logs an error and
// Size() reads as zero.
TEST_F(UiTest, ImageSizesItsRectAndRefusesBadSizes) {
    Entity& bare = scene().CreateEntity("bare");
    Ref<engine::Image> lone = bare.AddComponent<engine::Image>();
    lone->SetSize(Vec2(10.0f, 10.0f));
    EXPECT_TRUE(log_.ContainsPart(LogLevel::Error, "'bare': the entity has no RectTransform"));
    EXPECT_EQ(lone->Size(), Vec2(0.0f));

    Entity& e = scene().CreateEntity("icon");
    Ref<engine::RectTransform> rect = e.AddComponent<engine::RectTransform>();
    Ref<engine::Image> image = e.AddComponent<engine::Image>();
    image->SetSize(Vec2(64.0f, 32.0f));
    EXPECT_EQ(rect->Size(), Vec2(64.0f, 32.0f));
    // One bad component refuses the whole vector: the valid height of 5 is not taken over either,
    // and the size stays at 64 by 32.
    image->SetSize(Vec2(-1.0f, 5.0f));
    EXPECT_TRUE(log_.ContainsPart(LogLevel::Error, "must be finite and not negative"));
    EXPECT_EQ(image->Size(), Vec2(64.0f, 32.0f));
}

TEST_F(UiTest, LabelsRepairBadAuthoredFieldsAtCreation) {
    Entity& e = scene().CreateEntityForBuild("score", nullptr);
    Ref<engine::Label> label = e.AddComponent<engine::Label>();
    label->alignment = "middle";
    label->fontSize = 0.0f;
    Ref<engine::RichLabel> rich = e.AddComponent<engine::RichLabel>();
    // A valid value next to the broken ones. It must survive the build as it is and add no error.
    rich->alignment = "right";
    scene().FinishBuild({&e});
    EXPECT_TRUE(
        log_.ContainsPart(LogLevel::Error, "Label of 'score': unknown alignment \"middle\""));
    EXPECT_TRUE(log_.ContainsPart(LogLevel::Error, "font size"));
    EXPECT_EQ(label->Alignment(), engine::TextAlignment::Center);
    EXPECT_EQ(label->FontSize(), 48.0f);
    EXPECT_EQ(rich->Alignment(), engine::TextAlignment::Right);
    // One error for the alignment and one for the font size, so the RichLabel added none. Counted
    // before the SetAlignment calls below, which are not part of the build.
    EXPECT_EQ(log_.Entries().size(), 2u);

    label->SetAlignment("sideways");
    EXPECT_EQ(label->alignment, "center");
    label->SetAlignment("left");
    EXPECT_EQ(label->Alignment(), engine::TextAlignment::Left);
    EXPECT_EQ(e.GetComponent<engine::Label>(), label) << "a RichLabel is not a Label";
}

// Finding a "<" and a later ">" is not enough to make a tag: "3 < 4 and 5 > 2" has both and is
// kept whole, and an unclosed "<b" is kept too. In "<<b>>" only the inner <b> is removed, and the
// "<>" left over is not scanned again.
TEST_F(UiTest, RichLabelPlainTextDropsTagsOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<b>WIN</b>", "WIN"},
        {"<color=#FF0000>12</color> left", "12 left"},
        {"<size=60><i>x</i></size>", "x"},
        {"3 < 4 and 5 > 2", "3 < 4 and 5 > 2"},
        {"open <b forever", "open <b forever"},
        {"<<b>>", "<>"},
        {"", ""},
    };
    Ref<engine::RichLabel> rich = scene().CreateEntity("t").AddComponent<engine::RichLabel>();
    for (const auto& [text, plain] : cases) {
        rich->SetText(text);
        // Stripping is done for PlainText() alone, and the stored text keeps its tags.
        EXPECT_EQ(rich->Text(), text) << "stored as given";
        EXPECT_EQ(rich->PlainText(), plain) << text;
    }
}

}  // namespace
