#pragma once
// A memory hint for passes over thousands of objects that sit all over memory: the objects a
// few steps ahead are asked for early, so that the pass does not wait for each in turn. A hint
// never reads the memory, so any address (even of an object already freed) may be given.
#include <cstddef>

namespace engine {

// Asks for `lines` cache lines from `p` on; nothing for null.
inline void PrefetchLines(const void* p, int lines) {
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

}  // namespace engine
