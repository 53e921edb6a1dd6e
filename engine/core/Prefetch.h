#pragma once
// A memory hint for passes over thousands of objects that sit all over memory: the objects a
// few steps ahead are asked for early, so that the pass does not wait for each in turn. A hint
// never reads the memory, so any address (even of an object already freed) may be given.
#include <cstddef>
#include <utility>

namespace engine {

// Asks for `lines` cache lines from `p` on; nothing for null. Always inlined: a function that
// only hints memory has no effect the compiler must keep, and GCC drops the calls of one it
// has not inlined (it finds it free of side effects), hints and all.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void
PrefetchLines(const void* p, int lines) {
#if defined(__GNUC__)
    if (p != nullptr) {
        const char* c = static_cast<const char*>(p);
        for (int i = 0; i < lines; ++i) {
            __builtin_prefetch(c + static_cast<std::ptrdiff_t>(i) * 64);
        }
    }
#else
    (void)p;
    (void)lines;
#endif
}

// A cursor that keeps `distance` entries ahead of a pass over a list and hints the memory of
// each entry it reaches, so that the pass finds its objects in cache. `skip(i)` tells an entry
// the pass will not call (the cursor steps over it without a hint); `fetch(i)` hints the memory
// of entry i. The pass calls Advance() once for every entry it calls.
template <class Skip, class Fetch>
class LookAhead {
public:
    LookAhead(size_t count, int distance, Skip skip, Fetch fetch)
        : count_(count), skip_(std::move(skip)), fetch_(std::move(fetch)) {
        for (int k = 0; k < distance; ++k) {
            Advance();
        }
    }

    // Hints the next entry that is not skipped, and moves past it.
    void Advance() {
        while (next_ < count_ && skip_(next_)) {
            ++next_;
        }
        if (next_ < count_) {
            fetch_(next_++);
        }
    }

private:
    size_t count_;
    size_t next_ = 0;
    Skip skip_;
    Fetch fetch_;
};

}  // namespace engine
