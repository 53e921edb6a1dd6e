#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "support/Probe.h"

namespace testing_support {

// A running engine with an empty scene, quiet standard error and a log capture.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() : EngineFixture(MakeConfig()) {}
    // An engine of that configuration (an assets folder of the test's own, say).
    explicit EngineFixture(const engine::EngineConfig& config) : engine_(Quiet(config)) {}
    ~EngineFixture() override { engine::Log::SetEcho(true); }

    static engine::EngineConfig MakeConfig(std::filesystem::path assetsRoot = {}) {
        engine::EngineConfig c;
        c.seed = 1;
        if (!assetsRoot.empty()) {
            c.assetsRoot = std::move(assetsRoot);
        }
        return c;
    }

    engine::Scene& scene() { return engine_.ActiveScene(); }
    void Frame(float dt = 1.0f / 60.0f) { engine_.Frame(dt); }
    void Frames(int n, float dt = 1.0f / 60.0f) { engine_.RunFrames(n, dt); }

    // Standard error goes quiet before the engine is made (it may log while starting).
    static const engine::EngineConfig& Quiet(const engine::EngineConfig& config) {
        engine::Log::SetEcho(false);
        return config;
    }

    // Declared before the engine so that probes can still write while the engine unloads.
    Journal journal;
    engine::LogCapture log_;
    engine::Engine engine_;
};

}  // namespace testing_support
