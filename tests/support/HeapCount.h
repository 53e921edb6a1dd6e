#pragma once
// The heap use of a test program through operator new, for tests that bound the work or the
// memory of a piece of code by a count rather than a clock. Defined by tests/engine/HeapCount.cpp,
// which replaces the program's operator new and delete.
#include <cstdint>

namespace testing_support {

// Allocations made so far.
std::uint64_t HeapAllocations();
// Bytes held right now (as the allocator rounds them).
std::int64_t HeapBytesHeld();
// Bytes asked for so far, by every allocation (a list grown one element at a time by moving
// it whole asks for a number of bytes that grows with the square of its length).
std::uint64_t HeapBytesAllocated();

}  // namespace testing_support
