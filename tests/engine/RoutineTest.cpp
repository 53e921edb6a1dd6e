// Timed routines, delayed actions and tweens: when they run, and when they stop.
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/routine/Delay.h"
#include "engine/routine/Tween.h"
#include "support/EngineFixture.h"

using engine::Entity;
using engine::Ref;

namespace {

// Logs each stage with its frame number, so a test sees both how far the routine got and in which
// frame it ran.
class Stepper : public engine::Script {
public:
    std::vector<std::string> log;
    engine::RoutineHandle handle;

    engine::Routine Steps(float wait) {
        log.push_back("first@" + Now());
        co_await engine::WaitForSeconds{wait};
        log.push_back("second@" + Now());
        co_await engine::WaitForSeconds{wait};
        log.push_back("third@" + Now());
    }
    static std::string Now() { return std::to_string(engine::Time::frameCount()); }
};

class RoutineTest : public testing_support::EngineFixture {
protected:
    Stepper& MakeStepper() {
        Entity& e = scene().CreateEntity("stepper");
        return *e.AddComponent<Stepper>();
    }
};

TEST_F(RoutineTest, RunsToItsFirstWaitInsideTheStartCallAndResumesAtItsTime) {
    // Starting after one frame makes the wait count from 1/60 s instead of zero, which tells a
    // wait measured from the start call apart from an absolute time.
    Frame();  // frame 1
    Stepper& s = MakeStepper();
    s.handle = s.StartRoutine(s.Steps(0.5f));
    ASSERT_EQ(s.log, (std::vector<std::string>{"first@1"}));
    EXPECT_TRUE(s.handle.IsRunning());
    Frames(29);  // frame 30: 30/60 s, one frame short of 1/60 + 0.5
    EXPECT_EQ(s.log.size(), 1u);
    Frame();  // frame 31: 31/60 s >= 1/60 + 0.5
    EXPECT_EQ(s.log.back(), "second@31");
    // The second wait counts from the resume in frame 31, so it ends in frame 31 + 30 = 61.
    Frames(30);
    EXPECT_EQ(s.log.back(), "third@61");
    EXPECT_FALSE(s.handle.IsRunning());
    EXPECT_TRUE(s.handle) << "the stored handle stays set";
}

TEST_F(RoutineTest, StopsWithoutResumingWhenItsOwnerIsDeactivatedDestroyedOrStopped) {
    struct Case {
        const char* name;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        void (*end)(Stepper&);
    };
    const Case cases[] = {
        {"deactivated", [](Stepper& s) { s.GetEntity().SetActive(false); }},
        {"destroyed", [](Stepper& s) { s.GetScene().Destroy(s.GetEntity()); }},
        {"script destroyed", [](Stepper& s) { s.GetScene().Destroy(s); }},
        {"stopped", [](Stepper& s) { s.StopRoutine(s.handle); }},
    };
    for (const Case& c : cases) {
        Stepper& s = MakeStepper();
        // Two of the cases destroy the script, so after the frames below s may refer to nothing.
        // From there on the test goes through ref, which can be tested first.
        Ref<Stepper> ref(&s);
        s.handle = s.StartRoutine(s.Steps(0.1f));
        // Copied out because the handle stored in the script goes away with the script.
        engine::RoutineHandle handle = s.handle;
        c.end(s);
        // The wait of 0.1 s is 6 frames long, so 30 frames leave ample time for a wrong resume to
        // add a second log entry.
        Frames(30);
        EXPECT_FALSE(handle.IsRunning()) << c.name;
        if (ref) {
            EXPECT_EQ(ref->log.size(), 1u) << c.name;
            // Reactivation does not bring it back.
            ref->GetEntity().SetActive(true);
            Frames(30);
            EXPECT_EQ(ref->log.size(), 1u) << c.name;
        }
    }
    // The cases share one scene, so this also catches a routine left over from an earlier case.
    EXPECT_EQ(scene().Routines().RunningCount(), 0u);
}

TEST_F(RoutineTest, DelayedActionsFireOnceAtTheirTimeUnlessAbortedOrTheirOwnerIsGone) {
    int fired = 0;
    int aborted = 0;
    int orphaned = 0;
    Entity& owner = scene().CreateEntity("owner");
    engine::DelayHandle a = engine::Delay::Run(0.1f, [&] { ++fired; });
    engine::DelayHandle b = engine::Delay::Run(0.1f, [&] { ++aborted; });
    // The entity passed last owns the action: destroying it drops the callback without an Abort
    // call.
    engine::Delay::Run(
        0.1f, [&] { ++orphaned; }, &owner);
    b.Abort();
    scene().Destroy(owner);
    Frames(5);  // 5/60 s < 0.1 s
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(a.IsPending());
    // The sixth frame reaches 6/60 = 0.1 s, the first time at which the action is due.
    Frames(1);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(a.IsPending());
    Frames(30);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(aborted, 0);
    EXPECT_EQ(orphaned, 0);
}

TEST_F(RoutineTest, TweensEaseOutQuadAndCallBackOnceAtTheEnd) {
    Entity& e = scene().CreateEntity("e");
    int done = 0;
    engine::Tween::MoveTo(e, {10, 0, 0}, 1.0f, [&] { ++done; });
    Frames(30);  // half-way in time
    // Out-quad is 1 - (1 - t)^2, so t = 0.5 gives 1 - 0.25 = 0.75.
    EXPECT_NEAR(e.Position().x, 10.0f * 0.75f, 1e-3) << "out-quad: 3/4 of the way at half time";
    // 30 + 29 = 59 frames, one short of the full second, so the callback must still be waiting.
    Frames(29);
    EXPECT_EQ(done, 0);
    Frames(1);
    EXPECT_FLOAT_EQ(e.Position().x, 10.0f);
    EXPECT_EQ(done, 1);
    Frames(10);
    EXPECT_EQ(done, 1);

    // A chained tween started from the completion callback, on the local scale.
    e.SetLocalScale({1, 1, 1});
    engine::Tween::ScaleTo(e, {1.5f, 1.5f, 1.5f}, 0.2f, [&] {
        engine::Tween::ScaleTo(e, {1, 1, 1}, 0.3f, [&] { ++done; });
    });
    // 0.2 s is 12 frames and 0.3 s is 18. The second tween starts from the first one's callback,
    // so the two end after exactly 30 frames with no frame lost between them.
    Frames(12);
    EXPECT_FLOAT_EQ(e.LocalScale().x, 1.5f);
    Frames(18);
    EXPECT_FLOAT_EQ(e.LocalScale().x, 1.0f);
    EXPECT_EQ(done, 2);
}

TEST_F(RoutineTest, TweenOfADestroyedEntityEndsSilently) {
    Entity& e = scene().CreateEntity("e");
    int done = 0;
    engine::TweenHandle h = engine::Tween::MoveTo(e, {1, 0, 0}, 0.5f, [&] { ++done; });
    Frame();
    scene().Destroy(e);
    // Twice the tween's 30 frames, so a callback that survived the entity would have fired by now.
    Frames(60);
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(h.IsRunning());
}

TEST_F(RoutineTest, FrameLoopRunsFixedStepsAtTheStepTime) {
    struct StepClock : engine::Script {
        std::vector<float> stepTimes;
        std::vector<float> stepDeltas;
        int frames = 0;
        // The clock is read inside the step, where it must give the step's own time and length and
        // not those of the frame around it.
        void onPhysicsStep() override {
            stepTimes.push_back(engine::Time::time());
            stepDeltas.push_back(engine::Time::deltaTime());
        }
        void onFrame() override { ++frames; }
    };
    Entity& e = scene().CreateEntity("clock");
    StepClock& c = *e.AddComponent<StepClock>();
    Frames(60);
    EXPECT_EQ(c.frames, 60);
    ASSERT_EQ(c.stepTimes.size(), 50u) << "one second at 1/60 s frames is 50 steps of 0.02 s";
    EXPECT_NEAR(c.stepTimes[0], 0.02f, 1e-6);
    EXPECT_NEAR(c.stepTimes[49], 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(c.stepDeltas[0], 0.02f);
    // A long frame runs at most 0.34 s of steps.
    c.stepTimes.clear();
    // Two seconds would be 100 steps of 0.02 s; the limit leaves 0.34 / 0.02 = 17.
    Frame(2.0f);
    EXPECT_EQ(c.stepTimes.size(), 17u);
}

}  // namespace
