// The floating stick of the windowed game, driven by made-up fingers: where it appears, which
// finger it follows, the dead zone and the rim, letting go, and the keyboard fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/ui/FloatingJoystick.h"
#include "engine/ui/Joystick.h"
#include "support/EngineFixture.h"

using engine::FloatingJoystick;
using engine::PointerEvent;
using engine::PointerPhase;
using engine::Vec2;

namespace {

// Tolerance for stick values, which lie between -1 and 1, and for ring centres given in whole
// pixels.
constexpr float kEps = 1e-5f;
// With a radius of 100 a drag in pixels reads straight off as hundredths: 20 pixels give 0.2. The
// table also brackets the dead zone at this radius, as 14 pixels still read zero and 16 read 0.16.
constexpr float kRadius = 100.0f;
// Each part of a diagonal of length 1, so two held keys steer no faster than one.
const float kDiagonal = 1.0f / std::sqrt(2.0f);

// One thing that happens to the stick: a pointer event, a focus loss, or the held keys.
struct Step {
    // Tells Apply which fields of the step count: event for Pointer, the four flags for Keys, and
    // neither for FocusLost.
    enum class Kind { Pointer, FocusLost, Keys };
    Kind kind = Kind::Pointer;
    PointerEvent event;
    bool left = false, right = false, up = false, down = false;
};

// Leaves kind at its default, Pointer. Positions are in screen pixels with y growing downwards,
// while the stick's value has y growing upwards, so a drag from y 700 to 650 is expected as +0.5.
Step Pointer(PointerPhase phase, int64_t id, float x, float y) {
    Step s;
    s.event = PointerEvent{id, phase, Vec2(x, y)};
    return s;
}
Step Down(int64_t id, float x, float y) {
    return Pointer(PointerPhase::Down, id, x, y);
}
Step Move(int64_t id, float x, float y) {
    return Pointer(PointerPhase::Move, id, x, y);
}
Step Up(int64_t id, float x, float y) {
    return Pointer(PointerPhase::Up, id, x, y);
}
// The position is a filler: the case that uses it expects the stick to let go although (0, 0) is
// far from where the finger was.
Step Cancel(int64_t id) {
    return Pointer(PointerPhase::Cancel, id, 0.0f, 0.0f);
}
Step FocusLost() {
    Step s;
    s.kind = Step::Kind::FocusLost;
    return s;
}
// Gives the whole set of held keys, not a change to it, so letting go is a second Keys step with
// every flag false.
Step Keys(bool left, bool right, bool up, bool down) {
    Step s;
    s.kind = Step::Kind::Keys;
    s.left = left;
    s.right = right;
    s.up = up;
    s.down = down;
    return s;
}

// Runs the steps in order on one stick, so each step acts on the state the earlier ones left.
// Nothing is checked in between; callers see the final state only.
void Apply(FloatingJoystick& stick, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        switch (s.kind) {
            case Step::Kind::Pointer:
                stick.Handle(s.event);
                break;
            case Step::Kind::FocusLost:
                stick.ReleaseAll();
                break;
            case Step::Kind::Keys:
                stick.SetKeys(s.left, s.right, s.up, s.down);
                break;
        }
    }
}

// What a stick must show after the last of the steps. The centre and knob are left empty in cases
// that end hidden, since they are compared only when visible is true.
struct StickCase {
    const char* what;
    std::vector<Step> steps;
    Vec2 value;
    bool visible;
    Vec2 center;  // checked when visible
    Vec2 knob;
};

// Built once, on the first call, and kept until the program ends, so the returned reference stays
// valid. The rim case shows the sums: from (300, 700) to (600, 1100) the offset is (300, 400), of
// length 500, so its direction is (0.6, 0.8). The knob stops 100 pixels out, at (360, 780), and
// the value is (0.6, -0.8) because y is flipped.
const std::vector<StickCase>& StickCases() {
    static const std::vector<StickCase> cases = {
        {"nothing yet: hidden and zero", {}, {0, 0}, false, {}, {}},
        {"appears where the finger lands",
         {Down(7, 300, 700)},
         {0, 0},
         true,
         {300, 700},
         {300, 700}},
        {"inside the dead zone: the knob moves, the value stays zero",
         {Down(7, 300, 700), Move(7, 314, 700)},
         {0, 0},
         true,
         {300, 700},
         {314, 700}},
        {"just past the dead zone",
         {Down(7, 300, 700), Move(7, 300, 716)},
         {0, -0.16f},
         true,
         {300, 700},
         {300, 716}},
        {"past the dead zone: the offset over the radius, not rescaled",
         {Down(7, 300, 700), Move(7, 320, 700)},
         {0.2f, 0},
         true,
         {300, 700},
         {320, 700}},
        {"dragging up the screen reads up",
         {Down(7, 300, 700), Move(7, 300, 650)},
         {0, 0.5f},
         true,
         {300, 700},
         {300, 650}},
        {"past the rim: the knob is clamped to the ring, the value to 1",
         {Down(7, 300, 700), Move(7, 600, 1100)},
         {0.6f, -0.8f},
         true,
         {300, 700},
         {360, 780}},
        {"a second finger neither moves nor re-centres the stick",
         {Down(7, 300, 700), Move(7, 350, 700), Down(8, 100, 100), Move(8, 500, 100)},
         {0.5f, 0},
         true,
         {300, 700},
         {350, 700}},
        {"the second finger lifting does not let go",
         {Down(7, 300, 700), Move(7, 350, 700), Down(8, 100, 100), Up(8, 100, 100)},
         {0.5f, 0},
         true,
         {300, 700},
         {350, 700}},
        {"its finger lifting lets go",
         {Down(7, 300, 700), Move(7, 400, 700), Up(7, 400, 700)},
         {0, 0},
         false,
         {},
         {}},
        {"its finger cancelled lets go",
         {Down(7, 300, 700), Move(7, 400, 700), Cancel(7)},
         {0, 0},
         false,
         {},
         {}},
        {"focus lost lets go",
         {Down(7, 300, 700), Move(7, 400, 700), FocusLost()},
         {0, 0},
         false,
         {},
         {}},
        {"after a release the next finger down starts a new stick where it lands",
         {Down(7, 300, 700), Up(7, 300, 700), Down(8, 100, 200), Move(8, 100, 300)},
         {0, -1},
         true,
         {100, 200},
         {100, 300}},
        {"moves of a stale finger after focus loss are ignored",
         {Down(7, 300, 700), FocusLost(), Move(7, 400, 700)},
         {0, 0},
         false,
         {},
         {}},
        {"a mouse moving with no button down does nothing",
         {Move(PointerEvent::kMouseId, 5, 5)},
         {0, 0},
         false,
         {},
         {}},
        {"the mouse drives it like a finger",
         {Down(PointerEvent::kMouseId, 200, 200), Move(PointerEvent::kMouseId, 170, 200)},
         {-0.3f, 0},
         true,
         {200, 200},
         {170, 200}},
        {"a key held steers on its own", {Keys(false, true, false, false)}, {1, 0}, false, {}, {}},
        {"two keys make a unit diagonal",
         {Keys(true, false, true, false)},
         {-kDiagonal, kDiagonal},
         false,
         {},
         {}},
        {"opposite keys cancel out", {Keys(true, true, false, true)}, {0, -1}, false, {}, {}},
        {"a finger on the stick wins over the keys",
         {Keys(false, true, false, false), Down(7, 300, 700), Move(7, 300, 760)},
         {0, -0.6f},
         true,
         {300, 700},
         {300, 760}},
        {"the keys steer again once the finger lifts",
         {Keys(false, false, false, true), Down(7, 300, 700), Move(7, 360, 700), Up(7, 360, 700)},
         {0, -1},
         false,
         {},
         {}},
        {"keys let go",
         {Keys(false, true, false, false), Keys(false, false, false, false)},
         {0, 0},
         false,
         {},
         {}},
    };
    return cases;
}

TEST(FloatingJoystickTest, FollowsItsFingerWithDeadZoneAndRim) {
    for (const StickCase& c : StickCases()) {
        SCOPED_TRACE(c.what);
        // A new stick for each case, so no finger or held key carries over from the one before.
        FloatingJoystick stick;
        stick.SetRadius(kRadius);
        Apply(stick, c.steps);
        EXPECT_NEAR(stick.Value().x, c.value.x, kEps);
        EXPECT_NEAR(stick.Value().y, c.value.y, kEps);
        EXPECT_EQ(stick.Visible(), c.visible);
        if (c.visible) {
            EXPECT_NEAR(stick.Center().x, c.center.x, kEps);
            EXPECT_NEAR(stick.Center().y, c.center.y, kEps);
            // Looser than kEps because the knob is in pixels: floats between 512 and 1024 are
            // about 0.00006 apart, so a clamped position such as 780 may miss by more than kEps
            // through rounding alone.
            EXPECT_NEAR(stick.Knob().x, c.knob.x, 1e-3f);
            EXPECT_NEAR(stick.Knob().y, c.knob.y, 1e-3f);
        }
    }
}

// Handle returns true only for the finger that holds the stick. Finger 7 takes it by landing
// first, so every event of finger 8 is turned down, even its Up, and finger 7 stays tracked until
// its own Up.
TEST(FloatingJoystickTest, TellsWhichEventsItTook) {
    FloatingJoystick stick;
    EXPECT_TRUE(stick.Handle({7, PointerPhase::Down, {10, 10}}));
    EXPECT_FALSE(stick.Handle({8, PointerPhase::Down, {20, 20}}));
    EXPECT_FALSE(stick.Handle({8, PointerPhase::Move, {30, 20}}));
    EXPECT_TRUE(stick.Handle({7, PointerPhase::Move, {30, 20}}));
    EXPECT_TRUE(stick.Tracks(7));
    EXPECT_FALSE(stick.Tracks(8));
    EXPECT_FALSE(stick.Handle({8, PointerPhase::Up, {30, 20}}));
    EXPECT_TRUE(stick.Handle({7, PointerPhase::Up, {30, 20}}));
    EXPECT_FALSE(stick.Tracks(7));
}

TEST(FloatingJoystickTest, RadiusRefusesBadValuesAndScalesTheStick) {
    FloatingJoystick stick;
    // Read from the new stick rather than written as a number, so the test does not depend on the
    // default radius.
    const float before = stick.Radius();
    for (float bad : {0.0f, -5.0f, NAN, INFINITY}) {
        stick.SetRadius(bad);
        EXPECT_EQ(stick.Radius(), before) << bad;
    }
    stick.SetRadius(50.0f);
    stick.Handle({1, PointerPhase::Down, {0, 0}});
    stick.Handle({1, PointerPhase::Move, {25, 0}});
    // A drag of 25 pixels over the new radius of 50 gives 0.5.
    EXPECT_NEAR(stick.Value().x, 0.5f, kEps);
    // A non-finite position (a broken event) is not taken and changes nothing.
    EXPECT_FALSE(stick.Handle({1, PointerPhase::Move, {NAN, 0}}));
    EXPECT_NEAR(stick.Value().x, 0.5f, kEps);
}

// Takes the engine fixture because the target joystick is a component and needs a scene with an
// entity to hold it.
class FloatingJoystickFeedTest : public testing_support::EngineFixture {};

TEST_F(FloatingJoystickFeedTest, FeedsTheSceneJoystickAndLetsGo) {
    engine::Ref<engine::Joystick> target =
        scene().CreateEntity("stick").AddComponent<engine::Joystick>();
    FloatingJoystick stick;
    stick.SetRadius(kRadius);
    stick.Handle({3, PointerPhase::Down, {500, 500}});
    // The offset is (-60, -80), of length 100, exactly on the rim, so nothing is cut off and the
    // target should read (-0.6, 0.8).
    stick.Handle({3, PointerPhase::Move, {440, 420}});
    stick.Feed(*target);
    EXPECT_NEAR(target->Horizontal(), -0.6f, kEps);
    EXPECT_NEAR(target->Vertical(), 0.8f, kEps);
    stick.Handle({3, PointerPhase::Cancel, {}});
    // The target still holds the values of the first Feed until it is fed again; this second call
    // has to overwrite them with zero, or the scene would go on steering after the finger is gone.
    stick.Feed(*target);
    EXPECT_EQ(target->Input(), Vec2(0.0f));
}

}  // namespace
