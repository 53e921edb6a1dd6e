#pragma once
// Builds scenes and templates from their JSON (docs/scene-format.md). Every entity and script
// of a file is built and every field and reference resolved before any hook runs; then
// entity by entity in file order each script gets onCreate and, when active, onActivate.
// Any bad input fails the whole load with one message naming the file, the JSON path and the
// reason, and leaves nothing of the file behind.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/scene/TypeRegistry.h"

namespace engine {

class AssetStore;
class Engine;
class Entity;
class Scene;
struct Template;

struct LoadError {
    std::string file;
    std::string path;
    std::string reason;
    std::string Message() const;
};

class SceneLoader {
public:
    // The entities one load (a scene file, or one Instantiate) may make, template copies
    // included; a load that would make more is refused before anything is built.
    static constexpr std::uint64_t kMaxEntitiesPerLoad = 250000;

    // A scene file under the assets root ("scenes/level1.json") into a new scene.
    static std::unique_ptr<Scene> LoadScene(Engine& engine, const std::string& file,
                                            LoadError& error);
    // A scene file anywhere on disk (the CLI's --scene); templates and assets still come from
    // the assets root.
    static std::unique_ptr<Scene> LoadSceneFile(Engine& engine, const std::string& diskPath,
                                                LoadError& error);
    // A parsed scene document into `scene`, named `file` in messages.
    static bool BuildScene(Scene& scene, const Json& document, const std::string& file,
                           LoadError& error);
    // A template instance in play: hooks run inside the call, onBegin before its first
    // step or frame. The root is placed at `position` / `rotation` (world) when given.
    static Entity* Instantiate(Scene& scene, const Template& tmpl, const Vec3* position,
                               const Quat* rotation, Entity* parent, LoadError& error);
    // The template's tree built into `scene` with every field and reference resolved, as a root
    // with no parent, and no hook run: a prototype to copy (TemplateCache). `order` gets its
    // entities in the order a load makes them. Nothing is left behind on failure.
    static Entity* BuildPrototype(Scene& scene, const Template& tmpl, std::vector<Entity*>& order,
                                  LoadError& error);
};

// Instantiates into the active scene; logs the loader's message and returns none on failure.
Ref<Entity> Instantiate(const Template* tmpl, const Vec3& position, const Quat& rotation,
                        Entity* parent = nullptr);
Ref<Entity> Instantiate(const Template* tmpl, Entity* parent = nullptr);

}  // namespace engine
