/*
 * Answers which entry of the shot list is a target's first and takes entries out of the list and
 * both tables together. FirstOf and Erase begin with SyncWith, so they work on tables as long as
 * the list. next_ only grows between rebuilds, which keeps numbers_ and each target's numbers
 * ascending, as the binary searches need.
 */
#include "game/core/ShotTargetIndex.h"

#include <algorithm>

namespace game {

void ShotTargetIndex::SyncWith(const List& list) {
    if (numbers_.size() != list.size()) {
        Rebuild(list);
    }
}

void ShotTargetIndex::Note(const engine::Ref<engine::Entity>& entry, uint64_t number) {
    // An entry of a target already gone matches no target that exists.
    if (entry) {
        byTarget_[entry.Token().Key()].numbers.push_back(number);
    }
}

void ShotTargetIndex::Rebuild(const List& list) {
    numbers_.clear();
    byTarget_.clear();
    next_ = 0;
    for (const engine::Ref<engine::Entity>& entry : list) {
        numbers_.push_back(next_);
        Note(entry, next_);
        ++next_;
    }
}

void ShotTargetIndex::Appended(const List& list) {
    // The list already holds the new entry, so an index in step is exactly one shorter. Rebuild
    // numbers the new entry too, hence the return.
    if (numbers_.size() + 1 != list.size()) {
        Rebuild(list);
        return;
    }
    numbers_.push_back(next_);
    Note(list.back(), next_);
    ++next_;
}

size_t ShotTargetIndex::FirstOf(const List& list, engine::Liveness target) {
    SyncWith(list);
    auto it = byTarget_.find(target.Key());
    if (it == byTarget_.end()) {
        return kNone;
    }
    // A record found here still has a number at head, because Erase drops the record once head
    // reaches the end. With numbers_ {0, 2, 5} and first 5, the place is 2.
    const uint64_t first = it->second.numbers[it->second.head];
    const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), first);
    return static_cast<size_t>(at - numbers_.begin());
}

void ShotTargetIndex::Erase(List& list, size_t at) {
    SyncWith(list);
    const uint64_t number = numbers_[at];
    const uint64_t key = list[at].Token().Key();
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
    numbers_.erase(numbers_.begin() + static_cast<std::ptrdiff_t>(at));
    auto it = byTarget_.find(key);
    if (it == byTarget_.end()) {
        return;
    }
    Numbers& mine = it->second;
    const auto first = mine.numbers.begin() + static_cast<std::ptrdiff_t>(mine.head);
    const auto pos = std::lower_bound(first, mine.numbers.end(), number);
    if (pos == mine.numbers.end() || *pos != number) {
        return;
    }
    if (pos == first) {
        ++mine.head;  // the usual case: a hit takes out its target's first entry
    } else {
        mine.numbers.erase(pos);
    }
    if (mine.head == mine.numbers.size()) {
        byTarget_.erase(it);
    } else if (2 * mine.head >= mine.numbers.size()) {
        // Moves at most as many numbers as were skipped: with four numbers and head 2, two move to
        // the front.
        mine.numbers.erase(mine.numbers.begin(),
                           mine.numbers.begin() + static_cast<std::ptrdiff_t>(mine.head));
        mine.head = 0;
    }
}

}  // namespace game
