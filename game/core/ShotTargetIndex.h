#pragma once
// The match's list of entities fired at (GameManager::shootedTargets), indexed by target: which
// entry is a target's first, without a pass over the list. Every shot appends an entry and a
// non-fatal hit takes out its target's first, so with thousands of bullets in flight the list
// is thousands long and searched at every hit.
//
// Each entry gets a number when it is appended, ascending along the list (entries are only
// appended, taken out, or dropped in order). Per target that is alive when shot at, the index
// keeps the numbers of its entries, in list order; a target's first entry is found from its
// first number by a binary search of the numbers. Entries of a target that is gone are never
// asked for by target (they match no live target), so a rebuild leaves them out.
//
// The list is written by GameManager's methods, which keep the index up to date; a list whose
// length differs from the index's (changed from outside) is indexed again before it is used.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Ref.h"

namespace game {

class ShotTargetIndex {
public:
    using List = std::vector<engine::Ref<engine::Entity>>;
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // The place of the first entry of `list` whose token is `target`'s (a target that exists),
    // or kNone.
    size_t FirstOf(const List& list, engine::Liveness target);
    // `list` has had one entry appended.
    void Appended(const List& list);
    // Takes out the entry at `at`, from `list` and from the index.
    void Erase(List& list, size_t at);
    // Indexes `list` as it stands.
    void Rebuild(const List& list);

private:
    void SyncWith(const List& list);
    void Note(const engine::Ref<engine::Entity>& entry, uint64_t number);

    // The numbers of one target's entries, in list order, from `head` on.
    struct Numbers {
        std::vector<uint64_t> numbers;
        size_t head = 0;
    };
    std::vector<uint64_t> numbers_;                   // per entry of the list
    std::unordered_map<uint64_t, Numbers> byTarget_;  // by token key
    uint64_t next_ = 0;
};

}  // namespace game
