#pragma once
// The build list (assets/build.json): scene files by build index, 0 being the boot scene.
//   {"scenes": ["scenes/boot.json", "scenes/level1.json", ...]}
#include <string>
#include <vector>

namespace engine {

class AssetStore;
class Engine;

struct BuildList {
    std::vector<std::string> scenes;

    // Reads and checks build.json: every entry a safe relative path to an existing file.
    static bool Load(const AssetStore& assets, BuildList& out, std::string& error);
    // Makes the engine load scenes of this list by build index.
    void Install(Engine& engine) const;
};

}  // namespace engine
