#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/core/Log.h"

namespace engine {
namespace {

// A handle is a slot index with the slot's generation above it, so a handle kept after its
// body or collider went away never reaches the slot's next occupant.
constexpr uint32_t kIndexBits = 22;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
// The index kIndexMask is never handed out, so ~0u (kNoBody, kNoCollider) is never a handle.
constexpr uint32_t kMaxSlots = kIndexMask;
constexpr uint32_t kGenerationMask = (1u << (32u - kIndexBits)) - 1;

uint32_t MakeHandle(uint32_t index, uint32_t generation) {
    return (generation << kIndexBits) | index;
}
uint32_t HandleIndex(uint32_t handle) { return handle & kIndexMask; }
uint32_t HandleGeneration(uint32_t handle) { return handle >> kIndexBits; }

std::string HandleText(uint32_t handle) { return std::to_string(handle); }

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Takes a slot from the free list or grows the list; kMaxSlots when the world is full.
template <class Slot>
uint32_t AllocateSlot(std::vector<Slot>& slots, std::vector<uint32_t>& freeSlots) {
    if (!freeSlots.empty()) {
        uint32_t index = freeSlots.back();
        freeSlots.pop_back();
        return index;
    }
    if (slots.size() >= kMaxSlots) {
        return kMaxSlots;
    }
    slots.emplace_back();
    return static_cast<uint32_t>(slots.size() - 1);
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

bool PhysicsWorld::PairLess(const Pair& x, const Pair& y) {
    if (x.orderA != y.orderA) {
        return x.orderA < y.orderA;
    }
    if (x.orderB != y.orderB) {
        return x.orderB < y.orderB;
    }
    if (x.a != y.a) {
        return x.a < y.a;
    }
    return x.b < y.b;
}

int PhysicsWorld::BodySlotOf(BodyId id) const {
    uint32_t index = HandleIndex(id);
    if (index >= bodies_.size()) {
        return -1;
    }
    const BodySlot& slot = bodies_[index];
    if (!slot.alive || slot.generation != HandleGeneration(id)) {
        return -1;
    }
    return static_cast<int>(index);
}

int PhysicsWorld::ColliderSlotOf(ColliderId id) const {
    uint32_t index = HandleIndex(id);
    if (index >= colliders_.size()) {
        return -1;
    }
    const ColliderSlot& slot = colliders_[index];
    if (!slot.alive || slot.generation != HandleGeneration(id)) {
        return -1;
    }
    return static_cast<int>(index);
}

// ---- Bodies ------------------------------------------------------------------------------------

BodyId PhysicsWorld::AddBody(const BodyState& state) {
    if (!IsFinite(state.position) || !IsFinite(state.velocity)) {
        Log::Error("PhysicsWorld.AddBody: position or velocity is not finite; body not added");
        return kNoBody;
    }
    uint32_t index = AllocateSlot(bodies_, freeBodies_);
    if (index == kMaxSlots) {
        Log::Error("PhysicsWorld.AddBody: the world holds the most bodies it can; body not added");
        return kNoBody;
    }
    BodySlot& slot = bodies_[index];
    slot.state = state;
    slot.alive = true;
    slot.reported = false;
    ++bodyCount_;
    return MakeHandle(index, slot.generation);
}

void PhysicsWorld::RemoveBody(BodyId id) {
    int index = BodySlotOf(id);
    if (index < 0) {
        Log::Error("PhysicsWorld.RemoveBody: no body with handle " + HandleText(id));
        return;
    }
    BodySlot& slot = bodies_[index];
    slot.alive = false;
    slot.state = BodyState{};
    slot.generation = (slot.generation + 1) & kGenerationMask;
    freeBodies_.push_back(static_cast<uint32_t>(index));
    --bodyCount_;
}

bool PhysicsWorld::HasBody(BodyId id) const { return BodySlotOf(id) >= 0; }

BodyState& PhysicsWorld::Body(BodyId id) {
    int index = BodySlotOf(id);
    if (index < 0) {
        Log::Error("PhysicsWorld.Body: no body with handle " + HandleText(id));
        scratchBody_ = BodyState{};
        return scratchBody_;
    }
    return bodies_[index].state;
}

const BodyState& PhysicsWorld::Body(BodyId id) const {
    static const BodyState kNone{};
    int index = BodySlotOf(id);
    if (index < 0) {
        Log::Error("PhysicsWorld.Body: no body with handle " + HandleText(id));
        return kNone;
    }
    return bodies_[index].state;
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
    uint32_t index = AllocateSlot(colliders_, freeColliders_);
    if (index == kMaxSlots) {
        Log::Error(
            "PhysicsWorld.AddCollider: the world holds the most colliders it can; collider not "
            "added");
        return kNoCollider;
    }
    ColliderSlot& slot = colliders_[index];
    slot.desc = desc;
    slot.alive = true;
    slot.reported = false;
    ++colliderCount_;
    return MakeHandle(index, slot.generation);
}

void PhysicsWorld::RemoveCollider(ColliderId id, std::vector<ColliderId>& endedWith) {
    int index = ColliderSlotOf(id);
    if (index < 0) {
        Log::Error("PhysicsWorld.RemoveCollider: no collider with handle " + HandleText(id));
        return;
    }
    if (livePairs_ > 0) {
        if (!adjacencyValid_) {
            BuildAdjacency();
        }
        size_t slot = static_cast<size_t>(index);
        if (slot + 1 < adjStart_.size()) {
            size_t first = endedWith.size();
            for (uint32_t e = adjStart_[slot]; e < adjStart_[slot + 1]; ++e) {
                Pair& p = pairs_[adjPairs_[e]];
                // The listing may still name an earlier occupant of the slot, already ended.
                if (p.a != id && p.b != id) {
                    continue;
                }
                endedWith.push_back(p.a == id ? p.b : p.a);
                p.a = kNoCollider;
                p.b = kNoCollider;
                --livePairs_;
            }
            auto orderOf = [this](ColliderId c) {
                return colliders_[HandleIndex(c)].desc.order;
            };
            std::sort(endedWith.begin() + static_cast<std::ptrdiff_t>(first), endedWith.end(),
                      [&](ColliderId x, ColliderId y) {
                          uint64_t ox = orderOf(x);
                          uint64_t oy = orderOf(y);
                          return ox != oy ? ox < oy : x < y;
                      });
        }
    }
    ColliderSlot& slot = colliders_[index];
    slot.alive = false;
    slot.desc = ColliderDesc{};
    slot.generation = (slot.generation + 1) & kGenerationMask;
    freeColliders_.push_back(static_cast<uint32_t>(index));
    --colliderCount_;
}

bool PhysicsWorld::HasCollider(ColliderId id) const { return ColliderSlotOf(id) >= 0; }

ColliderDesc& PhysicsWorld::Collider(ColliderId id) {
    int index = ColliderSlotOf(id);
    if (index < 0) {
        Log::Error("PhysicsWorld.Collider: no collider with handle " + HandleText(id));
        scratchCollider_ = ColliderDesc{};
        return scratchCollider_;
    }
    return colliders_[index].desc;
}

const ColliderDesc& PhysicsWorld::Collider(ColliderId id) const {
    static const ColliderDesc kNone{};
    int index = ColliderSlotOf(id);
    if (index < 0) {
        Log::Error("PhysicsWorld.Collider: no collider with handle " + HandleText(id));
        return kNone;
    }
    return colliders_[index].desc;
}

void PhysicsWorld::BuildAdjacency() {
    adjStart_.assign(colliders_.size() + 1, 0);
    for (const Pair& p : pairs_) {
        if (p.a == kNoCollider) {
            continue;
        }
        ++adjStart_[HandleIndex(p.a) + 1];
        ++adjStart_[HandleIndex(p.b) + 1];
    }
    for (size_t i = 1; i < adjStart_.size(); ++i) {
        adjStart_[i] += adjStart_[i - 1];
    }
    adjPairs_.resize(adjStart_.back());
    query_.assign(adjStart_.begin(), adjStart_.end() - 1);  // fill cursors
    for (size_t i = 0; i < pairs_.size(); ++i) {
        const Pair& p = pairs_[i];
        if (p.a == kNoCollider) {
            continue;
        }
        adjPairs_[query_[HandleIndex(p.a)]++] = static_cast<uint32_t>(i);
        adjPairs_[query_[HandleIndex(p.b)]++] = static_cast<uint32_t>(i);
    }
    adjacencyValid_ = true;
}

void PhysicsWorld::GetPairs(std::vector<PhysicsPair>& out) const {
    out.clear();
    for (const Pair& p : pairs_) {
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

PhysicsWorld::Pair PhysicsWorld::MakePair(const StepCollider& x, const StepCollider& y) const {
    bool xFirst = x.order != y.order ? x.order < y.order : x.id < y.id;
    const StepCollider& a = xFirst ? x : y;
    const StepCollider& b = xFirst ? y : x;
    return Pair{a.order, b.order, a.id, b.id};
}

void PhysicsWorld::RefreshPairs(std::vector<Pair>& pairs) const {
    // Drop what ended, and re-key by the current orders (an order may have been edited).
    size_t kept = 0;
    for (const Pair& old : pairs) {
        if (old.a == kNoCollider) {
            continue;
        }
        int slotA = ColliderSlotOf(old.a);
        int slotB = ColliderSlotOf(old.b);
        if (slotA < 0 || slotB < 0) {
            continue;
        }
        Pair p{colliders_[slotA].desc.order, colliders_[slotB].desc.order, old.a, old.b};
        if (p.orderB < p.orderA || (p.orderB == p.orderA && p.b < p.a)) {
            std::swap(p.orderA, p.orderB);
            std::swap(p.a, p.b);
        }
        pairs[kept++] = p;
    }
    pairs.resize(kept);
    if (!std::is_sorted(pairs.begin(), pairs.end(), PairLess)) {
        std::sort(pairs.begin(), pairs.end(), PairLess);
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
                Log::Error("PhysicsWorld.Step: body " +
                           HandleText(MakeHandle(static_cast<uint32_t>(b), slot.generation)) +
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

void PhysicsWorld::GatherColliders() {
    step_.clear();
    statics_.clear();
    bodyColStart_.assign(bodies_.size() + 1, 0);
    for (size_t c = 0; c < colliders_.size(); ++c) {
        ColliderSlot& slot = colliders_[c];
        if (!slot.alive) {
            continue;
        }
        const ColliderDesc& desc = slot.desc;
        ColliderId id = MakeHandle(static_cast<uint32_t>(c), slot.generation);
        const char* problem = DescProblem(desc);
        uint32_t body = kNoBody;
        if (problem == nullptr && desc.body != kNoBody) {
            int b = BodySlotOf(desc.body);
            if (b < 0) {
                problem = "its body was removed";
            } else if (!bodyValid_[b]) {
                problem = "its body's position or velocity is not finite";
            } else {
                body = static_cast<uint32_t>(b);
            }
        }
        if (problem != nullptr) {
            if (!slot.reported) {
                Log::Error("PhysicsWorld.Step: collider " + HandleText(id) +
                           " is left out of the step: " + problem);
                slot.reported = true;
            }
            continue;
        }
        slot.reported = false;

        StepCollider sc;
        sc.shape.kind = desc.kind;
        sc.shape.radius = desc.radius;
        sc.shape.half = desc.halfExtents;
        sc.shape.centre = desc.offset;
        sc.offset = desc.offset;
        sc.order = desc.order;
        sc.id = id;
        sc.body = body;
        sc.layerBit = 1u << desc.layer;
        sc.layerMask = layerMasks_[desc.layer];
        sc.trigger = desc.isTrigger;
        sc.dynamic = body != kNoBody && !bodies_[body].state.kinematic;
        if (body == kNoBody) {
            if (!sc.trigger) {
                statics_.push_back(static_cast<uint32_t>(step_.size()));
            }
        } else {
            ++bodyColStart_[body + 1];
        }
        step_.push_back(sc);
    }
    // Group the body colliders by body (counting sort).
    for (size_t b = 1; b < bodyColStart_.size(); ++b) {
        bodyColStart_[b] += bodyColStart_[b - 1];
    }
    bodyCols_.resize(bodyColStart_.back());
    candidates_.assign(bodyColStart_.begin(), bodyColStart_.end() - 1);  // fill cursors
    for (size_t k = 0; k < step_.size(); ++k) {
        if (step_[k].body != kNoBody) {
            bodyCols_[candidates_[step_[k].body]++] = static_cast<uint32_t>(k);
        }
    }
}

void PhysicsWorld::Resolve() {
    if (statics_.empty()) {
        return;
    }
    staticBounds_.clear();
    for (uint32_t s : statics_) {
        staticBounds_.push_back(ShapeBounds(step_[s].shape, 0.0f));
    }
    staticBroad_.Build(staticBounds_);

    auto byOrder = [this](uint32_t x, uint32_t y) {
        const StepCollider& cx = step_[x];
        const StepCollider& cy = step_[y];
        return cx.order != cy.order ? cx.order < cy.order : cx.id < cy.id;
    };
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
            const StepCollider& c = step_[bodyCols_[k]];
            if (c.trigger) {
                continue;
            }
            Shape moved = c.shape;
            moved.centre = body.position + c.offset;
            Vec3 reach = ShapeHalfSize(moved) * 2.0f;
            query_.clear();
            staticBroad_.Query(Aabb{moved.centre - reach, moved.centre + reach}, query_);
            for (uint32_t q : query_) {
                candidates_.push_back(statics_[q]);
            }
        }
        if (candidates_.empty()) {
            continue;
        }
        std::sort(candidates_.begin(), candidates_.end(), byOrder);
        candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
        // The body's solids meet the static solids in creation order, both ways round.
        std::sort(bodyCols_.begin() + begin, bodyCols_.begin() + end, byOrder);

        for (int pass = 0; pass < kResolvePasses; ++pass) {
            bool moved = false;
            for (uint32_t k = begin; k < end; ++k) {
                const StepCollider& c = step_[bodyCols_[k]];
                if (c.trigger) {
                    continue;
                }
                for (uint32_t s : candidates_) {
                    Shape shape = c.shape;
                    shape.centre = body.position + c.offset;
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

void PhysicsWorld::FindPairs() {
    bounds_.resize(step_.size());
    for (size_t k = 0; k < step_.size(); ++k) {
        StepCollider& c = step_[k];
        if (c.body != kNoBody) {
            c.shape.centre = bodies_[c.body].state.position + c.offset;
        }
        // Half the contact offset on every side: solids nearer than the offset share bounds.
        bounds_[k] = ShapeBounds(c.shape, kContactOffset * 0.5f);
    }
    broad_.Build(bounds_);

    newPairs_.clear();
    newContacts_.clear();
    broad_.ForEachPair([this](uint32_t i, uint32_t j) {
        const StepCollider& x = step_[i];
        const StepCollider& y = step_[j];
        // Same body never pairs, and two static colliders share "no body".
        if ((x.layerMask & y.layerBit) == 0 || x.body == y.body) {
            return;
        }
        if (x.trigger || y.trigger) {
            if (ShapesWithin(x.shape, y.shape, 0.0f)) {
                newPairs_.push_back(MakePair(x, y));
            }
        } else if (x.dynamic || y.dynamic) {
            if (ShapesWithin(x.shape, y.shape, kContactOffset)) {
                newContacts_.push_back(MakePair(x, y));
            }
        }
    });
    std::sort(newPairs_.begin(), newPairs_.end(), PairLess);
    std::sort(newContacts_.begin(), newContacts_.end(), PairLess);
}

void PhysicsWorld::Step(float dt, std::vector<PhysicsEvent>& events) {
    events.clear();
    if (!std::isfinite(dt) || dt < 0.0f) {
        Log::Error("PhysicsWorld.Step: time step " + std::to_string(dt) +
                   " is not a finite, non-negative number; step skipped");
        return;
    }
    RefreshPairs(pairs_);
    RefreshPairs(contacts_);
    Integrate(dt);
    GatherColliders();
    Resolve();
    FindPairs();

    // Exits and enters from the difference of two sorted sets, each group in pair order.
    enters_.clear();
    size_t i = 0;
    size_t j = 0;
    while (i < pairs_.size() || j < newPairs_.size()) {
        if (j == newPairs_.size() || (i < pairs_.size() && PairLess(pairs_[i], newPairs_[j]))) {
            events.push_back(PhysicsEvent{PhysicsEventKind::Exit, pairs_[i].a, pairs_[i].b});
            ++i;
        } else if (i == pairs_.size() || PairLess(newPairs_[j], pairs_[i])) {
            enters_.push_back(
                PhysicsEvent{PhysicsEventKind::Enter, newPairs_[j].a, newPairs_[j].b});
            ++j;
        } else {
            ++i;
            ++j;
        }
    }
    events.insert(events.end(), enters_.begin(), enters_.end());
    // Contacts: the touching pairs that did not touch last step.
    i = 0;
    for (const Pair& c : newContacts_) {
        while (i < contacts_.size() && PairLess(contacts_[i], c)) {
            ++i;
        }
        if (i < contacts_.size() && !PairLess(c, contacts_[i])) {
            continue;
        }
        events.push_back(PhysicsEvent{PhysicsEventKind::Contact, c.a, c.b});
    }

    std::swap(pairs_, newPairs_);
    std::swap(contacts_, newContacts_);
    livePairs_ = pairs_.size();
    adjacencyValid_ = false;
}

}  // namespace engine
