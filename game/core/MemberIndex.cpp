#include "game/core/MemberIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace game {

namespace {
// Distances are rounded floats: an answer holds only with its lead wider than twice the moves by
// this share of the distances involved, plus a little.
constexpr double kRelativeMargin = 1e-5;
constexpr double kAbsoluteMargin = 1e-6;
}  // namespace

uint64_t MemberIndex::NewLayout() {
    // Game thread only, like every script.
    static uint64_t next = 0;
    return ++next;
}

void MemberIndex::Refresh(const std::vector<engine::Ref<engine::Entity>>& members) {
    newRefs_.clear();
    newPoints_.clear();
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i]) {
            newRefs_.push_back(members[i]);
            newPoints_.push_back(
                NearestMemberGrid::Member{members[i]->Position(), static_cast<int>(i)});
        }
    }
    // Walk the new list along the old one: members kept are met in the same order, the ones in
    // between must have died.
    bool sameLayout = true;
    bool changed = newRefs_.size() != refs_.size() || members.size() != listSize_;
    float farthest = 0.0f;
    size_t j = 0;
    for (size_t k = 0; k < newRefs_.size() && sameLayout; ++k, ++j) {
        while (j < refs_.size() && !(refs_[j] == newRefs_[k])) {
            if (refs_[j]) {
                sameLayout = false;  // a living member is no longer where it was in the list
            }
            ++j;
        }
        if (j == refs_.size()) {
            sameLayout = false;  // a member that was not listed before
            break;
        }
        const NearestMemberGrid::Member& was = points_[j];
        const NearestMemberGrid::Member& is = newPoints_[k];
        if (was.index != is.index) {
            changed = true;
        }
        if (was.position != is.position) {
            changed = true;
            const float d = engine::Distance(was.position, is.position);
            if (!std::isfinite(d)) {
                sameLayout = false;
            } else if (d > farthest) {
                farthest = d;
            }
        }
    }
    for (; j < refs_.size() && sameLayout; ++j) {
        if (refs_[j]) {
            sameLayout = false;  // a living member left the list
        }
    }
    if (!sameLayout) {
        layout_ = NewLayout();
        drift_ = 0.0;
        changed = true;
    } else {
        drift_ += static_cast<double>(farthest);
    }
    if (changed) {
        gridStale_ = true;
    }
    refs_.swap(newRefs_);
    points_.swap(newPoints_);
    listSize_ = members.size();
    entryOf_.assign(listSize_, -1);
    for (size_t k = 0; k < points_.size(); ++k) {
        entryOf_[static_cast<size_t>(points_[k].index)] = static_cast<int>(k);
    }
}

int MemberIndex::Recall(const NearestAnswer& answer, const engine::Vec3& from) const {
    if (answer.layout_ != layout_ || answer.knownCount_ == 0) {
        return -1;
    }
    const double own =
        from == answer.from_ ? 0.0 : static_cast<double>(engine::Distance(answer.from_, from));
    const double moves = (drift_ - answer.drift_) + own;
    if (!std::isfinite(moves)) {
        return -1;
    }
    // The nearest of the known members still alive, measured where the last Refresh found them.
    int best = -1;
    int bestListIndex = 0;
    float bestDistance = 0.0f;
    for (int k = 0; k < answer.knownCount_; ++k) {
        const NearestAnswer::Known& known = answer.known_[k];
        const size_t at = static_cast<size_t>(known.listIndex);
        const int entry = at < entryOf_.size() ? entryOf_[at] : -1;
        if (entry < 0 || refs_[static_cast<size_t>(entry)].Token() != known.token) {
            if (known.token.Alive()) {
                return -1;  // alive, but somewhere else in the list now
            }
            continue;  // died: out of the running
        }
        const float d = engine::Distance(points_[static_cast<size_t>(entry)].position, from);
        if (best < 0 || d < bestDistance ||
            (d == bestDistance && known.listIndex < bestListIndex)) {
            best = entry;
            bestListIndex = known.listIndex;
            bestDistance = d;
        }
    }
    if (best < 0 || !std::isfinite(bestDistance)) {
        return -1;
    }
    if (std::isinf(answer.beyond_)) {
        // Every live member was known (unless distances overflowed, which the search then
        // measures again).
        return std::isfinite(static_cast<double>(bestDistance) + moves) ? best : -1;
    }
    // Every member not known is at least this far now.
    const double others = static_cast<double>(answer.beyond_) - moves;
    const double mine = static_cast<double>(bestDistance);
    const double margin =
        kRelativeMargin * (static_cast<double>(answer.beyond_) + moves + mine) + kAbsoluteMargin;
    // Written so that anything not finite fails.
    return mine + margin < others ? best : -1;
}

engine::Ref<engine::Entity> MemberIndex::Nearest(const engine::Vec3& from, NearestAnswer& answer,
                                                 Hints& hint) {
    const int recalled = Recall(answer, from);
    if (recalled >= 0) {
        ++reused_;
        if (!(refs_[static_cast<size_t>(recalled)] == answer.member_)) {
            ++reusedAnother_;
        }
        answer.member_ = refs_[static_cast<size_t>(recalled)];
        return answer.member_;
    }
    ++searched_;
    if (gridStale_) {
        grid_.Build(points_, listSize_);
        gridStale_ = false;
    }
    // The asker's own known members, when from this layout, are the best first guesses (it and
    // the crowd have moved only a little since); else the last search's, for a neighbour.
    int guesses[NearestAnswer::kKnown];
    int guessCount = 0;
    if (answer.layout_ == layout_) {
        for (; guessCount < answer.knownCount_; ++guessCount) {
            guesses[guessCount] = answer.known_[guessCount].listIndex;
        }
    }
    if (guessCount == 0) {
        guesses[guessCount++] = hint.nearest;
        guesses[guessCount++] = hint.runnerUp;
    }
    NearestMemberGrid::Near near[NearestMemberGrid::kFew];
    const int found = grid_.NearestFew(from, guesses, guessCount, near);
    if (found == 0) {
        answer.Forget();
        return engine::Ref<engine::Entity>();
    }
    hint.nearest = near[0].index;
    hint.runnerUp = found > 1 ? near[1].index : -1;
    answer.knownCount_ = std::min(found, NearestAnswer::kKnown);
    for (int k = 0; k < answer.knownCount_; ++k) {
        const int entry = entryOf_[static_cast<size_t>(near[k].index)];
        answer.known_[k].token = refs_[static_cast<size_t>(entry)].Token();
        answer.known_[k].listIndex = near[k].index;
    }
    answer.beyond_ = found > NearestAnswer::kKnown ? near[NearestAnswer::kKnown].distance
                                                   : std::numeric_limits<float>::infinity();
    answer.member_ = refs_[static_cast<size_t>(entryOf_[static_cast<size_t>(near[0].index)])];
    answer.layout_ = layout_;
    answer.drift_ = drift_;
    answer.from_ = from;
    return answer.member_;
}

}  // namespace game
