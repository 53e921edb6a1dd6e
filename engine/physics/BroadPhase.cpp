#include "engine/physics/BroadPhase.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace engine {
namespace {

// A box belongs to a level whose cells are wider than it by this factor, so rounding can never
// put two touching boxes of one level two cells apart.
constexpr float kFit = 1.001f;
// Level 0's cells are this much wider than the median box, so the typical box fits them.
constexpr float kMedianMargin = 1.01f;
// Cell size when the boxes are points (median width 0); the cap on cells then sets the size.
constexpr float kMinCellSize = 1e-3f;
// A level's grid never has more than this many cells per box in it, whatever the spread.
constexpr double kCellsPerBox = 4.0;
constexpr double kMinCells = 16.0;

float Width(const Aabb& box) {
    return std::max(box.max.x - box.min.x, box.max.z - box.min.z);
}

// The lowest level l whose nominal cells, base * 2^l, are at least `need` wide (at most the top
// level), from the floats' exponents and mantissas, with no loop: with need = mn * 2^en and
// base = mb * 2^eb (mantissas in [1, 2)), l = en - eb, one more when mn > mb. `base` is positive
// and normal; a need at most base gives level 0.
int LevelFor(float need, float base) {
    uint32_t n = std::bit_cast<uint32_t>(need);
    uint32_t b = std::bit_cast<uint32_t>(base);
    int l = static_cast<int>(n >> 23) - static_cast<int>(b >> 23) +
            static_cast<int>((n & 0x7FFFFFu) > (b & 0x7FFFFFu));
    l = std::min(l, BroadPhase::kMaxLevels - 1);
    return need > base ? l : 0;
}

}  // namespace

// The median of the boxes' widths. Widths change little between builds: when last build's
// median is still the median (fewer than half the widths below it, more than half at most it),
// it is taken without a selection.
float BroadPhase::MedianWidth(std::span<const Aabb> boxes) {
    size_t n = boxes.size();
    size_t half = n / 2;
    float m = lastMedian_;
    size_t below = 0;
    size_t upTo = 0;
    for (const Aabb& b : boxes) {
        float w = Width(b);
        below += w < m ? 1u : 0u;
        upTo += w <= m ? 1u : 0u;
    }
    if (below <= half && half < upTo) {
        return m;
    }
    widths_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        widths_[i] = Width(boxes[i]);
    }
    auto mid = widths_.begin() + static_cast<std::ptrdiff_t>(half);
    std::nth_element(widths_.begin(), mid, widths_.end());
    lastMedian_ = *mid;
    return lastMedian_;
}

void BroadPhase::Build(std::span<const Aabb> boxes) {
    Build(boxes, {}, {});
}

void BroadPhase::Build(std::span<const Aabb> boxes, std::span<const uint32_t> bits,
                       std::span<const uint32_t> masks) {
    size_t n = boxes.size();
    bool layered = bits.size() == n && masks.size() == n;
    maskOf_.resize(n);
    cellOfBox_.resize(n);
    levelOf_.resize(n);
    for (std::vector<float>* v : {&minX_, &minZ_, &minY_, &maxX_, &maxZ_, &maxY_}) {
        // Padding past the last box, for the group tests; its values never count.
        v->resize(n + kGroup);
        std::fill(v->begin() + static_cast<std::ptrdiff_t>(n), v->end(), 0.0f);
    }
    cellAt_.resize(n);
    indexOf_.resize(n);
    stats_ = Stats{};
    for (Level& lv : levels_) {
        lv = Level{};
    }
    if (n == 0) {
        cellStart_.assign(1, 0);
        return;
    }

    float base = std::max(MedianWidth(boxes) * kMedianMargin * cellFactor_, kMinCellSize);

    // Each box to the lowest level whose cells are wider than it; the levels' corner bounds.
    for (Level& lv : levels_) {
        lv.minX = lv.minZ = std::numeric_limits<float>::infinity();
        lv.maxX = lv.maxZ = -std::numeric_limits<float>::infinity();
    }
    for (size_t i = 0; i < n; ++i) {
        const Aabb& b = boxes[i];
        float width = Width(b);
        int l = LevelFor(width * kFit, base);
        levelOf_[i] = static_cast<uint8_t>(l);
        Level& lv = levels_[l];
        lv.minX = std::min(lv.minX, b.min.x);
        lv.maxX = std::max(lv.maxX, b.min.x);
        lv.minZ = std::min(lv.minZ, b.min.z);
        lv.maxZ = std::max(lv.maxZ, b.min.z);
        lv.maxWidth = std::max(lv.maxWidth, width);
        lv.bits |= layered ? bits[i] : ~0u;
        ++lv.count;
    }

    // Size each level's grid: cells of the level's width (wider for the top level if a box
    // outgrew every level), widened until the grid fits the cap, so a far-flung box coarsens
    // its level (slower, never wrong) instead of making it huge.
    uint32_t cells = 0;
    double levelCell = base;
    for (int l = 0; l < kMaxLevels; ++l, levelCell *= 2.0) {
        Level& lv = levels_[l];
        if (lv.count == 0) {
            continue;
        }
        double extX = static_cast<double>(lv.maxX) - lv.minX;
        double extZ = static_cast<double>(lv.maxZ) - lv.minZ;
        double cap = std::max(kCellsPerBox * lv.count, kMinCells);
        // Above level 0, cells as wide as the level's widest box needs: narrower than the
        // level's nominal width when its boxes do not fill it (fewer boxes per cell to test),
        // and never narrower than one of its boxes. Level 0 keeps the median-based size.
        double fit = static_cast<double>(lv.maxWidth) * kFit;
        double size = l == 0 ? std::max(levelCell, fit) : fit;
        auto cellCount = [&](double s) {
            return (std::floor(extX / s) + 1.0) * (std::floor(extZ / s) + 1.0);
        };
        if (cellCount(size) > cap) {
            size = std::max(size, std::sqrt(extX * extZ / cap));
            while (cellCount(size) > cap) {
                size *= 1.25;
            }
        }
        lv.cell = size;
        lv.reach = fit;
        lv.inv = 1.0 / size;
        lv.originX = lv.minX;
        lv.originZ = lv.minZ;
        lv.nx = static_cast<int>(std::floor(extX / size)) + 1;
        lv.nz = static_cast<int>(std::floor(extZ / size)) + 1;
        lv.cellBase = cells;
        cells += static_cast<uint32_t>(lv.nx * lv.nz);
        ++stats_.levels;
    }
    stats_.cellSize = base;
    stats_.cells = cells;

    // Counting sort of the boxes by cell: count, offsets, fill. Counted two places up, the sums
    // leave each cell's first box one place up, where the fill advances it to the next cell's:
    // then every cell's first box is at its place.
    cellStart_.assign(static_cast<size_t>(cells) + 2, 0);
    for (size_t i = 0; i < n; ++i) {
        CellOf& c = cellOfBox_[i];
        const Level& lv = levels_[levelOf_[i]];
        c.cx = ClampedCell(boxes[i].min.x, lv.originX, lv.inv, lv.nx);
        c.cz = ClampedCell(boxes[i].min.z, lv.originZ, lv.inv, lv.nz);
        ++cellStart_[lv.cellBase + static_cast<uint32_t>(c.cz * lv.nx + c.cx) + 2];
    }
    for (size_t c = 2; c < cellStart_.size(); ++c) {
        cellStart_[c] += cellStart_[c - 1];
    }
    // Only the box index is scattered; the bounds are then gathered position by position. One
    // scattered write per box instead of one per array, and the gather's reads run ahead.
    for (size_t i = 0; i < n; ++i) {
        const CellOf& c = cellOfBox_[i];
        const Level& lv = levels_[levelOf_[i]];
        indexOf_[cellStart_[lv.cellBase + static_cast<uint32_t>(c.cz * lv.nx + c.cx) + 1]++] =
            static_cast<uint32_t>(i);
    }
    for (size_t at = 0; at < n; ++at) {
#if defined(__GNUC__)
        constexpr size_t kAhead = 8;
        if (at + kAhead < n) {
            __builtin_prefetch(&boxes[indexOf_[at + kAhead]]);
        }
#endif
        uint32_t i = indexOf_[at];
        const Aabb& b = boxes[i];
        minX_[at] = b.min.x;
        minZ_[at] = b.min.z;
        minY_[at] = b.min.y;
        maxX_[at] = b.max.x;
        maxZ_[at] = b.max.z;
        maxY_[at] = b.max.y;
        cellAt_[at] = cellOfBox_[i];
        maskOf_[at] = layered ? masks[i] : ~0u;
    }
}

void BroadPhase::Query(const Aabb& query, std::vector<uint32_t>& out) const {
    for (const Level& lv : levels_) {
        if (lv.count == 0) {
            continue;
        }
        int x0 =
            ClampedCell(static_cast<double>(query.min.x) - lv.reach, lv.originX, lv.inv, lv.nx);
        int x1 = ClampedCell(query.max.x, lv.originX, lv.inv, lv.nx);
        int z0 =
            ClampedCell(static_cast<double>(query.min.z) - lv.reach, lv.originZ, lv.inv, lv.nz);
        int z1 = ClampedCell(query.max.z, lv.originZ, lv.inv, lv.nz);
        for (int z = z0; z <= z1; ++z) {
            uint32_t row = lv.cellBase + static_cast<uint32_t>(z * lv.nx);
            uint32_t end = cellStart_[row + static_cast<uint32_t>(x1) + 1];
            for (uint32_t k = cellStart_[row + static_cast<uint32_t>(x0)]; k < end; ++k) {
                if (query.min.x <= maxX_[k] && minX_[k] <= query.max.x && query.min.z <= maxZ_[k] &&
                    minZ_[k] <= query.max.z && query.min.y <= maxY_[k] && minY_[k] <= query.max.y) {
                    out.push_back(indexOf_[k]);
                }
            }
        }
    }
}

}  // namespace engine
