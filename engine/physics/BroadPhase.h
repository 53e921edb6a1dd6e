#pragma once
// Finds the pairs of overlapping bounds among thousands of boxes in near-linear time.
//
// A stack of uniform grids over the XZ plane (the arena is flat; y is only compared box by box),
// rebuilt from scratch by every Build. Level 0's cells follow the median box width and each
// level's cells are twice as wide as the one below; a box goes to the lowest level whose cells
// are wider than it, into the one cell holding its lower corner (a counting sort, the bounds
// copied in cell order, one array per bound, so a cell's boxes sit side by side and are tested
// four at a time). Two boxes of one level can then only meet when their cells are neighbours,
// and each level scans its cells against the forward half of their neighbours; a box also meets
// the boxes of every finer level in the cells its bounds reach, widened back by that level's
// widest box. Every overlapping pair comes out exactly once, with no bookkeeping of pairs already
// seen, and the few huge boxes (floor, walls, large volumes) sit alone in their own levels. Each
// level's grid covers its boxes' corners with at most a few cells per box. Storage is kept
// between builds: a steady stream of builds allocates nothing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/physics/Shapes.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define THRONG_BROADPHASE_SSE 1
#endif

namespace engine {

class BroadPhase {
public:
    struct Stats {
        float cellSize = 0.0f;  // of level 0
        int levels = 0;         // levels holding boxes
        size_t cells = 0;       // over all levels
    };

    // Rebuilds the grids over `boxes`; box i keeps index i in every answer. Every box must be
    // finite with min <= max.
    void Build(std::span<const Aabb> boxes);
    // The same, knowing each box's layer bit and the mask of the layers it meets (symmetric:
    // bits[i] & masks[j] is zero exactly when bits[j] & masks[i] is). The pair answers may then
    // leave out pairs of boxes whose layers do not meet: a level whose boxes' layers none of a
    // box's layers meet is not searched for it.
    void Build(std::span<const Aabb> boxes, std::span<const uint32_t> bits,
               std::span<const uint32_t> masks);

    // Calls visit(i, j) with i < j exactly once for every pair of boxes whose bounds overlap
    // (touching included). The order of the calls depends only on the boxes.
    template <class Visit>
    void ForEachPair(Visit&& visit) const;

    // The same pairs as ForEachPair, as visit(a, b) with positions in the build's cell order (a
    // and b in either order): callers that copy their per-box data into that order read it from
    // neighbouring memory. Box index of a position: BoxAt().
    template <class Visit>
    void ForEachSortedPair(Visit&& visit) const;
    // The same pairs again, a batch at a time: visit(a, bs, count) with count > 0 positions bs
    // of boxes meeting the box at position a. The bounds tests run without a branch per test
    // (the hits are gathered first), so the callers' loop over a batch is the only data-driven
    // branch left. The boxes come in cell order, each box's batches one after another, and a
    // box's partners in the order: those after it, ascending, then those before it (in finer
    // levels), ascending.
    template <class Visit>
    void ForEachSortedBatch(Visit&& visit) const;
    uint32_t BoxAt(uint32_t position) const { return indexOf_[position]; }
    // Box indices in the build's cell order (BoxAt for every position).
    std::span<const uint32_t> CellOrder() const { return indexOf_; }

    // Appends to `out` the index of every box overlapping `query` (touching included), each once.
    void Query(const Aabb& query, std::vector<uint32_t>& out) const;

    const Stats& GetStats() const { return stats_; }

    // Level 0's cell size as a multiple of the median box width; takes effect at the next Build.
    void SetCellFactor(float factor) { cellFactor_ = factor; }

    static constexpr int kMaxLevels = 32;

private:
    struct Level {
        double originX = 0.0;
        double originZ = 0.0;
        double cell = 0.0;
        double inv = 0.0;
        double reach = 0.0;  // its widest box's width, with margin: how far a box's lower
                             // corner can lie before the lower edge of a box it meets
        int nx = 0;
        int nz = 0;
        uint32_t cellBase = 0;  // first cell in cellStart_
        uint32_t count = 0;
        float maxWidth = 0.0f;
        float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;  // of the boxes' lower corners
        uint32_t bits = 0;                                         // union of its boxes' layer bits
    };
    // A box's cell in its level.
    struct CellOf {
        int32_t cx = 0;
        int32_t cz = 0;
    };

    // The column or row of `v` in a level, clamped to its grid.
    static int ClampedCell(double v, double origin, double inv, int count) {
        double t = (v - origin) * inv;
        if (!(t > 0.0)) {
            return 0;
        }
        if (t >= static_cast<double>(count - 1)) {
            return count - 1;
        }
        return static_cast<int>(t);
    }

    // Hits of one box, handed to the caller a batch at a time. Room for one group of 4 more.
    static constexpr uint32_t kBatch = 256;
    static constexpr uint32_t kGroup = 4;
    struct Hits {
        uint32_t count = 0;
        alignas(16) uint32_t at[kBatch + kGroup];
    };
    // The bounds of the box at position `si`, ready for the group test.
    struct Probe {
#if defined(THRONG_BROADPHASE_SSE)
        __m128 minX, minZ, minY, maxX, maxZ, maxY;
#else
        float minX, minZ, minY, maxX, maxZ, maxY;
#endif
    };
    Probe ProbeOf(uint32_t si) const;
    // Which of the 4 boxes at positions k..k+3 meet `p`, as bits 0..3 (all 4 read; the caller
    // masks off those past its range).
    [[gnu::always_inline]] uint32_t GroupHits(const Probe& p, uint32_t k) const;
    // Gathers into `hits` the positions in [begin, end) whose boxes meet box `si`, handing a
    // full buffer to visit(si, at, count). Tests 4 boxes at a time: a short run costs one pass
    // whatever its length up to 4, which keeps the loop's exit predictable.
    template <class Visit>
    [[gnu::always_inline]] void Against(uint32_t si, const Probe& p, uint32_t begin, uint32_t end,
                                        Hits& hits, Visit& visit) const;

    float MedianWidth(std::span<const Aabb> boxes);

#if defined(THRONG_BROADPHASE_SSE)
    // For each 4-bit hit mask, the lanes that hit, first to last (the rest 0), and their count.
    alignas(16) static constexpr uint32_t kLaneOrder[16][4] = {
        {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0},
        {1, 2, 0, 0}, {0, 1, 2, 0}, {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0},
        {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3}};
    static constexpr uint8_t kLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
#endif

    float cellFactor_ = 1.0f;
    float lastMedian_ = 0.0f;

    std::vector<CellOf> cellOfBox_;  // by box index
    std::vector<uint8_t> levelOf_;
    std::vector<float> widths_;  // scratch of MedianWidth
    Level levels_[kMaxLevels];
    // Per cell of every level, offsets into the sorted boxes; then the end, twice.
    std::vector<uint32_t> cellStart_;
    // The boxes in cell order, one array per bound, and kGroup entries of padding: a group test
    // may start at the end of the boxes (an empty run) and reads 4 entries.
    std::vector<float> minX_, minZ_, minY_, maxX_, maxZ_, maxY_;
    std::vector<CellOf> cellAt_;     // cell of each sorted box
    std::vector<uint32_t> indexOf_;  // box index of each sorted box
    std::vector<uint32_t> maskOf_;   // layer mask of each sorted box (all layers by default)
    Stats stats_;
};

inline BroadPhase::Probe BroadPhase::ProbeOf(uint32_t si) const {
#if defined(THRONG_BROADPHASE_SSE)
    return Probe{_mm_set1_ps(minX_[si]), _mm_set1_ps(minZ_[si]), _mm_set1_ps(minY_[si]),
                 _mm_set1_ps(maxX_[si]), _mm_set1_ps(maxZ_[si]), _mm_set1_ps(maxY_[si])};
#else
    return Probe{minX_[si], minZ_[si], minY_[si], maxX_[si], maxZ_[si], maxY_[si]};
#endif
}

inline uint32_t BroadPhase::GroupHits(const Probe& p, uint32_t k) const {
#if defined(THRONG_BROADPHASE_SSE)
    // Inclusive: p.min <= b.max and b.min <= p.max on every axis.
    __m128 m = _mm_and_ps(_mm_cmple_ps(p.minX, _mm_loadu_ps(&maxX_[k])),
                          _mm_cmple_ps(_mm_loadu_ps(&minX_[k]), p.maxX));
    m = _mm_and_ps(m, _mm_cmple_ps(p.minZ, _mm_loadu_ps(&maxZ_[k])));
    m = _mm_and_ps(m, _mm_cmple_ps(_mm_loadu_ps(&minZ_[k]), p.maxZ));
    m = _mm_and_ps(m, _mm_cmple_ps(p.minY, _mm_loadu_ps(&maxY_[k])));
    m = _mm_and_ps(m, _mm_cmple_ps(_mm_loadu_ps(&minY_[k]), p.maxY));
    return static_cast<uint32_t>(_mm_movemask_ps(m));
#else
    uint32_t bits = 0;
    for (uint32_t i = 0; i < kGroup; ++i) {
        uint32_t j = k + i;
        // All six tests, no early out: the loop stays free of branches.
        uint32_t hit =
            static_cast<uint32_t>(p.minX <= maxX_[j]) & static_cast<uint32_t>(minX_[j] <= p.maxX) &
            static_cast<uint32_t>(p.minZ <= maxZ_[j]) & static_cast<uint32_t>(minZ_[j] <= p.maxZ) &
            static_cast<uint32_t>(p.minY <= maxY_[j]) & static_cast<uint32_t>(minY_[j] <= p.maxY);
        bits |= hit << i;
    }
    return bits;
#endif
}

template <class Visit>
inline void BroadPhase::Against(uint32_t si, const Probe& p, uint32_t begin, uint32_t end,
                                Hits& hits, Visit& visit) const {
    // Most runs hold at most 4 boxes: the first group is tested whatever the length (an empty
    // run keeps no lane; the padding makes the reads safe), so the loop after it is rarely
    // entered and its branch stays predictable.
    uint32_t k = begin;
    do {
        if (hits.count > kBatch - kGroup) {
            visit(si, static_cast<const uint32_t*>(hits.at), hits.count);
            hits.count = 0;
        }
        // Lanes past `end` masked off, without a branch.
        uint32_t left = end - k;
        uint32_t keep = 0xFu >> ((kGroup - left) * static_cast<uint32_t>(left < kGroup));
        uint32_t bits = GroupHits(p, k) & keep;
        // Every lane written, the count advanced by the hits: no branch per box.
        uint32_t n = hits.count;
#if defined(THRONG_BROADPHASE_SSE)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(&hits.at[n]),
            _mm_add_epi32(_mm_set1_epi32(static_cast<int>(k)),
                          _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneOrder[bits]))));
        n += kLaneCount[bits];
#else
        hits.at[n] = k;
        n += bits & 1u;
        hits.at[n] = k + 1;
        n += (bits >> 1) & 1u;
        hits.at[n] = k + 2;
        n += (bits >> 2) & 1u;
        hits.at[n] = k + 3;
        n += bits >> 3;
#endif
        hits.count = n;
        k += kGroup;
    } while (k < end);
}

template <class Visit>
void BroadPhase::ForEachPair(Visit&& visit) const {
    ForEachSortedPair([&](uint32_t a, uint32_t b) {
        uint32_t ia = indexOf_[a];
        uint32_t ib = indexOf_[b];
        if (ia < ib) {
            visit(ia, ib);
        } else {
            visit(ib, ia);
        }
    });
}

template <class Visit>
void BroadPhase::ForEachSortedPair(Visit&& visit) const {
    ForEachSortedBatch([&](uint32_t a, const uint32_t* bs, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            visit(a, bs[i]);
        }
    });
}

template <class Visit>
void BroadPhase::ForEachSortedBatch(Visit&& visit) const {
    Hits hits;
    for (int l = 0; l < kMaxLevels; ++l) {
        const Level& lv = levels_[l];
        if (lv.count == 0) {
            continue;
        }
        uint32_t first = cellStart_[lv.cellBase];
        uint32_t last = cellStart_[lv.cellBase + static_cast<uint32_t>(lv.nx * lv.nz)];
        // Whether any level this one searches holds a box on a layer meeting this level's.
        for (uint32_t si = first; si < last; ++si) {
            uint32_t mask = maskOf_[si];
            bool self = (mask & lv.bits) != 0;
            bool finer = false;
            for (int f = 0; f < l; ++f) {
                finer |= (mask & levels_[f].bits) != 0;
            }
            if (!self && !finer) {
                continue;
            }
            Probe probe = ProbeOf(si);
            CellOf at = cellAt_[si];
            // Boxes of one level are less than a cell wide: they meet only in neighbouring
            // cells. Forward half: the rest of this cell and the next one in the row, and the
            // three cells above it in the next row. Skipped when no box of the level is on a
            // layer this one meets.
            if (self) {
                uint32_t row = lv.cellBase + static_cast<uint32_t>(at.cz * lv.nx);
                uint32_t rowEnd = static_cast<uint32_t>(at.cx + 1 < lv.nx ? at.cx + 2 : at.cx + 1);
                Against(si, probe, si + 1, cellStart_[row + rowEnd], hits, visit);
                if (at.cz + 1 < lv.nz) {
                    uint32_t next = row + static_cast<uint32_t>(lv.nx);
                    uint32_t from = static_cast<uint32_t>(at.cx > 0 ? at.cx - 1 : 0);
                    uint32_t to = static_cast<uint32_t>(at.cx + 1 < lv.nx ? at.cx + 2 : at.cx + 1);
                    Against(si, probe, cellStart_[next + from], cellStart_[next + to], hits, visit);
                }
            }
            // Every finer level, in the cells this box reaches (their boxes' lower corners lie
            // at most their widest box's width before this box's lower corner).
            for (int f = 0; f < l && finer; ++f) {
                const Level& fv = levels_[f];
                if ((mask & fv.bits) == 0) {
                    continue;  // also every empty level
                }
                int x0 = ClampedCell(static_cast<double>(minX_[si]) - fv.reach, fv.originX, fv.inv,
                                     fv.nx);
                int x1 = ClampedCell(maxX_[si], fv.originX, fv.inv, fv.nx);
                int z0 = ClampedCell(static_cast<double>(minZ_[si]) - fv.reach, fv.originZ, fv.inv,
                                     fv.nz);
                int z1 = ClampedCell(maxZ_[si], fv.originZ, fv.inv, fv.nz);
                for (int z = z0; z <= z1; ++z) {
                    uint32_t r = fv.cellBase + static_cast<uint32_t>(z * fv.nx);
                    Against(si, probe, cellStart_[r + static_cast<uint32_t>(x0)],
                            cellStart_[r + static_cast<uint32_t>(x1) + 1], hits, visit);
                }
            }
            if (hits.count > 0) {
                visit(si, static_cast<const uint32_t*>(hits.at), hits.count);
                hits.count = 0;
            }
        }
    }
}

}  // namespace engine
