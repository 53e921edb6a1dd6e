// The object heap that entities and scripts are made on.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "engine/core/ObjectHeap.h"

namespace {

// Memory made one block after another lies side by side on the object heap, and a freed block
// goes to the next request of its size. (A size no object of the game has, so the blocks
// come straight from the chunk rather than from freed objects.)
TEST(ObjectHeapTest, BlocksComeSideBySideAndFreedOnesGoFirst) {
    if (!engine::ObjectHeap::Pooled()) {
        GTEST_SKIP() << "objects come from the general heap in this build";
    }
    constexpr std::size_t kSize = 1776;
    const auto at = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
    void* blocks[3];
    for (void*& b : blocks) {
        b = engine::ObjectHeap::Allocate(kSize);
    }
    // A new chunk may start between two of them, not between both pairs.
    EXPECT_TRUE(at(blocks[1]) - at(blocks[0]) == kSize || at(blocks[2]) - at(blocks[1]) == kSize);
    engine::ObjectHeap::Free(blocks[1], kSize);
    void* again = engine::ObjectHeap::Allocate(kSize);
    EXPECT_EQ(again, blocks[1]);
    engine::ObjectHeap::Free(again, kSize);
    engine::ObjectHeap::Free(blocks[0], kSize);
    engine::ObjectHeap::Free(blocks[2], kSize);
}

}  // namespace
