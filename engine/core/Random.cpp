/*
 * Draws advance one shared state, seeded with 1 until Seed is called, so results depend on the
 * order and number of calls. An integer range may take several draws, or none when empty.
 */
#include "engine/core/Random.h"

namespace engine {
namespace {

struct Pcg32 {
    uint64_t state = 0x853c49e6748fea9bULL;
    uint64_t inc = 0xda3e39cb94b95bdbULL;

    uint32_t Next() {
        uint64_t old = state;
        state = old * 6364136223846793005ULL + inc;
        uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        uint32_t rot = static_cast<uint32_t>(old >> 59u);
        // The mask keeps the left shift below 32, which would be undefined: with rot 0 both shifts
        // are 0.
        return (xorshifted >> rot) | (xorshifted << ((-rot) & 31u));
    }

    void Seed(uint64_t seed) {
        state = 0;
        inc = (0x14057b7ef767814fULL << 1u) | 1u;
        Next();
        state += seed;
        Next();
    }
};

Pcg32& Gen() {
    static Pcg32 gen = [] {
        Pcg32 g;
        g.Seed(1);
        return g;
    }();
    return gen;
}

}  // namespace

void Random::Seed(uint64_t seed) {
    Gen().Seed(seed);
}

uint32_t Random::Next() {
    return Gen().Next();
}

float Random::Range(float a, float b) {
    // 24 random bits over 2^24 - 1 steps: both ends can be drawn.
    uint32_t bits = Gen().Next() >> 8u;
    float u = static_cast<float>(bits) / 16777215.0f;
    return a + (b - a) * u;
}

int Random::Range(int a, int b) {
    if (b <= a) {
        return a;
    }
    // Widened first, since b - a can overflow int.
    uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(b) - static_cast<int64_t>(a));
    // Lemire's unbiased bounded draw.
    uint64_t m = static_cast<uint64_t>(Gen().Next()) * span;
    uint32_t low = static_cast<uint32_t>(m);
    if (low < span) {
        // This is 2^32 mod span: for span 6 it is 4, so a low of 0 to 3 is drawn again and the six
        // results stay equally likely.
        uint32_t threshold = (-span) % span;
        while (low < threshold) {
            m = static_cast<uint64_t>(Gen().Next()) * span;
            low = static_cast<uint32_t>(m);
        }
    }
    return a + static_cast<int>(m >> 32u);
}

}  // namespace engine
