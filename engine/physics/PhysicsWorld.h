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

// Handles count up from 0 per kind and are never reused, so one kept after its body or collider
// went away reaches nothing (and is logged when used).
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
    int layer = 0;         // 0..31
    uint64_t order = 0;    // creation order of the collider object; sorts every event list
                           // (meant to be unique; equal orders fall back to the handles)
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
    // The broad phase of the last step (level 0's cell size, levels, cells).
    const BroadPhase::Stats& BroadPhaseStats() const { return broad_.GetStats(); }

private:
    struct BodySlot {
        BodyState state;
        BodyId id = kNoBody;
        bool alive = false;
        bool reported = false;  // bad state already logged
    };
    struct ColliderSlot {
        ColliderDesc desc;
        ColliderId id = kNoCollider;
        bool alive = false;
        bool reported = false;  // left out of a step, already logged
    };
    // An overlap or contact in force; `a` has the lower order. a == kNoCollider: ended by
    // RemoveCollider.
    struct IdPair {
        ColliderId a = kNoCollider;
        ColliderId b = kNoCollider;
    };
    // What the pair filter reads of a collider this step.
    struct StepFilter {
        uint32_t layerBit = 0;
        uint32_t layerMask = 0;
        uint32_t body = kNoBody;  // body slot
        bool trigger = false;
        bool dynamic = false;
    };

    // A collider as this step sees it: its shape at its world centre, what the pair filter
    // reads, and its rank.
    struct StepCollider {
        Shape shape;
        StepFilter filter;
        uint32_t rank = 0;
    };

    // What the pair loop reads of a collider, copied into the broad phase's cell order so the
    // colliders of neighbouring cells sit side by side. The shape is a rounded box: a sphere has
    // no half extents, a box no radius, which lets one test serve spheres and sphere-box pairs.
    // Three 16-byte rows (centre and radius; half extents and layer bit; the rest), so four of
    // them load and transpose into one lane per collider.
    struct alignas(16) PairCollider {
        Vec3 centre{0.0f};
        float radius = 0.0f;
        Vec3 half{0.0f};
        uint32_t layerBit = 0;
        uint32_t layerMask = 0;
        uint32_t body = kNoBody;
        uint32_t rank = 0;
        uint32_t flags = 0;  // kPairTrigger, kPairDynamic, kPairBox
    };
    static constexpr uint32_t kPairTrigger = 1;
    static constexpr uint32_t kPairDynamic = 2;
    static constexpr uint32_t kPairBox = 4;

    int BodySlotOf(BodyId id) const;  // -1 when not a live body
    int ColliderSlotOf(ColliderId id) const;
    // True when the ranks changed since the last ranking.
    bool RankColliders();
    void KeysOf(const std::vector<IdPair>& pairs, std::vector<uint64_t>& keys);
    void StorePairs(const std::vector<uint64_t>& keys, std::vector<IdPair>& pairs) const;
    void SortKeys(std::vector<uint64_t>& keys);
    void SortKeys(const uint64_t* in, size_t count, std::vector<uint64_t>& out);
    void Integrate(float dt);
    // False, having stopped, when an edited order left byOrder_ out of rank order.
    bool GatherColliders();
    void Resolve();
    void FindPairs();
    // The filter and exact test of one candidate pair, its key written to both outputs and kept
    // in one by advancing its count (no branch per candidate). MaybeBoxes: whether both can be
    // boxes.
    // TestPair over a batch of candidates of `x`, four at a time where the processor allows.
    static void TestBatch(const PairCollider* data, const PairCollider& x, const uint32_t* bs,
                          uint32_t count, int bits, uint64_t* overlapOut, size_t& overlaps,
                          uint64_t* contactOut, size_t& contacts);
    template <class MaybeBoxes>
    static void TestPair(const PairCollider& x, const PairCollider& y, int bits,
                         uint64_t* overlapOut, size_t& overlaps, uint64_t* contactOut,
                         size_t& contacts, MaybeBoxes);
    void BuildAdjacency();

    std::vector<BodySlot> bodies_;
    std::vector<uint32_t> freeBodies_;
    std::vector<uint32_t> bodySlotOfId_;  // by handle; kNoBody once removed
    std::vector<ColliderSlot> colliders_;
    std::vector<uint32_t> freeColliders_;
    std::vector<uint32_t> colliderSlotOfId_;
    size_t bodyCount_ = 0;
    size_t colliderCount_ = 0;
    uint32_t layerMasks_[kLayerCount];
    Vec3 gravity_{0.0f, -9.81f, 0.0f};

    // Live colliders by (order, handle), with removed ones dropped at the next step; a
    // collider's place in it is its rank, and a pair's sort key is its two ranks side by side.
    std::vector<ColliderId> byOrder_;
    std::vector<ColliderId> lateOrder_;  // added below the last order since the last step
    std::vector<ColliderId> mergeScratch_;
    uint64_t lastOrder_ = 0;          // order of byOrder_'s last collider
    std::vector<uint32_t> rankOfId_;  // by handle, as of the last ranking; ~0u once removed
    uint32_t rankBits_ = 1;
    size_t rankedCount_ = 0;  // colliders in the last ranking
    bool rankStale_ = true;   // a collider was added or removed since the last ranking
    // pairKeys_ and contactKeys_ hold pairs_ and contacts_ under the current ranks.
    bool keysValid_ = false;

    // Overlaps and contacts in force after the last step, in order.
    std::vector<IdPair> pairs_;
    std::vector<IdPair> contacts_;
    size_t livePairs_ = 0;
    // Per collider slot, the indices into pairs_ of its overlaps; built on the first removal
    // after a step.
    bool adjacencyValid_ = false;
    std::vector<uint32_t> adjStart_;
    std::vector<uint32_t> adjPairs_;

    // Step scratch, kept between steps so a steady state allocates nothing. Step colliders are
    // in rank order.
    std::vector<uint8_t> bodyValid_;
    std::vector<StepCollider> step_;
    std::vector<Vec3> stepOffset_;
    std::vector<uint32_t> bodyColStart_;  // per body slot, offsets into bodyCols_
    std::vector<uint32_t> bodyCols_;      // step colliders grouped by body, in rank order
    std::vector<uint32_t> cursor_;
    std::vector<uint32_t> statics_;  // step indices of static solids
    std::vector<Aabb> staticBounds_;
    std::vector<uint32_t> query_;
    std::vector<uint32_t> candidates_;
    std::vector<Aabb> bounds_;
    std::vector<PairCollider> pairData_;  // in the broad phase's cell order
    std::vector<uint64_t> oldPairKeys_;
    std::vector<uint64_t> oldContactKeys_;
    std::vector<uint64_t> pairKeys_;
    std::vector<uint64_t> contactKeys_;
    std::vector<uint64_t> sortScratch_;
    std::vector<uint64_t> sortInput_;
    std::vector<uint64_t> foundPairs_;  // this step's keys as found; kept at their largest size
    std::vector<uint64_t> foundContacts_;
    std::vector<uint32_t> layerBits_;     // by step index, for the broad phase
    std::vector<uint32_t> layerMasksOf_;  // by step index
    std::vector<uint32_t> radixCounts_;
    std::vector<PhysicsEvent> enters_;
    BroadPhase broad_;
    BroadPhase staticBroad_;

    BodyState scratchBody_;
    ColliderDesc scratchCollider_;
};

}  // namespace engine
