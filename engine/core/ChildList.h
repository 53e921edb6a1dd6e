#pragma once
// An entity's children, in the order they were put under it. A parent may hold thousands (the
// match's bullets: made at one end, landing mostly in the order they were fired), so taking one
// out must not walk or move the whole list: each child is given a stamp, ascending along the
// list, by which it is found again in logarithmic time, and is only marked as gone. The places
// of the children gone are closed up in one pass, keeping the order, when the list is next read
// or once they are half of it: the many bullets landing in a step cost one pass, not a move of
// the list each.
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
        if (body_->holes != 0) {
            body_->Close();
        }
        return {body_->items.data(), body_->items.size()};
    }
    size_t Size() const { return body_ ? body_->items.size() - body_->holes : 0; }

    // Appends `child`; returns the stamp that finds it again.
    uint64_t Add(Entity* child) {
        if (!body_) {
            body_ = std::make_unique<Body>();
        }
        body_->items.push_back(child);
        body_->stamps.push_back(body_->nextStamp);
        body_->gone.push_back(0);
        return body_->nextStamp++;
    }

    // Takes out `child`, given the stamp Add returned for it; nothing when it is not listed.
    void Remove(const Entity* child, uint64_t stamp) {
        if (!body_) {
            return;
        }
        Body& b = *body_;
        const auto at = std::lower_bound(b.stamps.begin(), b.stamps.end(), stamp);
        if (at == b.stamps.end() || *at != stamp) {
            return;
        }
        const size_t i = static_cast<size_t>(at - b.stamps.begin());
        assert(b.items[i] == child);
        if (b.items[i] != child || b.gone[i] != 0) {
            return;
        }
        b.gone[i] = 1;
        ++b.holes;
        if (b.holes == b.items.size()) {
            b.items.clear();
            b.stamps.clear();
            b.gone.clear();
            b.holes = 0;
        } else if (2 * b.holes >= b.items.size()) {
            b.Close();
        }
    }

private:
    struct Body {
        // Every child listed and its stamp, ascending; the ones taken out are marked gone and
        // stay (their stamps keep the order for the search) until the list is closed up.
        std::vector<Entity*> items;
        std::vector<uint64_t> stamps;
        std::vector<uint8_t> gone;
        size_t holes = 0;
        uint64_t nextStamp = 0;

        // Closes up the places of the children taken out, keeping the order of the others.
        void Close() {
            size_t kept = 0;
            for (size_t i = 0; i < items.size(); ++i) {
                if (gone[i] == 0) {
                    items[kept] = items[i];
                    stamps[kept] = stamps[i];
                    gone[kept] = 0;
                    ++kept;
                }
            }
            items.resize(kept);
            stamps.resize(kept);
            gone.resize(kept);
            holes = 0;
        }
    };
    std::unique_ptr<Body> body_;
};

}  // namespace engine
