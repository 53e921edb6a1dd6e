// The physics world's API: bodies and colliders behind handles, layer rules, gravity, and the
// overlaps in force between steps.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorldDetail.h"

namespace engine {

namespace physics_detail {

// Returns a text for the first problem met, or nullptr when the description is usable; AddCollider
// puts that text into its log line. Only the size that belongs to the kind is checked, so a sphere
// with odd half extents passes, and a size of exactly zero is accepted.
const char* DescProblem(const ColliderDesc& desc) {
    if (desc.layer < 0 || desc.layer >= kLayerCount) {
        return "layer is outside 0..31";
    }
    if (!IsFinite(desc.offset)) {
        return "offset is not finite";
    }
    if (desc.kind == ShapeKind::Sphere) {
        // NaN compares false with everything, so the sign test alone would let it through; the
        // finite test has to be there as well.
        if (!std::isfinite(desc.radius) || desc.radius < 0.0f) {
            return "sphere radius is negative or not finite";
        }
    } else if (desc.kind == ShapeKind::Box) {
        const Vec3& h = desc.halfExtents;
        if (!IsFinite(h) || h.x < 0.0f || h.y < 0.0f || h.z < 0.0f) {
            return "box half extents are negative or not finite";
        }
    } else {
        return "shape kind is unknown";
    }
    return nullptr;
}
}  // namespace physics_detail

namespace {

using physics_detail::DescProblem;
using physics_detail::HandleText;
using physics_detail::kNone;

// Handles count up from 0 and are never reused, so a handle kept after its body or collider
// went away reaches nothing; ~0u (kNoBody, kNoCollider) is never handed out.
constexpr size_t kMaxHandles = kNone;

// A slot for a new handle: from the free list, or a new one. False when the world is full.
template <class Slot>
bool AllocateSlot(std::vector<Slot>& slots, std::vector<uint32_t>& freeSlots,
                  std::vector<uint32_t>& slotOfId, uint32_t& slot, uint32_t& id) {
    // slotOfId gets one entry per handle ever given out and never shrinks, so this limit counts
    // all additions, not the ones still alive.
    if (slotOfId.size() >= kMaxHandles) {
        return false;
    }
    if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(slots.size());
        slots.emplace_back();
    }
    // Handles and slots drift apart once slots are reused. Add one, remove it and add another: the
    // second gets slot 0 again but handle 1, and slotOfId reads {kNone, 0}.
    id = static_cast<uint32_t>(slotOfId.size());
    slotOfId.push_back(slot);
    return true;
}

// Gives -1 both for a handle not handed out yet and for one whose owner was removed. kNoBody and
// kNoCollider fail the size test, since the table never grows past kMaxHandles entries.
int SlotOf(const std::vector<uint32_t>& slotOfId, uint32_t id) {
    if (id >= slotOfId.size() || slotOfId[id] == kNone) {
        return -1;
    }
    return static_cast<int>(slotOfId[id]);
}

}  // namespace

PhysicsWorld::PhysicsWorld() {
    // The array has no initializer of its own, so the masks must be filled here before anything
    // reads them.
    for (uint32_t& mask : layerMasks_) {
        mask = ~0u;
    }
}

int PhysicsWorld::BodySlotOf(BodyId id) const {
    return SlotOf(bodySlotOfId_, id);
}

int PhysicsWorld::ColliderSlotOf(ColliderId id) const {
    return SlotOf(colliderSlotOfId_, id);
}

// ---- Bodies ------------------------------------------------------------------------------------

BodyId PhysicsWorld::AddBody(const BodyState& state) {
    // Checked before a slot is taken, so a refused body uses up no handle.
    if (!IsFinite(state.position) || !IsFinite(state.velocity)) {
        Log::Error("PhysicsWorld.AddBody: position or velocity is not finite; body not added");
        return kNoBody;
    }
    uint32_t slot = 0;
    uint32_t id = 0;
    if (!AllocateSlot(bodies_, freeBodies_, bodySlotOfId_, slot, id)) {
        Log::Error("PhysicsWorld.AddBody: the world has handed out every handle; body not added");
        return kNoBody;
    }
    // Taken only after AllocateSlot, which may grow the vector and move every slot.
    BodySlot& b = bodies_[slot];
    b.state = state;
    b.id = id;
    b.alive = true;
    b.reported = false;
    ++bodyCount_;
    return id;
}

void PhysicsWorld::RemoveBody(BodyId id) {
    int slot = BodySlotOf(id);
    if (slot < 0) {
        Log::Error("PhysicsWorld.RemoveBody: no body with handle " + HandleText(id));
        return;
    }
    // Colliders that still name this handle are not touched. As the handle is not given out again,
    // they cannot end up attached to the next body that reuses the slot.
    bodies_[slot] = BodySlot{};
    bodySlotOfId_[id] = kNone;
    freeBodies_.push_back(static_cast<uint32_t>(slot));
    --bodyCount_;
}

bool PhysicsWorld::HasBody(BodyId id) const {
    return BodySlotOf(id) >= 0;
}

BodyState& PhysicsWorld::UnknownBody(BodyId id) {
    Log::Error("PhysicsWorld.Body: no body with handle " + HandleText(id));
    // Reset on each call so that edits made through an earlier bad handle don't show up in this
    // one. Two references obtained this way share the same object.
    scratchBody_ = BodyState{};
    return scratchBody_;
}

const BodyState& PhysicsWorld::Body(BodyId id) const {
    // A const method cannot reset scratchBody_, so unknown handles share one constant default
    // state here.
    static const BodyState kNoState{};
    int slot = BodySlotOf(id);
    if (slot < 0) {
        Log::Error("PhysicsWorld.Body: no body with handle " + HandleText(id));
        return kNoState;
    }
    return bodies_[slot].state;
}

// ---- Colliders ---------------------------------------------------------------------------------

ColliderId PhysicsWorld::AddCollider(const ColliderDesc& desc) {
    if (const char* problem = DescProblem(desc)) {
        Log::Error(std::string("PhysicsWorld.AddCollider: ") + problem + "; collider not added");
        return kNoCollider;
    }
    // kNoBody is let through because it marks a static collider; any other handle must belong to a
    // live body.
    if (desc.body != kNoBody && BodySlotOf(desc.body) < 0) {
        Log::Error("PhysicsWorld.AddCollider: no body with handle " + HandleText(desc.body) +
                   "; collider not added");
        return kNoCollider;
    }
    uint32_t slot = 0;
    uint32_t id = 0;
    if (!AllocateSlot(colliders_, freeColliders_, colliderSlotOfId_, slot, id)) {
        Log::Error(
            "PhysicsWorld.AddCollider: the world has handed out every handle; collider not added");
        return kNoCollider;
    }
    ColliderSlot& c = colliders_[slot];
    c.desc = desc;
    c.id = id;
    c.alive = true;
    c.reported = false;
    // Most colliders come in order; the rest wait to be merged in at the next step.
    if (byOrder_.empty() || desc.order > lastOrder_) {
        byOrder_.push_back(id);
        lastOrder_ = desc.order;
    } else {
        // An order equal to the last one waits here too. With orders 5, 9, 7, 9 added in turn to
        // an empty world, byOrder_ takes 5 and the first 9, while 7 and the second 9 go to
        // lateOrder_.
        lateOrder_.push_back(id);
    }
    rankStale_ = true;
    ++colliderCount_;
    return id;
}

void PhysicsWorld::RemoveCollider(ColliderId id, std::vector<ColliderId>& endedWith) {
    int slot = ColliderSlotOf(id);
    if (slot < 0) {
        Log::Error("PhysicsWorld.RemoveCollider: no collider with handle " + HandleText(id));
        return;
    }
    // If it took part in the last step, its overlaps end now, and its contacts silently: no
    // collider is matched to its place there again.
    uint32_t s = static_cast<uint32_t>(slot);
    // Slots created since the last step may lie past the end of this table; kNone then fails the
    // range test below.
    uint32_t at = s < lastPositionOf_.size() ? lastPositionOf_[s] : kNone;
    // lastPositionOf_ can be out of date, so its answer counts only if lastSlots_ names the same
    // slot back.
    if (at < lastSlots_.size() && lastSlots_[at] == s) {
        if (livePairs_ > 0) {
            // Built on the first removal that needs it and reused by later ones: a removal changes
            // the states of entries, not the entries themselves.
            if (!adjacencyValid_) {
                BuildAdjacency();
            }
            // The caller's vector may already hold handles; only those appended from here on are
            // sorted.
            size_t first = endedWith.size();
            auto end = [&](uint32_t entry, uint32_t other) {
                PairLists::State& state = overlaps_.StateOf(entry);
                // An overlap ended by its partner's earlier removal is skipped. This also guards
                // the lookup below: that partner's place in lastSlots_ is kNone and would index
                // outside colliders_.
                if (state != PairLists::kEnded) {
                    state = PairLists::kEnded;
                    endedWith.push_back(colliders_[lastSlots_[other]].id);
                    --livePairs_;
                }
            };
            // Each overlap is stored once, in the list of one of its two positions. This loop
            // covers the collider's own list, the next one the lists of others that name it as
            // partner.
            for (uint32_t e = overlaps_.Start(at); e < overlaps_.Start(at + 1); ++e) {
                end(e, overlaps_.Partner(e));
            }
            for (uint32_t k = adjStart_[at]; k < adjStart_[at + 1]; ++k) {
                end(adjEntries_[k], adjOwner_[k]);
            }
            auto orderOf = [this](ColliderId c) {
                return colliders_[colliderSlotOfId_[c]].desc.order;
            };
            std::sort(endedWith.begin() + static_cast<std::ptrdiff_t>(first), endedWith.end(),
                      [&](ColliderId x, ColliderId y) {
                          uint64_t ox = orderOf(x);
                          uint64_t oy = orderOf(y);
                          return ox != oy ? ox < oy : x < y;
                      });
        }
        // Must be cleared before the slot is reused, or a new collider in it would pass the check
        // above and inherit this one's place.
        lastSlots_[at] = kNone;
    }
    colliders_[slot] = ColliderSlot{};
    colliderSlotOfId_[id] = kNone;
    rankStale_ = true;
    freeColliders_.push_back(static_cast<uint32_t>(slot));
    --colliderCount_;
}

bool PhysicsWorld::HasCollider(ColliderId id) const {
    return ColliderSlotOf(id) >= 0;
}

ColliderDesc& PhysicsWorld::UnknownCollider(ColliderId id) {
    Log::Error("PhysicsWorld.Collider: no collider with handle " + HandleText(id));
    scratchCollider_ = ColliderDesc{};
    return scratchCollider_;
}

const ColliderDesc& PhysicsWorld::Collider(ColliderId id) const {
    static const ColliderDesc kNoDesc{};
    int slot = ColliderSlotOf(id);
    if (slot < 0) {
        Log::Error("PhysicsWorld.Collider: no collider with handle " + HandleText(id));
        return kNoDesc;
    }
    return colliders_[slot].desc;
}

void PhysicsWorld::BuildAdjacency() {
    // Counting sort of the overlap entries by their partner's position.
    size_t positions = overlaps_.Positions();
    // Example with three positions and entries 0→1, 0→2, 1→2: the counts give {0, 0, 1, 2} and the
    // running sum {0, 0, 1, 3}. Position 2 then owns places 1 and 2, holding entries 1 and 2 with
    // owners 0 and 1.
    adjStart_.assign(positions + 1, 0);
    for (size_t e = 0; e < overlaps_.Entries(); ++e) {
        ++adjStart_[overlaps_.Partner(e) + 1];
    }
    for (size_t p = 0; p < positions; ++p) {
        adjStart_[p + 1] += adjStart_[p];
    }
    adjEntries_.resize(adjStart_.back());
    adjOwner_.resize(adjStart_.back());
    // The filling loop advances a copy of the starts, because adjStart_ itself must keep them for
    // RemoveCollider.
    scratch_.cursor.assign(adjStart_.begin(), adjStart_.end() - 1);
    for (size_t p = 0; p < positions; ++p) {
        for (uint32_t e = overlaps_.Start(p); e < overlaps_.Start(p + 1); ++e) {
            uint32_t k = scratch_.cursor[overlaps_.Partner(e)]++;
            adjEntries_[k] = e;
            adjOwner_[k] = static_cast<uint32_t>(p);
        }
    }
    adjacencyValid_ = true;
}

void PhysicsWorld::GetPairs(std::vector<PhysicsPair>& out) const {
    // Sorted by the ranks of the last step (every collider in a pair was ranked then).
    std::vector<std::pair<uint64_t, PhysicsPair>> sorted;
    sorted.reserve(livePairs_);
    for (size_t p = 0; p < overlaps_.Positions(); ++p) {
        for (uint32_t e = overlaps_.Start(p); e < overlaps_.Start(p + 1); ++e) {
            // Skipping ended entries also keeps the lookups below valid, since a removed
            // collider's position holds kNone.
            if (overlaps_.StateOf(e) == PairLists::kEnded) {
                continue;
            }
            uint32_t sx = lastSlots_[p];
            uint32_t sy = lastSlots_[overlaps_.Partner(e)];
            ColliderId x = colliders_[sx].id;
            ColliderId y = colliders_[sy].id;
            uint64_t rx = rankOfSlot_[sx];
            uint64_t ry = rankOfSlot_[sy];
            // The lower rank goes in the upper half of the key, so one integer comparison orders
            // by first collider, then second. Ranks 7 and 3 give (3 << 32) | 7, and the collider
            // of rank 3 becomes a.
            sorted.push_back(rx < ry ? std::pair{(rx << 32) | ry, PhysicsPair{x, y}}
                                     : std::pair{(ry << 32) | rx, PhysicsPair{y, x}});
        }
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& p, const auto& q) { return p.first < q.first; });
    out.clear();
    for (const auto& p : sorted) {
        out.push_back(p.second);
    }
}

// ---- Settings ----------------------------------------------------------------------------------

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
        Log::Error("PhysicsWorld.SetLayerCollision: layers " + std::to_string(a) + " and " +
                   std::to_string(b) + " must both be in 0..31; layer matrix unchanged");
        return;
    }
    // The shift is unsigned so that layer 31 can use the top bit.
    uint32_t bitA = 1u << a;
    uint32_t bitB = 1u << b;
    if (collide) {
        // Both masks are written to keep the matrix symmetric: for layers 2 and 5, mask 2 gets bit
        // 5 and mask 5 gets bit 2. LayersCollide relies on this and reads only one of them.
        layerMasks_[a] |= bitB;
        layerMasks_[b] |= bitA;
    } else {
        layerMasks_[a] &= ~bitB;
        layerMasks_[b] &= ~bitA;
    }
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
        Log::Error("PhysicsWorld.LayersCollide: layers " + std::to_string(a) + " and " +
                   std::to_string(b) + " must both be in 0..31");
        return false;
    }
    return (layerMasks_[a] & (1u << b)) != 0;
}

void PhysicsWorld::SetGravity(const Vec3& gravity) {
    // Zero is accepted; infinities and NaN are refused, and the previous gravity stays in force.
    if (!IsFinite(gravity)) {
        Log::Error("PhysicsWorld.SetGravity: gravity is not finite; gravity unchanged");
        return;
    }
    gravity_ = gravity;
}

}  // namespace engine
