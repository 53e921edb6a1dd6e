#pragma once
// The physics world: bodies and colliders behind integer handles, stepped at a fixed rate.
//
// Each Step integrates the dynamic bodies, stops their solid colliders at the static solids
// (the arena floor and walls), finds every overlap that involves a trigger and every first
// contact between solids, and reports what changed since the previous step as an ordered event
// list. The world knows nothing of entities or scripts: the component layer copies positions and
// shapes in before a step and copies positions and events out after it. docs/physics.md has the
// full rules.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/physics/BroadPhase.h"
#include "engine/physics/Shapes.h"

namespace engine {

using BodyId = uint32_t;
using ColliderId = uint32_t;
inline constexpr uint32_t kNoBody = ~0u;
inline constexpr uint32_t kNoCollider = ~0u;
inline constexpr int kLayerCount = 32;
// Solid surfaces closer than this (world units) touch, for contacts: a body resting on the floor
// is pushed back to exactly the surface every step and must keep counting as touching it.
inline constexpr float kContactOffset = 0.001f;
// Push-out passes per body and step, for bodies wedged between several static solids.
inline constexpr int kResolvePasses = 4;

struct BodyState {
    Vec3 position{0.0f};
    Vec3 velocity{0.0f};
    bool kinematic = false;  // moved by whoever sets `position`; never integrated or stopped
    bool useGravity = false;
};

struct ColliderDesc {
    ShapeKind kind = ShapeKind::Sphere;
    BodyId body = kNoBody;   // kNoBody: a static collider
    Vec3 offset{0.0f};       // with a body: centre = body position + offset; static: world centre
    float radius = 0.5f;     // sphere, world units (already scaled)
    Vec3 halfExtents{0.5f};  // box, axis-aligned in world space, world units
    bool isTrigger = false;
    int layer = 0;       // 0..31
    uint64_t order = 0;  // creation order of the collider object; sorts every event list
    void* user = nullptr;  // opaque to the world
};

enum class PhysicsEventKind { Exit, Enter, Contact };

// `a` is the collider with the lower order.
struct PhysicsEvent {
    PhysicsEventKind kind = PhysicsEventKind::Enter;
    ColliderId a = kNoCollider;
    ColliderId b = kNoCollider;
    bool operator==(const PhysicsEvent&) const = default;
};

// An overlap in force; `a` has the lower order.
struct PhysicsPair {
    ColliderId a = kNoCollider;
    ColliderId b = kNoCollider;
    bool operator==(const PhysicsPair&) const = default;
};

class PhysicsWorld {
public:
    PhysicsWorld();

    // Bad input (a non-finite position or velocity) is logged and gives kNoBody.
    BodyId AddBody(const BodyState& state);
    // Colliders still on the body are left out of every later step (logged) until removed or
    // moved to another body.
    void RemoveBody(BodyId id);
    bool HasBody(BodyId id) const;
    // The body's state; edits apply at the next Step. The reference lives until the next
    // AddBody. An unknown handle is logged and gives a scratch state that nothing reads.
    BodyState& Body(BodyId id);
    const BodyState& Body(BodyId id) const;

    // Bad input (unknown body, layer outside 0..31, negative or non-finite size or offset) is
    // logged and gives kNoCollider. The collider takes part from the next Step on.
    ColliderId AddCollider(const ColliderDesc& desc);
    // Removes the collider; every overlap it was in ends at once: the other colliders of those
    // overlaps are appended to `endedWith` in their order, and no Exit is reported for them later.
    void RemoveCollider(ColliderId id, std::vector<ColliderId>& endedWith);
    bool HasCollider(ColliderId id) const;
    // The collider's description; edits apply at the next Step (an edit to bad values leaves the
    // collider out of the step, logged). The reference lives until the next AddCollider.
    ColliderDesc& Collider(ColliderId id);
    const ColliderDesc& Collider(ColliderId id) const;

    // Which layers' colliders may pair at all; symmetric; every pair of layers collides by default.
    void SetLayerCollision(int a, int b, bool collide);
    bool LayersCollide(int a, int b) const;

    void SetGravity(const Vec3& gravity);  // default (0, -9.81, 0)
    Vec3 Gravity() const { return gravity_; }

    // One fixed step of `dt` seconds: integrate, stop dynamic bodies at static solids, find
    // overlaps and contacts, and fill `events` (cleared first) with this step's changes: every
    // Exit, then every Enter, then every Contact, each group ordered by (order of a, order of b).
    void Step(float dt, std::vector<PhysicsEvent>& events);

    // Overlaps currently in force (those ended by RemoveCollider excluded).
    size_t PairCount() const { return livePairs_; }
    // The overlaps in force, ordered like events; `out` is cleared first.
    void GetPairs(std::vector<PhysicsPair>& out) const;

    size_t BodyCount() const { return bodyCount_; }
    size_t ColliderCount() const { return colliderCount_; }
    // The broad phase of the last step (cell size, grid, listings).
    const BroadPhase::Stats& BroadPhaseStats() const { return broad_.GetStats(); }

private:
    struct BodySlot {
        BodyState state;
        uint32_t generation = 0;
        bool alive = false;
        bool reported = false;  // bad state already logged
    };
    struct ColliderSlot {
        ColliderDesc desc;
        uint32_t generation = 0;
        bool alive = false;
        bool reported = false;  // left out of a step, already logged
    };
    // A collider as this step sees it.
    struct StepCollider {
        Shape shape;
        Vec3 offset{0.0f};
        uint64_t order = 0;
        ColliderId id = kNoCollider;
        uint32_t body = kNoBody;  // body slot
        uint32_t layerBit = 0;
        uint32_t layerMask = 0;
        bool trigger = false;
        bool dynamic = false;
    };
    // An overlap or contact, keyed for sorting by the colliders' orders.
    struct Pair {
        uint64_t orderA = 0;
        uint64_t orderB = 0;
        ColliderId a = kNoCollider;  // kNoCollider: ended by RemoveCollider
        ColliderId b = kNoCollider;
    };
    static bool PairLess(const Pair& x, const Pair& y);

    int BodySlotOf(BodyId id) const;      // -1 when not a live body
    int ColliderSlotOf(ColliderId id) const;
    bool CheckDesc(const ColliderDesc& desc, const char* what, uint32_t collider) const;
    Pair MakePair(const StepCollider& x, const StepCollider& y) const;
    void RefreshPairs(std::vector<Pair>& pairs) const;
    void Integrate(float dt);
    void GatherColliders();
    void Resolve();
    void FindPairs();
    void BuildAdjacency();

    std::vector<BodySlot> bodies_;
    std::vector<uint32_t> freeBodies_;
    std::vector<ColliderSlot> colliders_;
    std::vector<uint32_t> freeColliders_;
    size_t bodyCount_ = 0;
    size_t colliderCount_ = 0;
    uint32_t layerMasks_[kLayerCount];
    Vec3 gravity_{0.0f, -9.81f, 0.0f};

    // Overlaps and contacts in force after the last step, sorted by PairLess.
    std::vector<Pair> pairs_;
    std::vector<Pair> contacts_;
    size_t livePairs_ = 0;
    // Per collider slot, the indices into pairs_ of its overlaps; built on the first removal
    // after a step.
    bool adjacencyValid_ = false;
    std::vector<uint32_t> adjStart_;
    std::vector<uint32_t> adjPairs_;

    // Step scratch, kept between steps so a steady state allocates nothing.
    std::vector<uint8_t> bodyValid_;
    std::vector<StepCollider> step_;
    std::vector<uint32_t> bodyColStart_;  // per body slot, offsets into bodyCols_
    std::vector<uint32_t> bodyCols_;      // step collider indices grouped by body, by order
    std::vector<uint32_t> statics_;       // step indices of static solids
    std::vector<Aabb> staticBounds_;
    std::vector<uint32_t> query_;
    std::vector<uint32_t> candidates_;
    std::vector<Aabb> bounds_;
    std::vector<Pair> newPairs_;
    std::vector<Pair> newContacts_;
    std::vector<PhysicsEvent> enters_;
    BroadPhase broad_;
    BroadPhase staticBroad_;

    BodyState scratchBody_;
    ColliderDesc scratchCollider_;
};

}  // namespace engine
