// The array that keeps short contents inside its owner: every length, on either side of the
// inline capacity, holds its own values.
#include <gtest/gtest.h>

#include <cstddef>

#include "engine/anim/InlineArray.h"

namespace {

// Checks the array through Reset, which sets the length and fills it afresh: the first test reads
// defaults, writes and reads back at lengths around the inline capacity, and the second resets one
// array repeatedly. The defaults here are nonzero, so zeroed memory would not pass for constructed
// cells.
struct Cell {
    int a = 7;
    float b = 0.5f;
};

TEST(InlineArrayTest, EveryLengthHoldsDistinctValuesStartingFromTheDefaults) {
    constexpr std::size_t kInline = 4;
    struct Case {
        std::size_t size;
        bool inlineExpected;
    };
    const Case cases[] = {{0, true}, {1, true}, {kInline, true}, {kInline + 1, false}, {40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        engine::InlineArray<Cell, kInline> cells;
        cells.Reset(c.size);
        EXPECT_EQ(cells.size(), c.size);
        EXPECT_EQ(cells.IsInline(), c.inlineExpected);
        for (std::size_t i = 0; i < c.size; ++i) {
            EXPECT_EQ(cells[i].a, 7);
            EXPECT_EQ(cells[i].b, 0.5f);
            // Multiples of 3 differ per index, so two elements sharing storage would show up in
            // the second loop.
            cells[i].a = static_cast<int>(i) * 3;
        }
        // Reads back through the const access path.
        const auto& view = cells;
        for (std::size_t i = 0; i < c.size; ++i) {
            EXPECT_EQ(view[i].a, static_cast<int>(i) * 3);
        }
    }
}

TEST(InlineArrayTest, ResetDropsWhatWasHeldOnEitherSide) {
    engine::InlineArray<int, 2> values;
    // With room for 2 inline, these lengths go inside, outside, inside, outside, so each Reset
    // crosses the boundary.
    for (std::size_t size : {2u, 5u, 1u, 3u}) {
        SCOPED_TRACE(size);
        values.Reset(size);
        for (std::size_t i = 0; i < size; ++i) {
            EXPECT_EQ(values[i], 0) << "nothing left from the length before";
            values[i] = 9;
        }
    }
}

}  // namespace
