#pragma once
// The running engine: time, the active scene and its frame loop, the build list of scenes, and
// the run-wide services. One engine is current at a time; the static fronts (Time, Delay, ...)
// read it.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace engine {

class Analytics;
class AssetStore;
class Audio;
class Haptics;
class Prefs;
class TemplateCache;

struct EngineConfig {
    std::filesystem::path assetsRoot;  // empty: no assets
    std::filesystem::path dataDir;     // empty: the default data folder
    uint64_t seed = 1;
    float fixedDeltaTime = 0.02f;
    float maxStepTimePerFrame = 0.34f;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static Engine* TryCurrent();

    const EngineConfig& Config() const { return config_; }
    // Run-wide assets under the configured assets root.
    AssetStore& Assets() { return *assets_; }
    // The templates compiled for copies made at run time (engine/scene/TemplateCache.h).
    TemplateCache& Templates();
    // The data folder: the configured one, else the default for this user.
    const std::filesystem::path& DataDir() const { return dataDir_; }
    // The persistent store (prefs.json in the data folder), opened on first use. Every write
    // that changes it is saved at once; writes that a failed save left unsaved are tried again
    // at each scene load and when the engine shuts down in order.
    Prefs& Store();
    bool HasStore() const { return static_cast<bool>(store_); }
    // Services: the analytics events (analytics.jsonl in the data folder by default) and one
    // haptic vibration (counted by default; the store's vibration setting is applied to it as
    // the sound settings are to the audio). Tests put doubles in.
    Analytics& GetAnalytics();
    void SetAnalytics(std::unique_ptr<Analytics> analytics);
    Haptics& GetHaptics();
    void SetHaptics(std::unique_ptr<Haptics> haptics);
    // Sound effects and music (silent by default; the windowed game puts a device in). The
    // sound and music settings of the store are applied to it when both exist and again
    // whenever one of their keys changes.
    Audio& GetAudio();
    void SetAudio(std::unique_ptr<Audio> audio);
    // Saves the store if it has unsaved writes (an orderly quit).
    void Shutdown();
    TimeState& TimeData() { return time_; }

    // The active scene; an engine always has one (empty until something is loaded).
    Scene& ActiveScene() { return *scene_; }
    // Replaces the active scene with a new empty one at once (the old one is unloaded whole).
    Scene& NewScene(std::string name);
    // Installs a scene built elsewhere (the loader) as the active scene, unloading the old one.
    Scene& SetActiveScene(std::unique_ptr<Scene> scene);

    // One frame of length dt (seconds, before time scaling).
    void Frame(float dt);
    // Frames of length dt until `seconds` of game time have passed.
    void RunFor(float seconds, float dt = 1.0f / 60.0f);
    void RunFrames(int frames, float dt = 1.0f / 60.0f);

    // Scene loading by build index happens at the end of the frame that asks for it.
    using SceneFactory = std::function<std::unique_ptr<Scene>(Engine&, int buildIndex)>;
    void SetSceneFactory(SceneFactory factory, int sceneCount);
    void LoadScene(int buildIndex);
    int SceneCount() const { return sceneCount_; }
    int ActiveSceneIndex() const { return scene_->BuildIndex(); }
    int PendingSceneLoad() const { return pendingLoad_; }
    // Runs a pending load now (also used at boot, outside any frame).
    void ApplyPendingLoad();
    // Hooks run right before a scene load replaces the active scene (the store saves there).
    void AddBeforeSceneLoad(std::function<void()> hook) { beforeLoad_.push_back(std::move(hook)); }

    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    int TargetFrameRate() const { return targetFrameRate_; }

private:
    EngineConfig config_;
    TimeState time_;
    std::unique_ptr<AssetStore> assets_;
    std::filesystem::path dataDir_;
    std::unique_ptr<Prefs> store_;
    std::unique_ptr<Analytics> analytics_;
    std::unique_ptr<Haptics> haptics_;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<Scene> scene_;
    SceneFactory factory_;
    int sceneCount_ = 0;
    int pendingLoad_ = -1;
    int targetFrameRate_ = -1;
    std::vector<std::function<void()>> beforeLoad_;
    Engine* previous_ = nullptr;
    // Made at the first copy; its prototypes go before the scene and the assets.
    std::unique_ptr<TemplateCache> templates_;

    void ApplyAudioSettings();
    void ApplyHapticsSettings();
};

// The frame-rate cap of the windowed loop (headless runs use a fixed frame length).
class Application {
public:
    static void SetTargetFrameRate(int fps);
    static int TargetFrameRate();
};

}  // namespace engine
