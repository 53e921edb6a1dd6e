#pragma once
// A team's members bucketed on a flat grid (x and z), for many "which member is nearest to this
// point" questions asked while nobody moves: a leader ordering its whole team onto another team
// asks it once per member. The answer is the one of a plain scan of the list: the first live
// entry, in list order, at the smallest engine::Distance. Members at a position that is not
// finite make the grid fall back to that scan.
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace game {

class NearestMemberGrid {
public:
    // A live member: where it stood at the build, and its index in the list.
    struct Member {
        engine::Vec3 position;
        int index;
    };

    // Takes the members' positions now; dead entries are left out. Keeps its storage between
    // builds.
    void Build(const std::vector<engine::Ref<engine::Entity>>& members);
    // The same from positions already taken, in list order; `listSize` is the length of the
    // list they came from.
    void Build(const std::vector<Member>& members, size_t listSize);
    // A member found by a search: its engine::Distance from the point, the square of that
    // distance as summed before the root, and its list index.
    struct Near {
        float distance;
        float square;
        int index;
    };
    // How many members NearestFew finds.
    static constexpr int kFew = 5;

    // The list index of the member nearest to `from`, or -1 when the list had no live member.
    // `hint`, a list index (say the answer for a neighbouring point), only speeds the search up:
    // the answer is the same whatever it is.
    int Nearest(const engine::Vec3& from, int hint = -1) const;
    // The same, also giving the answer's engine::Distance from `from`, and the member with the
    // smallest distance of every other one (the runner-up: its list index and distance; -1 and
    // infinity when there is none): how far ahead the answer is. `runnerUpHint`, like `hint`,
    // only speeds the search up (say the runner-up for a neighbouring point).
    int NearestWithRunnerUp(const engine::Vec3& from, int hint, int runnerUpHint,
                            float& bestDistance, float& runnerUpDistance, int& runnerUpIndex) const;
    // The kFew live members nearest to `from` (fewer when the list has fewer), in the order of
    // the plain scan's pick: by distance, and among equal distances by list index; `out[0]` is
    // Nearest's answer. Returns how many were found. `hints` (list indexes) only speed it up.
    int NearestFew(const engine::Vec3& from, const int* hints, int hintCount, Near* out) const;

private:
    template <int kCount>
    int Search(const engine::Vec3& from, const int* hints, int hintCount, Near* out) const;
    template <int kCount>
    int ScanAll(const engine::Vec3& from, Near* out) const;
    void Bucket();
    // Squares of the gaps along x and z from a point to a column and to a row of cells: no
    // member of the cell is nearer than their sum allows.
    float GapX(int x, float fromX) const;
    float GapZ(int z, float fromZ) const;
    int CellX(float x) const;
    int CellZ(float z) const;

    std::vector<Member> members_;  // live members in list order
    std::vector<int> entryOf_;     // per list index, its entry in members_ (-1: dead)
    std::vector<Member> byCell_;   // the same, grouped by cell, list order inside a cell
    std::vector<int> cellStart_;   // cell c holds byCell_[cellStart_[c], cellStart_[c + 1])
    std::vector<int> cellOf_;      // the cell of each entry of members_
    std::vector<int> next_;        // the next free place of each cell while filling
    // Per row, its first and last column holding a member (first > last: an empty row). A round
    // crowd leaves its grid's corners empty: the search never walks through them.
    std::vector<int> rowFirst_;
    std::vector<int> rowLast_;
    float minX_ = 0.0f;
    float minZ_ = 0.0f;
    float cell_ = 1.0f;
    float slack_ = 0.0f;  // how far every distance bound is widened, for rounding
    int nx_ = 0;
    int nz_ = 0;
    bool scanOnly_ = false;
};

}  // namespace game
