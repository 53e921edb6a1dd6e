#pragma once
// An entity's children, in the order they were put under it. A parent may hold thousands (the
// match's bullets: made at one end, landing mostly in the order they were fired), so taking one
// out must not walk or move the whole list: each child is given a stamp, ascending along the
// list, by which it is found again in logarithmic time, and the shorter side of the list moves
// to close the gap (a child near the front moves the front up by one place).
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

class Entity;

class ChildList {
public:
    std::span<Entity* const> View() const { return {items_.data() + head_, items_.size() - head_}; }
    size_t Size() const { return items_.size() - head_; }

    // Appends `child`; returns the stamp that finds it again.
    uint64_t Add(Entity* child) {
        items_.push_back(child);
        stamps_.push_back(nextStamp_);
        return nextStamp_++;
    }

    // Takes out `child`, given the stamp Add returned for it; nothing when it is not listed.
    void Remove(const Entity* child, uint64_t stamp) {
        const auto first = stamps_.begin() + static_cast<std::ptrdiff_t>(head_);
        const auto at = std::lower_bound(first, stamps_.end(), stamp);
        if (at == stamps_.end() || *at != stamp) {
            return;
        }
        const size_t i = static_cast<size_t>(at - stamps_.begin());
        assert(items_[i] == child);
        if (items_[i] != child) {
            return;
        }
        if (i - head_ < items_.size() - 1 - i) {
            // Nearer the front: the ones before it move up one place.
            std::move_backward(items_.begin() + static_cast<std::ptrdiff_t>(head_),
                               items_.begin() + static_cast<std::ptrdiff_t>(i),
                               items_.begin() + static_cast<std::ptrdiff_t>(i + 1));
            std::move_backward(first, at, at + 1);
            ++head_;
        } else {
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            stamps_.erase(at);
        }
        // The places freed at the front are given back once they are half of the storage.
        if (head_ == items_.size()) {
            items_.clear();
            stamps_.clear();
            head_ = 0;
        } else if (2 * head_ >= items_.size()) {
            items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
            stamps_.erase(stamps_.begin(), stamps_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

private:
    std::vector<Entity*> items_;  // the children from items_[head_] on
    std::vector<uint64_t> stamps_;
    size_t head_ = 0;
    uint64_t nextStamp_ = 0;
};

}  // namespace engine
