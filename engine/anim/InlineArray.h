#pragma once
// An array whose length is chosen once, at run time, that keeps up to N elements inside its
// owner and only a longer one on the heap. A state machine keeps its parameter values and layer
// states in these: for a crowd of characters, each with a small controller, a frame's update
// and parameter writes then reach no memory outside the animator component itself.
#include <array>
#include <cassert>
#include <cstddef>
#include <memory>

namespace engine {

template <class T, std::size_t N>
class InlineArray {
public:
    InlineArray() = default;

    // Gives the array `size` value-initialised elements; what it held before is dropped.
    void Reset(std::size_t size) {
        size_ = size;
        inline_ = {};
        heap_.reset(size > N ? new T[size]() : nullptr);
    }

    std::size_t size() const { return size_; }
    // Whether the elements live inside the owner (the length is at most N).
    bool IsInline() const { return heap_ == nullptr; }

    T& operator[](std::size_t i) {
        assert(i < size_);
        return heap_ ? heap_[i] : inline_[i];
    }
    const T& operator[](std::size_t i) const {
        assert(i < size_);
        return heap_ ? heap_[i] : inline_[i];
    }

private:
    // An element is reached through these two, next to each other; the length is for checks.
    std::unique_ptr<T[]> heap_;
    std::array<T, N> inline_{};
    std::size_t size_ = 0;
};

}  // namespace engine
