#pragma once
// A small seeded generator for test scenes, so they are the same with every standard library.
#include <cstdint>

namespace testing_support {

class TestRng {
public:
    explicit TestRng(uint64_t seed) : state_(seed * 2862933555777941757ull + 3037000493ull) {}
    uint32_t Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33);
    }
    float Range(float a, float b) {
        return a + (b - a) * static_cast<float>(Next()) / 2147483648.0f;
    }
    int Int(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    bool Chance(float p) { return Range(0.0f, 1.0f) < p; }

private:
    uint64_t state_;
};

}  // namespace testing_support
