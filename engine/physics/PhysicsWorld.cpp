#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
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
    if (livePairs_ > 0) {
        if (!adjacencyValid_) {
            BuildAdjacency();
        }
        size_t s = static_cast<size_t>(slot);
        if (s + 1 < adjStart_.size()) {
            size_t first = endedWith.size();
            for (uint32_t e = adjStart_[s]; e < adjStart_[s + 1]; ++e) {
                IdPair& p = pairs_[adjPairs_[e]];
                // The listing may name an earlier occupant of the slot, whose pairs ended.
                if (p.a != id && p.b != id) {
                    continue;
                }
                endedWith.push_back(p.a == id ? p.b : p.a);
                p = IdPair{};
                --livePairs_;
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
    }
    colliders_[slot] = ColliderSlot{};
    colliderSlotOfId_[id] = kNone;
    keysValid_ = false;
    rankStale_ = true;
    if (id < rankOfId_.size()) {
        rankOfId_[id] = kNone;
    }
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
    adjStart_.assign(colliders_.size() + 1, 0);
    for (const IdPair& p : pairs_) {
        if (p.a == kNoCollider) {
            continue;
        }
        ++adjStart_[colliderSlotOfId_[p.a] + 1];
        ++adjStart_[colliderSlotOfId_[p.b] + 1];
    }
    for (size_t i = 1; i < adjStart_.size(); ++i) {
        adjStart_[i] += adjStart_[i - 1];
    }
    adjPairs_.resize(adjStart_.back());
    cursor_.assign(adjStart_.begin(), adjStart_.end() - 1);
    for (size_t i = 0; i < pairs_.size(); ++i) {
        const IdPair& p = pairs_[i];
        if (p.a == kNoCollider) {
            continue;
        }
        adjPairs_[cursor_[colliderSlotOfId_[p.a]]++] = static_cast<uint32_t>(i);
        adjPairs_[cursor_[colliderSlotOfId_[p.b]]++] = static_cast<uint32_t>(i);
    }
    adjacencyValid_ = true;
}

void PhysicsWorld::GetPairs(std::vector<PhysicsPair>& out) const {
    out.clear();
    for (const IdPair& p : pairs_) {
        if (p.a != kNoCollider) {
            out.push_back(PhysicsPair{p.a, p.b});
        }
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

bool PhysicsWorld::RankColliders() {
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
        return false;  // the ranks, and so last step's keys, still hold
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
    rankOfId_.resize(colliderSlotOfId_.size(), kNone);
    for (size_t r = 0; r < byOrder_.size(); ++r) {
        rankOfId_[byOrder_[r]] = static_cast<uint32_t>(r);
    }
    rankBits_ = 1;
    while ((size_t{1} << rankBits_) < byOrder_.size()) {
        ++rankBits_;
    }
    rankedCount_ = byOrder_.size();
    return true;
}

void PhysicsWorld::KeysOf(const std::vector<IdPair>& pairs, std::vector<uint64_t>& keys) {
    keys.clear();
    bool sorted = true;
    for (const IdPair& p : pairs) {
        if (p.a == kNoCollider) {
            continue;
        }
        uint64_t ra = rankOfId_[p.a];
        uint64_t rb = rankOfId_[p.b];
        if (ra == kNone || rb == kNone) {
            continue;  // a contact of a removed collider: it ends without an event
        }
        if (rb < ra) {
            std::swap(ra, rb);  // an order was edited
        }
        uint64_t key = (ra << rankBits_) | rb;
        if (!keys.empty() && key < keys.back()) {
            sorted = false;
        }
        keys.push_back(key);
    }
    if (!sorted) {
        SortKeys(keys);
    }
}

void PhysicsWorld::StorePairs(const std::vector<uint64_t>& keys, std::vector<IdPair>& pairs) const {
    uint64_t mask = (uint64_t{1} << rankBits_) - 1;
    pairs.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        pairs[i] = IdPair{byOrder_[keys[i] >> rankBits_], byOrder_[keys[i] & mask]};
    }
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
    // colliders. The first pass reads `in`; the passes alternate between `out` and the scratch.
    int bits = 2 * static_cast<int>(rankBits_);
    int digitBits = std::min((bits + 1) / 2, 16);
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
        slot.reported = false;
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
        slot.reported = false;

        Shape shape;
        shape.kind = desc.kind;
        shape.radius = desc.radius;
        shape.half = desc.halfExtents;
        shape.centre = desc.offset;
        StepFilter f;
        f.layerBit = 1u << desc.layer;
        f.layerMask = layerMasks_[desc.layer];
        f.body = body;
        f.trigger = desc.isTrigger;
        f.dynamic = body != kNoBody && !bodies_[body].state.kinematic;
        if (body == kNoBody) {
            if (!f.trigger) {
                statics_.push_back(static_cast<uint32_t>(count));
            }
        } else {
            ++bodyColStart_[body + 1];
        }
        step_[count] = StepCollider{shape, f, static_cast<uint32_t>(rank)};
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
        uint32_t body = step_[k].filter.body;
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
        staticBounds_.push_back(ShapeBounds(step_[s].shape, 0.0f));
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
            if (step_[c].filter.trigger) {
                continue;
            }
            Vec3 centre = body.position + stepOffset_[c];
            Vec3 reach = ShapeHalfSize(step_[c].shape) * 2.0f;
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
                if (step_[c].filter.trigger) {
                    continue;
                }
                for (uint32_t s : candidates_) {
                    Shape shape = step_[c].shape;
                    shape.centre = body.position + stepOffset_[c];
                    Penetration p = Penetrate(shape, step_[s].shape);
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
    }
}

template <class MaybeBoxes>
[[gnu::always_inline]] inline void PhysicsWorld::TestPair(const PairCollider& x,
                                                          const PairCollider& y, int bits,
                                                          uint64_t* overlapOut, size_t& overlaps,
                                                          uint64_t* contactOut, size_t& contacts,
                                                          MaybeBoxes) {
    uint32_t flags = x.flags | y.flags;
    bool trigger = (flags & kPairTrigger) != 0;
    // Layers collide; not the same body (two static colliders share "no body"); a trigger or a
    // dynamic body on one side at least.
    bool pairs = ((x.layerMask & y.layerBit) != 0) & (x.body != y.body) &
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
    // The lower rank (the lower order) first, swapped by masks rather than a branch.
    uint32_t swap = 0u - static_cast<uint32_t>(y.rank < x.rank);
    uint32_t diff = (x.rank ^ y.rank) & swap;
    uint64_t key = (static_cast<uint64_t>(x.rank ^ diff) << bits) | (y.rank ^ diff);
    overlapOut[overlaps] = key;
    contactOut[contacts] = key;
    overlaps += (keep & trigger) ? 1u : 0u;
    contacts += (keep & !trigger) ? 1u : 0u;
}

void PhysicsWorld::TestBatch(const PairCollider* data, const PairCollider& x, const uint32_t* bs,
                             uint32_t count, int bits, uint64_t* overlapOut, size_t& overlaps,
                             uint64_t* contactOut, size_t& contacts) {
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
    const __m128i xmask = _mm_set1_epi32(static_cast<int>(x.layerMask));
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
        __m128 cx = _mm_load_ps(y0), cy = _mm_load_ps(y1), cz = _mm_load_ps(y2),
               r = _mm_load_ps(y3);
        _MM_TRANSPOSE4_PS(cx, cy, cz, r);
        __m128 hx = _mm_load_ps(y0 + 4), hy = _mm_load_ps(y1 + 4), hz = _mm_load_ps(y2 + 4),
               lbit = _mm_load_ps(y3 + 4);
        _MM_TRANSPOSE4_PS(hx, hy, hz, lbit);
        __m128 lmask = _mm_load_ps(y0 + 8), body = _mm_load_ps(y1 + 8), rank = _mm_load_ps(y2 + 8),
               flagsF = _mm_load_ps(y3 + 8);
        _MM_TRANSPOSE4_PS(lmask, body, rank, flagsF);
        (void)lmask;
        (void)rank;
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
            uint32_t yr = data[ys[lane]].rank;
            uint32_t swap = 0u - static_cast<uint32_t>(yr < x.rank);
            uint32_t diff = (x.rank ^ yr) & swap;
            uint64_t key = (static_cast<uint64_t>(x.rank ^ diff) << bits) | (yr ^ diff);
            overlapOut[nOverlaps] = key;
            contactOut[nContacts] = key;
            nOverlaps += (overlapBits >> lane) & 1u;
            nContacts += (contactBits >> lane) & 1u;
        }
    }
#endif
    if ((x.flags & kPairBox) == 0) {
        for (; i < count; ++i) {
            TestPair(x, data[bs[i]], bits, overlapOut, nOverlaps, contactOut, nContacts,
                     std::false_type{});
        }
    } else {
        for (; i < count; ++i) {
            TestPair(x, data[bs[i]], bits, overlapOut, nOverlaps, contactOut, nContacts,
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
        StepCollider& sc = step_[k];
        Shape& shape = sc.shape;
        uint32_t body = sc.filter.body;
        if (body != kNoBody) {
            shape.centre = bodies_[body].state.position + stepOffset_[k];
        }
        // Half the contact offset on every side: solids nearer than the offset share bounds.
        bounds_[k] = ShapeBounds(shape, kContactOffset * 0.5f);
        layerBits_[k] = sc.filter.layerBit;
        layerMasksOf_[k] = sc.filter.layerMask;
    }
    broad_.Build(bounds_, layerBits_, layerMasksOf_);
    // Made in cell order, so a cell's neighbours sit side by side for the pair loop.
    pairData_.resize(n);
    std::span<const uint32_t> cellOrder = broad_.CellOrder();
    for (size_t pos = 0; pos < n; ++pos) {
#if defined(__GNUC__)
        // Cell order jumps about the step list: fetch a few colliders ahead.
        constexpr size_t kAhead = 8;
        if (pos + kAhead < n) {
            __builtin_prefetch(&step_[cellOrder[pos + kAhead]]);
        }
#endif
        const StepCollider& sc = step_[cellOrder[pos]];
        const Shape& shape = sc.shape;
        PairCollider& pc = pairData_[pos];
        bool box = shape.kind == ShapeKind::Box;
        pc.centre = shape.centre;
        pc.radius = box ? 0.0f : shape.radius;
        pc.half = box ? shape.half : Vec3(0.0f);
        pc.layerBit = sc.filter.layerBit;
        pc.layerMask = sc.filter.layerMask;
        pc.body = sc.filter.body;
        pc.rank = sc.rank;
        pc.flags = (sc.filter.trigger ? kPairTrigger : 0u) |
                   (sc.filter.dynamic ? kPairDynamic : 0u) | (box ? kPairBox : 0u);
    }

    // Keys are written at every candidate and kept by advancing the count, so the filter and
    // the exact test cost no branch per candidate; the buffers grow ahead of each batch.
    size_t overlaps = 0;
    size_t contacts = 0;
    const PairCollider* data = pairData_.data();
    int bits = static_cast<int>(rankBits_);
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
        TestBatch(data, data[a], bs, count, bits, overlapOut, overlaps, contactOut, contacts);
    });
    SortKeys(foundPairs_.data(), overlaps, pairKeys_);
    SortKeys(foundContacts_.data(), contacts, contactKeys_);
}

void PhysicsWorld::Step(float dt, std::vector<PhysicsEvent>& events) {
    events.clear();
    if (!std::isfinite(dt) || dt < 0.0f) {
        Log::Error("PhysicsWorld.Step: time step " + std::to_string(dt) +
                   " is not a finite, non-negative number; step skipped");
        return;
    }
    // Last step's pairs under this step's ranks. With no collider added, removed or reordered
    // since, those are last step's keys as they stand (RemoveCollider's ended pairs only exist
    // after a removal).
    // Ranked again only after an addition or a removal; an edited order is caught while the
    // colliders are gathered (which reads every description anyway), and then they are ranked
    // and gathered again.
    bool reranked = rankStale_ && RankColliders();
    rankStale_ = false;
    if (reranked || !keysValid_) {
        KeysOf(pairs_, oldPairKeys_);
        KeysOf(contacts_, oldContactKeys_);
    } else {
        std::swap(oldPairKeys_, pairKeys_);
        std::swap(oldContactKeys_, contactKeys_);
    }
    Integrate(dt);
    if (!GatherColliders()) {
        RankColliders();
        KeysOf(pairs_, oldPairKeys_);
        KeysOf(contacts_, oldContactKeys_);
        GatherColliders();
    }
    Resolve();
    FindPairs();

    // Exits and enters from the difference of two sorted key lists, each group in pair order.
    uint64_t mask = (uint64_t{1} << rankBits_) - 1;
    auto event = [&](PhysicsEventKind kind, uint64_t key) {
        return PhysicsEvent{kind, byOrder_[key >> rankBits_], byOrder_[key & mask]};
    };
    enters_.clear();
    const std::vector<uint64_t>& before = oldPairKeys_;
    const std::vector<uint64_t>& now = pairKeys_;
    size_t i = 0;
    size_t j = 0;
    while (i < before.size() || j < now.size()) {
        if (j == now.size() || (i < before.size() && before[i] < now[j])) {
            events.push_back(event(PhysicsEventKind::Exit, before[i++]));
        } else if (i == before.size() || now[j] < before[i]) {
            enters_.push_back(event(PhysicsEventKind::Enter, now[j++]));
        } else {
            ++i;
            ++j;
        }
    }
    events.insert(events.end(), enters_.begin(), enters_.end());
    // Contacts: the touching pairs that did not touch last step.
    i = 0;
    for (uint64_t key : contactKeys_) {
        while (i < oldContactKeys_.size() && oldContactKeys_[i] < key) {
            ++i;
        }
        if (i < oldContactKeys_.size() && oldContactKeys_[i] == key) {
            continue;
        }
        events.push_back(event(PhysicsEventKind::Contact, key));
    }

    StorePairs(pairKeys_, pairs_);
    StorePairs(contactKeys_, contacts_);
    livePairs_ = pairs_.size();
    adjacencyValid_ = false;
    keysValid_ = true;
}

}  // namespace engine
