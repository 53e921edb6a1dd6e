// Counts every operator new and delete of the engine tests (see support/HeapCount.h).
#include "support/HeapCount.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> g_allocations{0};
// Counts usable block sizes, which may exceed the sizes asked for, and falls on delete;
// g_bytesAllocated adds up the sizes asked for and never falls.
std::atomic<std::int64_t> g_bytesHeld{0};
std::atomic<std::uint64_t> g_bytesAllocated{0};
}  // namespace

void* operator new(std::size_t size) {
    // malloc(0) may return null, which would look like a failure here, so one byte is requested
    // instead.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_bytesAllocated.fetch_add(size, std::memory_order_relaxed);
    g_bytesHeld.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)),
                          std::memory_order_relaxed);
    return p;
}

void operator delete(void* p) noexcept {
    if (p != nullptr) {
        // The size must be read before the block is freed, and matches what operator new added.
        g_bytesHeld.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)),
                              std::memory_order_relaxed);
        std::free(p);
    }
}

void operator delete(void* p, std::size_t) noexcept {
    // Ignores the size passed in, so both forms of delete subtract the same measure.
    operator delete(p);
}

namespace testing_support {

std::uint64_t HeapAllocations() {
    return g_allocations.load();
}

std::int64_t HeapBytesHeld() {
    return g_bytesHeld.load();
}

std::uint64_t HeapBytesAllocated() {
    return g_bytesAllocated.load();
}

}  // namespace testing_support
