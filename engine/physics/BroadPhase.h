#pragma once
// Finds the pairs of overlapping bounds among thousands of boxes in near-linear time.
//
// A stack of uniform grids over the XZ plane (the arena is flat; y is only compared box by box),
// rebuilt from scratch by every Build. Level 0's cells follow the median box width and each
// level's cells are twice as wide as the one below; a box goes to the lowest level whose cells
// are wider than it, into the one cell holding its lower corner (a counting sort, boxes copied
// in cell order so a cell's boxes sit side by side). Two boxes of one level can then only meet
// when their cells are neighbours, and each level scans its cells against the forward half of
// their neighbours; a box also meets the boxes of every finer level in the cells its bounds
// reach. Every overlapping pair comes out exactly once, with no bookkeeping of pairs already
// seen, and the few huge boxes (floor, walls, large volumes) sit alone in their own levels. Each
// level's grid covers its boxes' corners with at most a few cells per box. Storage is kept
// between builds: a steady stream of builds allocates nothing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/physics/Shapes.h"

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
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
    // branch left.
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
    // A box's bounds with its cell in its level. On the plane, a overlaps b when every lane of
    // a.lo is at most the same lane of b.hi: lo = (minX, minZ, -maxX, -maxZ) and hi = (maxX,
    // maxZ, -minX, -minZ); negation is exact, so this is the plain comparison, four at once.
    struct alignas(16) Proxy {
        float hi[4];
        float lo[4];
        float minY, maxY;
        int32_t cx, cz;
    };
    static Proxy MakeProxy(const Aabb& b);
    struct Level {
        double originX = 0.0;
        double originZ = 0.0;
        double cell = 0.0;
        double inv = 0.0;
        int nx = 0;
        int nz = 0;
        uint32_t cellBase = 0;  // first cell in cellStart_
        uint32_t count = 0;
        float maxWidth = 0.0f;
        float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;  // of the boxes' lower corners
        uint32_t bits = 0;                                         // union of its boxes' layer bits
    };

    static bool OverlapY(const Proxy& a, const Proxy& b) {
        return (a.minY <= b.maxY) & (b.minY <= a.maxY);
    }
    static bool Overlap(const Proxy& a, const Proxy& b) {
        return (a.lo[0] <= b.hi[0]) & (a.lo[1] <= b.hi[1]) & (a.lo[2] <= b.hi[2]) &
               (a.lo[3] <= b.hi[3]) & OverlapY(a, b);
    }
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

    // Hits of one box, handed to the caller a batch at a time.
    static constexpr uint32_t kBatch = 256;
    struct Hits {
        uint32_t count = 0;
        uint32_t at[kBatch];
    };
    // Gathers into `hits` the positions in sorted_[begin, end) whose boxes meet box `si` (a
    // position in sorted_), handing a full buffer to visit(si, at, count).
    template <class Visit>
    [[gnu::always_inline]] void Against(uint32_t si, uint32_t begin, uint32_t end, Hits& hits,
                                        Visit& visit) const;

    float cellFactor_ = 1.0f;

    std::vector<Proxy> proxies_;  // by box index
    std::vector<uint8_t> levelOf_;
    std::vector<float> widths_;
    Level levels_[kMaxLevels];
    std::vector<uint32_t> cellStart_;  // per cell of every level, offsets into sorted_; one more
    std::vector<uint32_t> cursor_;
    std::vector<Proxy> sorted_;      // boxes in cell order
    std::vector<uint32_t> indexOf_;  // box index of each sorted_ entry
    std::vector<uint32_t> maskOf_;   // layer mask of each sorted_ entry (all layers by default)
    Stats stats_;
};

template <class Visit>
inline void BroadPhase::Against(uint32_t si, uint32_t begin, uint32_t end, Hits& hits,
                                Visit& visit) const {
    const Proxy* boxes = sorted_.data();
    const Proxy& a = boxes[si];
#if defined(THRONG_BROADPHASE_SSE)
    __m128 lo = _mm_load_ps(a.lo);
#endif
    while (begin < end) {
        if (hits.count == kBatch) {
            visit(si, static_cast<const uint32_t*>(hits.at), hits.count);
            hits.count = 0;
        }
        uint32_t stop = end - begin < kBatch - hits.count ? end : begin + (kBatch - hits.count);
        uint32_t n = hits.count;
        for (uint32_t k = begin; k < stop; ++k) {
#if defined(THRONG_BROADPHASE_SSE)
            bool hit = (_mm_movemask_ps(_mm_cmple_ps(lo, _mm_load_ps(boxes[k].hi))) == 0xF) &
                       OverlapY(a, boxes[k]);
#else
            bool hit = Overlap(a, boxes[k]);
#endif
            // Written every time, kept only on a hit: no branch to mispredict.
            hits.at[n] = k;
            n += hit ? 1u : 0u;
        }
        hits.count = n;
        begin = stop;
    }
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
        for (uint32_t si = first; si < last; ++si) {
            const Proxy& p = sorted_[si];
            uint32_t mask = maskOf_[si];
            // Boxes of one level are less than a cell wide: they meet only in neighbouring
            // cells. Forward half: the rest of this cell and the next one in the row, and the
            // three cells above it in the next row. Skipped when no box of the level is on a
            // layer this one meets.
            if ((mask & lv.bits) != 0) {
                uint32_t row = lv.cellBase + static_cast<uint32_t>(p.cz * lv.nx);
                uint32_t rowEnd = static_cast<uint32_t>(p.cx + 1 < lv.nx ? p.cx + 2 : p.cx + 1);
                Against(si, si + 1, cellStart_[row + rowEnd], hits, visit);
                if (p.cz + 1 < lv.nz) {
                    uint32_t next = row + static_cast<uint32_t>(lv.nx);
                    uint32_t from = static_cast<uint32_t>(p.cx > 0 ? p.cx - 1 : 0);
                    uint32_t to = static_cast<uint32_t>(p.cx + 1 < lv.nx ? p.cx + 2 : p.cx + 1);
                    Against(si, cellStart_[next + from], cellStart_[next + to], hits, visit);
                }
            }
            // Every finer level, in the cells this box reaches (their boxes' lower corners lie
            // at most one of their cells before this box's lower corner).
            for (int f = 0; f < l; ++f) {
                const Level& fv = levels_[f];
                if (fv.count == 0 || (mask & fv.bits) == 0) {
                    continue;
                }
                // lo[0], lo[1]: the box's lower corner; hi[0], hi[1]: its upper one.
                int x0 =
                    ClampedCell(static_cast<double>(p.lo[0]) - fv.cell, fv.originX, fv.inv, fv.nx);
                int x1 = ClampedCell(p.hi[0], fv.originX, fv.inv, fv.nx);
                int z0 =
                    ClampedCell(static_cast<double>(p.lo[1]) - fv.cell, fv.originZ, fv.inv, fv.nz);
                int z1 = ClampedCell(p.hi[1], fv.originZ, fv.inv, fv.nz);
                for (int z = z0; z <= z1; ++z) {
                    uint32_t r = fv.cellBase + static_cast<uint32_t>(z * fv.nx);
                    Against(si, cellStart_[r + static_cast<uint32_t>(x0)],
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
