// One step of the physics world: integrate the bodies, gather the colliders taking part, push
// dynamic solids out of static ones, find the overlaps and contacts, and report the changes.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsWorldDetail.h"

namespace engine {
namespace {

using physics_detail::DescProblem;
using physics_detail::HandleText;
using physics_detail::kNone;

// Up to this many static solids, each dynamic body tests them all instead of a grid.
constexpr size_t kStaticScan = 16;

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

void PhysicsWorld::Integrate(float dt) {
    scratch_.bodyValid.assign(bodies_.size(), 0);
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
        scratch_.bodyValid[b] = 1;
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
    scratch_.colliders.resize(most);
    scratch_.offsets.resize(most);
    size_t count = 0;
    scratch_.statics.clear();
    scratch_.bodyColStart.assign(bodies_.size() + 1, 0);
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
            } else if (!scratch_.bodyValid[b]) {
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
        PairCollider& pc = scratch_.colliders[count].pair;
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
                scratch_.statics.push_back(static_cast<uint32_t>(count));
            }
        } else {
            ++scratch_.bodyColStart[body + 1];
        }
        uint32_t slotIndex = colliderSlotOfId_[id];
        uint32_t last = slotIndex < lastPositionOf_.size() ? lastPositionOf_[slotIndex] : kNone;
        scratch_.colliders[count].slot = slotIndex;
        scratch_.colliders[count].lastPosition = last;
        scratch_.offsets[count] = desc.offset;
        ++count;
    }
    scratch_.colliders.resize(count);
    scratch_.offsets.resize(count);
    // Group the body colliders by body (counting sort; each group stays in rank order).
    for (size_t b = 1; b < scratch_.bodyColStart.size(); ++b) {
        scratch_.bodyColStart[b] += scratch_.bodyColStart[b - 1];
    }
    scratch_.bodyCols.resize(scratch_.bodyColStart.back());
    scratch_.cursor.assign(scratch_.bodyColStart.begin(), scratch_.bodyColStart.end() - 1);
    for (size_t k = 0; k < scratch_.colliders.size(); ++k) {
        uint32_t body = scratch_.colliders[k].pair.body;
        if (body != kNoBody) {
            scratch_.bodyCols[scratch_.cursor[body]++] = static_cast<uint32_t>(k);
        }
    }
    return true;
}

void PhysicsWorld::Resolve() {
    if (scratch_.statics.empty()) {
        return;
    }
    scratch_.staticBounds.clear();
    for (uint32_t s : scratch_.statics) {
        scratch_.staticBounds.push_back(ShapeBounds(ShapeOf(scratch_.colliders[s].pair), 0.0f));
    }
    // A handful of static solids (floor and walls) is quicker to test one by one.
    bool grid = scratch_.statics.size() > kStaticScan;
    if (grid) {
        staticBroad_.Build(scratch_.staticBounds);
    }

    for (size_t b = 0; b < bodies_.size(); ++b) {
        if (!scratch_.bodyValid[b] || bodies_[b].state.kinematic) {
            continue;
        }
        uint32_t begin = scratch_.bodyColStart[b];
        uint32_t end = scratch_.bodyColStart[b + 1];
        if (begin == end) {
            continue;
        }
        BodyState& body = bodies_[b].state;
        // Static solids near the body's solids; the query reaches one collider size further out,
        // as a push-out can carry the body about that far.
        scratch_.candidates.clear();
        for (uint32_t k = begin; k < end; ++k) {
            uint32_t c = scratch_.bodyCols[k];
            if ((scratch_.colliders[c].pair.flags & kPairTrigger) != 0) {
                continue;
            }
            Vec3 centre = body.position + scratch_.offsets[c];
            Vec3 reach = ShapeHalfSize(ShapeOf(scratch_.colliders[c].pair)) * 2.0f;
            Aabb near{centre - reach, centre + reach};
            if (grid) {
                scratch_.query.clear();
                staticBroad_.Query(near, scratch_.query);
                for (uint32_t q : scratch_.query) {
                    scratch_.candidates.push_back(scratch_.statics[q]);
                }
            } else {
                for (size_t q = 0; q < scratch_.statics.size(); ++q) {
                    if (AabbsOverlap(near, scratch_.staticBounds[q])) {
                        scratch_.candidates.push_back(scratch_.statics[q]);
                    }
                }
            }
        }
        if (scratch_.candidates.empty()) {
            continue;
        }
        // Step indices follow the orders: the body's solids (already in rank order) meet the
        // static solids in creation order.
        if (scratch_.candidates.size() > 1) {
            std::sort(scratch_.candidates.begin(), scratch_.candidates.end());
            scratch_.candidates.erase(
                std::unique(scratch_.candidates.begin(), scratch_.candidates.end()),
                scratch_.candidates.end());
        }
        // One solid against one static solid is settled by one push; more may push each other
        // back and take further passes.
        int passes = end - begin == 1 && scratch_.candidates.size() == 1 ? 1 : kResolvePasses;
        for (int pass = 0; pass < passes; ++pass) {
            bool moved = false;
            for (uint32_t k = begin; k < end; ++k) {
                uint32_t c = scratch_.bodyCols[k];
                if ((scratch_.colliders[c].pair.flags & kPairTrigger) != 0) {
                    continue;
                }
                for (uint32_t s : scratch_.candidates) {
                    Shape shape = ShapeOf(scratch_.colliders[c].pair);
                    shape.centre = body.position + scratch_.offsets[c];
                    Penetration p = Penetrate(shape, ShapeOf(scratch_.colliders[s].pair));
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
            uint32_t c = scratch_.bodyCols[k];
            scratch_.colliders[c].pair.centre = body.position + scratch_.offsets[c];
        }
    }
}

void PhysicsWorld::FindPairs() {
    size_t n = scratch_.colliders.size();
    scratch_.bounds.resize(n);
    scratch_.layerBits.resize(n);
    scratch_.layerMasksOf.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const PairCollider& c = scratch_.colliders[k].pair;
        // Half the contact offset on every side: solids nearer than the offset share bounds.
        scratch_.bounds[k] = ShapeBounds(ShapeOf(c), kContactOffset * 0.5f);
        scratch_.layerBits[k] = c.layerBit;
        scratch_.layerMasksOf[k] = LayerMaskOf(c);
    }
    broad_.Build(scratch_.bounds, scratch_.layerBits, scratch_.layerMasksOf);
    // Copied in cell order, so a cell's neighbours sit side by side for the pair loop.
    scratch_.pairData.resize(n);
    scratch_.lastPositionAt.resize(n);
    scratch_.cellSlots.resize(n);
    lastPositionOf_.resize(colliders_.size(), kNone);
    std::span<const uint32_t> cellOrder = broad_.CellOrder();
    for (size_t pos = 0; pos < n; ++pos) {
#if defined(__GNUC__)
        // Cell order jumps about the step list: fetch a few colliders ahead.
        constexpr size_t kAhead = 8;
        if (pos + kAhead < n) {
            __builtin_prefetch(&scratch_.colliders[cellOrder[pos + kAhead]]);
        }
#endif
        uint32_t k = cellOrder[pos];
        const StepCollider& sc = scratch_.colliders[k];
        scratch_.pairData[pos] = sc.pair;
        // Where the collider was in the last step's cell order, if it took part.
        uint32_t last = sc.lastPosition;
        scratch_.lastPositionAt[pos] = last < lastSlots_.size() && lastSlots_[last] == sc.slot
                                           ? last
                                           : static_cast<uint32_t>(lastSlots_.size());
        lastPositionOf_[sc.slot] = static_cast<uint32_t>(pos);
        scratch_.cellSlots[pos] = sc.slot;
    }

    // Keys are written at every candidate and kept by advancing the count, so the filter and
    // the exact test cost no branch per candidate; the buffers grow ahead of each batch.
    size_t overlaps = 0;
    size_t contacts = 0;
    const PairCollider* data = scratch_.pairData.data();
    broad_.ForEachSortedBatch([&](uint32_t a, const uint32_t* bs, uint32_t count) {
        // Only grown, never shrunk: no filling of the buffers at every step. Room for every
        // candidate kept, plus the spare lanes of a last group of 4, which write past them.
        size_t room = count + 4;
        if (overlaps + room > scratch_.foundPairs.size()) {
            scratch_.foundPairs.resize(std::max(scratch_.foundPairs.size() * 2, overlaps + room));
        }
        if (contacts + room > scratch_.foundContacts.size()) {
            scratch_.foundContacts.resize(
                std::max(scratch_.foundContacts.size() * 2, contacts + room));
        }
        uint64_t* overlapOut = scratch_.foundPairs.data();
        uint64_t* contactOut = scratch_.foundContacts.data();
        TestBatch(data, a, LayerMaskOf(data[a]), bs, count, overlapOut, overlaps, contactOut,
                  contacts);
    });
    TrackPairs(scratch_.foundPairs.data(), overlaps, overlaps_, scratch_.enterKeys,
               &scratch_.exitKeys);
    TrackPairs(scratch_.foundContacts.data(), contacts, contacts_, scratch_.touchKeys, nullptr);
    livePairs_ = overlaps;
    std::swap(lastSlots_, scratch_.cellSlots);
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
    AddEvents(PhysicsEventKind::Exit, scratch_.exitKeys, events);
    AddEvents(PhysicsEventKind::Enter, scratch_.enterKeys, events);
    // Contacts: the touching pairs that did not touch last step.
    AddEvents(PhysicsEventKind::Contact, scratch_.touchKeys, events);
}

}  // namespace engine
