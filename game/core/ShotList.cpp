/*
 * Keeps shots in order while making the search for a target's first entry and its removal cheap.
 * Appending notes the new place under the target's token, finding reads the first noted place, and
 * taking turns that place into a hole. Now and then the list is compacted and its index rebuilt,
 * which moves entries, so a place is good only until the list next changes.
 */
#include "game/core/ShotList.h"

#include <algorithm>
#include <cassert>

namespace game {

namespace {
// Holes are closed up once they are half of the list and at least this many.
constexpr size_t kMinHoles = 16;
}  // namespace

const ShotList::Entry& ShotList::operator[](size_t i) const {
    assert(i < size());
    // Without holes the index is the slot itself; otherwise each access walks from the start, so
    // loops should prefer the iterator.
    if (holes_ == 0) {
        return slots_[i];
    }
    size_t at = NextFrom(0);
    for (; i > 0; --i) {
        at = NextFrom(at + 1);
    }
    return slots_[at];
}

const ShotList::Entry& ShotList::back() const {
    assert(!empty());
    size_t at = slots_.size() - 1;
    // Ends before slot 0 is passed, because a non-empty list has a slot that is no hole.
    while (hole_[at] != 0) {
        --at;
    }
    return slots_[at];
}

void ShotList::Note(size_t place) {
    // An entry of a target already gone matches no target that exists.
    if (slots_[place]) {
        // Places are noted in rising order, by appends and by Reindex alike; the binary search in
        // Take relies on it.
        byTarget_[slots_[place].Token().Key()].places.push_back(place);
    }
}

void ShotList::Reindex() {
    if (holes_ > 0) {
        size_t w = 0;
        for (size_t r = 0; r < slots_.size(); ++r) {
            if (hole_[r] == 0) {
                if (w != r) {
                    slots_[w] = slots_[r];
                }
                ++w;
            }
        }
        slots_.resize(w);
    }
    hole_.assign(slots_.size(), 0);
    holes_ = 0;
    byTarget_.clear();
    for (size_t i = 0; i < slots_.size(); ++i) {
        Note(i);
    }
}

void ShotList::push_back(const Entry& entry) {
    slots_.push_back(entry);
    hole_.push_back(0);
    Note(slots_.size() - 1);
}

size_t ShotList::FindFirst(const Entry& target) const {
    if (target) {
        auto it = byTarget_.find(target.Token().Key());
        if (it == byTarget_.end()) {
            return kNone;
        }
        // `head` is in range here, since Take erases a target's record along with its last place.
        return it->second.places[it->second.head];
    }
    for (size_t at = NextFrom(0); at < slots_.size(); at = NextFrom(at + 1)) {
        if (!slots_[at]) {
            return at;
        }
    }
    return kNone;
}

void ShotList::Take(size_t place) {
    assert(place < slots_.size() && hole_[place] == 0);
    // The key has to be read before the slot is cleared below. A target already gone at the last
    // Reindex has no record.
    auto it = byTarget_.find(slots_[place].Token().Key());
    if (it != byTarget_.end()) {
        Places& mine = it->second;
        const auto first = mine.places.begin() + static_cast<std::ptrdiff_t>(mine.head);
        const auto pos = std::lower_bound(first, mine.places.end(), place);
        if (pos != mine.places.end() && *pos == place) {
            if (pos == first) {
                ++mine.head;  // the usual case: a hit takes out its target's first entry
            } else {
                mine.places.erase(pos);
            }
            if (mine.head == mine.places.size()) {
                byTarget_.erase(it);
            }
        }
    }
    hole_[place] = 1;
    slots_[place] = Entry();
    ++holes_;
    // With 40 slots, 16 holes are not enough (32 < 40), but 20 are.
    if (holes_ >= kMinHoles && 2 * holes_ >= slots_.size()) {
        Reindex();
    }
}

// Marks holes without updating the index, so the Reindex at the end is required.
void ShotList::DropGone() {
    for (size_t at = 0; at < slots_.size(); ++at) {
        if (hole_[at] == 0 && !slots_[at]) {
            hole_[at] = 1;
            ++holes_;
        }
    }
    Reindex();
}

}  // namespace game
