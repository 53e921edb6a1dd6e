#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/Log.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define THRONG_PHYSICS_SSE 1
#endif

namespace engine {
namespace {

constexpr uint32_t kNone = ~0u;
// Handles count up from 0 and are never reused, so a handle kept after its body or collider
// went away reaches nothing; ~0u (kNoBody, kNoCollider) is never handed out.
constexpr size_t kMaxHandles = kNone;
// Up to this many static solids, each dynamic body tests them all instead of a grid.
constexpr size_t kStaticScan = 16;

std::string HandleText(uint32_t handle) {
    return std::to_string(handle);
}

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A slot for a new handle: from the free list, or a new one. False when the world is full.
template <class Slot>
bool AllocateSlot(std::vector<Slot>& slots, std::vector<uint32_t>& freeSlots,
                  std::vector<uint32_t>& slotOfId, uint32_t& slot, uint32_t& id) {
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
    id = static_cast<uint32_t>(slotOfId.size());
    slotOfId.push_back(slot);
    return true;
}

int SlotOf(const std::vector<uint32_t>& slotOfId, uint32_t id) {
    if (id >= slotOfId.size() || slotOfId[id] == kNone) {
        return -1;
    }
    return static_cast<int>(slotOfId[id]);
}

// What makes a collider description unusable, or nullptr when it is fine.
const char* DescProblem(const ColliderDesc& desc) {
    if (desc.layer < 0 || desc.layer >= kLayerCount) {
        return "layer is outside 0..31";
    }
    if (!IsFinite(desc.offset)) {
        return "offset is not finite";
    }
    if (desc.kind == ShapeKind::Sphere) {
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

}  // namespace

PhysicsWorld::PhysicsWorld() {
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
    bodies_[slot] = BodySlot{};
    bodySlotOfId_[id] = kNone;
    freeBodies_.push_back(static_cast<uint32_t>(slot));
    --bodyCount_;
}

bool PhysicsWorld::HasBody(BodyId id) const {
    return BodySlotOf(id) >= 0;
}

BodyState& PhysicsWorld::Body(BodyId id) {
    int slot = BodySlotOf(id);
    if (slot < 0) {
        Log::Error("PhysicsWorld.Body: no body with handle " + HandleText(id));
        scratchBody_ = BodyState{};
        return scratchBody_;
    }
    return bodies_[slot].state;
}

const BodyState& PhysicsWorld::Body(BodyId id) const {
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
    uint32_t at = s < lastPositionOf_.size() ? lastPositionOf_[s] : kNone;
    if (at < lastSlots_.size() && lastSlots_[at] == s) {
        if (livePairs_ > 0) {
            if (!adjacencyValid_) {
                BuildAdjacency();
            }
            size_t first = endedWith.size();
            auto end = [&](uint32_t entry, uint32_t other) {
                PairLists::State& state = overlaps_.StateOf(entry);
                if (state != PairLists::kEnded) {
                    state = PairLists::kEnded;
                    endedWith.push_back(colliders_[lastSlots_[other]].id);
                    --livePairs_;
                }
            };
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

ColliderDesc& PhysicsWorld::Collider(ColliderId id) {
    int slot = ColliderSlotOf(id);
    if (slot < 0) {
        Log::Error("PhysicsWorld.Collider: no collider with handle " + HandleText(id));
        scratchCollider_ = ColliderDesc{};
        return scratchCollider_;
    }
    return colliders_[slot].desc;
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
    adjStart_.assign(positions + 1, 0);
    for (size_t e = 0; e < overlaps_.Entries(); ++e) {
        ++adjStart_[overlaps_.Partner(e) + 1];
    }
    for (size_t p = 0; p < positions; ++p) {
        adjStart_[p + 1] += adjStart_[p];
    }
    adjEntries_.resize(adjStart_.back());
    adjOwner_.resize(adjStart_.back());
    cursor_.assign(adjStart_.begin(), adjStart_.end() - 1);
    for (size_t p = 0; p < positions; ++p) {
        for (uint32_t e = overlaps_.Start(p); e < overlaps_.Start(p + 1); ++e) {
            uint32_t k = cursor_[overlaps_.Partner(e)]++;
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
            if (overlaps_.StateOf(e) == PairLists::kEnded) {
                continue;
            }
            uint32_t sx = lastSlots_[p];
            uint32_t sy = lastSlots_[overlaps_.Partner(e)];
            ColliderId x = colliders_[sx].id;
            ColliderId y = colliders_[sy].id;
            uint64_t rx = rankOfSlot_[sx];
            uint64_t ry = rankOfSlot_[sy];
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
    uint32_t bitA = 1u << a;
    uint32_t bitB = 1u << b;
    if (collide) {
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
    if (!IsFinite(gravity)) {
        Log::Error("PhysicsWorld.SetGravity: gravity is not finite; gravity unchanged");
        return;
    }
    gravity_ = gravity;
}

// ---- Step --------------------------------------------------------------------------------------

void PhysicsWorld::RankColliders() {
    auto less = [this](ColliderId x, ColliderId y) {
        uint64_t ox = colliders_[colliderSlotOfId_[x]].desc.order;
        uint64_t oy = colliders_[colliderSlotOfId_[y]].desc.order;
        return ox != oy ? ox < oy : x < y;
    };
    // Drop removed colliders and check the list is still in order (an order may have been
    // edited: then it is sorted whole).
    size_t kept = 0;
    bool sorted = true;
    uint64_t lastOrder = 0;
    ColliderId lastId = 0;
    for (ColliderId id : byOrder_) {
        int slot = ColliderSlotOf(id);
        if (slot < 0) {
            continue;
        }
        // The previous collider's order is kept at hand: one look-up per collider.
        uint64_t order = colliders_[static_cast<size_t>(slot)].desc.order;
        if (kept > 0 && (order != lastOrder ? order < lastOrder : id < lastId)) {
            sorted = false;
        }
        lastOrder = order;
        lastId = id;
        byOrder_[kept++] = id;
    }
    bool changed =
        kept != byOrder_.size() || !sorted || !lateOrder_.empty() || kept != rankedCount_;
    byOrder_.resize(kept);
    if (!changed) {
        return;  // the ranks still hold
    }
    if (!lateOrder_.empty()) {
        lateOrder_.erase(std::remove_if(lateOrder_.begin(), lateOrder_.end(),
                                        [this](ColliderId id) { return ColliderSlotOf(id) < 0; }),
                         lateOrder_.end());
        std::sort(lateOrder_.begin(), lateOrder_.end(), less);
        if (sorted) {
            mergeScratch_.resize(byOrder_.size() + lateOrder_.size());
            std::merge(byOrder_.begin(), byOrder_.end(), lateOrder_.begin(), lateOrder_.end(),
                       mergeScratch_.begin(), less);
            std::swap(byOrder_, mergeScratch_);
        } else {
            byOrder_.insert(byOrder_.end(), lateOrder_.begin(), lateOrder_.end());
        }
        lateOrder_.clear();
    }
    if (!sorted) {
        std::sort(byOrder_.begin(), byOrder_.end(), less);
    }
    lastOrder_ = byOrder_.empty() ? 0 : colliders_[colliderSlotOfId_[byOrder_.back()]].desc.order;
    rankOfSlot_.resize(colliders_.size());
    for (size_t r = 0; r < byOrder_.size(); ++r) {
        rankOfSlot_[colliderSlotOfId_[byOrder_[r]]] = static_cast<uint32_t>(r);
    }
    rankBits_ = 1;
    while ((size_t{1} << rankBits_) < byOrder_.size()) {
        ++rankBits_;
    }
    rankedCount_ = byOrder_.size();
}

void PhysicsWorld::SortKeys(std::vector<uint64_t>& keys) {
    sortInput_.assign(keys.begin(), keys.end());
    SortKeys(sortInput_.data(), sortInput_.size(), keys);
}

void PhysicsWorld::SortKeys(const uint64_t* in, size_t count, std::vector<uint64_t>& out) {
    out.resize(count);
    if (count < 256) {
        std::copy(in, in + count, out.begin());
        std::sort(out.begin(), out.end());
        return;
    }
    // Least significant digit first over the bits the keys use: two passes up to 65536
    // colliders, or more passes of narrower digits for fewer keys than digit values (so that
    // clearing and summing the counts does not outweigh the keys). The first pass reads `in`;
    // the passes alternate between `out` and the scratch.
    int bits = 2 * static_cast<int>(rankBits_);
    int fit = std::max(8, static_cast<int>(std::bit_width(count)) - 1);
    int digitBits = std::min({(bits + 1) / 2, 16, fit});
    int passes = (bits + digitBits - 1) / digitBits;
    uint64_t digitMask = (uint64_t{1} << digitBits) - 1;
    sortScratch_.resize(count);
    const uint64_t* from = in;
    // The last pass writes `out`.
    uint64_t* to = passes % 2 == 1 ? out.data() : sortScratch_.data();
    // Every pass's digit counts from one read of the input (a pass only reorders the keys, so
    // the counts of a later digit are the same), turned into offsets.
    size_t buckets = size_t{1} << digitBits;
    radixCounts_.assign(buckets * static_cast<size_t>(passes), 0u);
    uint32_t* counts = radixCounts_.data();
    if (passes == 2) {
        uint32_t* high = counts + buckets;
        for (size_t i = 0; i < count; ++i) {
            uint64_t k = in[i];
            ++counts[k & digitMask];
            ++high[(k >> digitBits) & digitMask];
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            uint64_t k = in[i];
            for (int pass = 0; pass < passes; ++pass) {
                ++counts[buckets * static_cast<size_t>(pass) +
                         ((k >> (pass * digitBits)) & digitMask)];
            }
        }
    }
    for (int pass = 0; pass < passes; ++pass) {
        uint32_t sum = 0;
        uint32_t* c = radixCounts_.data() + buckets * static_cast<size_t>(pass);
        for (size_t d = 0; d < buckets; ++d) {
            uint32_t n = c[d];
            c[d] = sum;
            sum += n;
        }
    }
    for (int pass = 0; pass < passes; ++pass) {
        int shift = pass * digitBits;
        uint32_t* slot = radixCounts_.data() + buckets * static_cast<size_t>(pass);
        for (size_t i = 0; i < count; ++i) {
            uint64_t k = from[i];
            to[slot[(k >> shift) & digitMask]++] = k;
        }
        from = to;
        to = to == out.data() ? sortScratch_.data() : out.data();
    }
}

void PhysicsWorld::Integrate(float dt) {
    bodyValid_.assign(bodies_.size(), 0);
    for (size_t b = 0; b < bodies_.size(); ++b) {
        BodySlot& slot = bodies_[b];
        if (!slot.alive) {
            continue;
        }
        BodyState& s = slot.state;
        if (!IsFinite(s.position) || !IsFinite(s.velocity)) {
            if (!slot.reported) {
                Log::Error("PhysicsWorld.Step: body " + HandleText(slot.id) +
                           " has a position or velocity that is not finite; it and its colliders "
                           "are left out of the step");
                slot.reported = true;
            }
            continue;
        }
        // Written only when set: most slots are then only read, and stay clean in the caches.
        if (slot.reported) {
            slot.reported = false;
        }
        bodyValid_[b] = 1;
        if (s.kinematic) {
            continue;
        }
        if (s.useGravity) {
            s.velocity += gravity_ * dt;
        }
        s.position += s.velocity * dt;
    }
}

bool PhysicsWorld::GatherColliders() {
    // Sized for every collider up front and cut to the ones taking part at the end.
    size_t most = byOrder_.size();
    step_.resize(most);
    stepOffset_.resize(most);
    size_t count = 0;
    statics_.clear();
    bodyColStart_.assign(bodies_.size() + 1, 0);
    uint64_t lastOrder = 0;
    for (size_t rank = 0; rank < byOrder_.size(); ++rank) {
        ColliderId id = byOrder_[rank];
        ColliderSlot& slot = colliders_[colliderSlotOfId_[id]];
        const ColliderDesc& desc = slot.desc;
        // The ranks hold while (order, handle) rises along byOrder_; an edited order breaks it.
        if (rank > 0 &&
            (desc.order != lastOrder ? desc.order < lastOrder : id < byOrder_[rank - 1])) {
            return false;
        }
        lastOrder = desc.order;
        const char* problem = DescProblem(desc);
        uint32_t body = kNoBody;
        if (problem == nullptr && desc.body != kNoBody) {
            int b = BodySlotOf(desc.body);
            if (b < 0) {
                problem = "its body was removed";
            } else if (!bodyValid_[b]) {
                continue;  // logged with the body
            } else {
                body = static_cast<uint32_t>(b);
            }
        }
        if (problem != nullptr) {
            if (!slot.reported) {
                Log::Error("PhysicsWorld.Step: collider " + HandleText(slot.id) +
                           " is left out of the step: " + problem);
                slot.reported = true;
            }
            continue;
        }
        // Written only when set: most slots are then only read, and stay clean in the caches.
        if (slot.reported) {
            slot.reported = false;
        }

        bool box = desc.kind == ShapeKind::Box;
        bool trigger = desc.isTrigger;
        PairCollider& pc = step_[count].pair;
        // The body's position after integration; Resolve moves the colliders of the bodies it
        // pushes.
        pc.centre = body == kNoBody ? desc.offset : bodies_[body].state.position + desc.offset;
        pc.radius = box ? 0.0f : desc.radius;
        pc.half = box ? desc.halfExtents : Vec3(0.0f);
        pc.layerBit = 1u << desc.layer;
        pc.body = body;
        pc.flags = (trigger ? kPairTrigger : 0u) |
                   (body != kNoBody && !bodies_[body].state.kinematic ? kPairDynamic : 0u) |
                   (box ? kPairBox : 0u) | static_cast<uint32_t>(desc.layer) << kPairLayer;
        if (body == kNoBody) {
            if (!trigger) {
                statics_.push_back(static_cast<uint32_t>(count));
            }
        } else {
            ++bodyColStart_[body + 1];
        }
        uint32_t slotIndex = colliderSlotOfId_[id];
        uint32_t last = slotIndex < lastPositionOf_.size() ? lastPositionOf_[slotIndex] : kNone;
        step_[count].slot = slotIndex;
        step_[count].lastPosition = last;
        stepOffset_[count] = desc.offset;
        ++count;
    }
    step_.resize(count);
    stepOffset_.resize(count);
    // Group the body colliders by body (counting sort; each group stays in rank order).
    for (size_t b = 1; b < bodyColStart_.size(); ++b) {
        bodyColStart_[b] += bodyColStart_[b - 1];
    }
    bodyCols_.resize(bodyColStart_.back());
    cursor_.assign(bodyColStart_.begin(), bodyColStart_.end() - 1);
    for (size_t k = 0; k < step_.size(); ++k) {
        uint32_t body = step_[k].pair.body;
        if (body != kNoBody) {
            bodyCols_[cursor_[body]++] = static_cast<uint32_t>(k);
        }
    }
    return true;
}

void PhysicsWorld::Resolve() {
    if (statics_.empty()) {
        return;
    }
    staticBounds_.clear();
    for (uint32_t s : statics_) {
        staticBounds_.push_back(ShapeBounds(ShapeOf(step_[s].pair), 0.0f));
    }
    // A handful of static solids (floor and walls) is quicker to test one by one.
    bool grid = statics_.size() > kStaticScan;
    if (grid) {
        staticBroad_.Build(staticBounds_);
    }

    for (size_t b = 0; b < bodies_.size(); ++b) {
        if (!bodyValid_[b] || bodies_[b].state.kinematic) {
            continue;
        }
        uint32_t begin = bodyColStart_[b];
        uint32_t end = bodyColStart_[b + 1];
        if (begin == end) {
            continue;
        }
        BodyState& body = bodies_[b].state;
        // Static solids near the body's solids; the query reaches one collider size further out,
        // as a push-out can carry the body about that far.
        candidates_.clear();
        for (uint32_t k = begin; k < end; ++k) {
            uint32_t c = bodyCols_[k];
            if ((step_[c].pair.flags & kPairTrigger) != 0) {
                continue;
            }
            Vec3 centre = body.position + stepOffset_[c];
            Vec3 reach = ShapeHalfSize(ShapeOf(step_[c].pair)) * 2.0f;
            Aabb near{centre - reach, centre + reach};
            if (grid) {
                query_.clear();
                staticBroad_.Query(near, query_);
                for (uint32_t q : query_) {
                    candidates_.push_back(statics_[q]);
                }
            } else {
                for (size_t q = 0; q < statics_.size(); ++q) {
                    if (AabbsOverlap(near, staticBounds_[q])) {
                        candidates_.push_back(statics_[q]);
                    }
                }
            }
        }
        if (candidates_.empty()) {
            continue;
        }
        // Step indices follow the orders: the body's solids (already in rank order) meet the
        // static solids in creation order.
        if (candidates_.size() > 1) {
            std::sort(candidates_.begin(), candidates_.end());
            candidates_.erase(std::unique(candidates_.begin(), candidates_.end()),
                              candidates_.end());
        }
        // One solid against one static solid is settled by one push; more may push each other
        // back and take further passes.
        int passes = end - begin == 1 && candidates_.size() == 1 ? 1 : kResolvePasses;
        for (int pass = 0; pass < passes; ++pass) {
            bool moved = false;
            for (uint32_t k = begin; k < end; ++k) {
                uint32_t c = bodyCols_[k];
                if ((step_[c].pair.flags & kPairTrigger) != 0) {
                    continue;
                }
                for (uint32_t s : candidates_) {
                    Shape shape = ShapeOf(step_[c].pair);
                    shape.centre = body.position + stepOffset_[c];
                    Penetration p = Penetrate(shape, ShapeOf(step_[s].pair));
                    if (!(p.depth > 0.0f)) {
                        continue;
                    }
                    body.position += p.normal * p.depth;
                    float into = Dot(body.velocity, p.normal);
                    if (into < 0.0f) {
                        body.velocity -= p.normal * into;
                    }
                    moved = true;
                }
            }
            if (!moved) {
                break;
            }
        }
        // The body's colliders, triggers too, go with it (set whether it moved or not: the
        // same sums either way).
        for (uint32_t k = begin; k < end; ++k) {
            uint32_t c = bodyCols_[k];
            step_[c].pair.centre = body.position + stepOffset_[c];
        }
    }
}

template <class MaybeBoxes>
[[gnu::always_inline]] inline void PhysicsWorld::TestPair(const PairCollider& x, uint32_t a,
                                                          uint32_t xMask, const PairCollider& y,
                                                          uint32_t b, uint64_t* overlapOut,
                                                          size_t& overlaps, uint64_t* contactOut,
                                                          size_t& contacts, MaybeBoxes) {
    uint32_t flags = x.flags | y.flags;
    bool trigger = (flags & kPairTrigger) != 0;
    // Layers collide; not the same body (two static colliders share "no body"); a trigger or a
    // dynamic body on one side at least.
    bool pairs = ((xMask & y.layerBit) != 0) & (x.body != y.body) &
                 ((flags & (kPairTrigger | kPairDynamic)) != 0);
    // The exact test (ShapesWithin), with its sums in the same order.
    float gap = trigger ? 0.0f : kContactOffset;
    float dx = std::fabs(x.centre.x - y.centre.x);
    float dy = std::fabs(x.centre.y - y.centre.y);
    float dz = std::fabs(x.centre.z - y.centre.z);
    bool near;
    if (MaybeBoxes::value && (x.flags & y.flags & kPairBox) != 0) {
        near = (dx < x.half.x + y.half.x + gap) & (dy < x.half.y + y.half.y + gap) &
               (dz < x.half.z + y.half.z + gap);
    } else {
        float ox = dx - (x.half.x + y.half.x);
        float oy = dy - (x.half.y + y.half.y);
        float oz = dz - (x.half.z + y.half.z);
        ox = ox > 0.0f ? ox : 0.0f;
        oy = oy > 0.0f ? oy : 0.0f;
        oz = oz > 0.0f ? oz : 0.0f;
        float reach = x.radius + y.radius + gap;
        near = ox * ox + oy * oy + oz * oz < reach * reach;
    }
    bool keep = pairs & near;
    uint64_t key = (uint64_t{a} << 32) | b;
    overlapOut[overlaps] = key;
    contactOut[contacts] = key;
    overlaps += (keep & trigger) ? 1u : 0u;
    contacts += (keep & !trigger) ? 1u : 0u;
}

void PhysicsWorld::TestBatch(const PairCollider* data, uint32_t a, uint32_t xMask,
                             const uint32_t* bs, uint32_t count, uint64_t* overlapOut,
                             size_t& overlaps, uint64_t* contactOut, size_t& contacts) {
    const PairCollider& x = data[a];
    // Counted in locals: the outputs' stores could otherwise alias the counts.
    size_t nOverlaps = overlaps;
    size_t nContacts = contacts;
    uint32_t i = 0;
#if defined(THRONG_PHYSICS_SSE)
    // The same sums in the same order as TestPair, one candidate per lane (IEEE single precision
    // either way, so the results are the same bit for bit).
    const __m128 xcx = _mm_set1_ps(x.centre.x);
    const __m128 xcy = _mm_set1_ps(x.centre.y);
    const __m128 xcz = _mm_set1_ps(x.centre.z);
    const __m128 xr = _mm_set1_ps(x.radius);
    const __m128 xhx = _mm_set1_ps(x.half.x);
    const __m128 xhy = _mm_set1_ps(x.half.y);
    const __m128 xhz = _mm_set1_ps(x.half.z);
    const __m128i xmask = _mm_set1_epi32(static_cast<int>(xMask));
    const __m128i xbody = _mm_set1_epi32(static_cast<int>(x.body));
    const __m128i xflags = _mm_set1_epi32(static_cast<int>(x.flags));
    const __m128i zeroi = _mm_setzero_si128();
    const __m128 zero = _mm_setzero_ps();
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 offset = _mm_set1_ps(kContactOffset);
    const __m128i triggerBit = _mm_set1_epi32(static_cast<int>(kPairTrigger));
    const __m128i eitherBits = _mm_set1_epi32(static_cast<int>(kPairTrigger | kPairDynamic));
    const __m128i boxBit = _mm_set1_epi32(static_cast<int>(kPairBox));
    for (; i < count; i += 4) {
        // A last group of fewer than 4 repeats its last candidate in the spare lanes, which
        // then keep nothing.
        uint32_t last = count - 1;
        uint32_t b0 = bs[i];
        uint32_t b1 = bs[std::min(i + 1, last)];
        uint32_t b2 = bs[std::min(i + 2, last)];
        uint32_t b3 = bs[std::min(i + 3, last)];
        uint32_t left = count - i;
        uint32_t lanes = 0xFu >> ((4 - left) * static_cast<uint32_t>(left < 4));
        const float* y0 = reinterpret_cast<const float*>(&data[b0]);
        const float* y1 = reinterpret_cast<const float*>(&data[b1]);
        const float* y2 = reinterpret_cast<const float*>(&data[b2]);
        const float* y3 = reinterpret_cast<const float*>(&data[b3]);
        __m128 cx = _mm_loadu_ps(y0), cy = _mm_loadu_ps(y1), cz = _mm_loadu_ps(y2),
               r = _mm_loadu_ps(y3);
        _MM_TRANSPOSE4_PS(cx, cy, cz, r);
        __m128 hx = _mm_loadu_ps(y0 + 4), hy = _mm_loadu_ps(y1 + 4), hz = _mm_loadu_ps(y2 + 4),
               lbit = _mm_loadu_ps(y3 + 4);
        _MM_TRANSPOSE4_PS(hx, hy, hz, lbit);
        // The last row: body and flags of two at a time, then split into lanes.
        auto rest = [](const float* p, const float* q) {
            return _mm_castsi128_ps(
                _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 8))));
        };
        __m128 rest01 = rest(y0, y1);
        __m128 rest23 = rest(y2, y3);
        __m128 body = _mm_shuffle_ps(rest01, rest23, _MM_SHUFFLE(2, 0, 2, 0));
        __m128 flagsF = _mm_shuffle_ps(rest01, rest23, _MM_SHUFFLE(3, 1, 3, 1));
        __m128i yflags = _mm_castps_si128(flagsF);
        __m128i flags = _mm_or_si128(xflags, yflags);
        __m128i trigger = _mm_cmpgt_epi32(_mm_and_si128(flags, triggerBit), zeroi);
        __m128i layers = _mm_cmpeq_epi32(_mm_and_si128(xmask, _mm_castps_si128(lbit)), zeroi);
        __m128i sameBody = _mm_cmpeq_epi32(xbody, _mm_castps_si128(body));
        __m128i neither = _mm_cmpeq_epi32(_mm_and_si128(flags, eitherBits), zeroi);
        // Lanes that fail the filter: layers apart, one body, or no trigger and no dynamic body.
        __m128i fails = _mm_or_si128(_mm_or_si128(layers, sameBody), neither);
        __m128 gap = _mm_andnot_ps(_mm_castsi128_ps(trigger), offset);
        __m128 dx = _mm_andnot_ps(sign, _mm_sub_ps(xcx, cx));
        __m128 dy = _mm_andnot_ps(sign, _mm_sub_ps(xcy, cy));
        __m128 dz = _mm_andnot_ps(sign, _mm_sub_ps(xcz, cz));
        __m128 sx = _mm_add_ps(xhx, hx);
        __m128 sy = _mm_add_ps(xhy, hy);
        __m128 sz = _mm_add_ps(xhz, hz);
        __m128 boxNear = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(dx, _mm_add_ps(sx, gap)),
                                               _mm_cmplt_ps(dy, _mm_add_ps(sy, gap))),
                                    _mm_cmplt_ps(dz, _mm_add_ps(sz, gap)));
        // max(v, 0) gives 0 for NaN, like `v > 0 ? v : 0`.
        __m128 ox = _mm_max_ps(_mm_sub_ps(dx, sx), zero);
        __m128 oy = _mm_max_ps(_mm_sub_ps(dy, sy), zero);
        __m128 oz = _mm_max_ps(_mm_sub_ps(dz, sz), zero);
        __m128 reach = _mm_add_ps(_mm_add_ps(xr, r), gap);
        __m128 dist =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(ox, ox), _mm_mul_ps(oy, oy)), _mm_mul_ps(oz, oz));
        __m128 roundNear = _mm_cmplt_ps(dist, _mm_mul_ps(reach, reach));
        __m128 boxes = _mm_castsi128_ps(
            _mm_cmpgt_epi32(_mm_and_si128(_mm_and_si128(xflags, yflags), boxBit), zeroi));
        __m128 near = _mm_or_ps(_mm_and_ps(boxes, boxNear), _mm_andnot_ps(boxes, roundNear));
        __m128 keep = _mm_andnot_ps(_mm_castsi128_ps(fails), near);
        uint32_t keepBits = static_cast<uint32_t>(_mm_movemask_ps(keep)) & lanes;
        uint32_t triggerBits = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(trigger)));
        uint32_t overlapBits = keepBits & triggerBits;
        uint32_t contactBits = keepBits & ~triggerBits;
        const uint32_t ys[4] = {b0, b1, b2, b3};
        for (uint32_t lane = 0; lane < 4; ++lane) {
            uint64_t key = (uint64_t{a} << 32) | ys[lane];
            overlapOut[nOverlaps] = key;
            contactOut[nContacts] = key;
            nOverlaps += (overlapBits >> lane) & 1u;
            nContacts += (contactBits >> lane) & 1u;
        }
    }
#endif
    if ((x.flags & kPairBox) == 0) {
        for (; i < count; ++i) {
            TestPair(x, a, xMask, data[bs[i]], bs[i], overlapOut, nOverlaps, contactOut, nContacts,
                     std::false_type{});
        }
    } else {
        for (; i < count; ++i) {
            TestPair(x, a, xMask, data[bs[i]], bs[i], overlapOut, nOverlaps, contactOut, nContacts,
                     std::true_type{});
        }
    }
    overlaps = nOverlaps;
    contacts = nContacts;
}

void PhysicsWorld::FindPairs() {
    size_t n = step_.size();
    bounds_.resize(n);
    layerBits_.resize(n);
    layerMasksOf_.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const PairCollider& c = step_[k].pair;
        // Half the contact offset on every side: solids nearer than the offset share bounds.
        bounds_[k] = ShapeBounds(ShapeOf(c), kContactOffset * 0.5f);
        layerBits_[k] = c.layerBit;
        layerMasksOf_[k] = LayerMaskOf(c);
    }
    broad_.Build(bounds_, layerBits_, layerMasksOf_);
    // Copied in cell order, so a cell's neighbours sit side by side for the pair loop.
    pairData_.resize(n);
    lastPositionAt_.resize(n);
    cellSlots_.resize(n);
    lastPositionOf_.resize(colliders_.size(), kNone);
    std::span<const uint32_t> cellOrder = broad_.CellOrder();
    for (size_t pos = 0; pos < n; ++pos) {
#if defined(__GNUC__)
        // Cell order jumps about the step list: fetch a few colliders ahead.
        constexpr size_t kAhead = 8;
        if (pos + kAhead < n) {
            __builtin_prefetch(&step_[cellOrder[pos + kAhead]]);
        }
#endif
        uint32_t k = cellOrder[pos];
        const StepCollider& sc = step_[k];
        pairData_[pos] = sc.pair;
        // Where the collider was in the last step's cell order, if it took part.
        uint32_t last = sc.lastPosition;
        lastPositionAt_[pos] = last < lastSlots_.size() && lastSlots_[last] == sc.slot
                                   ? last
                                   : static_cast<uint32_t>(lastSlots_.size());
        lastPositionOf_[sc.slot] = static_cast<uint32_t>(pos);
        cellSlots_[pos] = sc.slot;
    }

    // Keys are written at every candidate and kept by advancing the count, so the filter and
    // the exact test cost no branch per candidate; the buffers grow ahead of each batch.
    size_t overlaps = 0;
    size_t contacts = 0;
    const PairCollider* data = pairData_.data();
    broad_.ForEachSortedBatch([&](uint32_t a, const uint32_t* bs, uint32_t count) {
        // Only grown, never shrunk: no filling of the buffers at every step. Room for every
        // candidate kept, plus the spare lanes of a last group of 4, which write past them.
        size_t room = count + 4;
        if (overlaps + room > foundPairs_.size()) {
            foundPairs_.resize(std::max(foundPairs_.size() * 2, overlaps + room));
        }
        if (contacts + room > foundContacts_.size()) {
            foundContacts_.resize(std::max(foundContacts_.size() * 2, contacts + room));
        }
        uint64_t* overlapOut = foundPairs_.data();
        uint64_t* contactOut = foundContacts_.data();
        TestBatch(data, a, LayerMaskOf(data[a]), bs, count, overlapOut, overlaps, contactOut,
                  contacts);
    });
    TrackPairs(foundPairs_.data(), overlaps, overlaps_, enterKeys_, &exitKeys_);
    TrackPairs(foundContacts_.data(), contacts, contacts_, touchKeys_, nullptr);
    livePairs_ = overlaps;
    std::swap(lastSlots_, cellSlots_);
    adjacencyValid_ = false;
}

void PhysicsWorld::Step(float dt, std::vector<PhysicsEvent>& events) {
    events.clear();
    if (!std::isfinite(dt) || dt < 0.0f) {
        Log::Error("PhysicsWorld.Step: time step " + std::to_string(dt) +
                   " is not a finite, non-negative number; step skipped");
        return;
    }
    // Ranked again only after an addition or a removal; an edited order is caught while the
    // colliders are gathered (which reads every description anyway), and then they are ranked
    // and gathered again.
    if (rankStale_) {
        RankColliders();
        rankStale_ = false;
    }
    Integrate(dt);
    if (!GatherColliders()) {
        RankColliders();
        GatherColliders();
    }
    Resolve();
    FindPairs();
    AddEvents(PhysicsEventKind::Exit, exitKeys_, events);
    AddEvents(PhysicsEventKind::Enter, enterKeys_, events);
    // Contacts: the touching pairs that did not touch last step.
    AddEvents(PhysicsEventKind::Contact, touchKeys_, events);
}

void PhysicsWorld::AddEvents(PhysicsEventKind kind, const std::vector<uint64_t>& keys,
                             std::vector<PhysicsEvent>& events) {
    // Every collider of a pair in force is live, so ranked.
    eventKeys_.clear();
    for (uint64_t key : keys) {
        uint64_t rx = rankOfSlot_[key >> 32];
        uint64_t ry = rankOfSlot_[key & 0xFFFFFFFFu];
        eventKeys_.push_back(rx < ry ? (rx << rankBits_) | ry : (ry << rankBits_) | rx);
    }
    SortKeys(eventKeys_);
    uint64_t mask = (uint64_t{1} << rankBits_) - 1;
    for (uint64_t key : eventKeys_) {
        events.push_back(PhysicsEvent{kind, byOrder_[key >> rankBits_], byOrder_[key & mask]});
    }
}

// ---- Pair lists --------------------------------------------------------------------------------

void PhysicsWorld::PairLists::Build(const uint64_t* keys, size_t count, size_t positions,
                                    PairLists& last, const uint32_t* lastPositionAt,
                                    std::vector<uint64_t>& began) {
    began.clear();
    start_.assign(positions + 2, 0);
    partner_.resize(count + kWindow);
    state_.assign(count, kInForce);
    uint32_t* counts = start_.data() + 1;
    uint32_t* partner = partner_.data();
    const uint32_t* lastStart = last.start_.data();
    const uint32_t* lastPartner = last.partner_.data();
    State* lastState = last.state_.data();
    // The keys come position after position, each position's in the order of the lists (see
    // BroadPhase::ForEachSortedBatch), so they are the lists as they stand: only counted. On the
    // way, the position handed the previous key, and where in its last list the next pair is
    // expected: one past the last one found there.
    uint32_t owner = kNone;
    uint32_t cursor = 0;
    uint32_t end = 0;
    for (size_t f = 0; f < count; ++f) {
        uint64_t key = keys[f];
        uint32_t a = static_cast<uint32_t>(key >> 32);
        uint32_t b = static_cast<uint32_t>(key);
        ++counts[a];
        partner[f] = b;
        // A new position: its last list, from the start (the place past the last positions,
        // whose list is empty, for a collider that took no part).
        bool same = a == owner;
        uint32_t la = lastPositionAt[a];
        cursor = same ? cursor : lastStart[la];
        end = same ? end : lastStart[la + 1];
        owner = a;
        uint32_t lb = lastPositionAt[b];
        if (cursor < end && lastPartner[cursor] == lb) {
            lastState[cursor] = kFoundAgain;
            ++cursor;
            continue;
        }
        // Not where expected: the pair may sit elsewhere in the list, or in the partner's
        // list if the broad phase handed it the other way last step.
        uint32_t entry = last.Search(la, lb, cursor);
        if (entry != kNoEntry) {
            cursor = entry + 1;
        } else {
            entry = last.Search(lb, la, lastStart[lb]);
        }
        if (entry != kNoEntry) {
            lastState[entry] = kFoundAgain;
        } else {
            began.push_back(key);
        }
    }
    // Counted one place up, the sums leave each position's first entry at its place.
    for (size_t p = 1; p < start_.size(); ++p) {
        start_[p] += start_[p - 1];
    }
}

uint32_t PhysicsWorld::PairLists::Scan(uint32_t first, uint32_t count, uint32_t partner) const {
    const uint32_t* at = partner_.data() + first;
#if defined(THRONG_PHYSICS_SSE)
    // Four compares of four entries, the ones past `count` masked off.
    __m128i u = _mm_set1_epi32(static_cast<int>(partner));
    uint32_t hits = 0;
    for (uint32_t k = 0; k < kWindow; k += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k));
        hits |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, u))))
                << k;
    }
    hits &= (1u << count) - 1;
    return hits != 0 ? first + static_cast<uint32_t>(std::countr_zero(hits)) : kNoEntry;
#else
    for (uint32_t k = 0; k < count; ++k) {
        if (at[k] == partner) {
            return first + k;
        }
    }
    return kNoEntry;
#endif
}

uint32_t PhysicsWorld::PairLists::Search(uint32_t position, uint32_t partner, uint32_t near) const {
    uint32_t first = start_[position];
    uint32_t last = start_[position + 1];
    if (last - first <= kWindow) {
        return Scan(first, last - first, partner);
    }
    // A long list: first the entries about `near` (a pair skipped by the cursor, as the one
    // before it ended, or two partners handed over in the other order), then a search.
    uint32_t from = std::min(std::max(near, first + kWindow / 4) - kWindow / 4, last - kWindow);
    uint32_t entry = Scan(from, kWindow, partner);
    if (entry != kNoEntry) {
        return entry;
    }
    // The run after the position, then the run before it, each ascending.
    const uint32_t* begin = partner_.data() + first;
    const uint32_t* stop = partner_.data() + last;
    const uint32_t* split =
        std::partition_point(begin, stop, [position](uint32_t v) { return v > position; });
    const uint32_t* lo = partner > position ? begin : split;
    const uint32_t* hi = partner > position ? split : stop;
    const uint32_t* hit = std::lower_bound(lo, hi, partner);
    return hit != hi && *hit == partner ? static_cast<uint32_t>(hit - partner_.data()) : kNoEntry;
}

uint32_t PhysicsWorld::PairLists::OwnerOf(uint32_t entry) const {
    return static_cast<uint32_t>(std::upper_bound(start_.begin(), start_.end(), entry) -
                                 start_.begin() - 1);
}

void PhysicsWorld::TrackPairs(const uint64_t* keys, size_t count, PairLists& lists,
                              std::vector<uint64_t>& began, std::vector<uint64_t>* ended) {
    spareLists_.Build(keys, count, cellSlots_.size(), lists, lastPositionAt_.data(), began);
    for (uint64_t& key : began) {
        key = (uint64_t{cellSlots_[key >> 32]} << 32) | cellSlots_[key & 0xFFFFFFFFu];
    }
    // The pairs of the last step not found again (and not ended by a removal) ended: the
    // entries still in force, gathered without a branch per entry.
    if (ended != nullptr) {
        size_t entries = lists.Entries();
        endedEntries_.resize(entries + 1);
        uint32_t* out = endedEntries_.data();
        size_t n = 0;
        for (size_t e = 0; e < entries; ++e) {
            out[n] = static_cast<uint32_t>(e);
            n += static_cast<size_t>(lists.StateOf(e) == PairLists::kInForce);
        }
        ended->clear();
        for (size_t k = 0; k < n; ++k) {
            uint32_t e = out[k];
            ended->push_back((uint64_t{lastSlots_[lists.OwnerOf(e)]} << 32) |
                             lastSlots_[lists.Partner(e)]);
        }
    }
    std::swap(lists, spareLists_);
}

}  // namespace engine
