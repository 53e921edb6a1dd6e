#pragma once
// A scene object: name, tag, layer, active flag, parent and ordered children, a local transform,
// and the scripts attached to it in attach order.
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/core/ChildList.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {

class Scene;
class Script;

class Entity final : public Object {
public:
    ~Entity() override;

    Scene& GetScene() const { return *scene_; }

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(const std::string& tag);
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    const std::string& Layer() const { return LayerName(layerId_); }
    void SetLayer(const std::string& layer);
    // The layer as a small number: every name gets its own the first time any entity takes it,
    // the same for the whole run ("Default" is 0). Systems that sort entities by layer every
    // step key their tables by it instead of comparing names.
    uint32_t LayerId() const { return layerId_; }
    static uint32_t LayerIdOf(const std::string& layer);
    static const std::string& LayerName(uint32_t id);

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Entity* Parent() const { return parent_; }
    std::span<Entity* const> Children() const { return children_.View(); }
    // The direct child with that name, or a "a/b" path of names; nullptr when none.
    Entity* FindChild(std::string_view path) const;
    // The deepest an entity may sit: a root is at depth 1, its children at 2, and so on. The
    // walks over the tree (transforms, activation, destruction, dumps) recurse once per level,
    // so the loader refuses deeper files (docs/scene-format.md) and SetParent deeper trees.
    // The deepest real level nests 6 entities.
    static constexpr int kMaxDepth = 64;
    // 1 for a root, 2 for its children, ...
    int Depth() const;
    // Makes this entity the last child of `parent` (nullptr: a root). With keepWorld the world
    // position, rotation and scale stay as they are; otherwise the local values stay. A parent
    // that is this entity or one of its descendants is refused, and so is one that would put
    // an entity of this subtree deeper than kMaxDepth (with an error in the log).
    void SetParent(Entity* parent, bool keepWorld = true);
    // Names from the root down, joined by "/".
    std::string Path() const;

    Vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(const Vec3& p) { SetTransformPart(localPosition_, p); }
    Quat LocalRotation() const { return localRotation_; }
    void SetLocalRotation(const Quat& q) { SetTransformPart(localRotation_, q); }
    Vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(const Vec3& s) { SetTransformPart(localScale_, s); }

    // The transform clock: a count of the local transform changes of the whole run. Every
    // change of an entity's local position, rotation, scale or parent stamps the entity with the
    // next tick; a write of the very same value (bit for bit) is no change. Systems that copy world
    // transforms every step (the physics sync) note the clock when they copy, and copy again only
    // what moved since. Entities live on one thread, as the rest of the scene does.
    static uint64_t TransformClock() { return transformClock_; }
    // The tick of this entity's last local transform change (its creation at the least).
    uint64_t TransformStamp() const { return transformStamp_; }
    // Whether the world transform may have changed after tick `since`: this entity or an
    // ancestor has a later stamp. False means Position, Rotation and WorldScale give the same
    // values, bit for bit, as at that tick.
    bool TransformChangedSince(uint64_t since) const {
        for (const Entity* e = this; e != nullptr; e = e->parent_) {
            if (e->transformStamp_ > since) {
                return true;
            }
        }
        return false;
    }

    Vec3 Position() const;
    void SetPosition(const Vec3& world);
    Quat Rotation() const;
    void SetRotation(const Quat& world);
    // The product of the local scales up the chain (rotation ignored).
    Vec3 WorldScale() const;
    Mat4 LocalToWorld() const;
    Vec3 TransformPoint(const Vec3& local) const;
    Vec3 InverseTransformPoint(const Vec3& world) const;
    Vec3 Forward() const { return Rotation() * kForward; }

    // Attaches a new script. On an entity already in play its onCreate (and onActivate when
    // active) run inside this call; its onBegin before its first step or frame hook.
    template <class T, class... Args>
    Ref<T> AddComponent(Args&&... args);
    Script& AddScript(std::unique_ptr<Script> script);

    const std::vector<std::unique_ptr<Script>>& Scripts() const { return scripts_; }

    // First script of type T (or implementing T) in attach order.
    template <class T>
    Ref<T> GetComponent() const;
    template <class T>
    std::vector<Ref<T>> GetComponents() const;
    // This entity first, then descendants depth-first in pre-order; entities whose own flag is off
    // are skipped with their subtrees unless includeInactive.
    template <class T>
    Ref<T> GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<Ref<T>> GetComponentsInChildren(bool includeInactive = false) const;
    // This entity, then each ancestor.
    template <class T>
    Ref<T> GetComponentInParent() const;

    bool DestroyQueued() const { return destroyQueued_; }
    // Creation order within the run.
    uint64_t Sequence() const { return InstanceId(); }

private:
    friend class Scene;
    explicit Entity(Scene& scene, std::string name);

    template <class T, class F>
    bool VisitChildren(F&& f, bool includeInactive) const;
    // Forgets every remembered GetComponent answer; called whenever scripts_ changes.
    void ForgetLookups() const;
    // Levels in the subtree below and with this entity: 1 without children.
    int SubtreeHeight() const;
    void TouchTransform() { transformStamp_ = ++transformClock_; }
    // Writes a part of the local transform, stamping the entity when its bits change.
    template <class T>
    void SetTransformPart(T& part, const T& value) {
        if (std::memcmp(&part, &value, sizeof(T)) != 0) {
            part = value;
            TouchTransform();
        }
    }

    static inline uint64_t transformClock_ = 0;

    // What the per-frame hooks read comes first, so that the first few lines of the object hold
    // it (the scene's hook passes fetch those early); names and children come last.
    Scene* scene_;
    Entity* parent_ = nullptr;
    Vec3 localPosition_{0.0f};
    Quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 localScale_{1.0f};
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool constructed_ = false;  // false while a loader is still building it
    bool destroyQueued_ = false;
    uint32_t layerId_ = 0;
    uint64_t transformStamp_ = ++transformClock_;
    size_t sceneIndex_ = 0;
    std::vector<std::unique_ptr<Script>> scripts_;
    // The last few GetComponent answers of this entity: scripts are looked up by type every
    // frame (a leader ordering its team asks each member for its state), and the plain search
    // casts every script before the one wanted. `object` is the script as the asked type (null:
    // the entity had none). Replaced round-robin; cleared when a script is added or removed.
    struct Lookup {
        const std::type_info* type = nullptr;
        Script* script = nullptr;
        void* object = nullptr;
    };
    static constexpr int kLookups = 4;
    mutable Lookup lookups_[kLookups];
    mutable uint8_t nextLookup_ = 0;
    ChildList children_;
    uint64_t childStamp_ = 0;  // finds this entity in its parent's children_
    std::string name_;
    std::string tag_ = "Untagged";
};

}  // namespace engine

// Script must be complete for the lookups below.
#include "engine/core/Script.h"

namespace engine {

template <class T>
Ref<T> Entity::GetComponent() const {
    const std::type_info* type = &typeid(T);
    for (const Lookup& l : lookups_) {
        if (l.type != type) {
            continue;
        }
        if (l.script == nullptr) {
            return Ref<T>();
        }
        // A script of a destroyed entity is dead while still listed: searched again below.
        if (l.script->Exists()) {
            return Ref<T>(static_cast<T*>(l.object), l.script->Token());
        }
        break;
    }
    Script* found = nullptr;
    T* object = nullptr;
    for (const auto& s : scripts_) {
        if (!s->Exists()) {
            continue;
        }
        if (T* t = dynamic_cast<T*>(s.get())) {
            found = s.get();
            object = t;
            break;
        }
    }
    if (Exists()) {
        Lookup& slot = lookups_[nextLookup_];
        nextLookup_ = static_cast<uint8_t>((nextLookup_ + 1) % kLookups);
        slot = Lookup{type, found, object};
    }
    return found != nullptr ? Ref<T>(object, found->Token()) : Ref<T>();
}

template <class T>
std::vector<Ref<T>> Entity::GetComponents() const {
    std::vector<Ref<T>> out;
    for (const auto& s : scripts_) {
        if (!s->Exists()) {
            continue;
        }
        if (T* t = dynamic_cast<T*>(s.get())) {
            out.emplace_back(t, s->Token());
        }
    }
    return out;
}

template <class T, class F>
bool Entity::VisitChildren(F&& f, bool includeInactive) const {
    for (Entity* c : children_.View()) {
        if (!c->Exists() || (!includeInactive && !c->activeSelf_)) {
            continue;
        }
        for (const auto& s : c->scripts_) {
            if (!s->Exists()) {
                continue;
            }
            if (T* t = dynamic_cast<T*>(s.get())) {
                if (f(Ref<T>(t, s->Token()))) {
                    return true;
                }
            }
        }
        if (c->template VisitChildren<T>(f, includeInactive)) {
            return true;
        }
    }
    return false;
}

template <class T>
Ref<T> Entity::GetComponentInChildren(bool includeInactive) const {
    Ref<T> found = GetComponent<T>();
    if (found) {
        return found;
    }
    VisitChildren<T>(
        [&](Ref<T> r) {
            found = r;
            return true;
        },
        includeInactive);
    return found;
}

template <class T>
std::vector<Ref<T>> Entity::GetComponentsInChildren(bool includeInactive) const {
    std::vector<Ref<T>> out = GetComponents<T>();
    VisitChildren<T>(
        [&](Ref<T> r) {
            out.push_back(r);
            return false;
        },
        includeInactive);
    return out;
}

template <class T>
Ref<T> Entity::GetComponentInParent() const {
    for (const Entity* e = this; e != nullptr; e = e->parent_) {
        Ref<T> r = e->GetComponent<T>();
        if (r) {
            return r;
        }
    }
    return Ref<T>();
}

template <class T, class... Args>
Ref<T> Entity::AddComponent(Args&&... args) {
    std::unique_ptr<T> owned = Script::Make<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    AddScript(std::move(owned));
    return Ref<T>(raw);
}

}  // namespace engine
