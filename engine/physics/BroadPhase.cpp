#include "engine/physics/BroadPhase.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// The grid never has more than this many cells per box in it, whatever the spread.
constexpr double kCellsPerBox = 4.0;
constexpr double kMinCells = 16.0;
// Cell size when the boxes are points (median width 0): the cap on cells then sets the size.
constexpr float kMinCellSize = 1e-3f;

float Width(const Aabb& box) {
    return std::max(box.max.x - box.min.x, box.max.z - box.min.z);
}

}  // namespace

int BroadPhase::CellX(float x) const {
    // Clamped before the conversion: a box outside the grid lands in its border cells, which
    // keeps every overlapping pair sharing a cell.
    float t = (x - originX_) * invCell_;
    if (!(t > 0.0f)) {
        return 0;
    }
    if (t >= static_cast<float>(nx_ - 1)) {
        return nx_ - 1;
    }
    return static_cast<int>(t);
}

int BroadPhase::CellZ(float z) const {
    float t = (z - originZ_) * invCell_;
    if (!(t > 0.0f)) {
        return 0;
    }
    if (t >= static_cast<float>(nz_ - 1)) {
        return nz_ - 1;
    }
    return static_cast<int>(t);
}

void BroadPhase::Build(std::span<const Aabb> boxes) {
    size_t n = boxes.size();
    proxies_.resize(n);
    large_.clear();
    stats_ = Stats{};
    nx_ = 0;
    nz_ = 0;
    if (stamps_.size() < n) {
        stamps_.resize(n, 0);
    }
    if (n == 0) {
        cellStart_.assign(1, 0);
        entries_.clear();
        return;
    }

    // Cell size from the typical box: the median width is blind to a few huge boxes.
    widths_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        widths_[i] = Width(boxes[i]);
    }
    auto mid = widths_.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(widths_.begin(), mid, widths_.end());
    float cell = std::max(*mid * cellFactor_, kMinCellSize);
    float largeWidth = cell * largeCells_;

    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
    size_t small = 0;
    for (size_t i = 0; i < n; ++i) {
        const Aabb& b = boxes[i];
        Proxy& p = proxies_[i];
        p = Proxy{b.min.x, b.max.x, b.min.z, b.max.z, b.min.y, b.max.y, 0, 0};
        if (Width(b) > largeWidth) {
            p.cx0 = -1;
            p.cz0 = -1;
            large_.push_back(static_cast<uint32_t>(i));
            continue;
        }
        if (small == 0) {
            minX = b.min.x;
            maxX = b.max.x;
            minZ = b.min.z;
            maxZ = b.max.z;
        } else {
            minX = std::min(minX, b.min.x);
            maxX = std::max(maxX, b.max.x);
            minZ = std::min(minZ, b.min.z);
            maxZ = std::max(maxZ, b.max.z);
        }
        ++small;
    }
    stats_.large = large_.size();
    if (small == 0) {
        cellStart_.assign(1, 0);
        entries_.clear();
        return;
    }

    // Widen the cells until the grid fits the cap: a far-flung box coarsens the grid (slower,
    // never wrong) instead of making it huge.
    double extX = static_cast<double>(maxX) - minX;
    double extZ = static_cast<double>(maxZ) - minZ;
    double cap = std::max(kCellsPerBox * static_cast<double>(small), kMinCells);
    double size = cell;
    auto cellCount = [&](double s) {
        return (std::floor(extX / s) + 1.0) * (std::floor(extZ / s) + 1.0);
    };
    if (cellCount(size) > cap) {
        size = std::max(size, std::sqrt(extX * extZ / cap));
        while (cellCount(size) > cap) {
            size *= 1.25;
        }
    }
    cell = static_cast<float>(size);
    nx_ = static_cast<int>(std::floor(extX / size)) + 1;
    nz_ = static_cast<int>(std::floor(extZ / size)) + 1;
    originX_ = minX;
    originZ_ = minZ;
    invCell_ = 1.0f / cell;
    size_t cells = static_cast<size_t>(nx_) * static_cast<size_t>(nz_);

    // Counting sort of the box-in-cell listings: count, offsets, fill.
    cellStart_.assign(cells + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        Proxy& p = proxies_[i];
        if (p.cx0 < 0) {
            continue;
        }
        p.cx0 = CellX(p.minX);
        p.cz0 = CellZ(p.minZ);
        int cx1 = CellX(p.maxX);
        int cz1 = CellZ(p.maxZ);
        for (int cz = p.cz0; cz <= cz1; ++cz) {
            size_t row = static_cast<size_t>(cz) * static_cast<size_t>(nx_);
            for (int cx = p.cx0; cx <= cx1; ++cx) {
                ++cellStart_[row + cx + 1];
            }
        }
    }
    for (size_t c = 0; c < cells; ++c) {
        cellStart_[c + 1] += cellStart_[c];
    }
    entries_.resize(cellStart_[cells]);
    cursor_.assign(cellStart_.begin(), cellStart_.end() - 1);
    for (size_t i = 0; i < n; ++i) {
        const Proxy& p = proxies_[i];
        if (p.cx0 < 0) {
            continue;
        }
        int cx1 = CellX(p.maxX);
        int cz1 = CellZ(p.maxZ);
        for (int cz = p.cz0; cz <= cz1; ++cz) {
            size_t row = static_cast<size_t>(cz) * static_cast<size_t>(nx_);
            for (int cx = p.cx0; cx <= cx1; ++cx) {
                entries_[cursor_[row + cx]++] = static_cast<uint32_t>(i);
            }
        }
    }

    stats_.cellSize = cell;
    stats_.cellsX = nx_;
    stats_.cellsZ = nz_;
    stats_.entries = entries_.size();
}

void BroadPhase::Query(const Aabb& query, std::vector<uint32_t>& out) {
    Proxy q{query.min.x, query.max.x, query.min.z, query.max.z, query.min.y, query.max.y, 0, 0};
    if (++stamp_ == 0) {
        // The stamp wrapped: clear the marks so no old mark reads as this query's.
        std::fill(stamps_.begin(), stamps_.end(), 0);
        stamp_ = 1;
    }
    if (nx_ > 0) {
        int cx0 = CellX(q.minX);
        int cx1 = CellX(q.maxX);
        int cz0 = CellZ(q.minZ);
        int cz1 = CellZ(q.maxZ);
        for (int cz = cz0; cz <= cz1; ++cz) {
            size_t row = static_cast<size_t>(cz) * static_cast<size_t>(nx_);
            for (int cx = cx0; cx <= cx1; ++cx) {
                for (uint32_t e = cellStart_[row + cx]; e < cellStart_[row + cx + 1]; ++e) {
                    uint32_t i = entries_[e];
                    if (stamps_[i] == stamp_) {
                        continue;
                    }
                    stamps_[i] = stamp_;
                    if (Overlap(q, proxies_[i])) {
                        out.push_back(i);
                    }
                }
            }
        }
    }
    for (uint32_t l : large_) {
        if (Overlap(q, proxies_[l])) {
            out.push_back(l);
        }
    }
}

}  // namespace engine
