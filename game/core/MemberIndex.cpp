#include "game/core/MemberIndex.h"

#include <cmath>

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

bool MemberIndex::Holds(const NearestAnswer& answer, const engine::Vec3& from) const {
    if (answer.layout_ != layout_ || !answer.member_) {
        return false;
    }
    const double own =
        from == answer.from_ ? 0.0 : static_cast<double>(engine::Distance(answer.from_, from));
    const double moves = (drift_ - answer.drift_) + own;
    if (std::isinf(answer.runnerUp_)) {
        // The only live member then (unless distances overflowed): it stays the answer as long
        // as the layout does.
        return std::isfinite(moves) && std::isfinite(answer.distance_);
    }
    // Every other member is at least this far now.
    const double others = static_cast<double>(answer.runnerUp_) - moves;
    // The answer's member itself: where the last Refresh found it when it is still at the same
    // place in the list (nothing before it left), else as far as it may have gone.
    double mine = static_cast<double>(answer.distance_) + moves;
    const size_t at = static_cast<size_t>(answer.listIndex_);
    if (at < entryOf_.size() && entryOf_[at] >= 0 &&
        refs_[static_cast<size_t>(entryOf_[at])].Token() == answer.member_.Token()) {
        mine = static_cast<double>(
            engine::Distance(points_[static_cast<size_t>(entryOf_[at])].position, from));
    }
    const double margin =
        kRelativeMargin * (static_cast<double>(answer.runnerUp_) + moves + mine) + kAbsoluteMargin;
    // Written so that anything not finite fails.
    return mine + margin < others;
}

engine::Ref<engine::Entity> MemberIndex::Nearest(const engine::Vec3& from, NearestAnswer& answer,
                                                 Hints& hint) {
    if (Holds(answer, from)) {
        ++reused_;
        return answer.member_;
    }
    ++searched_;
    if (gridStale_) {
        grid_.Build(points_, listSize_);
        gridStale_ = false;
    }
    float distance = 0.0f;
    float runnerUp = 0.0f;
    int runnerUpIndex = -1;
    // The asker's own last answer and runner-up, when from this layout, are the best first
    // guesses (it and the crowd have moved only a little since); else the neighbour's.
    const bool ownLast = answer.layout_ == layout_ && answer.listIndex_ >= 0;
    const int index = grid_.NearestWithRunnerUp(from, ownLast ? answer.listIndex_ : hint.nearest,
                                                ownLast ? answer.runnerUpIndex_ : hint.runnerUp,
                                                distance, runnerUp, runnerUpIndex);
    if (index < 0) {
        answer.Forget();
        return engine::Ref<engine::Entity>();
    }
    hint.nearest = index;
    hint.runnerUp = runnerUpIndex;
    answer.listIndex_ = index;
    answer.runnerUpIndex_ = runnerUpIndex;
    answer.member_ = refs_[static_cast<size_t>(entryOf_[static_cast<size_t>(index)])];
    answer.layout_ = layout_;
    answer.drift_ = drift_;
    answer.from_ = from;
    answer.distance_ = distance;
    answer.runnerUp_ = runnerUp;
    return answer.member_;
}

}  // namespace game
