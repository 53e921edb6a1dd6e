#include "engine/physics/BroadPhase.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

BroadPhase::Proxy BroadPhase::MakeProxy(const Aabb& b) {
    Proxy p;
    p.hi[0] = b.max.x;
    p.hi[1] = b.max.z;
    p.hi[2] = -b.min.x;
    p.hi[3] = -b.min.z;
    p.lo[0] = b.min.x;
    p.lo[1] = b.min.z;
    p.lo[2] = -b.max.x;
    p.lo[3] = -b.max.z;
    p.minY = b.min.y;
    p.maxY = b.max.y;
    p.cx = 0;
    p.cz = 0;
    return p;
}

void BroadPhase::Build(std::span<const Aabb> boxes) {
    Build(boxes, {}, {});
}

void BroadPhase::Build(std::span<const Aabb> boxes, std::span<const uint32_t> bits,
                       std::span<const uint32_t> masks) {
    size_t n = boxes.size();
    bool layered = bits.size() == n && masks.size() == n;
    maskOf_.resize(n);
    proxies_.resize(n);
    levelOf_.resize(n);
    sorted_.resize(n);
    indexOf_.resize(n);
    stats_ = Stats{};
    for (Level& lv : levels_) {
        lv = Level{};
    }
    if (n == 0) {
        cellStart_.assign(1, 0);
        return;
    }

    widths_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        widths_[i] = Width(boxes[i]);
    }
    auto mid = widths_.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(widths_.begin(), mid, widths_.end());
    float base = std::max(*mid * kMedianMargin * cellFactor_, kMinCellSize);

    // Each box to the lowest level whose cells are wider than it; the levels' corner bounds.
    for (size_t i = 0; i < n; ++i) {
        const Aabb& b = boxes[i];
        proxies_[i] = MakeProxy(b);
        float need = Width(b) * kFit;
        int l = 0;
        float cell = base;
        while (need > cell && l < kMaxLevels - 1) {
            cell *= 2.0f;
            ++l;
        }
        levelOf_[i] = static_cast<uint8_t>(l);
        Level& lv = levels_[l];
        if (lv.count == 0) {
            lv.minX = lv.maxX = b.min.x;
            lv.minZ = lv.maxZ = b.min.z;
            lv.maxWidth = 0.0f;
        } else {
            lv.minX = std::min(lv.minX, b.min.x);
            lv.maxX = std::max(lv.maxX, b.min.x);
            lv.minZ = std::min(lv.minZ, b.min.z);
            lv.maxZ = std::max(lv.maxZ, b.min.z);
        }
        lv.maxWidth = std::max(lv.maxWidth, Width(b));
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

    // Counting sort of the boxes by cell: count, offsets, fill.
    cellStart_.assign(static_cast<size_t>(cells) + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        Proxy& p = proxies_[i];
        const Level& lv = levels_[levelOf_[i]];
        p.cx = ClampedCell(p.lo[0], lv.originX, lv.inv, lv.nx);
        p.cz = ClampedCell(p.lo[1], lv.originZ, lv.inv, lv.nz);
        ++cellStart_[lv.cellBase + static_cast<uint32_t>(p.cz * lv.nx + p.cx) + 1];
    }
    for (size_t c = 0; c < cells; ++c) {
        cellStart_[c + 1] += cellStart_[c];
    }
    cursor_.assign(cellStart_.begin(), cellStart_.end() - 1);
    for (size_t i = 0; i < n; ++i) {
        const Proxy& p = proxies_[i];
        const Level& lv = levels_[levelOf_[i]];
        uint32_t at = cursor_[lv.cellBase + static_cast<uint32_t>(p.cz * lv.nx + p.cx)]++;
        sorted_[at] = p;
        indexOf_[at] = static_cast<uint32_t>(i);
        maskOf_[at] = layered ? masks[i] : ~0u;
    }
}

void BroadPhase::Query(const Aabb& query, std::vector<uint32_t>& out) const {
    Proxy q = MakeProxy(query);
    for (const Level& lv : levels_) {
        if (lv.count == 0) {
            continue;
        }
        int x0 = ClampedCell(static_cast<double>(query.min.x) - lv.cell, lv.originX, lv.inv, lv.nx);
        int x1 = ClampedCell(query.max.x, lv.originX, lv.inv, lv.nx);
        int z0 = ClampedCell(static_cast<double>(query.min.z) - lv.cell, lv.originZ, lv.inv, lv.nz);
        int z1 = ClampedCell(query.max.z, lv.originZ, lv.inv, lv.nz);
        for (int z = z0; z <= z1; ++z) {
            uint32_t row = lv.cellBase + static_cast<uint32_t>(z * lv.nx);
            uint32_t end = cellStart_[row + static_cast<uint32_t>(x1) + 1];
            for (uint32_t k = cellStart_[row + static_cast<uint32_t>(x0)]; k < end; ++k) {
                if (Overlap(q, sorted_[k])) {
                    out.push_back(indexOf_[k]);
                }
            }
        }
    }
}

}  // namespace engine
