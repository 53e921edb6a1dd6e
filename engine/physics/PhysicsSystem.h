#pragma once
// The scene's physics: keeps the world in step with the entities, runs it once per physics step,
// and delivers its events to the scripts of both entities of each pair.
#include <memory>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

class Collider;
class RigidBody;

class PhysicsSystem {
public:
    PhysicsSystem();
    ~PhysicsSystem();

    void AddBody(RigidBody& body);
    void RemoveBody(RigidBody& body);
    void AddCollider(Collider& collider);
    // Takes the collider out; the other side of each of its overlaps gets its exit now.
    void RemoveCollider(Collider& collider);

    // Copies the entities' bodies and colliders into the world (Step does so first): only the
    // colliders and body positions whose sources changed since they were last copied are
    // written; what is written is what a copy of everything would write.
    void SyncToWorld();
    void Step(float dt);
    void Clear();

    PhysicsWorld& World() { return world_; }
    size_t ColliderCount() const;

private:
    // What the sync last wrote into the world's description of a collider came from these
    // values, at this tick of the transform clock (0: to be written in full). While none of
    // them changed and no entity above moved, the description is still what a sync would
    // write, and the sync leaves it. Kept here by collider id, beside the collider list, so
    // the colliders themselves stay as small as they were.
    struct Synced {
        uint64_t tick = 0;
        Vec3 center{0.0f};
        Vec3 size{0.0f};  // a box's size; a sphere's radius in x
        uint32_t body = kNoBody;
        uint32_t layerId = 0;
        bool isTrigger = false;
        bool box = false;  // a BoxCollider (else a SphereCollider)
    };
    // Whether the world's description of `c` is still what a sync would write: nothing it is
    // made from changed since `s`.
    bool Unchanged(const Collider& c, const Synced& s) const;
    // Writes the state of the body in bodies_ under `id` into the world, once per SyncToWorld.
    const BodyState& SyncBody(uint32_t id);
    // The physics layer index of an entity layer (Entity::LayerId).
    int LayerIndexOf(uint32_t layerId);
    void SyncFromWorld();
    // Calls the hook of `kind` on the active scripts of `to`'s entity, passing `other`.
    void Deliver(PhysicsEventKind kind, Collider& to, Collider& other);
    Collider* ColliderOf(uint32_t id) const;
    // Whether `body` is the body in the world under `id` (a collider's body as last synced).
    bool IsKnownBody(uint32_t id, const Ref<RigidBody>& body) const;

    PhysicsWorld world_;
    std::vector<RigidBody*> bodies_;    // by body id
    std::vector<Collider*> colliders_;  // by collider id
    std::vector<Synced> synced_;        // by collider id
    std::vector<PhysicsEvent> events_;
    std::vector<uint32_t> ended_;
    unsigned layersVersion_ = ~0u;
    // The SyncToWorld in progress, and by body id the last one that synced the body.
    uint64_t syncPass_ = 0;
    std::vector<uint64_t> bodySyncPass_;
    // The transform clock at this SyncToWorld, and by body id at the sync that last wrote the
    // body's position (0: none yet).
    uint64_t syncTick_ = 0;
    std::vector<uint64_t> bodySyncTick_;
    std::vector<int> layerIndexOfId_;  // by entity layer id; -1 until asked
};

}  // namespace engine
