#include "engine/core/ObjectHeap.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace engine {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

// Sizes are rounded up to 16 bytes; larger objects than kLargest come from the general heap.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kLargest = 2048;
constexpr std::size_t kClasses = kLargest / kGrain;
// One large page on the systems that have them.
constexpr std::size_t kChunkBytes = std::size_t{2} << 20;

class Heap {
public:
    void* Take(std::size_t size) {
        const std::size_t c = ClassOf(size);
        if (FreeBlock* b = free_[c]) {
            free_[c] = b->next;
            return b;
        }
        const std::size_t bytes = (c + 1) * kGrain;
        if (left_ < bytes) {
            NewChunk();
        }
        void* p = next_;
        next_ += bytes;
        left_ -= bytes;
        return p;
    }
    void Give(void* p, std::size_t size) {
        FreeBlock* b = static_cast<FreeBlock*>(p);
        const std::size_t c = ClassOf(size);
        b->next = free_[c];
        free_[c] = b;
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    static std::size_t ClassOf(std::size_t size) { return (size + kGrain - 1) / kGrain - 1; }

    void NewChunk() {
        // The rest of the old chunk is left unused: less than the largest object.
        void* chunk = std::aligned_alloc(kChunkBytes, kChunkBytes);
        if (chunk == nullptr) {
            throw std::bad_alloc();
        }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        // A hint: without large pages the chunk works the same.
        madvise(chunk, kChunkBytes, MADV_HUGEPAGE);
#endif
        next_ = static_cast<std::byte*>(chunk);
        left_ = kChunkBytes;
    }

    std::array<FreeBlock*, kClasses> free_{};
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
};

// Never destroyed: objects may be dropped after every static has gone (a static reference
// owns none, but a scene held by a static might), and the chunks stay reachable from here.
Heap& TheHeap() {
    static Heap& heap = *new Heap;
    return heap;
}

}  // namespace

void* ObjectHeap::Allocate(std::size_t size) {
    if (!kPooled || size == 0 || size > kLargest) {
        return ::operator new(size);
    }
    return TheHeap().Take(size);
}

void ObjectHeap::Free(void* p, std::size_t size) {
    if (p == nullptr) {
        return;
    }
    if (!kPooled || size == 0 || size > kLargest) {
        ::operator delete(p);
        return;
    }
    TheHeap().Give(p, size);
}

bool ObjectHeap::Pooled() {
    return kPooled;
}

}  // namespace engine
