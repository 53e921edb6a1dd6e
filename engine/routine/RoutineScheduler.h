#pragma once
// Runs the timed routines of one scene: each belongs to a script and resumes in the routine
// pass of the first frame whose game time has reached the end of its wait.
#include <memory>
#include <vector>

#include "engine/routine/Routine.h"

namespace engine {

class Script;

class RoutineScheduler {
public:
    RoutineScheduler() = default;
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    RoutineHandle Start(Script& owner, Routine routine, double now);
    void Stop(const RoutineHandle& handle);
    void StopAllOf(const Script& owner);
    // Resumes every routine whose wait is over at `now`. Routines started or suspended during
    // this pass wait for a later one.
    void Resume(double now);
    void Clear();
    size_t RunningCount() const;

private:
    struct Entry {
        uint64_t id = 0;
        const Script* owner = nullptr;
        Routine::Handle handle;
        std::shared_ptr<RoutineState> state;
        uint64_t pass = 0;    // pass in which it last suspended
        bool inside = false;  // currently executing
    };
    void Finish(Entry& e);
    void Compact();

    std::vector<Entry> entries_;
    uint64_t nextId_ = 1;
    uint64_t pass_ = 0;
    int depth_ = 0;
};

}  // namespace engine
