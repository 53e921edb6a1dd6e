/*
 * Keeps callbacks in one vector and runs the due ones when Fire is given the current time. Each
 * entry shares a pending flag with its handle, so aborting, firing and clearing all lower that
 * flag. Lowered entries can linger until Fire's closing sweep.
 */
#include "engine/routine/Delay.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace engine {

DelayHandle DelayScheduler::Run(double now, float seconds, std::function<void()> action,
                                const Object* owner) {
    auto state = std::make_shared<DelayState>();
    Entry e;
    e.due = now + static_cast<double>(seconds);
    e.action = std::move(action);
    // The flag separates an ownerless action, which needs no liveness check, from one whose owner
    // has died.
    if (owner) {
        e.owner = owner->Token();
        e.bound = true;
    }
    e.state = state;
    e.pass = pass_;
    entries_.push_back(std::move(e));
    return DelayHandle(state);
}

void DelayScheduler::Fire(double now) {
    ++pass_;
    firing_ = true;
    // Actions scheduled by a running action land past n, so even a zero delay waits for a later
    // Fire.
    size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        Entry& e = entries_[i];
        if (!e.state->pending || e.pass >= pass_ || now + kTimeSlack < e.due) {
            continue;
        }
        e.state->pending = false;
        if (e.bound && !e.owner.Alive()) {
            continue;
        }
        // Move the action out: it may schedule more actions and so move the vector.
        std::function<void()> action = std::move(e.action);
        action();
    }
    firing_ = false;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const Entry& e) { return !e.state->pending; }),
                   entries_.end());
}

void DelayScheduler::Clear() {
    for (Entry& e : entries_) {
        e.state->pending = false;
    }
    // Fire's loop still indexes up to its n, so emptying the vector mid-pass would send it out of
    // bounds; its sweep removes the entries instead.
    if (!firing_) {
        entries_.clear();
    }
}

size_t DelayScheduler::PendingCount() const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [](const Entry& e) { return e.state->pending; }));
}

DelayHandle Delay::Run(float seconds, std::function<void()> action, const Object* owner) {
    return Engine::Current().ActiveScene().Delays().Run(Time::timeAsDouble(), seconds,
                                                        std::move(action), owner);
}

}  // namespace engine
