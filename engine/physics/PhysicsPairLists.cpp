// The physics world's pair lists: a step's overlaps and contacts by cell-order position, and
// their matching against the last step's to tell the pairs that began and ended.
#include <algorithm>
#include <bit>
#include <utility>

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsWorldDetail.h"

namespace engine {
namespace {
using physics_detail::kNone;
}  // namespace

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
    spareLists_.Build(keys, count, scratch_.cellSlots.size(), lists, scratch_.lastPositionAt.data(),
                      began);
    for (uint64_t& key : began) {
        key =
            (uint64_t{scratch_.cellSlots[key >> 32]} << 32) | scratch_.cellSlots[key & 0xFFFFFFFFu];
    }
    // The pairs of the last step not found again (and not ended by a removal) ended: the
    // entries still in force, gathered without a branch per entry.
    if (ended != nullptr) {
        size_t entries = lists.Entries();
        scratch_.endedEntries.resize(entries + 1);
        uint32_t* out = scratch_.endedEntries.data();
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
