#pragma once
// The match's list of entities fired at (GameManager::shootedTargets): one entry per shot, in
// the order of the shots, as the list is dumped. Every shot appends an entry and a non-fatal hit
// takes out its target's first, so with thousands of bullets in flight the list is thousands
// long and is searched and cut at every hit. Here neither walks the list:
//  - an entry taken out leaves a hole where it stood, skipped by everything that reads the list;
//    the holes are closed up once they are half of it;
//  - per target that was alive when shot at, the places of its entries, in list order: a
//    target's first entry is the first of its places. Entries of targets that are gone match no
//    target that exists, so a close-up leaves them out of the index.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Ref.h"

namespace game {

class ShotList {
public:
    using Entry = engine::Ref<engine::Entity>;
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // Reads the entries in order, holes skipped.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;
        const_iterator() = default;
        reference operator*() const { return list_->slots_[at_]; }
        pointer operator->() const { return &list_->slots_[at_]; }
        const_iterator& operator++() {
            at_ = list_->NextFrom(at_ + 1);
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.at_ == b.at_;
        }

    private:
        friend class ShotList;
        const_iterator(const ShotList* list, size_t at) : list_(list), at_(at) {}
        const ShotList* list_ = nullptr;
        size_t at_ = 0;
    };

    ShotList() = default;
    ShotList(std::initializer_list<Entry> entries) { Assign(entries.begin(), entries.end()); }
    ShotList& operator=(std::initializer_list<Entry> entries) {
        Assign(entries.begin(), entries.end());
        return *this;
    }
    ShotList& operator=(const std::vector<Entry>& entries) {
        Assign(entries.begin(), entries.end());
        return *this;
    }

    size_t size() const { return slots_.size() - holes_; }
    bool empty() const { return size() == 0; }
    const_iterator begin() const { return const_iterator(this, NextFrom(0)); }
    const_iterator end() const { return const_iterator(this, slots_.size()); }
    // The i-th entry (a walk past the holes before it) and the last one; the list must not be
    // empty.
    const Entry& operator[](size_t i) const;
    const Entry& back() const;
    // The entries as a plain list.
    std::vector<Entry> Entries() const { return std::vector<Entry>(begin(), end()); }

    void push_back(const Entry& entry);
    template <class... Args>
    void emplace_back(Args&&... args) {
        push_back(Entry(std::forward<Args>(args)...));
    }

    // The place (as Take knows it) of the first entry equal to `target` as references compare:
    // for a target that exists, the first entry with its token; for none or a target that is
    // gone, the first entry that is gone too. kNone when there is none.
    size_t FindFirst(const Entry& target) const;
    // Takes out the entry at a place FindFirst gave (no other entry was added or taken since).
    void Take(size_t place);
    // Drops every entry that is gone; the others keep their order.
    void DropGone();

private:
    template <class It>
    void Assign(It first, It last) {
        slots_.assign(first, last);
        Reindex();
    }
    // The first place from `at` on that holds an entry (slots_.size() when none).
    size_t NextFrom(size_t at) const {
        while (at < slots_.size() && hole_[at] != 0) {
            ++at;
        }
        return at;
    }
    // Closes the holes up and indexes the entries again.
    void Reindex();
    void Note(size_t place);

    // One target's places, ascending, from `head` on.
    struct Places {
        std::vector<size_t> places;
        size_t head = 0;
    };
    std::vector<Entry> slots_;
    std::vector<uint8_t> hole_;  // per slot, 1 once its entry was taken out
    size_t holes_ = 0;
    std::unordered_map<uint64_t, Places> byTarget_;  // by token key
};

}  // namespace game
