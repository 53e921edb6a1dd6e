#include "engine/scene/SceneLoader.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>

#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"
#include "engine/core/FileRead.h"
#include "engine/core/JsonParse.h"
#include "engine/core/Log.h"
#include "engine/core/Quote.h"
#include "engine/core/Scene.h"
#include "engine/scene/TemplateCache.h"
#include "engine/scene/TemplateCount.h"

namespace engine {

std::string LoadError::Message() const {
    std::string m = file.empty() ? std::string("<scene>") : Excerpt(file, kFileNameBytes);
    if (!path.empty()) {
        m += ": " + path;
    }
    return m + ": " + reason;
}

namespace {

// About 80 times the largest real scene (bench/scenes/stress.json makes 3,164 entities, a
// shipped level under 800), and some 250 MB of entities with a script each.
// docs/scene-format.md.
constexpr std::uint64_t kMaxLoadEntities = SceneLoader::kMaxEntitiesPerLoad;

// Reads one value of type T at `c` and, when it is good, sets it on the entity with `Set` (a
// member function of Entity or a function of the entity and the value).
template <class T, auto Set>
bool ReadKey(const Json& j, Entity& e, const ReadContext& c) {
    T value{};
    if (!FieldCodec<T>::Read(j, value, c)) {
        return false;
    }
    std::invoke(Set, e, value);
    return true;
}

void SetRotationInDegrees(Entity& e, const Vec3& degrees) {
    e.SetLocalRotation(Euler(degrees));
}

// An entity's own keys: its name, tag, layer, active flag and local placement, set in this
// order. A plain entity, a template entry (for the copy's root) and "set" (active flag and
// placement) set them alike.
struct HeaderKey {
    const char* name;
    bool (*read)(const Json& j, Entity& e, const ReadContext& c);
};
const HeaderKey kHeaderKeys[] = {
    {"name", ReadKey<std::string, &Entity::SetName>},
    {"tag", ReadKey<std::string, &Entity::SetTag>},
    {"layer", ReadKey<std::string, &Entity::SetLayer>},
    {"active", ReadKey<bool, &Entity::SetActive>},
    {"position", ReadKey<Vec3, &Entity::SetLocalPosition>},
    {"rotation", ReadKey<Vec3, &SetRotationInDegrees>},
    {"scale", ReadKey<Vec3, &Entity::SetLocalScale>},
};

const std::set<std::string> kEntityKeys = {"id",         "name",     "tag",      "layer",
                                           "active",     "position", "rotation", "scale",
                                           "components", "children"};
const std::set<std::string> kInstanceKeys = {"template", "id",        "name",     "tag",
                                             "layer",    "active",    "position", "rotation",
                                             "scale",    "positions", "set"};

// "set": {"Child/Path:Entity": {...}} changes these keys of a copy's entity itself.
const char* const kEntityOverride = "Entity";
const std::set<std::string> kEntityOverrideKeys = {"active", "position", "rotation", "scale"};

// Builds one file's worth of entities in build mode.
class Builder {
public:
    Builder(Scene& scene, AssetStore* assets, const std::string& file) : scene_(scene) {
        load_.file = file;
        load_.assets = assets;
    }

    LoadContext& Load() { return load_; }
    IdMap& NewIds() {
        idMaps_.push_back(std::make_unique<IdMap>());
        return *idMaps_.back();
    }

    // An entry of an "entities" or "children" array; several entities for "positions".
    bool BuildEntry(const Json& j, Entity* parent, IdMap& ids, const std::string& path, int depth,
                    std::vector<Entity*>* made) {
        ReadContext c{load_, path, &ids};
        if (!j.is_object()) {
            return c.Fail("expected an entity (an object), got " + JsonTypeName(j));
        }
        if (j.contains("template")) {
            return BuildInstances(j, parent, ids, path, depth, made);
        }
        Entity* e = BuildPlain(j, parent, ids, path, depth);
        if (e != nullptr && made != nullptr) {
            made->push_back(e);
        }
        return e != nullptr;
    }

    // Runs the reference resolutions, in the order they were read.
    bool Resolve() {
        for (auto& resolve : load_.deferred) {
            if (!resolve()) {
                return false;
            }
        }
        return true;
    }

    std::vector<Entity*>& Order() { return order_; }
    std::vector<Entity*>& Roots() { return roots_; }

    // A template's root, for instantiation in play: refused before anything is built when
    // its expansion holds a cycle, nests too deep or makes too many entities.
    Entity* BuildTemplateRoot(const Template& t, Entity* parent, int depth) {
        ReadContext c{load_, "", nullptr};
        std::vector<std::string> chain;
        const TemplateCount* count = counter_.Count(t.path, depth - 1, chain, c, &t);
        if (count == nullptr && load_.Failed()) {
            return nullptr;
        }
        if (count != nullptr && !WithinBudget(count->entities, c, "the template")) {
            return nullptr;
        }
        CountedScope counted(counted_);
        IdMap& inner = NewIds();
        return BuildPlain(t.root, parent, inner, "", depth);
    }

private:
    bool CheckKeys(const Json& j, const std::set<std::string>& allowed, const ReadContext& c) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (allowed.count(it.key()) == 0) {
                return c.At(it.key()).Fail("unknown key " + Quote(it.key()));
            }
        }
        return true;
    }

    // Sets the entity keys present in `j`, in the order of kHeaderKeys.
    bool ReadHeader(const Json& j, Entity& e, const ReadContext& c) {
        for (const HeaderKey& key : kHeaderKeys) {
            auto it = j.find(key.name);
            if (it != j.end() && !key.read(*it, e, c.At(key.name))) {
                return false;
            }
        }
        return true;
    }

    bool RegisterId(const Json& j, Entity& e, IdMap& ids, const ReadContext& c,
                    const std::string& suffix) {
        if (!j.contains("id")) {
            return true;
        }
        if (!j["id"].is_string() || j["id"].get<std::string>().empty()) {
            return c.At("id").Fail("expected a non-empty string id");
        }
        std::string id = j["id"].get<std::string>() + suffix;
        if (id.find('/') != std::string::npos) {
            return c.At("id").Fail("an id may not hold '/'");
        }
        if (!ids.emplace(id, &e).second) {
            return c.At("id").Fail("duplicate id " + Quote(id));
        }
        return true;
    }

    Entity* BuildPlain(const Json& j, Entity* parent, IdMap& ids, const std::string& path,
                       int depth) {
        ReadContext c{load_, path, &ids};
        if (!j.is_object()) {
            c.Fail("expected an entity (an object), got " + JsonTypeName(j));
            return nullptr;
        }
        if (!CheckKeys(j, kEntityKeys, c)) {
            return nullptr;
        }
        // Children, template entries and the parent given to an instantiation all count.
        if (parent != nullptr && parent->Depth() >= Entity::kMaxDepth) {
            c.Fail("entities nest deeper than " + std::to_string(Entity::kMaxDepth) +
                   " levels (through \"children\" and templates)");
            return nullptr;
        }
        if (!counted_ && order_.size() >= kMaxLoadEntities) {
            c.Fail("one load may make at most " + std::to_string(kMaxLoadEntities) +
                   " entities, and this would be one more");
            return nullptr;
        }
        Entity& e = scene_.CreateEntityForBuild("Entity", parent);
        order_.push_back(&e);
        if (parent == nullptr) {
            roots_.push_back(&e);
        }
        if (!RegisterId(j, e, ids, c, "") || !ReadHeader(j, e, c)) {
            return nullptr;
        }
        if (j.contains("components")) {
            const Json& comps = j["components"];
            ReadContext cc = c.At("components");
            if (!comps.is_array()) {
                cc.Fail("expected an array of components");
                return nullptr;
            }
            for (size_t i = 0; i < comps.size(); ++i) {
                if (!BuildComponent(comps[i], e, cc.At(i))) {
                    return nullptr;
                }
            }
        }
        if (j.contains("children")) {
            const Json& kids = j["children"];
            ReadContext kc = c.At("children");
            if (!kids.is_array()) {
                kc.Fail("expected an array of entities");
                return nullptr;
            }
            for (size_t i = 0; i < kids.size(); ++i) {
                if (!BuildEntry(kids[i], &e, ids, kc.path + "/" + std::to_string(i), depth,
                                nullptr)) {
                    return nullptr;
                }
            }
        }
        return &e;
    }

    bool BuildComponent(const Json& j, Entity& e, const ReadContext& c) {
        if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
            return c.Fail("expected a component {\"type\": \"Name\", ...}");
        }
        std::string type = j["type"].get<std::string>();
        const TypeInfo* info = TypeRegistry::Instance().Find(type);
        if (info == nullptr || !info->create) {
            return c.At("type").Fail("unknown component type " + Quote(type));
        }
        Script& s = e.AddScript(info->create());
        return ApplyFields(j, s, *info, c, true);
    }

    bool ApplyFields(const Json& j, Script& s, const TypeInfo& info, const ReadContext& c,
                     bool skipType) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (skipType && it.key() == "type") {
                continue;
            }
            const FieldInfo* f = info.FindField(it.key());
            if (f == nullptr || (f->flags & kRuntime)) {
                return c.At(it.key()).Fail("unknown field " + Quote(it.key()) + " of " + info.name);
            }
            if (!f->read(it.value(), s, c.At(it.key()))) {
                return false;
            }
        }
        return true;
    }

    // Sets a flag for the life of the scope: the tree being built has been counted.
    struct CountedScope {
        explicit CountedScope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
        ~CountedScope() { flag_ = was_; }
        CountedScope(const CountedScope&) = delete;
        CountedScope& operator=(const CountedScope&) = delete;
        bool& flag_;
        bool was_;
    };

    // Refuses `adding` more entities when they would take the load past kMaxLoadEntities.
    bool WithinBudget(std::uint64_t adding, const ReadContext& c, const std::string& what) {
        const std::uint64_t made = order_.size();
        if (SatAdd(made, adding) <= kMaxLoadEntities) {
            return true;
        }
        std::string reason = what + " would make " + CountText(adding) + " entities";
        if (made > 0) {
            reason += ", " + CountText(SatAdd(made, adding)) + " with the " + std::to_string(made) +
                      " made before it";
        }
        return c.Fail(reason + "; one load may make at most " + std::to_string(kMaxLoadEntities));
    }

    bool BuildInstances(const Json& j, Entity* parent, IdMap& ids, const std::string& path,
                        int depth, std::vector<Entity*>* made) {
        ReadContext c{load_, path, &ids};
        if (!CheckKeys(j, kInstanceKeys, c)) {
            return false;
        }
        if (!j["template"].is_string()) {
            return c.At("template").Fail("expected a template path like \"templates/name\"");
        }
        if (depth >= kMaxTemplateDepth) {
            return c.At("template")
                .Fail("templates nest deeper than " + std::to_string(kMaxTemplateDepth));
        }
        std::string error;
        std::string tpath = j["template"].get<std::string>();
        const Template* t = load_.assets ? load_.assets->Get<Template>(tpath, error) : nullptr;
        if (t == nullptr) {
            return c.At("template").Fail(load_.assets ? error : "no assets folder for templates");
        }
        std::vector<Vec3> positions;
        bool many = j.contains("positions");
        if (many) {
            if (!FieldCodec<std::vector<Vec3>>::Read(j["positions"], positions,
                                                     c.At("positions"))) {
                return false;
            }
            if (j.contains("position")) {
                return c.At("position").Fail("give either \"position\" or \"positions\"");
            }
        } else {
            positions.emplace_back(0.0f);
        }
        // The outermost entry of a tree counts what it will make before any of it is built;
        // what it holds was counted with it.
        if (!counted_ && !positions.empty()) {
            const TemplateCount* count = counter_.Count(tpath, depth, c.At("template"));
            if (count == nullptr && load_.Failed()) {
                return false;
            }
            if (count != nullptr &&
                !WithinBudget(SatMul(positions.size(), count->entities), c,
                              "this entry (" + std::to_string(positions.size()) +
                                  (positions.size() == 1 ? " copy of " : " copies of ") +
                                  Quote(tpath) + ")")) {
                return false;
            }
        }
        CountedScope counted(counted_);
        // The keys that set each copy's root, read afresh for each copy but copied once: the
        // entry itself (and its positions) is never copied.
        Json header = Json::object();
        for (const HeaderKey& key : kHeaderKeys) {
            auto it = j.find(key.name);
            if (it != j.end()) {
                header[key.name] = *it;
            }
        }
        const Json* set = j.contains("set") ? &j["set"] : nullptr;
        for (size_t k = 0; k < positions.size(); ++k) {
            Entity* e = depth == 0 ? BuildCompiledCopy(*t, parent) : nullptr;
            if (e == nullptr) {
                const size_t firstResolution = load_.deferred.size();
                IdMap& inner = NewIds();
                e = BuildPlain(t->root, parent, inner, "", depth + 1);
                if (e != nullptr) {
                    ResolveCopyReferences(firstResolution);
                }
            }
            if (e == nullptr) {
                // Name the template in the message, with the instance's path.
                load_.errorReason = "in template " + Quote(tpath) + " at " + load_.errorPath +
                                    ": " + load_.errorReason;
                load_.errorPath = path;
                return false;
            }
            if (!RegisterId(j, *e, ids, c, many ? "." + std::to_string(k) : "")) {
                return false;
            }
            if (!ReadHeader(header, *e, c)) {
                return false;
            }
            if (many) {
                e->SetLocalPosition(positions[k]);
            }
            if (set != nullptr && !ApplyOverrides(*set, *e, c.At("set"))) {
                return false;
            }
            if (made != nullptr) {
                made->push_back(e);
            }
        }
        return true;
    }

    // A copy's own references (those read since `from`) point inside it, and its tree is whole
    // once built: they are resolved at once, before the entry's keys and "set" overrides, so that
    // an override of a reference field is the value that stands (none, or a list of another
    // length, whose elements the template's pending references would otherwise still write).
    // One that does not resolve keeps its place in the queue and fails there, as the load
    // would have reported it.
    void ResolveCopyReferences(size_t from) {
        std::vector<std::function<bool()>>& queue = load_.deferred;
        size_t kept = from;
        for (size_t i = from; i < queue.size(); ++i) {
            if (queue[i]()) {
                continue;
            }
            // Nothing had failed before it (the copy was built): its message is taken back.
            load_.errorPath.clear();
            load_.errorReason.clear();
            if (kept != i) {
                queue[kept] = std::move(queue[i]);
            }
            ++kept;
        }
        queue.resize(kept);
    }

    // Whether an entity's world placement is the identity: a copy built under it is placed as
    // its prototype was, built with no parent (an entity is made under its parent keeping its
    // world placement, so the keys a template leaves out depend on the parent's placement).
    static bool PlacedAtOrigin(const Entity& e) {
        const auto zero = [](float v) { return v == 0.0f && !std::signbit(v); };
        const Vec3 p = e.Position();
        const Quat q = e.Rotation();
        const Vec3 k = e.WorldScale();
        return zero(p.x) && zero(p.y) && zero(p.z) && q.w == 1.0f && zero(q.x) && zero(q.y) &&
               zero(q.z) && k.x == 1.0f && k.y == 1.0f && k.z == 1.0f;
    }

    // A copy of the template's tree from the engine's compiled form of it, as BuildPlain would
    // build it from the template's JSON at the file's own level (every field read, references
    // into the tree resolved): the copy is then placed and overridden like any other. Entries
    // inside a template stay with the loader, since how deep templates nest there depends on
    // the tree around them, and so do copies under a parent placed anywhere but at the origin.
    // None, with nothing made, for a template that does not build (the loader then says why) or
    // a copy that would nest too deep (the loader refuses it).
    Entity* BuildCompiledCopy(const Template& t, Entity* parent) {
        if (parent != nullptr && !PlacedAtOrigin(*parent)) {
            return nullptr;
        }
        const CompiledTemplate* compiled = scene_.GetEngine().Templates().Get(t);
        const size_t first = order_.size();
        if (compiled == nullptr || !compiled->Build(scene_, parent, order_)) {
            return nullptr;
        }
        Entity* root = order_[first];
        if (parent == nullptr) {
            roots_.push_back(root);
        }
        return root;
    }

    // "set": {"Type": {...}, "Child/Path:Type": {...}} changes fields of the instance's scripts;
    // "Child/Path:Entity" (or "Entity" for the root) changes the entity's own active flag and
    // placement.
    bool ApplyOverrides(const Json& set, Entity& root, const ReadContext& c) {
        if (!set.is_object()) {
            return c.Fail("expected an object of {\"Type\" or \"Child/Path:Type\": {fields}}");
        }
        for (auto it = set.begin(); it != set.end(); ++it) {
            ReadContext oc = c.At(it.key());
            std::string key = it.key();
            size_t colon = key.rfind(':');
            std::string childPath = colon == std::string::npos ? "" : key.substr(0, colon);
            std::string type = colon == std::string::npos ? key : key.substr(colon + 1);
            Entity* target = childPath.empty() ? &root : root.FindChild(childPath);
            if (target == nullptr) {
                return oc.Fail("the template has no child " + Quote(childPath));
            }
            if (type == kEntityOverride) {
                // The copy's own entity: its active flag and local placement.
                if (!it.value().is_object()) {
                    return oc.Fail("expected an object of entity keys");
                }
                for (auto key = it.value().begin(); key != it.value().end(); ++key) {
                    if (kEntityOverrideKeys.count(key.key()) == 0) {
                        return oc.At(key.key()).Fail(
                            "not an entity key that \"set\" may change (active, position, "
                            "rotation, scale)");
                    }
                }
                if (!ReadHeader(it.value(), *target, oc)) {
                    return false;
                }
                continue;
            }
            const TypeInfo* info = TypeRegistry::Instance().Find(type);
            if (info == nullptr) {
                return oc.Fail("unknown component type " + Quote(type));
            }
            Script* s = detail::FindComponentByName(*target, type);
            if (s == nullptr) {
                return oc.Fail(Quote(childPath.empty() ? root.Name() : childPath) +
                               " has no component " + Quote(type));
            }
            if (!it.value().is_object()) {
                return oc.Fail("expected an object of fields");
            }
            if (!ApplyFields(it.value(), *s, *info, oc, false)) {
                return false;
            }
        }
        return true;
    }

    Scene& scene_;
    LoadContext load_;
    TemplateCounter counter_{load_};
    bool counted_ = false;  // the tree being built was counted whole by its outermost entry
    std::vector<std::unique_ptr<IdMap>> idMaps_;
    std::vector<Entity*> order_;
    std::vector<Entity*> roots_;
};

// Resolves the build's references. False, with `error` telling why and the build thrown away,
// when the build or a resolution failed or nothing was `built`.
bool Settle(Builder& b, Scene& scene, LoadError& error, bool built = true) {
    LoadContext& lc = b.Load();
    if (!lc.Failed()) {
        b.Resolve();
    }
    if (!lc.Failed() && built) {
        return true;
    }
    error.file = lc.file;
    // Bounded once more, for messages made without LoadContext::Fail.
    error.path = BoundedMessagePart(lc.errorPath, kMessagePathBytes);
    error.reason = BoundedMessagePart(lc.errorReason, kMessageReasonBytes);
    scene.DiscardBuild(b.Roots());
    return false;
}

// Settles the build and runs its hooks.
bool Finish(Builder& b, Scene& scene, LoadError& error) {
    if (!Settle(b, scene, error)) {
        return false;
    }
    scene.FinishBuild(b.Order());
    return true;
}

// Runs a build step; an exception of the JSON library (a value read in a way the library
// refuses) fails the load like any other bad input.
template <class F>
void Guarded(LoadContext& load, F&& step) {
    try {
        step();
    } catch (const nlohmann::json::exception& e) {
        load.Fail("", "cannot read a value: " + JsonExceptionText(e));
    }
}

void BuildDocument(Builder& b, const Json& document) {
    ReadContext c{b.Load(), "", nullptr};
    if (!document.is_object()) {
        c.Fail("a scene must be a JSON object with \"entities\"");
        return;
    }
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (it.key() != "entities" && it.key() != "name") {
            c.At(it.key()).Fail("unknown key " + Quote(it.key()));
            return;
        }
    }
    if (document.contains("name") && !document["name"].is_string()) {
        c.At("name").Fail("expected a string");
        return;
    }
    if (!document.contains("entities") || !document["entities"].is_array()) {
        c.At("entities").Fail("expected an array of entities");
        return;
    }
    IdMap& ids = b.NewIds();
    const Json& list = document["entities"];
    for (size_t i = 0; i < list.size(); ++i) {
        if (!b.BuildEntry(list[i], nullptr, ids, "/entities/" + std::to_string(i), 0, nullptr)) {
            return;
        }
    }
}

std::unique_ptr<Scene> BuildFromText(Engine& engine, const std::string& text,
                                     const std::string& file, LoadError& error) {
    Json doc;
    std::string why;
    if (!ParseJson(text, doc, why)) {
        error = {file, "", why};
        return nullptr;
    }
    std::string name = doc.is_object() && doc.contains("name") && doc["name"].is_string()
                           ? doc["name"].get<std::string>()
                           : file;
    auto scene = std::make_unique<Scene>(engine, name);
    if (!SceneLoader::BuildScene(*scene, doc, file, error)) {
        return nullptr;
    }
    return scene;
}
}  // namespace

bool SceneLoader::BuildScene(Scene& scene, const Json& document, const std::string& file,
                             LoadError& error) {
    Builder b(scene, &scene.GetEngine().Assets(), file);
    Guarded(b.Load(), [&] { BuildDocument(b, document); });
    return Finish(b, scene, error);
}

std::unique_ptr<Scene> SceneLoader::LoadScene(Engine& engine, const std::string& file,
                                              LoadError& error) {
    std::string text;
    std::string why;
    if (!engine.Assets().ReadFile(file, text, why, kSceneFileLimit)) {
        error = {file, "", why};
        return nullptr;
    }
    return BuildFromText(engine, text, file, error);
}

std::unique_ptr<Scene> SceneLoader::LoadSceneFile(Engine& engine, const std::string& diskPath,
                                                  LoadError& error) {
    std::string text;
    std::string why;
    if (!ReadRegularFile(diskPath, kSceneFileLimit, text, why)) {
        error = {diskPath, "", why};
        return nullptr;
    }
    return BuildFromText(engine, text, diskPath, error);
}

Entity* SceneLoader::Instantiate(Scene& scene, const Template& tmpl, const Vec3* position,
                                 const Quat* rotation, Entity* parent, LoadError& error) {
    Builder b(scene, &scene.GetEngine().Assets(), tmpl.path);
    Entity* root = nullptr;
    Guarded(b.Load(), [&] { root = b.BuildTemplateRoot(tmpl, parent, 1); });
    if (root != nullptr && !b.Load().Failed()) {
        if (position != nullptr) {
            root->SetPosition(*position);
        }
        if (rotation != nullptr) {
            root->SetRotation(*rotation);
        }
    }
    if (!Finish(b, scene, error)) {
        return nullptr;
    }
    return root;
}

Entity* SceneLoader::BuildPrototype(Scene& scene, const Template& tmpl, std::vector<Entity*>& order,
                                    LoadError& error) {
    Builder b(scene, &scene.GetEngine().Assets(), tmpl.path);
    Entity* root = nullptr;
    Guarded(b.Load(), [&] { root = b.BuildTemplateRoot(tmpl, nullptr, 1); });
    if (!Settle(b, scene, error, root != nullptr)) {
        return nullptr;
    }
    order = b.Order();
    return root;
}

namespace {
// A copy from the engine's compiled form of the template when it has one, else none.
Entity* FromCompiled(const Template& tmpl, const Vec3* position, const Quat* rotation,
                     Entity* parent) {
    Engine& engine = Engine::Current();
    const CompiledTemplate* compiled = engine.Templates().Get(tmpl);
    return compiled ? compiled->Instantiate(engine.ActiveScene(), position, rotation, parent)
                    : nullptr;
}
}  // namespace

Ref<Entity> Instantiate(const Template* tmpl, const Vec3& position, const Quat& rotation,
                        Entity* parent) {
    if (tmpl == nullptr) {
        Log::Error("instantiate: no template given");
        return Ref<Entity>();
    }
    if (Entity* e = FromCompiled(*tmpl, &position, &rotation, parent)) {
        return Ref<Entity>(e);
    }
    LoadError error;
    Entity* e = SceneLoader::Instantiate(Engine::Current().ActiveScene(), *tmpl, &position,
                                         &rotation, parent, error);
    if (e == nullptr) {
        Log::Error("instantiate failed: " + error.Message());
        return Ref<Entity>();
    }
    return Ref<Entity>(e);
}

Ref<Entity> Instantiate(const Template* tmpl, Entity* parent) {
    if (tmpl == nullptr) {
        Log::Error("instantiate: no template given");
        return Ref<Entity>();
    }
    if (Entity* e = FromCompiled(*tmpl, nullptr, nullptr, parent)) {
        return Ref<Entity>(e);
    }
    LoadError error;
    Entity* e = SceneLoader::Instantiate(Engine::Current().ActiveScene(), *tmpl, nullptr, nullptr,
                                         parent, error);
    if (e == nullptr) {
        Log::Error("instantiate failed: " + error.Message());
        return Ref<Entity>();
    }
    return Ref<Entity>(e);
}

}  // namespace engine
