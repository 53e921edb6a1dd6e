#pragma once
// Timed routines on C++20 coroutines. A function returning Routine has not started when it
// returns; Script::StartRoutine runs it at once up to its first `co_await`.
//
//   engine::Routine Blink(float t) {
//       label.SetActive(true);
//       co_await engine::WaitForSeconds{t};
//       label.SetActive(false);
//   }
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>

namespace engine {

class Script;

struct RoutineState {
    bool running = true;
};

class Routine {
public:
    struct promise_type {
        double resumeAt = 0.0;   // game time at which the pending wait is over
        bool waitFrame = false;  // waiting for the next frame's routine pass
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Destroy();
            handle_ = o.handle_;
            o.handle_ = nullptr;
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Destroy(); }

    bool Valid() const { return static_cast<bool>(handle_); }
    Handle Release() {
        Handle h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    void Destroy() {
        if (handle_) {
            handle_.destroy();
            handle_ = nullptr;
        }
    }
    Handle handle_;
};

// Suspends the routine until the first frame whose game time is at least now + seconds.
struct WaitForSeconds {
    float seconds = 0.0f;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Suspends the routine until the next frame's routine pass.
struct WaitForNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// What StartRoutine gives back. Set or none, like any stored value; IsRunning tells whether the
// routine is still under way.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<RoutineState> state, uint64_t id)
        : state_(std::move(state)), id_(id) {}
    explicit operator bool() const { return static_cast<bool>(state_); }
    bool IsRunning() const { return state_ && state_->running; }
    uint64_t Id() const { return id_; }
    void Reset() {
        state_.reset();
        id_ = 0;
    }
    bool operator==(const RoutineHandle& o) const { return state_ == o.state_; }

private:
    std::shared_ptr<RoutineState> state_;
    uint64_t id_ = 0;
};

}  // namespace engine
