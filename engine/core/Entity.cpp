/*
 * Keeps a tree of scene objects and derives every world transform from it. Only local position,
 * rotation and scale are stored, so each world read climbs the parents to the root, and each world
 * write converts back through the parent. Setters stamp the entity only when bits change, which
 * lets other systems skip what stayed still. Changes of tag, activity and scripts are passed on to
 * the owning scene after the entity's own fields are updated.
 */
#include "engine/core/Entity.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/core/Quote.h"
#include "engine/core/Scene.h"
#include "engine/core/Script.h"

namespace engine {

Entity::Entity(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

Entity::~Entity() = default;

void Entity::SetTag(const std::string& tag) {
    if (tag == tag_) {
        return;
    }
    // Copied before the assignment, since the scene is given the old tag while the entity already
    // holds the new one.
    std::string old = tag_;
    tag_ = tag;
    scene_->OnTagChanged(*this, old);
}

void Entity::SetLayer(const std::string& layer) {
    layerId_ = LayerIdOf(layer);
}

namespace {

// Every layer name taken in the run, by id. A deque keeps the names where they are, so Layer()
// may hand out references. Layer names come from authored content, so the table stays small.
struct LayerTable {
    std::deque<std::string> names{"Default"};
    std::unordered_map<std::string, uint32_t> ids{{"Default", 0}};
};

LayerTable& Layers() {
    static LayerTable table;
    return table;
}

}  // namespace

uint32_t Entity::LayerIdOf(const std::string& layer) {
    LayerTable& t = Layers();
    // The size is read before the name is added, so the id equals the index the name gets below:
    // with only "Default" present, the next new name gets 1 and lands in names[1]. A known name
    // keeps its id.
    auto [it, added] = t.ids.try_emplace(layer, static_cast<uint32_t>(t.names.size()));
    if (added) {
        t.names.push_back(layer);
    }
    return it->second;
}

const std::string& Entity::LayerName(uint32_t id) {
    // The index is not checked, so the id must be one that LayerIdOf has returned.
    return Layers().names[id];
}

void Entity::SetActive(bool active) {
    if (activeSelf_ == active) {
        return;
    }
    activeSelf_ = active;
    // A destroyed entity still records its own flag, but the scene is not told.
    if (!Exists()) {
        return;
    }
    // Under an inactive parent this yields false, so switching the entity on changes only its own
    // flag until the parent is active too.
    bool parentActive = parent_ == nullptr || parent_->activeInHierarchy_;
    scene_->SetHierarchyActive(*this, parentActive && activeSelf_);
}

Entity* Entity::FindChild(std::string_view path) const {
    const Entity* at = this;
    // For "a/b" the first round matches "a" and leaves "b". The first live match at each level is
    // final: a second child named "a" is not tried when the first has no "b". An empty path
    // returns this entity, and "a/" gives the same as "a".
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Entity* next = nullptr;
        for (Entity* c : at->children_.View()) {
            if (c->Exists() && c->name_ == part) {
                next = c;
                break;
            }
        }
        if (next == nullptr) {
            return nullptr;
        }
        at = next;
        if (slash == std::string_view::npos) {
            break;
        }
        path.remove_prefix(slash + 1);
    }
    return const_cast<Entity*>(at);
}

void Entity::SetParent(Entity* parent, bool keepWorld) {
    if (parent == parent_) {
        return;
    }
    // A parent may not be one of this entity's own descendants.
    int parentDepth = 0;
    // Counting the parent and its ancestors gives the parent's depth, 0 for a root. With a limit
    // of 64, a parent at depth 62 can take a subtree of height 2 but not 3.
    for (Entity* p = parent; p != nullptr; p = p->parent_) {
        if (p == this) {
            return;
        }
        ++parentDepth;
    }
    if (parent != nullptr && parentDepth + SubtreeHeight() > kMaxDepth) {
        Log::Error("entity " + Quote(Path()) + " not moved under " + Quote(parent->Path()) +
                   ": entities may nest at most " + std::to_string(kMaxDepth) + " deep");
        return;
    }
    // Read before parent_ changes, because all three are computed through the old parent.
    Vec3 worldPos = Position();
    Quat worldRot = Rotation();
    Vec3 worldScale = WorldScale();
    if (parent_ != nullptr) {
        parent_->children_.Remove(this, childStamp_);
    }
    parent_ = parent;
    if (parent_ != nullptr) {
        childStamp_ = parent_->children_.Add(this);
    }
    // Stamped even when the local values stay, since a new parent alone can move the entity in the
    // world.
    TouchTransform();
    if (keepWorld) {
        SetRotation(worldRot);
        // A world scale of 6 under a parent scale of 2 becomes a local 3. On an axis where the
        // parent's scale is 0 no division is possible, so the world value is kept as the local
        // one. The direct write is covered by the stamp above.
        Vec3 ps = parent_ ? parent_->WorldScale() : Vec3(1.0f);
        localScale_ = Vec3(ps.x != 0.0f ? worldScale.x / ps.x : worldScale.x,
                           ps.y != 0.0f ? worldScale.y / ps.y : worldScale.y,
                           ps.z != 0.0f ? worldScale.z / ps.z : worldScale.z);
        SetPosition(worldPos);
    }
    // An entity still being built, or already destroyed, only gets its flag computed; the scene is
    // involved only for one in play.
    if (Exists() && constructed_) {
        bool parentActive = parent_ == nullptr || parent_->activeInHierarchy_;
        scene_->SetHierarchyActive(*this, parentActive && activeSelf_);
    } else {
        activeInHierarchy_ = (parent_ == nullptr || parent_->activeInHierarchy_) && activeSelf_;
    }
}

int Entity::Depth() const {
    int depth = 1;
    for (const Entity* p = parent_; p != nullptr; p = p->parent_) {
        ++depth;
    }
    return depth;
}

int Entity::SubtreeHeight() const {
    // A leaf (every entity as it is made, a bullet put under its parent) needs no walk.
    if (children_.Size() == 0) {
        return 1;
    }
    // Without recursion: the subtree may be as deep as the limit allows.
    int height = 0;
    std::vector<std::pair<const Entity*, int>> open{{this, 1}};
    while (!open.empty()) {
        auto [e, level] = open.back();
        open.pop_back();
        height = level > height ? level : height;
        for (const Entity* c : e->children_.View()) {
            open.emplace_back(c, level + 1);
        }
    }
    return height;
}

std::string Entity::Path() const {
    std::string path = name_;
    for (const Entity* p = parent_; p != nullptr; p = p->parent_) {
        path = p->name_ + "/" + path;
    }
    return path;
}

Vec3 Entity::Position() const {
    if (parent_ == nullptr) {
        return localPosition_;
    }
    return parent_->TransformPoint(localPosition_);
}

void Entity::SetPosition(const Vec3& world) {
    SetTransformPart(localPosition_,
                     parent_ == nullptr ? world : parent_->InverseTransformPoint(world));
}

Quat Entity::Rotation() const {
    if (parent_ == nullptr) {
        return localRotation_;
    }
    return parent_->Rotation() * localRotation_;
}

void Entity::SetRotation(const Quat& world) {
    // World rotation is parent times local, so the parent's inverse goes on the left. Normalizing
    // keeps rounding errors from building up over repeated writes.
    SetTransformPart(localRotation_,
                     parent_ == nullptr
                         ? world
                         : Quat(glm::normalize(glm::inverse(parent_->Rotation()) * world)));
}

Vec3 Entity::WorldScale() const {
    if (parent_ == nullptr) {
        return localScale_;
    }
    return parent_->WorldScale() * localScale_;
}

Mat4 Entity::LocalToWorld() const {
    Mat4 local = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                 glm::scale(Mat4(1.0f), localScale_);
    if (parent_ == nullptr) {
        return local;
    }
    return parent_->LocalToWorld() * local;
}

Vec3 Entity::TransformPoint(const Vec3& local) const {
    // Scale, then rotation, then translation: with scale 2, no rotation and position (5,0,0), the
    // point (1,0,0) becomes (7,0,0). The result is in the parent's space.
    Vec3 p = localPosition_ + localRotation_ * (localScale_ * local);
    if (parent_ == nullptr) {
        return p;
    }
    return parent_->TransformPoint(p);
}

Vec3 Entity::InverseTransformPoint(const Vec3& world) const {
    // Ancestors are undone first, from the root down, then this entity's own steps in reverse
    // order. An axis scaled to 0 has no inverse and gives 0.
    Vec3 p = parent_ == nullptr ? world : parent_->InverseTransformPoint(world);
    Vec3 unrotated = glm::inverse(localRotation_) * (p - localPosition_);
    return Vec3(localScale_.x != 0.0f ? unrotated.x / localScale_.x : 0.0f,
                localScale_.y != 0.0f ? unrotated.y / localScale_.y : 0.0f,
                localScale_.z != 0.0f ? unrotated.z / localScale_.z : 0.0f);
}

void Entity::ForgetLookups() const {
    for (Lookup& l : lookups_) {
        // A cleared slot has a null type, which matches no lookup. Remembered misses must go as
        // well, or a newly added script would stay hidden.
        l = Lookup{};
    }
}

Script& Entity::AddScript(std::unique_ptr<Script> script) {
    Script& s = *script;
    s.entity_ = this;
    scripts_.push_back(std::move(script));
    ForgetLookups();
    // Comes last so that hooks run by the scene find the script already listed and linked to its
    // entity.
    scene_->AttachScript(*this, s);
    return s;
}

}  // namespace engine
