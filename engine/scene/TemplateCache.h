#pragma once
// Templates compiled once per engine for copies made at run time (a gun's bullets, a gate's
// soldiers): the template's tree is built once by the loader, hooks aside, into a scene of
// prototypes, and each copy is then made from it directly: its entities with their headers, its
// scripts by their registered types, and their registered fields copied from the prototype's,
// references into the tree turned to the copy's. No JSON is read again. The copy then gets its
// hooks exactly as a loaded template does (SceneLoader::Instantiate): the entities in the
// loader's order, every onCreate and onActivate in that order, onBegin before its first step.
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Engine;
class Entity;
class Scene;
class Script;
struct Template;
struct TypeInfo;

class CompiledTemplate {
public:
    // A copy in `scene`, its root under `parent` and placed at `position` / `rotation` (world)
    // when given; nullptr when it would nest deeper than entities may (the loader then says
    // so).
    Entity* Instantiate(Scene& scene, const Vec3* position, const Quat* rotation,
                        Entity* parent) const;
    // The copy's entities and scripts with every field set, appended to `made` in the loader's
    // order (the root first), and no hook run: for a build that runs them with the rest of its
    // file. False, with nothing made, when it would nest deeper than entities may.
    bool Build(Scene& scene, Entity* parent, std::vector<Entity*>& made) const;

private:
    friend class TemplateCache;
    struct Part {
        const Script* prototype;
        const TypeInfo* type;
    };
    struct Node {
        const Entity* prototype;
        int parent;  // index of the parent node; -1 for the root
        std::vector<Part> scripts;
    };
    std::vector<Node> nodes_;  // in the loader's creation order
    int height_ = 1;           // levels of entities, the root's included
};

class TemplateCache {
public:
    explicit TemplateCache(Engine& engine);
    ~TemplateCache();
    TemplateCache(const TemplateCache&) = delete;
    TemplateCache& operator=(const TemplateCache&) = delete;

    // The compiled form of `tmpl`, made at its first use; nullptr for a template that does not
    // build (instantiating it through the loader says why). Templates are the asset store's for
    // the engine's life (they are unloaded only when the engine goes, after this cache), so a
    // template is known by its address.
    const CompiledTemplate* Get(const Template& tmpl);

private:
    Engine& engine_;
    std::unique_ptr<Scene> prototypes_;
    std::unordered_map<const Template*, std::unique_ptr<CompiledTemplate>> compiled_;
};

}  // namespace engine
