#pragma once
// Finds the pairs of overlapping bounds among thousands of boxes in near-linear time.
//
// A uniform grid over the XZ plane (the arena is flat; y is left to the exact test), rebuilt
// from scratch by every Build: the cell size follows the median box width, the grid covers the
// bounds of the boxes and holds at most a few cells per box, and each box is listed, by a
// counting sort, in every cell it covers. A pair is reported only from the cell that holds the
// lower corner of the two boxes' intersection, so it comes out exactly once. Boxes much wider
// than a cell (the floor, walls, huge volumes) stay out of the grid and are tested against every
// box. Storage is kept between builds: a steady stream of builds allocates nothing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/physics/Shapes.h"

namespace engine {

class BroadPhase {
public:
    struct Stats {
        float cellSize = 0.0f;
        int cellsX = 0;
        int cellsZ = 0;
        size_t entries = 0;  // box-in-cell listings
        size_t large = 0;    // boxes kept out of the grid
    };

    // Rebuilds the grid over `boxes`; box i keeps index i in every answer. Every box must be
    // finite with min <= max.
    void Build(std::span<const Aabb> boxes);

    // Calls visit(i, j) with i < j exactly once for every pair of boxes whose bounds overlap
    // (touching included). The order of the calls depends only on the boxes.
    template <class Visit>
    void ForEachPair(Visit&& visit) const;

    // Appends to `out` the index of every box overlapping `query` (touching included), each once.
    void Query(const Aabb& query, std::vector<uint32_t>& out);

    const Stats& GetStats() const { return stats_; }

    // Cell size as a multiple of the median box width, and the width (in cells) above which a
    // box stays out of the grid. Take effect at the next Build.
    void SetCellFactor(float factor) { cellFactor_ = factor; }
    void SetLargeCells(float cells) { largeCells_ = cells; }

private:
    // Bounds flattened for the pair loop, with the box's first cell (cx0 < 0: kept out of the
    // grid).
    struct Proxy {
        float minX, maxX, minZ, maxZ, minY, maxY;
        int32_t cx0, cz0;
    };

    static bool Overlap(const Proxy& a, const Proxy& b) {
        return a.minX <= b.maxX && b.minX <= a.maxX && a.minZ <= b.maxZ && b.minZ <= a.maxZ &&
               a.minY <= b.maxY && b.minY <= a.maxY;
    }

    int CellX(float x) const;
    int CellZ(float z) const;

    float cellFactor_ = 1.0f;
    float largeCells_ = 16.0f;

    std::vector<Proxy> proxies_;
    std::vector<uint32_t> large_;
    std::vector<uint32_t> cellStart_;  // cells + 1 offsets into entries_
    std::vector<uint32_t> cursor_;
    std::vector<uint32_t> entries_;
    std::vector<float> widths_;
    std::vector<uint32_t> stamps_;
    uint32_t stamp_ = 0;

    float originX_ = 0.0f;
    float originZ_ = 0.0f;
    float invCell_ = 1.0f;
    int nx_ = 0;
    int nz_ = 0;
    Stats stats_;
};

template <class Visit>
void BroadPhase::ForEachPair(Visit&& visit) const {
    const Proxy* proxies = proxies_.data();
    const uint32_t* entries = entries_.data();
    for (int cz = 0; cz < nz_; ++cz) {
        for (int cx = 0; cx < nx_; ++cx) {
            size_t cell = static_cast<size_t>(cz) * static_cast<size_t>(nx_) + cx;
            uint32_t begin = cellStart_[cell];
            uint32_t end = cellStart_[cell + 1];
            for (uint32_t a = begin; a + 1 < end; ++a) {
                uint32_t i = entries[a];
                const Proxy& pi = proxies[i];
                for (uint32_t b = a + 1; b < end; ++b) {
                    uint32_t j = entries[b];
                    const Proxy& pj = proxies[j];
                    // Only the cell at the lower corner of the intersection reports the pair.
                    int cornerX = pi.cx0 > pj.cx0 ? pi.cx0 : pj.cx0;
                    int cornerZ = pi.cz0 > pj.cz0 ? pi.cz0 : pj.cz0;
                    if (cornerX != cx || cornerZ != cz || !Overlap(pi, pj)) {
                        continue;
                    }
                    if (i < j) {
                        visit(i, j);
                    } else {
                        visit(j, i);
                    }
                }
            }
        }
    }
    // Boxes kept out of the grid meet every box; a pair of two of them is met once, by the
    // earlier one.
    uint32_t count = static_cast<uint32_t>(proxies_.size());
    for (size_t li = 0; li < large_.size(); ++li) {
        uint32_t l = large_[li];
        const Proxy& pl = proxies[l];
        for (uint32_t j = 0; j < count; ++j) {
            const Proxy& pj = proxies[j];
            if (pj.cx0 < 0 || !Overlap(pl, pj)) {
                continue;
            }
            if (l < j) {
                visit(l, j);
            } else {
                visit(j, l);
            }
        }
        for (size_t lj = li + 1; lj < large_.size(); ++lj) {
            uint32_t j = large_[lj];
            if (!Overlap(pl, proxies[j])) {
                continue;
            }
            if (l < j) {
                visit(l, j);
            } else {
                visit(j, l);
            }
        }
    }
}

}  // namespace engine
