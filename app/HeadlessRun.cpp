#include "app/HeadlessRun.h"

#include <filesystem>
#include <ostream>
#include <string>

#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/scene/BuildList.h"
#include "engine/scene/SceneLoader.h"
#include "game/registry.h"

namespace app {

namespace {
constexpr int kBadInput = 2;
constexpr float kFrame = 1.0f / 60.0f;
}  // namespace

int RunHeadless(const RunOptions& options, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    if (!std::filesystem::is_directory(options.assets, ec)) {
        err << "throng: the assets folder " << options.assets << " does not exist\n";
        return kBadInput;
    }
    game::RegisterGameTypes();
    engine::Log::SetEcho(!options.quiet);

    engine::EngineConfig config;
    config.assetsRoot = options.assets;
    config.dataDir = options.dataDir;
    config.seed = options.seed;
    engine::Engine engine(config);
    if (engine.Assets().Exists("physics.json")) {
        std::string text;
        std::string why;
        if (!engine.Assets().ReadFile("physics.json", text, why) ||
            !engine::PhysicsLayers::LoadSettings(text, why)) {
            err << "throng: " << why << "\n";
            return kBadInput;
        }
    }

    if (!options.sceneFile.empty()) {
        engine::LoadError error;
        std::unique_ptr<engine::Scene> scene =
            engine::SceneLoader::LoadSceneFile(engine, options.sceneFile, error);
        if (!scene) {
            err << "throng: " << error.Message() << "\n";
            return kBadInput;
        }
        engine.SetActiveScene(std::move(scene));
        engine.ActiveScene().FlushBegins();
    } else {
        engine::BuildList build;
        std::string why;
        if (!engine::BuildList::Load(engine.Assets(), build, why)) {
            err << "throng: " << why << "\n";
            return kBadInput;
        }
        if (build.scenes.size() < 2) {
            // Index 0 is the boot scene; the boot loads a level scene from index 1 on.
            err << "throng: build.json: /scenes: the build lists " << build.scenes.size()
                << " scene and no level scene; it needs the boot scene and at least one level "
                   "scene\n";
            return kBadInput;
        }
        // The boot scene is loaded directly so that a broken file stops the run with its message.
        engine::LoadError error;
        std::unique_ptr<engine::Scene> boot =
            engine::SceneLoader::LoadScene(engine, build.scenes[0], error);
        if (!boot) {
            err << "throng: " << error.Message() << "\n";
            return kBadInput;
        }
        build.Install(engine);
        boot->SetBuildIndex(0);
        engine.SetActiveScene(std::move(boot));
        engine.ActiveScene().FlushBegins();
    }

    engine.RunFor(options.seconds, kFrame);
    engine.Shutdown();
    const int index = engine.ActiveSceneIndex();
    out << "run finished: scene \"" << engine.ActiveScene().Name() << "\" ("
        << (index >= 0 ? "build index " + std::to_string(index) : std::string("not in the build"))
        << "), " << engine::Time::frameCount() << " frames, " << engine::Time::time()
        << " s of game time\n";
    return 0;
}

}  // namespace app
