/*
 * Runs the game: owns the clock, the assets, the active scene and the services, and advances them
 * frame by frame. Frame moves the clock, takes the physics steps that are due, runs the frame
 * hooks, schedulers and late hooks, destroys what is marked, and last applies a requested scene
 * load. Services are made at first request unless one was set, and the stored sound and vibration
 * settings are passed on when the store opens, a setting changes or a service is set. The Time and
 * Application functions go through Engine::Current, so an engine must exist before they are
 * called.
 */
#include "engine/core/Engine.h"

#include <cassert>
#include <cmath>

#include "engine/assets/AssetStore.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/TemplateCache.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/services/Analytics.h"
#include "engine/services/Audio.h"
#include "engine/services/DataDir.h"
#include "engine/services/Haptics.h"
#include "engine/store/Prefs.h"

namespace engine {
namespace {
Engine* g_current = nullptr;
}

Engine::Engine(EngineConfig config) : config_(std::move(config)) {
    // Engines nest: this one becomes current and its destructor puts the earlier one back, so they
    // must be destroyed in reverse order. Set first, so that code called further down can already
    // use Engine::Current.
    previous_ = g_current;
    g_current = this;
    time_.fixedDeltaTime = config_.fixedDeltaTime;
    time_.maxStepTimePerFrame = config_.maxStepTimePerFrame;
    Random::Seed(config_.seed);
    assets_ = std::make_unique<AssetStore>(config_.assetsRoot);
    RegisterEngineAssetKinds(*assets_);
    // Registering a folder again replaces its kind, so a registrar that names one of the engine's
    // folders overrides it.
    for (AssetStore::KindRegistrar registrar : AssetStore::KindRegistrars()) {
        registrar(*assets_);
    }
    dataDir_ = DataDirOrDefault(config_.dataDir);
    scene_ = std::make_unique<Scene>(*this, "Empty");
    AddBeforeSceneLoad([this] {
        // Tests the member instead of calling Store(), so a scene load does not open a store that
        // nobody has used.
        if (store_ && store_->Dirty()) {
            store_->Save();
        }
    });
}

Prefs& Engine::Store() {
    if (!store_) {
        store_ = std::make_unique<Prefs>(dataDir_ / "prefs.json");
        // A phone kills a game in the background without warning: each write is saved at
        // once, so a win is never lost (the scene-load and shutdown saves retry a failed one).
        store_->SetSaveOnWrite(true);
        store_->SetChangeObserver([this](const std::string& key) {
            if (key == Audio::kSoundOnKey || key == Audio::kMusicOnKey) {
                ApplyAudioSettings();
            } else if (key == Haptics::kVibrationOnKey) {
                ApplyHapticsSettings();
            }
        });
        // Audio and haptics set before the store was opened have had no settings applied; they get
        // them now that `store_` is filled.
        ApplyAudioSettings();
        ApplyHapticsSettings();
    }
    return *store_;
}

Analytics& Engine::GetAnalytics() {
    if (!analytics_) {
        analytics_ = std::make_unique<JsonLinesAnalytics>(dataDir_ / "analytics.jsonl");
    }
    return *analytics_;
}

void Engine::SetAnalytics(std::unique_ptr<Analytics> analytics) {
    analytics_ = std::move(analytics);
}

Haptics& Engine::GetHaptics() {
    if (!haptics_) {
        haptics_ = std::make_unique<CountingHaptics>();
        ApplyHapticsSettings();
    }
    return *haptics_;
}

// Null drops the present one: ApplyHapticsSettings returns at its guard, and the next GetHaptics
// makes the default.
void Engine::SetHaptics(std::unique_ptr<Haptics> haptics) {
    haptics_ = std::move(haptics);
    ApplyHapticsSettings();
}

void Engine::ApplyHapticsSettings() {
    // As for the sound settings, only a store already open is read.
    if (!haptics_ || !store_) {
        return;
    }
    // The default of 1 leaves vibration on until the setting is first written.
    haptics_->SetOn(store_->GetInt(Haptics::kVibrationOnKey, 1) != 0);
}

Audio& Engine::GetAudio() {
    if (!audio_) {
        audio_ = std::make_unique<SilentAudio>();
    }
    return *audio_;
}

void Engine::SetAudio(std::unique_ptr<Audio> audio) {
    audio_ = std::move(audio);
    ApplyAudioSettings();
}

void Engine::ApplyAudioSettings() {
    // Only a store already open is read: opening it here would move its load (and any warning
    // about an unusable file) earlier than the game's own first read.
    if (!audio_ || !store_) {
        return;
    }
    audio_->SetSoundOn(store_->GetInt(Audio::kSoundOnKey, 1) != 0);
    audio_->SetMusicOn(store_->GetInt(Audio::kMusicOnKey, 1) != 0);
}

void Engine::Shutdown() {
    if (store_ && store_->Dirty()) {
        store_->Save();
    }
}

// Scripts and renderers hold plain pointers to assets, so the scene is unloaded before them.
// `g_current` is put back last, so code run by the unloading still finds this engine.
Engine::~Engine() {
    templates_.reset();
    scene_->Unload();
    scene_.reset();
    assets_->UnloadAll();
    g_current = previous_;
}

TemplateCache& Engine::Templates() {
    if (!templates_) {
        templates_ = std::make_unique<TemplateCache>(*this);
    }
    return *templates_;
}

Engine& Engine::Current() {
    assert(g_current && "no engine is running");
    return *g_current;
}

// For code that may run without an engine: gives null where Current asserts.
Engine* Engine::TryCurrent() {
    return g_current;
}

Scene& Engine::NewScene(std::string name) {
    return SetActiveScene(std::make_unique<Scene>(*this, std::move(name)));
}

// `scene` must not be null, as the result is dereferenced.
Scene& Engine::SetActiveScene(std::unique_ptr<Scene> scene) {
    if (scene_) {
        // On the way from ApplyPendingLoad the old scene has been unloaded already, so
        // Scene::Unload must bear a second call.
        scene_->Unload();
    }
    // The old scene's memory goes only after the new one is in place.
    std::unique_ptr<Scene> old = std::move(scene_);
    scene_ = std::move(scene);
    old.reset();
    return *scene_;
}

void Engine::SetSceneFactory(SceneFactory factory, int sceneCount) {
    factory_ = std::move(factory);
    sceneCount_ = sceneCount;
}

void Engine::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCount_) {
        Log::Error("scene load refused: build index " + std::to_string(buildIndex) +
                   " is outside the build list of " + std::to_string(sceneCount_) + " scenes");
        return;
    }
    // Only noted here; the change waits for the end of Frame, so a script can ask for it without
    // losing its own scene in mid-call. Of two requests in one frame the later wins.
    pendingLoad_ = buildIndex;
}

void Engine::ApplyPendingLoad() {
    // Without a factory the request stays pending.
    if (pendingLoad_ < 0 || !factory_) {
        return;
    }
    int index = pendingLoad_;
    // Cleared before the hooks and the factory run, so a LoadScene called from either is kept for
    // the next frame.
    pendingLoad_ = -1;
    for (auto& hook : beforeLoad_) {
        hook();
    }
    // The old scene goes first, whole, so the new one's scripts never meet the old ones.
    scene_->Unload();
    std::unique_ptr<Scene> next = factory_(*this, index);
    if (!next) {
        Log::Error("scene " + std::to_string(index) +
                   " could not be loaded; the scene stays empty");
        next = std::make_unique<Scene>(*this, "Empty");
    }
    next->SetBuildIndex(index);
    SetActiveScene(std::move(next));
    // Hooks of a loaded scene: every onCreate/onActivate ran while building; begins now.
    scene_->FlushBegins();
}

void Engine::Frame(float dt) {
    TimeState& t = time_;
    // With a time scale of 0 the hooks still run each frame, with a delta of 0, while
    // `unscaledTime` goes on.
    float scaled = dt * t.timeScale;
    ++t.frameCount;
    t.unscaledTime += dt;
    t.time += scaled;
    t.deltaTime = scaled;

    Scene& scene = *scene_;
    scene.FlushBegins();

    t.accumulator += scaled;
    const double fixed = t.fixedDeltaTime;
    // The small addend keeps a quotient such as 4.9999999 at 5 steps. At least one step is
    // allowed, however small the cap. The fixed step must be above 0.
    const int maxSteps =
        std::max(1, static_cast<int>(std::floor(t.maxStepTimePerFrame / fixed + 1e-6)));
    int steps = 0;
    // What is left is carried over: at a fixed step of 0.02, a frame of 0.05 takes 2 steps and
    // leaves 0.01, so the next such frame takes 3.
    while (t.accumulator + 1e-9 >= fixed && steps < maxSteps) {
        t.accumulator -= fixed;
        t.fixedTime += fixed;
        // While this is set, Time::time and Time::deltaTime answer with the fixed-step values.
        t.inPhysicsStep = true;
        scene_->PhysicsStep();
        t.inPhysicsStep = false;
        ++steps;
    }
    if (steps == maxSteps && t.accumulator >= fixed) {
        // A long frame: the steps past the cap are dropped rather than owed to later frames.
        t.accumulator = std::fmod(t.accumulator, fixed);
        t.fixedTime = t.time - t.accumulator;
    }
    // The tolerance in the loop can take a step slightly early and leave a tiny negative rest.
    if (t.accumulator < 0.0) {
        t.accumulator = 0.0;
    }

    scene_->FrameHooks();
    scene_->AdvanceSchedulers(scaled);
    scene_->LateFrameHooks();
    scene_->DestroyPass();
    // Last, when no hook of the old scene is still running.
    ApplyPendingLoad();
}

// Counts scaled game time, so it ends only while `dt` and the time scale are above 0. At scale
// 0.5, one second with a `dt` of 0.25 takes 8 frames.
void Engine::RunFor(float seconds, float dt) {
    double end = time_.time + seconds;
    while (time_.time + 1e-9 < end) {
        Frame(dt);
    }
}

void Engine::RunFrames(int frames, float dt) {
    for (int i = 0; i < frames; ++i) {
        Frame(dt);
    }
}

void Application::SetTargetFrameRate(int fps) {
    Engine::Current().SetTargetFrameRate(fps);
}
int Application::TargetFrameRate() {
    return Engine::Current().TargetFrameRate();
}

// Time fronts.
float Time::time() {
    const TimeState& t = Engine::Current().TimeData();
    return static_cast<float>(t.inPhysicsStep ? t.fixedTime : t.time);
}
double Time::timeAsDouble() {
    const TimeState& t = Engine::Current().TimeData();
    return t.inPhysicsStep ? t.fixedTime : t.time;
}
float Time::deltaTime() {
    const TimeState& t = Engine::Current().TimeData();
    // Lets the same script code scale by deltaTime in a physics step and in a frame hook.
    return t.inPhysicsStep ? t.fixedDeltaTime : t.deltaTime;
}
float Time::fixedDeltaTime() {
    return Engine::Current().TimeData().fixedDeltaTime;
}
float Time::unscaledTime() {
    return static_cast<float>(Engine::Current().TimeData().unscaledTime);
}
float Time::timeScale() {
    return Engine::Current().TimeData().timeScale;
}
void Time::SetTimeScale(float scale) {
    // A negative scale becomes 0: game time can stop but not run backwards.
    Engine::Current().TimeData().timeScale = scale < 0.0f ? 0.0f : scale;
}
int64_t Time::frameCount() {
    return Engine::Current().TimeData().frameCount;
}
bool Time::InPhysicsStep() {
    return Engine::Current().TimeData().inPhysicsStep;
}

}  // namespace engine
