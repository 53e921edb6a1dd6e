#pragma once
// Starting the game on an engine the way both front ends do (`throng run` and `throng play`):
// the physics settings of the assets, then either the build from its boot scene (which loads the
// stored level's scene at its first step) or one scene file standing as every level. It installs
// the scene factory that later loads (continue, retry) go through, and keeps the message of a
// load by build index that failed, for the front end to report.
#include <iosfwd>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace app {

class GameBoot {
public:
    GameBoot() = default;
    // The engine's scene factory refers to this object: it must live as long as the engine.
    GameBoot(const GameBoot&) = delete;
    GameBoot& operator=(const GameBoot&) = delete;

    // physics.json of the assets, when there is one. False with "throng: <why>" on `err`.
    static bool LoadPhysicsSettings(engine::Engine& engine, std::ostream& err);
    // The build (empty `sceneFile`) or the scene file, up to the level's scene running. False
    // with the message on `err` when the build list, the boot scene, the file or the first
    // level's scene cannot be loaded.
    bool Boot(engine::Engine& engine, const std::string& sceneFile, std::ostream& err);

    // A load by build index that failed since the last call: true with "throng: <why>" on
    // `err`, once per failure.
    bool TakeLoadFailure(std::ostream& err);
    // The scene file of a build index, or the active scene's name for an index outside the
    // build.
    std::string SceneFileOf(engine::Engine& engine, int buildIndex) const;

private:
    bool BootBuild(engine::Engine& engine, std::ostream& err);
    bool BootSceneFile(engine::Engine& engine, const std::string& sceneFile, std::ostream& err);

    std::vector<std::string> sceneFiles_;  // by build index
    std::string loadError_;
};

}  // namespace app
