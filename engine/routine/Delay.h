#pragma once
// Delayed actions: a callback run once after a delay in game seconds, in the routine pass of
// the first frame at or past its time. The handle aborts it. An action bound to an owner object
// is dropped silently when the owner is gone by then.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

struct DelayState {
    bool pending = true;
};

class DelayHandle {
public:
    DelayHandle() = default;
    explicit DelayHandle(std::shared_ptr<DelayState> s) : state_(std::move(s)) {}
    explicit operator bool() const { return static_cast<bool>(state_); }
    bool IsPending() const { return state_ && state_->pending; }
    void Abort() {
        if (state_) {
            state_->pending = false;
        }
    }
    void Reset() { state_.reset(); }

private:
    std::shared_ptr<DelayState> state_;
};

class DelayScheduler {
public:
    DelayHandle Run(double now, float seconds, std::function<void()> action, const Object* owner);
    // Fires every action due at `now`, in the order they were scheduled.
    void Fire(double now);
    void Clear();
    size_t PendingCount() const;

private:
    struct Entry {
        double due = 0.0;
        std::function<void()> action;
        Liveness owner;
        bool bound = false;  // whether an owner was given
        std::shared_ptr<DelayState> state;
        uint64_t pass = 0;
    };
    std::vector<Entry> entries_;
    uint64_t pass_ = 0;
    bool firing_ = false;
};

// Schedules on the active scene of the running engine.
class Delay {
public:
    static DelayHandle Run(float seconds, std::function<void()> action,
                           const Object* owner = nullptr);
};

}  // namespace engine
