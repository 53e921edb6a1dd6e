#include "engine/physics/PhysicsSystem.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/core/Prefetch.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/physics/RigidBody.h"

namespace engine {

namespace {
constexpr uint32_t kNone = ~0u;

// Calls `hook` on every active script of the entity, on the scripts present at the start.
// Raw pointers are safe here: objects destroyed during a physics step keep their memory until
// the frame's destroy pass, and Exists tells whether each one still counts.
template <class F>
void ForActiveScripts(Entity& e, F&& hook) {
    constexpr size_t kInline = 32;
    const size_t n = e.Scripts().size();
    Script* inlineList[kInline];
    std::vector<Script*> heapList;
    Script** list = inlineList;
    if (n > kInline) {
        heapList.resize(n);
        list = heapList.data();
    }
    for (size_t i = 0; i < n; ++i) {
        list[i] = e.Scripts()[i].get();
    }
    for (size_t i = 0; i < n; ++i) {
        if (list[i]->Exists() && list[i]->IsActive()) {
            hook(*list[i]);
        }
    }
}
}  // namespace

PhysicsSystem::PhysicsSystem() = default;
PhysicsSystem::~PhysicsSystem() = default;

void PhysicsSystem::AddBody(RigidBody& body) {
    if (body.bodyId != kNone) {
        return;
    }
    BodyState state;
    state.position = body.GetEntity().Position();
    state.velocity = body.velocity;
    state.kinematic = body.isKinematic;
    state.useGravity = body.useGravity;
    body.bodyId = world_.AddBody(state);
    if (body.bodyId == kNoBody) {
        return;  // refused (logged by the world): the body stays out, its colliders static
    }
    if (bodies_.size() <= body.bodyId) {
        bodies_.resize(body.bodyId + 1, nullptr);
    }
    bodies_[body.bodyId] = &body;
    // Colliders already in the world below this body now belong to it (only its own subtree can
    // hold them, so this costs the subtree, not the scene).
    for (const Ref<Collider>& c : body.GetEntity().GetComponentsInChildren<Collider>(true)) {
        if (!c->InWorld() || c->body_.Get() == &body) {
            continue;
        }
        if (c->GetEntity().GetComponentInParent<RigidBody>().Get() == &body) {
            c->body_ = Ref<RigidBody>(&body);
            world_.Collider(c->colliderId).body = body.bodyId;
            synced_[c->colliderId].tick = 0;
        }
    }
}

void PhysicsSystem::RemoveBody(RigidBody& body) {
    if (body.bodyId == kNone) {
        return;
    }
    // Its colliders become static until another body takes them.
    for (const Ref<Collider>& c : body.GetEntity().GetComponentsInChildren<Collider>(true)) {
        if (c->InWorld() && c->body_.Raw() == &body) {
            c->body_.Reset();
            world_.Collider(c->colliderId).body = kNoBody;
            synced_[c->colliderId].tick = 0;
        }
    }
    world_.RemoveBody(body.bodyId);
    bodies_[body.bodyId] = nullptr;
    body.bodyId = kNone;
}

void PhysicsSystem::AddCollider(Collider& collider) {
    if (collider.InWorld()) {
        return;
    }
    Ref<RigidBody> body = collider.GetEntity().GetComponentInParent<RigidBody>();
    if (body && body->bodyId == kNone) {
        body = Ref<RigidBody>();  // not in the world yet; AddBody takes the collider over
    }
    collider.body_ = body;
    ColliderDesc desc;
    desc.body = body ? body->bodyId : kNoBody;
    desc.isTrigger = collider.isTrigger;
    desc.layer = LayerIndexOf(collider.GetEntity().LayerId());
    desc.order = collider.InstanceId();
    desc.user = &collider;
    Vec3 c = collider.WorldCenter();
    if (auto* s = dynamic_cast<SphereCollider*>(&collider)) {
        desc.kind = ShapeKind::Sphere;
        desc.radius = s->WorldRadius();
    } else if (auto* b = dynamic_cast<BoxCollider*>(&collider)) {
        desc.kind = ShapeKind::Box;
        desc.halfExtents = b->WorldHalfExtents();
    }
    desc.offset = body ? c - body->GetEntity().Position() : c;
    collider.colliderId = world_.AddCollider(desc);
    if (collider.colliderId == kNoCollider) {
        collider.body_.Reset();  // refused (logged by the world): the collider stays out
        return;
    }
    if (colliders_.size() <= collider.colliderId) {
        colliders_.resize(collider.colliderId + 1, nullptr);
    }
    colliders_[collider.colliderId] = &collider;
    // The next sync writes the description in full.
    synced_.resize(colliders_.size());
    synced_[collider.colliderId] = Synced{};
    synced_[collider.colliderId].box = desc.kind == ShapeKind::Box;
}

void PhysicsSystem::RemoveCollider(Collider& collider) {
    if (!collider.InWorld()) {
        return;
    }
    uint32_t id = collider.colliderId;
    ended_.clear();
    world_.RemoveCollider(id, ended_);
    colliders_[id] = nullptr;
    collider.colliderId = kNone;
    collider.body_.Reset();
    // The exits reach the other sides now, while the leaving entity still exists.
    std::vector<Ref<Collider>> others;
    others.reserve(ended_.size());
    for (uint32_t o : ended_) {
        if (Collider* c = ColliderOf(o)) {
            others.emplace_back(c);
        }
    }
    for (Ref<Collider>& other : others) {
        if (!other || !other->InWorld()) {
            continue;
        }
        ForActiveScripts(other->GetEntity(), [&](Script& s) { s.onVolumeExit(collider); });
    }
}

bool PhysicsSystem::IsKnownBody(uint32_t id, const Ref<RigidBody>& body) const {
    // bodies_ holds a body under its id from AddBody to RemoveBody (its deactivation, before it
    // can die), and ids are not handed out twice (Clear forgets the colliders too): finding it
    // there proves it alive without reading its liveness counter or the body itself.
    return id < bodies_.size() && bodies_[id] != nullptr && bodies_[id] == body.Raw();
}

Collider* PhysicsSystem::ColliderOf(uint32_t id) const {
    return id < colliders_.size() ? colliders_[id] : nullptr;
}

size_t PhysicsSystem::ColliderCount() const {
    return static_cast<size_t>(
        std::count_if(colliders_.begin(), colliders_.end(), [](Collider* c) { return c; }));
}

int PhysicsSystem::LayerIndexOf(uint32_t layerId) {
    // A name keeps its physics index once it has one, so each is asked of PhysicsLayers once;
    // a name over the 32 layers has none and is asked again each time (it uses layer 0).
    if (layerId >= layerIndexOfId_.size()) {
        layerIndexOfId_.resize(layerId + 1, -1);
    }
    int& known = layerIndexOfId_[layerId];
    if (known < 0) {
        known = PhysicsLayers::IndexOf(Entity::LayerName(layerId));
        if (known < 0) {
            return 0;
        }
    }
    return known;
}

namespace {

// Whether two values are the same bit for bit (a sign of zero or a NaN counts as a change).
template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The collider's size as the sync keeps it: a box's size, a sphere's radius in x.
Vec3 SizeOf(const Collider& c, bool box) {
    return box ? static_cast<const BoxCollider&>(c).size
               : Vec3(static_cast<const SphereCollider&>(c).radius, 0.0f, 0.0f);
}

// Whether the world transform of `e` or of `bodyEntity` (when given) may have changed after
// `tick`. The body's entity is most often `e` or one of its ancestors, whose chain is walked
// once.
bool EitherMovedSince(const Entity& e, const Entity* bodyEntity, uint64_t tick) {
    bool bodyInChain = bodyEntity == nullptr;
    for (const Entity* p = &e; p != nullptr; p = p->Parent()) {
        if (p->TransformStamp() > tick) {
            return true;
        }
        bodyInChain |= p == bodyEntity;
    }
    return !bodyInChain && bodyEntity->TransformChangedSince(tick);
}

}  // namespace

bool PhysicsSystem::Unchanged(const Collider& c, const Synced& s) const {
    if (s.tick == 0 || !SameBits(c.center, s.center) || c.isTrigger != s.isTrigger ||
        !SameBits(SizeOf(c, s.box), s.size)) {
        return false;
    }
    const Entity& e = c.GetEntity();
    uint32_t layerId = e.LayerId();
    if (layerId != s.layerId || layerId >= layerIndexOfId_.size() || layerIndexOfId_[layerId] < 0) {
        return false;
    }
    // The body written last time, still this collider's and in the world (or none, as then).
    const Entity* bodyEntity = nullptr;
    if (s.body != kNoBody) {
        if (!IsKnownBody(s.body, c.body_)) {
            return false;
        }
        bodyEntity = &bodies_[s.body]->GetEntity();
    } else if (c.body_.Raw() != nullptr) {
        return false;
    }
    return !EitherMovedSince(e, bodyEntity, s.tick);
}

void PhysicsSystem::SyncToWorld() {
    if (layersVersion_ != PhysicsLayers::Version()) {
        layersVersion_ = PhysicsLayers::Version();
        for (int a = 0; a < PhysicsLayers::kMaxLayers; ++a) {
            for (int b = a; b < PhysicsLayers::kMaxLayers; ++b) {
                world_.SetLayerCollision(a, b, PhysicsLayers::Collide(a, b));
            }
        }
    }
    // A body is synced when a collider of it comes up, while their entity (most often one and
    // the same) is at hand, and the bodies left over after the colliders; nothing changes the
    // entities meanwhile, so each body gets what a sync of all bodies first would give it.
    ++syncPass_;
    syncTick_ = Entity::TransformClock();
    bodySyncPass_.resize(bodies_.size(), 0);
    bodySyncTick_.resize(bodies_.size(), 0);
    // Each collider reads itself, its entity and its body: the colliders a few ahead are
    // fetched early, and the entities and bodies of the nearer ones (whose colliders have
    // arrived by then).
    constexpr size_t kColliderAhead = 8;
    constexpr size_t kOwnersAhead = 4;
    const size_t count = colliders_.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kColliderAhead < count) {
            PrefetchLines(colliders_[i + kColliderAhead], 2);
        }
        if (i + kOwnersAhead < count) {
            if (const Collider* ahead = colliders_[i + kOwnersAhead]) {
                PrefetchLines(&ahead->GetEntity(), 2);
                PrefetchLines(ahead->body_.Raw(), 2);
            }
        }
        Collider* c = colliders_[i];
        if (c == nullptr) {
            continue;
        }
        // In a fight most colliders move every step: their own entity's stamp tells at once.
        Synced& s = synced_[i];
        if (c->GetEntity().TransformStamp() <= s.tick && Unchanged(*c, s)) {
            continue;
        }
        ColliderDesc& d = world_.Collider(c->colliderId);
        Vec3 center = c->WorldCenter();
        if (IsKnownBody(d.body, c->body_)) {
            d.offset = center - SyncBody(d.body).position;
        } else {
            RigidBody* body = c->body_.Get();
            d.body = body ? body->bodyId : kNoBody;
            d.offset = body ? center - body->GetEntity().Position() : center;
        }
        d.isTrigger = c->isTrigger;
        d.layer = LayerIndexOf(c->GetEntity().LayerId());
        if (d.kind == ShapeKind::Sphere) {
            d.radius = static_cast<SphereCollider*>(c)->WorldRadius();
        } else {
            d.halfExtents = static_cast<BoxCollider*>(c)->WorldHalfExtents();
        }
        s.tick = syncTick_;
        s.center = c->center;
        s.size = SizeOf(*c, s.box);
        s.body = d.body;
        s.layerId = c->GetEntity().LayerId();
        s.isTrigger = c->isTrigger;
    }
    for (uint32_t id = 0; id < bodies_.size(); ++id) {
        if (bodies_[id] != nullptr) {
            SyncBody(id);
        }
    }
}

const BodyState& PhysicsSystem::SyncBody(uint32_t id) {
    BodyState& st = world_.Body(id);
    if (bodySyncPass_[id] != syncPass_) {
        bodySyncPass_[id] = syncPass_;
        const RigidBody& body = *bodies_[id];
        // The world moves only the bodies it integrates, and those are written back into their
        // entities and read back here at the next sync (SyncFromWorld): any other body whose
        // entity chain carries no later stamp still has its position.
        const Entity& e = body.GetEntity();
        if (e.TransformChangedSince(bodySyncTick_[id])) {
            st.position = e.Position();
            bodySyncTick_[id] = syncTick_;
        }
        st.velocity = body.velocity;
        st.kinematic = body.isKinematic;
        st.useGravity = body.useGravity;
    }
    return st;
}

void PhysicsSystem::SyncFromWorld() {
    constexpr size_t kBodyAhead = 8;
    constexpr size_t kEntityAhead = 4;
    const size_t count = bodies_.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kBodyAhead < count) {
            PrefetchLines(bodies_[i + kBodyAhead], 2);
        }
        if (i + kEntityAhead < count && bodies_[i + kEntityAhead] != nullptr) {
            PrefetchLines(&bodies_[i + kEntityAhead]->GetEntity(), 2);
        }
        RigidBody* body = bodies_[i];
        if (body == nullptr || body->isKinematic) {
            continue;
        }
        const BodyState& st = world_.Body(body->bodyId);
        body->GetEntity().SetPosition(st.position);
        body->velocity = st.velocity;
        // Under a parent the entity may keep its local bits while the world's position moved a
        // hair: the next sync reads the position back from the entity, as it always did.
        if (body->bodyId < bodySyncTick_.size()) {
            bodySyncTick_[body->bodyId] = 0;
        }
    }
}

void PhysicsSystem::Step(float dt) {
    SyncToWorld();
    events_.clear();
    world_.Step(dt, events_);
    SyncFromWorld();
    if (events_.empty()) {
        return;
    }
    // Collider ids are never reused, and a collider that leaves the world is forgotten at once
    // (its pairs ended then), so looking each side up again at delivery skips colliders that a
    // delivery took out meanwhile.
    for (const PhysicsEvent& e : events_) {
        Collider* a = ColliderOf(e.a);
        Collider* b = ColliderOf(e.b);
        if (a == nullptr || b == nullptr) {
            continue;
        }
        Deliver(e.kind, *a, *b);
        // The first side's scripts may have taken either collider out of the world.
        if (ColliderOf(e.a) == a && ColliderOf(e.b) == b) {
            Deliver(e.kind, *b, *a);
        }
    }
}

void PhysicsSystem::Deliver(PhysicsEventKind kind, Collider& to, Collider& other) {
    switch (kind) {
        case PhysicsEventKind::Exit:
            ForActiveScripts(to.GetEntity(), [&](Script& s) { s.onVolumeExit(other); });
            break;
        case PhysicsEventKind::Enter:
            ForActiveScripts(to.GetEntity(), [&](Script& s) { s.onVolumeEnter(other); });
            break;
        case PhysicsEventKind::Contact:
            ForActiveScripts(to.GetEntity(), [&](Script& s) { s.onContact(other); });
            break;
    }
}

void PhysicsSystem::Clear() {
    for (Collider* c : colliders_) {
        if (c != nullptr) {
            c->colliderId = kNone;
            c->body_.Reset();
        }
    }
    for (RigidBody* b : bodies_) {
        if (b != nullptr) {
            b->bodyId = kNone;
        }
    }
    colliders_.clear();
    synced_.clear();
    bodies_.clear();
    // Handles start again from 0 in the new world.
    bodySyncTick_.clear();
    world_ = PhysicsWorld();
}

// Components.

void RigidBody::onActivate() {
    GetScene().Physics().AddBody(*this);
}
void RigidBody::onDeactivate() {
    GetScene().Physics().RemoveBody(*this);
}

void Collider::onActivate() {
    if (enabled_) {
        GetScene().Physics().AddCollider(*this);
    }
}
void Collider::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) {
        GetScene().Physics().RemoveCollider(*this);
    } else if (IsActive()) {
        GetScene().Physics().AddCollider(*this);
    }
}
void Collider::onDeactivate() {
    GetScene().Physics().RemoveCollider(*this);
}

float SphereCollider::WorldRadius() const {
    Vec3 s = glm::abs(GetEntity().WorldScale());
    return radius * std::max(s.x, std::max(s.y, s.z));
}

Vec3 BoxCollider::WorldHalfExtents() const {
    return glm::abs(size * GetEntity().WorldScale()) * 0.5f;
}

}  // namespace engine
