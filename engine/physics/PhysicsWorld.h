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
    BodyState& Body(BodyId id) {
        return id < bodySlotOfId_.size() && bodySlotOfId_[id] != kNoBody
                   ? bodies_[bodySlotOfId_[id]].state
                   : UnknownBody(id);
    }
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
    ColliderDesc& Collider(ColliderId id) {
        return id < colliderSlotOfId_.size() && colliderSlotOfId_[id] != kNoCollider
                   ? colliders_[colliderSlotOfId_[id]].desc
                   : UnknownCollider(id);
    }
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
    // The overlaps (or the contacts) found by a step, by the positions of their colliders in
    // that step's cell order. The broad phase hands out each box's pairs together, box after
    // box in cell order, and they are kept just so: per position, the partners it was handed,
    // first those after it and then those before it, each run ascending. The next step's cell
    // order is much the same, so it meets its pairs nearly in the order these lists hold them,
    // and looks each up at a cursor that walks them.
    class PairLists {
    public:
        enum State : uint8_t { kInForce, kFoundAgain, kEnded };
        static constexpr uint32_t kNoEntry = ~0u;

        // Made from this step's `count` pair keys (the position handed the pair above its
        // partner's), in the order found, over `positions` positions; every pair in force. On
        // the way each pair is looked up in `last` (the last step's lists, where this step's
        // position p was lastPositionAt[p]) and marked there when found again; `began` gets
        // the keys of those that were not in force.
        void Build(const uint64_t* keys, size_t count, size_t positions, PairLists& last,
                   const uint32_t* lastPositionAt, std::vector<uint64_t>& began);
        size_t Positions() const { return start_.size() - 2; }
        size_t Entries() const { return state_.size(); }
        uint32_t Start(size_t position) const { return start_[position]; }
        uint32_t Partner(size_t entry) const { return partner_[entry]; }
        State& StateOf(size_t entry) { return state_[entry]; }
        State StateOf(size_t entry) const { return state_[entry]; }
        // The position whose list holds `entry` (a search: for the few pairs that ended).
        uint32_t OwnerOf(uint32_t entry) const;

    private:
        // The entry of `partner` in the list of `position`, or kNoEntry; `near` is an entry of
        // the list where it may well be.
        uint32_t Search(uint32_t position, uint32_t partner, uint32_t near) const;
        // The entry of `partner` among the `count` <= kWindow entries from `first`, or kNoEntry.
        uint32_t Scan(uint32_t first, uint32_t count, uint32_t partner) const;

        static constexpr uint32_t kWindow = 16;  // entries Scan compares at once
        // Per position, its first entry; then the end, twice (a last position with no pairs).
        std::vector<uint32_t> start_ = {0, 0};
        // Per entry, the partner's position; kWindow entries of padding.
        std::vector<uint32_t> partner_ = std::vector<uint32_t>(kWindow);
        std::vector<State> state_;
    };

    // A collider as this step sees it: its shape at its world centre as a rounded box (a sphere
    // has no half extents, a box no radius, which lets one test serve spheres and sphere-box
    // pairs), and what the pair filter reads. Made in rank order, then copied into the broad
    // phase's cell order for the pair loop, so the colliders of neighbouring cells sit side by
    // side. Rows of 16, 16 and 8 bytes (centre and radius; half extents and layer bit; body and
    // flags), so four of them load and transpose into one lane per collider.
    struct PairCollider {
        Vec3 centre{0.0f};
        float radius = 0.0f;
        Vec3 half{0.0f};
        uint32_t layerBit = 0;
        uint32_t body = kNoBody;  // body slot
        uint32_t flags = 0;       // kPairTrigger, kPairDynamic, kPairBox, layer << kPairLayer
    };
    static constexpr uint32_t kPairTrigger = 1;
    static constexpr uint32_t kPairDynamic = 2;
    static constexpr uint32_t kPairBox = 4;
    static constexpr int kPairLayer = 8;
    static Shape ShapeOf(const PairCollider& c) {
        return Shape{(c.flags & kPairBox) != 0 ? ShapeKind::Box : ShapeKind::Sphere, c.centre,
                     c.radius, c.half};
    }
    uint32_t LayerMaskOf(const PairCollider& c) const { return layerMasks_[c.flags >> kPairLayer]; }
    // A collider taking part in this step, in rank order: what the pair loop reads of it, its
    // slot, and where it was in the last step's cell order (lastPositionOf_, still to be
    // checked).
    struct StepCollider {
        PairCollider pair;
        uint32_t slot = 0;
        uint32_t lastPosition = 0;
    };

    // The scratch values Body and Collider give for an unknown handle, logged.
    BodyState& UnknownBody(BodyId id);
    ColliderDesc& UnknownCollider(ColliderId id);
    int BodySlotOf(BodyId id) const;  // -1 when not a live body
    int ColliderSlotOf(ColliderId id) const;
    void RankColliders();
    // Sorts keys of two ranks (the lower above).
    void SortKeys(std::vector<uint64_t>& keys);
    void SortKeys(const uint64_t* in, size_t count, std::vector<uint64_t>& out);
    void Integrate(float dt);
    // False, having stopped, when an edited order left byOrder_ out of rank order.
    bool GatherColliders();
    void Resolve();
    void FindPairs();
    // TestPair over a batch of candidates of the collider at `a` (positions in the broad phase's
    // cell order), four at a time where the processor allows; `xMask` is its layer mask.
    static void TestBatch(const PairCollider* data, uint32_t a, uint32_t xMask, const uint32_t* bs,
                          uint32_t count, uint64_t* overlapOut, size_t& overlaps,
                          uint64_t* contactOut, size_t& contacts);
    // The filter and exact test of one candidate pair, x at position a and y at b, its key (a
    // above b) written to both outputs and kept in one by advancing its count (no branch per
    // candidate). MaybeBoxes: whether both can be boxes.
    template <class MaybeBoxes>
    static void TestPair(const PairCollider& x, uint32_t a, uint32_t xMask, const PairCollider& y,
                         uint32_t b, uint64_t* overlapOut, size_t& overlaps, uint64_t* contactOut,
                         size_t& contacts, MaybeBoxes);
    // This step's pairs (`count` keys of two positions) against last step's `lists`, which
    // they then replace: `began` gets the pairs that were not in force, `ended` (when given)
    // those no longer in force, both as keys of two slots.
    void TrackPairs(const uint64_t* keys, size_t count, PairLists& lists,
                    std::vector<uint64_t>& began, std::vector<uint64_t>* ended);
    // Appends to `events` one event of `kind` per key of two slots, in pair order.
    void AddEvents(PhysicsEventKind kind, const std::vector<uint64_t>& keys,
                   std::vector<PhysicsEvent>& events);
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
    // collider's place in it is its rank, and an event's sort key is its two ranks side by side.
    std::vector<ColliderId> byOrder_;
    std::vector<ColliderId> lateOrder_;  // added below the last order since the last step
    uint64_t lastOrder_ = 0;             // order of byOrder_'s last collider
    std::vector<uint32_t> rankOfSlot_;   // as of the last ranking
    uint32_t rankBits_ = 1;
    size_t rankedCount_ = 0;  // colliders in the last ranking
    bool rankStale_ = true;   // a collider was added or removed since the last ranking

    // The overlaps and contacts of the last step, by position in its cell order, and the slot
    // at each position (~0u once its collider was removed).
    PairLists overlaps_;
    PairLists contacts_;
    PairLists spareLists_;
    std::vector<uint32_t> lastSlots_;
    std::vector<uint32_t> lastPositionOf_;  // per slot; valid where lastSlots_ names it back
    size_t livePairs_ = 0;
    // Per position of the last step, the overlap entries where it is the partner; built on the
    // first removal after a step.
    bool adjacencyValid_ = false;
    std::vector<uint32_t> adjStart_;
    std::vector<uint32_t> adjEntries_;
    std::vector<uint32_t> adjOwner_;  // the position whose list holds each of adjEntries_

    // The step's scratch buffers, kept between steps so a steady state allocates nothing.
    struct StepScratch {
        std::vector<uint8_t> bodyValid;       // per body slot: it takes part in this step
        std::vector<StepCollider> colliders;  // the colliders taking part, in rank order
        std::vector<Vec3> offsets;            // by step index, each collider's offset
        std::vector<uint32_t> bodyColStart;   // per body slot, offsets into bodyCols
        std::vector<uint32_t> bodyCols;       // step colliders grouped by body, in rank order
        std::vector<uint32_t> cursor;         // per body slot, while grouping
        std::vector<uint32_t> statics;        // step indices of static solids
        std::vector<Aabb> staticBounds;       // per static solid
        std::vector<uint32_t> query;          // static solids near one collider
        std::vector<uint32_t> candidates;     // static solids near one body
        std::vector<Aabb> bounds;             // by step index, for the broad phase
        std::vector<PairCollider> pairData;   // in the broad phase's cell order
        std::vector<uint32_t> cellSlots;      // slot at each position
        std::vector<uint32_t> endedEntries;   // entries of the last step's lists still in force
        // Per position, the collider's position in the last step; past them if it took no part.
        std::vector<uint32_t> lastPositionAt;
        std::vector<uint64_t> sortScratch;
        std::vector<uint64_t> sortInput;
        std::vector<uint64_t> foundPairs;  // this step's keys as found; kept at their largest size
        std::vector<uint64_t> foundContacts;
        std::vector<uint32_t> layerBits;     // by step index, for the broad phase
        std::vector<uint32_t> layerMasksOf;  // by step index
        std::vector<uint32_t> radixCounts;
        std::vector<uint64_t> exitKeys;  // this step's changes, as pair keys
        std::vector<uint64_t> enterKeys;
        std::vector<uint64_t> touchKeys;
        std::vector<uint64_t> eventKeys;
        std::vector<ColliderId> merge;  // the ranking's merge of late colliders
    };
    StepScratch scratch_;
    BroadPhase broad_;
    BroadPhase staticBroad_;

    BodyState scratchBody_;
    ColliderDesc scratchCollider_;
};

}  // namespace engine
