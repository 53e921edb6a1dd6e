#include "game/core/NearestMemberGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#if defined(__GNUC__)
#define THRONG_INLINE __attribute__((always_inline))
#else
#define THRONG_INLINE
#endif

namespace game {

namespace {
// Below this many members one scan of the list is cheaper than building a grid.
constexpr size_t kMinGridMembers = 24;
// Members per cell aimed at, and the most cells per member allowed.
constexpr float kMembersPerCell = 2.0f;
constexpr int kMaxCellsPerMember = 4;
// The share of a cell by which the search widens every bound, for rounding.
constexpr float kCellSlack = 0.01f;
// A square this much larger than the best one has a root larger than the best distance, however
// the two roots round.
constexpr float kSquareSlack = 1.0001f;

bool Finite(const engine::Vec3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
}  // namespace

void NearestMemberGrid::Build(const std::vector<engine::Ref<engine::Entity>>& members) {
    members_.clear();
    entryOf_.assign(members.size(), -1);
    for (size_t i = 0; i < members.size(); ++i) {
        if (!members[i]) {
            continue;
        }
        entryOf_[i] = static_cast<int>(members_.size());
        members_.push_back(Member{members[i]->Position(), static_cast<int>(i)});
    }
    Bucket();
}

void NearestMemberGrid::Build(const std::vector<Member>& members, size_t listSize) {
    members_.assign(members.begin(), members.end());
    entryOf_.assign(listSize, -1);
    for (size_t k = 0; k < members_.size(); ++k) {
        entryOf_[static_cast<size_t>(members_[k].index)] = static_cast<int>(k);
    }
    Bucket();
}

void NearestMemberGrid::Bucket() {
    scanOnly_ = false;
    for (const Member& m : members_) {
        if (!Finite(m.position)) {
            scanOnly_ = true;
            break;
        }
    }
    if (scanOnly_ || members_.size() < kMinGridMembers) {
        scanOnly_ = true;
        return;
    }
    float maxX = members_[0].position.x;
    float maxZ = members_[0].position.z;
    minX_ = maxX;
    minZ_ = maxZ;
    for (const Member& m : members_) {
        minX_ = std::min(minX_, m.position.x);
        minZ_ = std::min(minZ_, m.position.z);
        maxX = std::max(maxX, m.position.x);
        maxZ = std::max(maxZ, m.position.z);
    }
    const float width = maxX - minX_;
    const float depth = maxZ - minZ_;
    const float n = static_cast<float>(members_.size());
    cell_ = std::sqrt(std::max(width * depth, 1e-6f) * kMembersPerCell / n);
    cell_ = std::max({cell_, width / 1024.0f, depth / 1024.0f, 1e-3f});
    // A long thin crowd would get far more cells than members: widen the cells until it does
    // not.
    for (;;) {
        nx_ = static_cast<int>(width / cell_) + 1;
        nz_ = static_cast<int>(depth / cell_) + 1;
        if (static_cast<long long>(nx_) * nz_ <=
            static_cast<long long>(members_.size()) * kMaxCellsPerMember) {
            break;
        }
        cell_ *= 1.5f;
    }
    // Rounding of the cell divisions and of the cell edges: a share of a cell, and a few steps of
    // float precision at the crowd's coordinates.
    const float extent =
        std::max({std::abs(minX_), std::abs(minZ_), std::abs(maxX), std::abs(maxZ)});
    slack_ = kCellSlack * cell_ + 8.0f * std::numeric_limits<float>::epsilon() * extent;
    const size_t cells = static_cast<size_t>(nx_) * static_cast<size_t>(nz_);
    cellStart_.assign(cells + 1, 0);
    cellOf_.resize(members_.size());
    rowFirst_.assign(static_cast<size_t>(nz_), nx_);
    rowLast_.assign(static_cast<size_t>(nz_), -1);
    for (size_t k = 0; k < members_.size(); ++k) {
        const int x = CellX(members_[k].position.x);
        const int z = CellZ(members_[k].position.z);
        const int c = z * nx_ + x;
        cellOf_[k] = c;
        ++cellStart_[static_cast<size_t>(c) + 1];
        rowFirst_[static_cast<size_t>(z)] = std::min(rowFirst_[static_cast<size_t>(z)], x);
        rowLast_[static_cast<size_t>(z)] = std::max(rowLast_[static_cast<size_t>(z)], x);
    }
    for (size_t c = 0; c < cells; ++c) {
        cellStart_[c + 1] += cellStart_[c];
    }
    byCell_.resize(members_.size());
    next_.assign(cellStart_.begin(), cellStart_.end() - 1);
    for (size_t k = 0; k < members_.size(); ++k) {
        const int slot = next_[static_cast<size_t>(cellOf_[k])]++;
        byCell_[static_cast<size_t>(slot)] = members_[k];
    }
}

int NearestMemberGrid::CellX(float x) const {
    const float f = (x - minX_) / cell_;
    if (!(f >= 0.0f)) {
        return 0;
    }
    if (f >= static_cast<float>(nx_ - 1)) {
        return nx_ - 1;
    }
    return static_cast<int>(f);
}

int NearestMemberGrid::CellZ(float z) const {
    const float f = (z - minZ_) / cell_;
    if (!(f >= 0.0f)) {
        return 0;
    }
    if (f >= static_cast<float>(nz_ - 1)) {
        return nz_ - 1;
    }
    return static_cast<int>(f);
}

float NearestMemberGrid::GapX(int x, float fromX) const {
    // The cell widened by the slack on both sides, so that members placed in it by a rounded
    // division are inside; the last column also holds the members clamped into it.
    const float low = minX_ + static_cast<float>(x) * cell_ - slack_;
    const float high = x == nx_ - 1 ? fromX : minX_ + static_cast<float>(x + 1) * cell_ + slack_;
    const float d = low > fromX ? low - fromX : (fromX > high ? fromX - high : 0.0f);
    return d * d;
}

float NearestMemberGrid::GapZ(int z, float fromZ) const {
    const float low = minZ_ + static_cast<float>(z) * cell_ - slack_;
    const float high = z == nz_ - 1 ? fromZ : minZ_ + static_cast<float>(z + 1) * cell_ + slack_;
    const float d = low > fromZ ? low - fromZ : (fromZ > high ? fromZ - high : 0.0f);
    return d * d;
}

namespace {
// The `count` nearest members met so far, nearest first, in the plain scan's order: by distance,
// and among equal distances by list index.
template <int kCount>
struct NearestSoFar {
    NearestMemberGrid::Near near[kCount];
    int found = 0;

    // No member of a cell whose flat gap (squared) exceeds this can be among them.
    float Bound() const {
        return found < kCount ? std::numeric_limits<float>::infinity()
                              : near[kCount - 1].square * kSquareSlack;
    }
    THRONG_INLINE void Consider(const NearestMemberGrid::Member& m, float square,
                                const engine::Vec3& from) {
        const float d = engine::Distance(m.position, from);
        auto before = [&](const NearestMemberGrid::Near& n) {
            return d < n.distance || (d == n.distance && m.index < n.index);
        };
        if (found == kCount && !before(near[kCount - 1])) {
            return;
        }
        // A member met twice (a first guess, again in its cell) counts once.
        for (int j = 0; j < found; ++j) {
            if (near[j].index == m.index) {
                return;
            }
        }
        int j = found < kCount ? found++ : kCount - 1;
        for (; j > 0 && before(near[j - 1]); --j) {
            near[j] = near[j - 1];
        }
        near[j] = NearestMemberGrid::Near{d, square, m.index};
    }
};
}  // namespace

template <int kCount>
int NearestMemberGrid::ScanAll(const engine::Vec3& from, Near* out) const {
    NearestSoFar<kCount> nearest;
    for (const Member& m : members_) {
        nearest.Consider(m, 0.0f, from);
    }
    std::copy(nearest.near, nearest.near + nearest.found, out);
    return nearest.found;
}

int NearestMemberGrid::Nearest(const engine::Vec3& from, int hint) const {
    Near near[1];
    return Search<1>(from, &hint, 1, near) > 0 ? near[0].index : -1;
}

int NearestMemberGrid::NearestWithRunnerUp(const engine::Vec3& from, int hint, int runnerUpHint,
                                           float& bestDistance, float& runnerUpDistance,
                                           int& runnerUpIndex) const {
    const int hints[2] = {hint, runnerUpHint};
    Near near[2];
    const int found = Search<2>(from, hints, 2, near);
    bestDistance = found > 0 ? near[0].distance : std::numeric_limits<float>::infinity();
    runnerUpDistance = found > 1 ? near[1].distance : std::numeric_limits<float>::infinity();
    runnerUpIndex = found > 1 ? near[1].index : -1;
    return found > 0 ? near[0].index : -1;
}

int NearestMemberGrid::NearestFew(const engine::Vec3& from, const int* hints, int hintCount,
                                  Near* out) const {
    return Search<kFew>(from, hints, hintCount, out);
}

template <int kCount>
int NearestMemberGrid::Search(const engine::Vec3& from, const int* hints, int hintCount,
                              Near* out) const {
    if (members_.empty()) {
        return 0;
    }
    if (scanOnly_ || !Finite(from)) {
        return ScanAll<kCount>(from, out);
    }
    const int cx = CellX(from.x);
    const int cz = CellZ(from.z);
    NearestSoFar<kCount> nearest;
    // Good first guesses (the answers for this point a little earlier, or for a neighbouring
    // point) cut the search short from the start; they are met again in their cells.
    for (int h = 0; h < hintCount; ++h) {
        const int index = hints[h];
        if (index >= 0 && static_cast<size_t>(index) < entryOf_.size() && entryOf_[index] >= 0) {
            const Member& m = members_[static_cast<size_t>(entryOf_[index])];
            const engine::Vec3 v = m.position - from;
            nearest.Consider(m, v.x * v.x + v.y * v.y + v.z * v.z, from);
        }
    }
    // The helpers below are inlined (the search's state then stays in registers).
    auto visitCell = [&](int x, int z) THRONG_INLINE {
        const size_t c = static_cast<size_t>(z) * static_cast<size_t>(nx_) + static_cast<size_t>(x);
        for (int s = cellStart_[c]; s < cellStart_[c + 1]; ++s) {
            const Member& m = byCell_[static_cast<size_t>(s)];
            // The square of engine::Distance, summed as it does: the root is only taken for a
            // member that may be among the nearest so far (the root never orders two squares
            // the other way round).
            const engine::Vec3 v = m.position - from;
            const float square = v.x * v.x + v.y * v.y + v.z * v.z;
            if (square > nearest.Bound()) {
                continue;
            }
            nearest.Consider(m, square, from);
        }
    };
    // Along a row's occupied columns, from the point's column (or the nearest occupied one)
    // outward both ways; the gaps only grow away from the point's cell, so each way stops at
    // the first cell beyond the bound.
    auto visitRow = [&](int z, float rowGap) THRONG_INLINE {
        const int first = rowFirst_[static_cast<size_t>(z)];
        const int last = rowLast_[static_cast<size_t>(z)];
        if (first > last) {
            return;
        }
        const int start = std::clamp(cx, first, last);
        for (int x = start; x <= last && rowGap + GapX(x, from.x) <= nearest.Bound(); ++x) {
            visitCell(x, z);
        }
        for (int x = start - 1; x >= first && rowGap + GapX(x, from.x) <= nearest.Bound(); --x) {
            visitCell(x, z);
        }
    };
    // Rows likewise, from the point's row outward both ways, nearest rows first so that the
    // nearest are found early and the rest is cut short.
    bool up = true;
    bool down = true;
    for (int k = 0; up || down; ++k) {
        if (up) {
            const int z = cz + k;
            const float gap = z < nz_ ? GapZ(z, from.z) : 0.0f;
            if (z >= nz_ || gap > nearest.Bound()) {
                up = false;
            } else {
                visitRow(z, gap);
            }
        }
        if (k == 0) {
            continue;
        }
        if (down) {
            const int z = cz - k;
            const float gap = z >= 0 ? GapZ(z, from.z) : 0.0f;
            if (z < 0 || gap > nearest.Bound()) {
                down = false;
            } else {
                visitRow(z, gap);
            }
        }
    }
    std::copy(nearest.near, nearest.near + nearest.found, out);
    return nearest.found;
}

}  // namespace game
