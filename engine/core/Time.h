#pragma once
// Game time of the running engine. During a physics step, time() is the step's time and
// deltaTime() the fixed step length; elsewhere they are the frame's.
#include <cstdint>

namespace engine {

// Slack of every "is it due yet" test against game time (waits, delayed actions, delayed
// destruction): a due time reached by summing frame lengths lands a hair short of the same time
// reached by adding one length, and such a time still counts as reached.
inline constexpr double kTimeSlack = 1e-7;

struct TimeState {
    double time = 0.0;       // scaled seconds since start, at the current frame
    double fixedTime = 0.0;  // scaled time of the latest physics step
    double unscaledTime = 0.0;
    double accumulator = 0.0;  // time not yet covered by physics steps
    float deltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;
    float maxStepTimePerFrame = 0.34f;
    float timeScale = 1.0f;
    int64_t frameCount = 0;
    bool inPhysicsStep = false;
};

class Time {
public:
    static float time();
    static double timeAsDouble();
    static float deltaTime();
    static float fixedDeltaTime();
    static float unscaledTime();
    static float timeScale();
    static void SetTimeScale(float scale);
    static int64_t frameCount();
    static bool InPhysicsStep();
};

}  // namespace engine
