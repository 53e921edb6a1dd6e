#pragma once
// A running engine for game tests: quiet log with a capture, a fresh data folder, recording
// analytics, counting haptics, recording audio, every game script registered, and the project's
// assets.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneLoader.h"
#include "engine/services/Analytics.h"
#include "engine/services/Audio.h"
#include "engine/services/Haptics.h"
#include "game/registry.h"
#include "support/Probe.h"
#include "support/TempDir.h"

namespace testing_support {

class GameFixture : public ::testing::Test {
protected:
    GameFixture() {
        engine::Log::SetEcho(false);
        game::RegisterGameTypes();
        StartEngine(ProjectAssets());
    }

    // A fresh engine on `assetsRoot` (the old one goes first), with the recording services.
    void StartEngine(const std::filesystem::path& assetsRoot) {
        engine_.reset();
        engine::EngineConfig config;
        config.assetsRoot = assetsRoot;
        config.dataDir = data.Path();
        config.seed = 1;
        engine_ = std::make_unique<engine::Engine>(config);
        auto analytics = std::make_unique<engine::RecordingAnalytics>();
        analyticsLog = analytics.get();
        engine_->SetAnalytics(std::move(analytics));
        auto haptics = std::make_unique<engine::CountingHaptics>();
        hapticsLog = haptics.get();
        engine_->SetHaptics(std::move(haptics));
        auto audio = std::make_unique<engine::RecordingAudio>();
        audioLog = audio.get();
        engine_->SetAudio(std::move(audio));
    }
    ~GameFixture() override {
        engine_.reset();
        engine::Log::SetEcho(true);
    }

    static std::filesystem::path ProjectAssets() {
#ifdef THRONG_DEFAULT_ASSETS
        return THRONG_DEFAULT_ASSETS;
#else
        return "assets";
#endif
    }

    engine::Engine& eng() {
        return *engine_;
    }
    engine::Scene& scene() {
        return engine_->ActiveScene();
    }
    // Loads a scene file with the game's asset kinds and makes it the active scene.
    void PlaySceneFile(const std::filesystem::path& file) {
        game::RegisterGameAssetKinds(engine_->Assets());
        engine::LoadError error;
        auto level = engine::SceneLoader::LoadSceneFile(*engine_, file.string(), error);
        ASSERT_TRUE(level) << error.Message();
        engine_->SetActiveScene(std::move(level));
    }
    void Frame(float dt = 1.0f / 60.0f) {
        engine_->Frame(dt);
    }
    void Frames(int n, float dt = 1.0f / 60.0f) {
        engine_->RunFrames(n, dt);
    }
    void RunFor(float seconds) {
        engine_->RunFor(seconds);
    }

    // Declared before the engine: they outlive it.
    TempDir data;
    Journal journal;
    engine::LogCapture log;
    engine::RecordingAnalytics* analyticsLog = nullptr;
    engine::CountingHaptics* hapticsLog = nullptr;
    engine::RecordingAudio* audioLog = nullptr;
    std::unique_ptr<engine::Engine> engine_;
};

}  // namespace testing_support
