#include "app/GameBoot.h"

#include <memory>
#include <ostream>

#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/scene/BuildList.h"
#include "engine/scene/SceneLoader.h"
#include "engine/store/Prefs.h"

namespace app {

bool GameBoot::LoadPhysicsSettings(engine::Engine& engine, std::ostream& err) {
    if (!engine.Assets().Exists("physics.json")) {
        return true;
    }
    std::string text;
    std::string why;
    if (!engine.Assets().ReadFile("physics.json", text, why) ||
        !engine::PhysicsLayers::LoadSettings(text, why)) {
        err << "throng: " << why << "\n";
        return false;
    }
    return true;
}

bool GameBoot::TakeLoadFailure(std::ostream& err) {
    if (loadError_.empty()) {
        return false;
    }
    err << "throng: " << loadError_ << "\n";
    loadError_.clear();
    return true;
}

bool GameBoot::BootBuild(engine::Engine& engine, std::ostream& err) {
    engine::BuildList build;
    std::string why;
    if (!engine::BuildList::Load(engine.Assets(), build, why)) {
        err << "throng: " << why << "\n";
        return false;
    }
    if (build.scenes.size() < 2) {
        // Index 0 is the boot scene; the boot loads a level scene from index 1 on.
        err << "throng: build.json: /scenes: the build lists " << build.scenes.size()
            << " scene and no level scene; it needs the boot scene and at least one level "
               "scene\n";
        return false;
    }
    // The boot scene is loaded directly so that a broken file stops the run with its message.
    engine::LoadError error;
    std::unique_ptr<engine::Scene> boot =
        engine::SceneLoader::LoadScene(engine, build.scenes[0], error);
    if (!boot) {
        err << "throng: " << error.Message() << "\n";
        return false;
    }
    sceneFiles_ = build.scenes;
    engine.SetSceneFactory(
        [this](engine::Engine& e, int index) -> std::unique_ptr<engine::Scene> {
            engine::LoadError failure;
            std::unique_ptr<engine::Scene> scene =
                engine::SceneLoader::LoadScene(e, sceneFiles_[static_cast<size_t>(index)], failure);
            if (!scene) {
                loadError_ = failure.Message();
            }
            return scene;
        },
        static_cast<int>(sceneFiles_.size()));
    boot->SetBuildIndex(0);
    engine.SetActiveScene(std::move(boot));
    engine.ActiveScene().FlushBegins();
    // The boot asks for its level scene at its first step; the level starts at once.
    engine.ApplyPendingLoad();
    return !TakeLoadFailure(err);
}

bool GameBoot::BootSceneFile(engine::Engine& engine, const std::string& sceneFile,
                             std::ostream& err) {
    engine::LoadError error;
    std::unique_ptr<engine::Scene> scene =
        engine::SceneLoader::LoadSceneFile(engine, sceneFile, error);
    if (!scene) {
        err << "throng: " << error.Message() << "\n";
        return false;
    }
    // The file stands as the one level scene of a two-scene build (build index 1), so that the
    // panels' continue and retry load it again. As the boot would, a first run creates the
    // stored "level".
    sceneFiles_ = {sceneFile, sceneFile};
    const std::string file = sceneFile;
    engine.SetSceneFactory(
        [this, file](engine::Engine& e, int) -> std::unique_ptr<engine::Scene> {
            engine::LoadError failure;
            std::unique_ptr<engine::Scene> loaded =
                engine::SceneLoader::LoadSceneFile(e, file, failure);
            if (!loaded) {
                loadError_ = failure.Message();
            }
            return loaded;
        },
        2);
    engine::Prefs& store = engine.Store();
    if (!store.HasKey("level")) {
        store.SetInt("level", 1);
        store.Save();
    }
    scene->SetBuildIndex(1);
    engine.SetActiveScene(std::move(scene));
    engine.ActiveScene().FlushBegins();
    engine.ApplyPendingLoad();
    return !TakeLoadFailure(err);
}

bool GameBoot::Boot(engine::Engine& engine, const std::string& sceneFile, std::ostream& err) {
    return sceneFile.empty() ? BootBuild(engine, err) : BootSceneFile(engine, sceneFile, err);
}

std::string GameBoot::SceneFileOf(engine::Engine& engine, int buildIndex) const {
    if (buildIndex >= 0 && static_cast<size_t>(buildIndex) < sceneFiles_.size()) {
        return sceneFiles_[static_cast<size_t>(buildIndex)];
    }
    return engine.ActiveScene().Name();
}

}  // namespace app
