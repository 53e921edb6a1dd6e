#include "engine/core/Scene.h"

#include <algorithm>
#include <cassert>
#include <unordered_set>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Prefetch.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsSystem.h"

namespace engine {

Scene::Scene(Engine& engine, std::string name)
    : engine_(&engine), name_(std::move(name)), physics_(std::make_unique<PhysicsSystem>()) {}

Scene::~Scene() {
    Unload();
}

Entity& Scene::NewEntity(std::string name, Entity* parent, bool constructed) {
    std::unique_ptr<Entity> owned(new Entity(*this, std::move(name)));
    Entity& e = *owned;
    e.sceneIndex_ = entities_.size();
    e.constructed_ = constructed;
    entities_.push_back(std::move(owned));
    TagIndexAdd(e);
    if (parent != nullptr) {
        e.SetParent(parent, true);
    }
    e.activeInHierarchy_ = (parent == nullptr || parent->activeInHierarchy_) && e.activeSelf_;
    return e;
}

Entity& Scene::CreateEntity(std::string name, Entity* parent) {
    return NewEntity(std::move(name), parent, true);
}

Entity& Scene::CreateEntityForBuild(std::string name, Entity* parent) {
    return NewEntity(std::move(name), parent, false);
}

void Scene::AttachScript(Entity& e, Script& s) {
    // Its lacked hooks decide which hook lists it goes on: Script::Make tells them.
    assert(s.HooksDecided() && "a script attached to an entity is made by Script::Make");
    s.sceneIndex_ = scripts_.size();
    scripts_.push_back(&s);
    scriptSkips_.push_back(s.skipHooks_ | kNotRunning);
    AddToHookLists(static_cast<uint32_t>(s.sceneIndex_));
    AddToTypeLists(s);
    if (!e.constructed_) {
        return;  // the loader runs the hooks once the whole file is built
    }
    s.created_ = true;
    s.onCreate();
    if (s.Exists() && e.Exists() && e.activeInHierarchy_) {
        ActivateScript(s);
    }
}

void Scene::FinishBuild(const std::vector<Entity*>& inFileOrder) {
    // Settle the active flags of the whole build first: hooks may read them.
    for (Entity* e : inFileOrder) {
        e->activeInHierarchy_ =
            (e->parent_ == nullptr || e->parent_->activeInHierarchy_) && e->activeSelf_;
    }
    for (Entity* e : inFileOrder) {
        e->constructed_ = true;
    }
    for (Entity* e : inFileOrder) {
        if (!e->Exists()) {
            continue;
        }
        for (size_t i = 0; i < e->scripts_.size(); ++i) {
            Script* s = e->scripts_[i].get();
            if (s->created_ || !s->Exists()) {
                continue;
            }
            s->created_ = true;
            s->onCreate();
            if (s->Exists() && e->Exists() && e->activeInHierarchy_ && !s->active_) {
                ActivateScript(*s);
            }
        }
    }
}

void Scene::DiscardBuild(const std::vector<Entity*>& roots) {
    for (Entity* e : roots) {
        if (e->Exists()) {
            DestroyNow(*e);
        }
    }
    Compact();
}

void Scene::ActivateScript(Script& s) {
    if (s.active_ || !s.created_) {
        return;
    }
    s.active_ = true;
    NoteRunning(s);
    if (!s.begun_ && !s.beginQueued_) {
        s.beginQueued_ = true;
        pendingBegins_.emplace_back(&s);
    }
    s.onActivate();
}

void Scene::NoteRunning(const Script& s) {
    size_t i = s.sceneIndex_;
    if (i < scripts_.size() && scripts_[i] == &s) {
        bool running = s.active_ && s.begun_;
        scriptSkips_[i] = running ? scriptSkips_[i] & ~kNotRunning : scriptSkips_[i] | kNotRunning;
    }
}

void Scene::DeactivateScript(Script& s) {
    if (!s.active_) {
        return;
    }
    s.active_ = false;
    NoteRunning(s);
    routines_.StopAllOf(s);
    s.onDeactivate();
}

void Scene::SetHierarchyActive(Entity& e, bool active) {
    if (e.activeInHierarchy_ == active) {
        return;
    }
    e.activeInHierarchy_ = active;
    if (e.constructed_) {
        for (size_t i = 0; i < e.scripts_.size(); ++i) {
            Script& s = *e.scripts_[i];
            if (!s.Exists()) {
                continue;
            }
            // The flag may have flipped back inside a hook of an earlier script.
            if (e.activeInHierarchy_ != active) {
                return;
            }
            if (active) {
                ActivateScript(s);
            } else {
                DeactivateScript(s);
            }
        }
    }
    const std::span<Entity* const> listed = e.children_.View();
    const std::vector<Entity*> children(listed.begin(), listed.end());
    for (Entity* c : children) {
        if (c->Exists() && c->parent_ == &e) {
            SetHierarchyActive(*c, e.activeInHierarchy_ && c->activeSelf_);
        }
    }
}

void Scene::FlushBegins() {
    // Index loop: an onBegin may instantiate more scripts, whose begins run in this flush too.
    std::vector<Ref<Script>> waiting;
    for (size_t i = 0; i < pendingBegins_.size(); ++i) {
        Ref<Script> r = pendingBegins_[i];
        if (!r) {
            continue;
        }
        Script& s = *r;
        if (s.begun_) {
            s.beginQueued_ = false;
            continue;
        }
        if (!s.active_) {
            waiting.push_back(r);  // runs once the script is activated
            continue;
        }
        s.begun_ = true;
        s.beginQueued_ = false;
        NoteRunning(s);
        s.onBegin();
    }
    pendingBegins_ = std::move(waiting);
}

void Scene::AddToHookLists(uint32_t index) {
    for (int hook = 0; hook < kHooks; ++hook) {
        if ((scriptSkips_[index] & kHookSkipBits[hook]) == 0) {
            hookLists_[hook].push_back(index);
        }
    }
}

namespace {
// How far the hook passes look ahead: the scripts a few calls ahead, and the entities of the
// nearer ones (their scripts have arrived by then).
constexpr int kScriptsAhead = 8;
constexpr int kEntitiesAhead = 4;
}  // namespace

template <class F>
void Scene::ForEachRunningScript(Hook hook, F&& f) {
    std::vector<uint32_t>& list = hookLists_[hook];
    // Scripts made during the pass are appended after the first n entries, and not visited:
    // their onBegin has not run yet.
    const size_t n = list.size();
    // Thousands of scripts sit all over memory, and a hook's first touch of its script and of
    // its entity would each wait for memory: both are asked for a few calls ahead. A script
    // found through scripts_ is alive (destroyed entries are null) and may be read.
    const auto notCalled = [&](size_t r) {
        return scripts_[list[r]] == nullptr || (scriptSkips_[list[r]] & kNotRunning) != 0;
    };
    struct Running {
        int& passes;
        explicit Running(int& p) : passes(p) { ++passes; }
        ~Running() { --passes; }
    } running(passesRunning_);
    // A script's first line and the next (the hook flags may straddle them); an entity's
    // first four.
    LookAhead scriptsAhead(n, kScriptsAhead, notCalled,
                           [&](size_t r) { PrefetchLines(scripts_[list[r]], 2); });
    LookAhead entitiesAhead(n, kEntitiesAhead, notCalled, [&](size_t r) {
        if (const Script* s = scripts_[list[r]]) {
            PrefetchLines(s->entity_, 4);
        }
    });
    size_t kept = 0;
    for (size_t r = 0; r < n; ++r) {
        const uint32_t index = list[r];
        // Skip: decided from the copies alone, the script itself is only touched when its hook
        // runs. Every script on the list has the hook (AddToHookLists).
        Script* s = scripts_[index];
        if (s == nullptr) {
            continue;  // gone: off the list
        }
        list[kept++] = index;
        if ((scriptSkips_[index] & kNotRunning) != 0) {
            continue;
        }
        scriptsAhead.Advance();
        entitiesAhead.Advance();
        // Call.
        assert(s->Exists() && s->active_ && s->begun_);
        assert((scriptSkips_[index] & kHookSkipBits[hook]) == 0);
        f(*s);
    }
    // Compact: the entries of gone scripts leave the list.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept),
               list.begin() + static_cast<std::ptrdiff_t>(n));
}

void Scene::PhysicsStep() {
    FlushBegins();
    ForEachRunningScript(kStepHook, [](Script& s) { s.onPhysicsStep(); });
    physics_->Step(Time::fixedDeltaTime());
}

void Scene::FrameHooks() {
    ForEachRunningScript(kFrameHook, [](Script& s) { s.onFrame(); });
}

void Scene::AdvanceSchedulers(float dt) {
    double now = Time::timeAsDouble();
    routines_.Resume(now);
    delays_.Fire(now);
    tweens_.Advance(dt);
}

void Scene::LateFrameHooks() {
    ForEachRunningScript(kLateFrameHook, [](Script& s) { s.onLateFrame(); });
}

void Scene::Destroy(Entity& entity, float delay) {
    if (!entity.Exists() || &entity.GetScene() != this) {
        return;
    }
    if (delay > 0.0f) {
        delayedDestroys_.push_back(
            {Ref<Entity>(&entity), Ref<Script>(), Time::timeAsDouble() + delay});
        return;
    }
    if (entity.destroyQueued_) {
        return;
    }
    entity.destroyQueued_ = true;
    destroyQueue_.push_back({Ref<Entity>(&entity), Ref<Script>(), 0.0});
}

void Scene::Destroy(Script& script, float delay) {
    if (!script.Exists()) {
        return;
    }
    if (delay > 0.0f) {
        delayedDestroys_.push_back(
            {Ref<Entity>(), Ref<Script>(&script), Time::timeAsDouble() + delay});
        return;
    }
    if (script.destroyQueued_) {
        return;
    }
    script.destroyQueued_ = true;
    destroyQueue_.push_back({Ref<Entity>(), Ref<Script>(&script), 0.0});
}

namespace {
constexpr size_t kCompactShare = 8;
}  // namespace

void Scene::DestroyPass() {
    double now = Time::timeAsDouble();
    if (!delayedDestroys_.empty()) {
        std::vector<DestroyRequest> later;
        for (DestroyRequest& r : delayedDestroys_) {
            if (now + kTimeSlack >= r.due) {
                if (r.entity) {
                    Destroy(*r.entity);
                } else if (r.script) {
                    Destroy(*r.script);
                }
            } else if (r.entity || r.script) {
                later.push_back(r);
            }
        }
        delayedDestroys_ = std::move(later);
    }
    // Destructions asked for by onDeactivate / onRemoved run in this same pass.
    while (!destroyQueue_.empty()) {
        std::vector<DestroyRequest> batch = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (DestroyRequest& r : batch) {
            if (r.entity) {
                DestroyNow(*r.entity);
            } else if (r.script) {
                DestroyScriptNow(*r.script);
            }
        }
    }
    // The lists are closed up (and the memory of what went freed) once the holes reach an
    // eighth of them, not after every frame's few destructions: closing up walks both lists.
    if (compactWaiting_ || holes_ * kCompactShare >= entities_.size() + scripts_.size()) {
        Compact();
    }
}

void Scene::CollectSubtree(Entity& e, std::vector<Entity*>& out) {
    out.push_back(&e);
    for (Entity* c : e.children_.View()) {
        if (c->Exists()) {
            CollectSubtree(*c, out);
        }
    }
}

void Scene::DestroyNewcomers(Entity& e, const std::vector<Entity*>& subtree) {
    if (subtree.size() == 1 && e.children_.Size() == 0) {
        return;  // a lone entity, still alone: the common case, a bullet landing
    }
    for (;;) {
        std::vector<Entity*> now;
        CollectSubtree(e, now);
        if (now == subtree) {
            return;
        }
        const std::unordered_set<const Entity*> known(subtree.begin(), subtree.end());
        const std::unordered_set<const Entity*> under(now.begin(), now.end());
        // Moved out from under the subtree: it still goes with it (its scripts are off and
        // removed), and leaves the parent it was given, which would keep a freed child.
        for (Entity* x : subtree) {
            if (x != &e && x->parent_ != nullptr && !under.contains(x) &&
                !known.contains(x->parent_)) {
                x->parent_->children_.Remove(x, x->childStamp_);
                x->parent_ = nullptr;
            }
        }
        bool destroyed = false;
        for (Entity* x : now) {
            if (!known.contains(x) && x->Exists()) {
                DestroyNow(*x);
                destroyed = true;
            }
        }
        if (!destroyed) {
            return;
        }
    }
}

void Scene::DestroyNow(Entity& e) {
    if (!e.Exists()) {
        return;
    }
    // 1. Deactivate the subtree: onDeactivate of active scripts; colliders leave the physics
    //    world and the other sides get their exits while this entity still exists.
    SetHierarchyActive(e, false);
    std::vector<Entity*> subtree;
    CollectSubtree(e, subtree);
    // A hook may have re-activated something; make sure every script is off.
    for (Entity* x : subtree) {
        x->activeInHierarchy_ = false;
        for (size_t i = 0; i < x->scripts_.size(); ++i) {
            if (x->scripts_[i]->Exists()) {
                DeactivateScript(*x->scripts_[i]);
            }
        }
    }
    // 2. onRemoved of every script.
    for (Entity* x : subtree) {
        for (size_t i = 0; i < x->scripts_.size(); ++i) {
            Script& s = *x->scripts_[i];
            if (s.Exists() && s.created_) {
                s.onRemoved();
            }
        }
    }
    // 2b. What those hooks made under the subtree, or moved into it, goes with it (its own
    // hooks running as it goes): left behind, it would outlive the parent it points to.
    DestroyNewcomers(e, subtree);
    // 3. Everything tests as none from here on; the memory goes when the lists are next closed
    // up (DestroyPass).
    if (e.parent_ != nullptr) {
        e.parent_->children_.Remove(&e, e.childStamp_);
        e.parent_ = nullptr;
    }
    for (Entity* x : subtree) {
        for (auto& s : x->scripts_) {
            routines_.StopAllOf(*s);
            s->MarkDestroyed();
            if (s->sceneIndex_ < scripts_.size() && scripts_[s->sceneIndex_] == s.get()) {
                scripts_[s->sceneIndex_] = nullptr;
            }
        }
        TagIndexRemove(*x, x->tag_);
        x->MarkDestroyed();
        if (x->sceneIndex_ < entities_.size() && entities_[x->sceneIndex_].get() == x) {
            graveyard_.push_back(std::move(entities_[x->sceneIndex_]));
        }
        holes_ += 1 + x->scripts_.size();
    }
    needsCompact_ = true;
}

void Scene::DestroyScriptNow(Script& s) {
    if (!s.Exists()) {
        return;
    }
    DeactivateScript(s);
    if (s.created_) {
        s.onRemoved();
    }
    routines_.StopAllOf(s);
    s.MarkDestroyed();
    if (s.sceneIndex_ < scripts_.size() && scripts_[s.sceneIndex_] == &s) {
        scripts_[s.sceneIndex_] = nullptr;
    }
    Entity& e = *s.entity_;
    for (auto it = e.scripts_.begin(); it != e.scripts_.end(); ++it) {
        if (it->get() == &s) {
            scriptGraveyard_.push_back(std::move(*it));
            e.scripts_.erase(it);
            e.ForgetLookups();
            break;
        }
    }
    ++holes_;
    needsCompact_ = true;
}

void Scene::Compact() {
    if (!needsCompact_) {
        return;
    }
    if (passesRunning_ > 0) {
        compactWaiting_ = true;
        return;
    }
    compactWaiting_ = false;
    needsCompact_ = false;
    size_t w = 0;
    for (size_t r = 0; r < entities_.size(); ++r) {
        if (entities_[r]) {
            entities_[r]->sceneIndex_ = w;
            if (w != r) {
                entities_[w] = std::move(entities_[r]);
            }
            ++w;
        }
    }
    entities_.resize(w);
    w = 0;
    for (size_t r = 0; r < scripts_.size(); ++r) {
        if (scripts_[r]) {
            scripts_[r]->sceneIndex_ = w;
            scriptSkips_[w] = scriptSkips_[r];
            scripts_[w++] = scripts_[r];
        }
    }
    scripts_.resize(w);
    scriptSkips_.resize(w);
    for (std::vector<uint32_t>& list : hookLists_) {
        list.clear();
    }
    for (size_t i = 0; i < w; ++i) {
        AddToHookLists(static_cast<uint32_t>(i));
    }
    for (auto& [tag, list] : tagIndex_) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const TagEntry& t) { return t.entity == nullptr; }),
                   list.end());
    }
    for (auto& [type, list] : typeLists_) {
        std::erase_if(list.scripts, [](const TypedScript& t) { return !t.token.Alive(); });
    }
    holes_ = 0;
    graveyard_.clear();
    scriptGraveyard_.clear();
}

void Scene::Unload() {
    if (unloading_) {
        return;
    }
    unloading_ = true;
    // Roots in creation order; destroying a root takes its children along. The search goes on
    // from the last root found, so a scene of many roots unloads in linear time; once it reaches
    // the end it looks again from the start, for a root that a destroy hook made or set free
    // among the entities already passed.
    size_t next = 0;
    bool rescanned = false;
    for (;;) {
        Entity* root = nullptr;
        for (; next < entities_.size(); ++next) {
            Entity* e = entities_[next].get();
            if (e && e->Exists() && e->parent_ == nullptr) {
                root = e;
                break;
            }
        }
        if (root == nullptr) {
            if (rescanned) {
                break;
            }
            rescanned = true;
            next = 0;
            continue;
        }
        rescanned = false;
        DestroyNow(*root);
        destroyQueue_.clear();
    }
    delayedDestroys_.clear();
    destroyQueue_.clear();
    pendingBegins_.clear();
    routines_.Clear();
    delays_.Clear();
    tweens_.Clear();
    physics_->Clear();
    needsCompact_ = true;
    Compact();
    unloading_ = false;
}

const Scene::TypeList& Scene::ListFor(std::type_index type, void* (*cast)(Script*)) const {
    auto it = typeLists_.find(type);
    if (it != typeLists_.end()) {
        return it->second;
    }
    TypeList& list = typeLists_[type];
    list.cast = cast;
    for (Script* s : scripts_) {
        if (s != nullptr) {
            if (void* p = cast(s)) {
                list.scripts.push_back(TypedScript{s, s->Token(), p});
            }
        }
    }
    listsOfDynamicType_.clear();
    return list;
}

void Scene::AddToTypeLists(Script& s) {
    if (typeLists_.empty()) {
        return;
    }
    const std::type_index dynamicType(typeid(s));
    auto it = listsOfDynamicType_.find(dynamicType);
    if (it == listsOfDynamicType_.end()) {
        std::vector<TypeList*> lists;
        for (auto& [type, list] : typeLists_) {
            if (list.cast(&s) != nullptr) {
                lists.push_back(&list);
            }
        }
        it = listsOfDynamicType_.emplace(dynamicType, std::move(lists)).first;
    }
    for (TypeList* list : it->second) {
        list->scripts.push_back(TypedScript{&s, s.Token(), list->cast(&s)});
    }
}

Script* Scene::FindScriptOfExactType(std::type_index type) const {
    for (Script* s : scripts_) {
        if (s && s->IsActive() && std::type_index(typeid(*s)) == type) {
            return s;
        }
    }
    return nullptr;
}

std::vector<Entity*> Scene::FindEntitiesWithTag(const std::string& tag) const {
    std::vector<Entity*> out;
    auto it = tagIndex_.find(tag);
    if (it == tagIndex_.end()) {
        return out;
    }
    out.reserve(it->second.size());
    for (const TagEntry& t : it->second) {
        Entity* e = t.entity;
        if (e != nullptr && e->activeInHierarchy_ && e->constructed_) {
            out.push_back(e);
        }
    }
    return out;
}

Entity* Scene::FindEntity(std::string_view name) const {
    for (const auto& e : entities_) {
        if (e && e->Exists() && e->name_ == name) {
            return e.get();
        }
    }
    return nullptr;
}

std::vector<Entity*> Scene::Entities() const {
    std::vector<Entity*> out;
    out.reserve(entities_.size());
    for (const auto& e : entities_) {
        if (e && e->Exists()) {
            out.push_back(e.get());
        }
    }
    return out;
}

size_t Scene::EntityCount() const {
    return static_cast<size_t>(std::count_if(entities_.begin(), entities_.end(),
                                             [](const auto& e) { return e && e->Exists(); }));
}

size_t Scene::ScriptCount() const {
    return static_cast<size_t>(std::count_if(scripts_.begin(), scripts_.end(),
                                             [](const Script* s) { return s && s->Exists(); }));
}

void Scene::TagIndexAdd(Entity& e) {
    auto& list = tagIndex_[e.tag_];
    // Kept in creation order: entities are created in increasing sequence.
    const uint64_t seq = e.Sequence();
    auto pos = std::lower_bound(list.begin(), list.end(), seq,
                                [](const TagEntry& a, uint64_t s) { return a.sequence < s; });
    list.insert(pos, TagEntry{seq, &e});
}

void Scene::TagIndexRemove(Entity& e, const std::string& tag) {
    auto it = tagIndex_.find(tag);
    if (it == tagIndex_.end()) {
        return;
    }
    auto& list = it->second;
    const uint64_t seq = e.Sequence();
    for (auto pos = std::lower_bound(list.begin(), list.end(), seq,
                                     [](const TagEntry&a, uint64_t s) { return a.sequence < s; });
         pos != list.end() && pos->sequence == seq; ++pos) {
        if (pos->entity == &e) {
            pos->entity = nullptr;
            return;
        }
    }
}

void Scene::OnTagChanged(Entity& e, const std::string& oldTag) {
    if (!e.Exists()) {
        return;
    }
    TagIndexRemove(e, oldTag);
    TagIndexAdd(e);
    // The cleared entry counts toward the next close-up like a destroyed entity.
    ++holes_;
    needsCompact_ = true;
}

}  // namespace engine
