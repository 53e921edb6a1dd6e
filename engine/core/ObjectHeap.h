#pragma once
// Where entities and scripts live. A scene's hooks visit thousands of them every frame, in the
// order they were made; from the general heap they would sit among unrelated memory on small
// pages, and the processor would wait for its address translations as much as for the memory.
// The object heap hands out memory from large chunks, backed by large pages where the system
// offers them: objects made one after another (an instantiated character's entities and
// scripts) lie side by side, in order. Freed memory is kept per size and handed to the next
// object of that size. Objects, like everything in a scene, are made and dropped on the game's
// one thread.
//
// Under AddressSanitizer every object comes from the general heap instead, so that a use of
// freed memory is still caught.
#include <cstddef>

namespace engine {

class ObjectHeap {
public:
    static void* Allocate(std::size_t size);
    // `size` as given to Allocate.
    static void Free(void* p, std::size_t size);
    // False where every object comes from the general heap (under AddressSanitizer).
    static bool Pooled();
};

}  // namespace engine
