#pragma once
// The engine's one random generator (PCG32), seeded per run so a seed replays a match on
// every compiler and processor.
#include <cstdint>

namespace engine {

class Random {
public:
    static void Seed(uint64_t seed);
    // Uniform in [a, b], both ends included.
    static float Range(float a, float b);
    // Uniform integer from a to b - 1; a when b <= a.
    static int Range(int a, int b);
    // Raw 32 random bits.
    static uint32_t Next();
};

}  // namespace engine
