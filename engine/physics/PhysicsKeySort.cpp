// The order of the physics world's events: colliders ranked by creation order, pair keys of
// two ranks, and the radix sort that puts a step's keys in order.
#include <algorithm>
#include <bit>
#include <utility>

#include "engine/physics/PhysicsWorld.h"

namespace engine {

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
            scratch_.merge.resize(byOrder_.size() + lateOrder_.size());
            std::merge(byOrder_.begin(), byOrder_.end(), lateOrder_.begin(), lateOrder_.end(),
                       scratch_.merge.begin(), less);
            std::swap(byOrder_, scratch_.merge);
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
    scratch_.sortInput.assign(keys.begin(), keys.end());
    SortKeys(scratch_.sortInput.data(), scratch_.sortInput.size(), keys);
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
    scratch_.sortScratch.resize(count);
    const uint64_t* from = in;
    // The last pass writes `out`.
    uint64_t* to = passes % 2 == 1 ? out.data() : scratch_.sortScratch.data();
    // Every pass's digit counts from one read of the input (a pass only reorders the keys, so
    // the counts of a later digit are the same), turned into offsets.
    size_t buckets = size_t{1} << digitBits;
    scratch_.radixCounts.assign(buckets * static_cast<size_t>(passes), 0u);
    uint32_t* counts = scratch_.radixCounts.data();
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
        uint32_t* c = scratch_.radixCounts.data() + buckets * static_cast<size_t>(pass);
        for (size_t d = 0; d < buckets; ++d) {
            uint32_t n = c[d];
            c[d] = sum;
            sum += n;
        }
    }
    for (int pass = 0; pass < passes; ++pass) {
        int shift = pass * digitBits;
        uint32_t* slot = scratch_.radixCounts.data() + buckets * static_cast<size_t>(pass);
        for (size_t i = 0; i < count; ++i) {
            uint64_t k = from[i];
            to[slot[(k >> shift) & digitMask]++] = k;
        }
        from = to;
        to = to == out.data() ? scratch_.sortScratch.data() : out.data();
    }
}

void PhysicsWorld::AddEvents(PhysicsEventKind kind, const std::vector<uint64_t>& keys,
                             std::vector<PhysicsEvent>& events) {
    // Every collider of a pair in force is live, so ranked.
    scratch_.eventKeys.clear();
    for (uint64_t key : keys) {
        uint64_t rx = rankOfSlot_[key >> 32];
        uint64_t ry = rankOfSlot_[key & 0xFFFFFFFFu];
        scratch_.eventKeys.push_back(rx < ry ? (rx << rankBits_) | ry : (ry << rankBits_) | rx);
    }
    SortKeys(scratch_.eventKeys);
    uint64_t mask = (uint64_t{1} << rankBits_) - 1;
    for (uint64_t key : scratch_.eventKeys) {
        events.push_back(PhysicsEvent{kind, byOrder_[key >> rankBits_], byOrder_[key & mask]});
    }
}

}  // namespace engine
