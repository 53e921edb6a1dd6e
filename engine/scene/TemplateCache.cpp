#include "engine/scene/TemplateCache.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/TypeRegistry.h"

namespace engine {

TemplateCache::TemplateCache(Engine& engine) : engine_(engine) {}

TemplateCache::~TemplateCache() = default;

const CompiledTemplate* TemplateCache::Get(const Template& tmpl) {
    auto found = compiled_.find(&tmpl);
    if (found != compiled_.end()) {
        return found->second.get();
    }
    std::unique_ptr<CompiledTemplate>& slot = compiled_[&tmpl];
    if (!prototypes_) {
        prototypes_ = std::make_unique<Scene>(engine_, "Template prototypes");
    }
    std::vector<Entity*> order;
    LoadError error;
    if (SceneLoader::BuildPrototype(*prototypes_, tmpl, order, error) == nullptr) {
        return nullptr;  // remembered as none: the loader reports it at each instantiation
    }
    auto compiled = std::make_unique<CompiledTemplate>();
    std::unordered_map<const Entity*, int> nodeOf;
    std::vector<int> levels;
    for (Entity* e : order) {
        CompiledTemplate::Node node{e, -1, {}};
        int level = 1;
        if (e->Parent() != nullptr) {
            node.parent = nodeOf.at(e->Parent());
            level = levels[static_cast<size_t>(node.parent)] + 1;
        }
        for (const std::unique_ptr<Script>& s : e->Scripts()) {
            const TypeInfo* type = TypeRegistry::Instance().Find(*s);
            if (type == nullptr || !type->create) {
                return nullptr;  // not a type the loader makes: copies go through the loader
            }
            node.scripts.push_back({s.get(), type});
        }
        nodeOf[e] = static_cast<int>(compiled->nodes_.size());
        levels.push_back(level);
        compiled->height_ = std::max(compiled->height_, level);
        compiled->nodes_.push_back(std::move(node));
    }
    slot = std::move(compiled);
    return slot.get();
}

Entity* CompiledTemplate::Instantiate(Scene& scene, const Vec3* position, const Quat* rotation,
                                      Entity* parent) const {
    std::vector<Entity*> made;
    if (!Build(scene, parent, made)) {
        return nullptr;
    }
    Entity* root = made.front();
    if (position != nullptr) {
        root->SetPosition(*position);
    }
    if (rotation != nullptr) {
        root->SetRotation(*rotation);
    }
    scene.FinishBuild(made);
    return root;
}

bool CompiledTemplate::Build(Scene& scene, Entity* parent, std::vector<Entity*>& made) const {
    if (parent != nullptr && parent->Depth() + height_ >= Entity::kMaxDepth) {
        return false;
    }
    const size_t first = made.size();
    if (first == 0) {
        // A copy of its own; a load appending copy after copy to its list leaves the list's
        // growth to the list (a reserve to the exact size at every copy would move the whole
        // list each time).
        made.reserve(nodes_.size());
    }
    CopyMap map;
    struct Made {
        const Script* prototype;
        Script* copy;
        const TypeInfo* type;
    };
    std::vector<Made> scripts;
    for (const Node& node : nodes_) {
        const Entity& p = *node.prototype;
        Entity* under = node.parent < 0 ? parent : made[first + static_cast<size_t>(node.parent)];
        // The header as the loader sets it on a fresh entity.
        Entity& e = scene.CreateEntityForBuild("Entity", under);
        e.SetName(p.Name());
        e.SetTag(p.Tag());
        e.SetLayer(p.Layer());
        e.SetActive(p.ActiveSelf());
        e.SetLocalPosition(p.LocalPosition());
        e.SetLocalRotation(p.LocalRotation());
        e.SetLocalScale(p.LocalScale());
        made.push_back(&e);
        map.entities[&p] = &e;
        for (const Part& part : node.scripts) {
            Script& s = e.AddScript(part.type->create());
            map.scripts[part.prototype] = &s;
            scripts.push_back({part.prototype, &s, part.type});
        }
    }
    // Fields once every script of the copy exists, so that references between them resolve.
    // Runtime fields are never authored: a new script's own values stand.
    for (const Made& m : scripts) {
        for (const FieldInfo& f : m.type->fields) {
            if ((f.flags & kRuntime) == 0 && f.copy) {
                f.copy(*m.prototype, *m.copy, map);
            }
        }
    }
    return true;
}

}  // namespace engine
