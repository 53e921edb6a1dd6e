#pragma once
// An entity's children, in the order they were put under it. A parent may hold thousands (the
// match's bullets: made at one end, landing mostly in the order they were fired), so taking one
// out must not walk or move the whole list: each child is given a stamp, ascending along the
// list, by which it is found again in logarithmic time, and the shorter side of the list moves
// to close the gap (a child near the front moves the front up by one place).
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace engine {

class Entity;

class ChildList {
public:
    std::span<Entity* const> View() const {
        if (!body_) {
            return {};
        }
        return {body_->items.data() + body_->head, body_->items.size() - body_->head};
    }
    size_t Size() const { return body_ ? body_->items.size() - body_->head : 0; }

    // Appends `child`; returns the stamp that finds it again.
    uint64_t Add(Entity* child) {
        if (!body_) {
            body_ = std::make_unique<Body>();
        }
        body_->items.push_back(child);
        body_->stamps.push_back(body_->nextStamp);
        return body_->nextStamp++;
    }

    // Takes out `child`, given the stamp Add returned for it; nothing when it is not listed.
    void Remove(const Entity* child, uint64_t stamp) {
        if (!body_) {
            return;
        }
        std::vector<Entity*>& items = body_->items;
        std::vector<uint64_t>& stamps = body_->stamps;
        size_t& head = body_->head;
        const auto first = stamps.begin() + static_cast<std::ptrdiff_t>(head);
        const auto at = std::lower_bound(first, stamps.end(), stamp);
        if (at == stamps.end() || *at != stamp) {
            return;
        }
        const size_t i = static_cast<size_t>(at - stamps.begin());
        assert(items[i] == child);
        if (items[i] != child) {
            return;
        }
        if (i - head < items.size() - 1 - i) {
            // Nearer the front: the ones before it move up one place.
            std::move_backward(items.begin() + static_cast<std::ptrdiff_t>(head),
                               items.begin() + static_cast<std::ptrdiff_t>(i),
                               items.begin() + static_cast<std::ptrdiff_t>(i + 1));
            std::move_backward(first, at, at + 1);
            ++head;
        } else {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            stamps.erase(at);
        }
        // The places freed at the front are given back once they are half of the storage.
        if (head == items.size()) {
            items.clear();
            stamps.clear();
            head = 0;
        } else if (2 * head >= items.size()) {
            items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(head));
            stamps.erase(stamps.begin(), stamps.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
    }

private:
    // Made at the first child: most entities never have one, and an entity is read by every
    // pass over the crowd, so the list costs it one pointer.
    struct Body {
        std::vector<Entity*> items;  // the children from items[head] on
        std::vector<uint64_t> stamps;
        size_t head = 0;
        uint64_t nextStamp = 0;
    };
    std::unique_ptr<Body> body_;
};

}  // namespace engine
