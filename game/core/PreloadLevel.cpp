/*
 * Turns the stored level number into a running level scene. The start step makes sure a number
 * exists, a rule maps it to a scene index, and that scene is loaded unless the rule gave -1. The
 * rule and the reset are static, so they need no script instance.
 */
#include "game/core/PreloadLevel.h"

#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/store/Prefs.h"

namespace game {

void PreloadLevel::onBegin() {
    engine::Prefs& store = engine::Engine::Current().Store();
    engine::Log::Info("Current: " + std::to_string(store.GetInt("level")));
    // A missing key is filled in here; a stored 0 stays as it is and is raised to 1 at the choice,
    // without being written back.
    if (!store.HasKey("level")) {
        store.SetInt("level", 1);
        store.Save();
    }
    LoadLevel();
}

void PreloadLevel::ResetProgress(engine::Prefs& store) {
    store.DeleteKey("Tutorial");
    store.SetInt("level", 1);
    engine::Log::Info("progress reset: level 1");
}

int PreloadLevel::ChooseLevelScene() {
    engine::Engine& eng = engine::Engine::Current();
    int level = eng.Store().GetInt("level", 1);
    const int n = eng.SceneCount();
    if (n < 2) {
        engine::Log::Error("the build lists " + std::to_string(n) +
                           " scene(s) and no level scene; no level can be loaded");
        return -1;
    }
    if (level < 1) {
        // Levels count from 1; a lower stored number would name the boot scene (a boot loop) or
        // no scene at all.
        engine::Log::Warning("the stored level " + std::to_string(level) +
                             " is below 1; level 1 is played");
        level = 1;
    }
    // Scene 0 is not a level, so with 6 scenes level 5 loads scene 5, while level 6 gets a drawn
    // one.
    if (level <= n - 1) {
        return level;
    }
    return engine::Random::Range(1, n - 1);
}

void PreloadLevel::LoadLevel() {
    int scene = ChooseLevelScene();
    if (scene >= 0) {
        engine::Engine::Current().LoadScene(scene);
    }
}

}  // namespace game
