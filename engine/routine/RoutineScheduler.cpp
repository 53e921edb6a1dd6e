#include "engine/routine/RoutineScheduler.h"

#include <algorithm>

#include "engine/core/Time.h"

namespace engine {

// A little slack so that sums of frame lengths that land a hair below a wait's end still count.
void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
    h.promise().resumeAt = Time::timeAsDouble() + static_cast<double>(seconds);
    h.promise().waitFrame = false;
}

void WaitForNextFrame::await_suspend(Routine::Handle h) const noexcept {
    h.promise().resumeAt = Time::timeAsDouble();
    h.promise().waitFrame = true;
}

RoutineScheduler::~RoutineScheduler() {
    Clear();
}

RoutineHandle RoutineScheduler::Start(Script& owner, Routine routine, double /*now*/) {
    Routine::Handle h = routine.Release();
    if (!h) {
        return RoutineHandle();
    }
    auto state = std::make_shared<RoutineState>();
    uint64_t id = nextId_++;
    entries_.push_back(Entry{id, &owner, h, state, pass_, false});
    // Run the first step now, inside the call that starts it. The entry is found again by id
    // because the routine may start others (and so grow the list) while it runs.
    ++depth_;
    entries_.back().inside = true;
    h.resume();
    --depth_;
    for (Entry& e : entries_) {
        if (e.id == id) {
            e.inside = false;
            e.pass = pass_;  // a pass already under way never resumes it
            if (h.done() || !e.state->running) {
                Finish(e);
            }
            break;
        }
    }
    if (depth_ == 0) {
        Compact();
    }
    return RoutineHandle(state, id);
}

void RoutineScheduler::Finish(Entry& e) {
    if (e.handle) {
        e.handle.destroy();
        e.handle = nullptr;
    }
    if (e.state) {
        e.state->running = false;
    }
    e.owner = nullptr;
}

void RoutineScheduler::Stop(const RoutineHandle& handle) {
    for (Entry& e : entries_) {
        if (e.id == handle.Id() && e.handle) {
            e.state->running = false;
            if (!e.inside) {
                Finish(e);
            }
            return;
        }
    }
}

void RoutineScheduler::StopAllOf(const Script& owner) {
    for (Entry& e : entries_) {
        if (e.owner == &owner && e.handle) {
            e.state->running = false;
            if (!e.inside) {
                Finish(e);
            }
        }
    }
}

void RoutineScheduler::Resume(double now) {
    ++pass_;
    ++depth_;
    // Index loop: routines may start routines, which appends entries.
    size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        if (!entries_[i].handle || !entries_[i].state->running || entries_[i].pass >= pass_) {
            continue;
        }
        Routine::promise_type& p = entries_[i].handle.promise();
        bool due = p.waitFrame || now + kTimeSlack >= p.resumeAt;
        if (!due) {
            continue;
        }
        Routine::Handle h = entries_[i].handle;
        entries_[i].inside = true;
        h.resume();
        // Index again: the vector may have grown and moved while the routine ran.
        Entry& e = entries_[i];
        e.inside = false;
        e.pass = pass_;
        if (h.done() || !e.state->running) {
            Finish(e);
        }
    }
    --depth_;
    if (depth_ == 0) {
        Compact();
    }
}

void RoutineScheduler::Compact() {
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.handle; }),
        entries_.end());
}

void RoutineScheduler::Clear() {
    for (Entry& e : entries_) {
        if (!e.inside) {
            Finish(e);
        } else if (e.state) {
            e.state->running = false;
        }
    }
    if (depth_ == 0) {
        entries_.clear();
    }
}

size_t RoutineScheduler::RunningCount() const {
    size_t n = 0;
    for (const Entry& e : entries_) {
        if (e.handle && e.state->running) {
            ++n;
        }
    }
    return n;
}

}  // namespace engine
