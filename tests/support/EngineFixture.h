#pragma once
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "support/Probe.h"

namespace testing_support {

// A running engine with an empty scene, quiet standard error and a log capture.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() : engine_(MakeConfig()) { engine::Log::SetEcho(false); }
    ~EngineFixture() override { engine::Log::SetEcho(true); }

    static engine::EngineConfig MakeConfig() {
        engine::EngineConfig c;
        c.seed = 1;
        return c;
    }

    engine::Scene& scene() { return engine_.ActiveScene(); }
    void Frame(float dt = 1.0f / 60.0f) { engine_.Frame(dt); }
    void Frames(int n, float dt = 1.0f / 60.0f) { engine_.RunFrames(n, dt); }

    // Declared before the engine so that probes can still write while the engine unloads.
    Journal journal;
    engine::LogCapture log_;
    engine::Engine engine_;
};

}  // namespace testing_support
