#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics/BroadPhase.h"
#include "support/TestRng.h"

namespace engine {
namespace {

using testing_support::TestRng;

Aabb Box(Vec3 centre, Vec3 half) {
    return Aabb{centre - half, centre + half};
}

using PairList = std::vector<std::pair<uint32_t, uint32_t>>;

PairList BrutePairs(const std::vector<Aabb>& boxes) {
    PairList out;
    for (uint32_t i = 0; i < boxes.size(); ++i) {
        for (uint32_t j = i + 1; j < boxes.size(); ++j) {
            if (AabbsOverlap(boxes[i], boxes[j])) {
                out.emplace_back(i, j);
            }
        }
    }
    return out;
}

struct SceneCase {
    const char* name;
    float cellFactor;
    std::function<std::vector<Aabb>(TestRng&)> make;
};

std::vector<Aabb> RandomBoxes(TestRng& rng, int n, float area, float minHalf, float maxHalf) {
    std::vector<Aabb> boxes;
    for (int i = 0; i < n; ++i) {
        Vec3 c{rng.Range(-area, area), rng.Range(0.0f, 2.0f), rng.Range(-area, area)};
        Vec3 h{rng.Range(minHalf, maxHalf), rng.Range(minHalf, maxHalf),
               rng.Range(minHalf, maxHalf)};
        boxes.push_back(Box(c, h));
    }
    return boxes;
}

const std::vector<SceneCase>& SceneCases() {
    static const std::vector<SceneCase> cases = {
        {"uniform small boxes", 1.0f,
         [](TestRng& rng) { return RandomBoxes(rng, 2000, 60.0f, 0.2f, 1.0f); }},
        {"fine cells", 0.1f, [](TestRng& rng) { return RandomBoxes(rng, 800, 30.0f, 0.2f, 2.0f); }},
        {"coarse cells", 10.0f,
         [](TestRng& rng) { return RandomBoxes(rng, 800, 30.0f, 0.2f, 2.0f); }},
        {"floor, walls and huge volumes among small boxes", 1.0f,
         [](TestRng& rng) {
             std::vector<Aabb> boxes = RandomBoxes(rng, 1500, 50.0f, 0.25f, 3.0f);
             boxes.insert(boxes.begin() + 10, Box({0, -0.5f, 0}, {60, 0.5f, 60}));
             boxes.insert(boxes.begin() + 500, Box({50, 1, 0}, {0.5f, 2, 60}));
             boxes.insert(boxes.begin() + 700, Box({0, 1, -50}, {60, 2, 0.5f}));
             boxes.push_back(Box({-20, 0, 10}, {25, 25, 25}));
             boxes.push_back(Box({20, 30, 10}, {25, 1, 25}));  // above everything
             return boxes;
         }},
        {"every box on one spot", 1.0f,
         [](TestRng&) {
             return std::vector<Aabb>(300, Box({3, 0, 3}, {0.5f, 0.5f, 0.5f}));
         }},
        {"points on a lattice", 1.0f,
         [](TestRng& rng) {
             std::vector<Aabb> boxes;
             for (int i = 0; i < 600; ++i) {
                 Vec3 p{static_cast<float>(rng.Int(12)), 0.0f, static_cast<float>(rng.Int(12))};
                 boxes.push_back(Aabb{p, p});
             }
             return boxes;
         }},
        {"unit boxes touching on cell edges", 1.0f,
         [](TestRng&) {
             std::vector<Aabb> boxes;
             for (int x = 0; x < 20; ++x) {
                 for (int z = 0; z < 20; ++z) {
                     Vec3 lo{static_cast<float>(x), 0.0f, static_cast<float>(z)};
                     boxes.push_back(Aabb{lo, lo + Vec3(1.0f)});
                 }
             }
             return boxes;
         }},
        {"one line along x", 1.0f,
         [](TestRng& rng) {
             std::vector<Aabb> boxes;
             for (int i = 0; i < 500; ++i) {
                 boxes.push_back(Box({rng.Range(-200, 200), 0, 0}, {0.5f, 0.5f, 0.5f}));
             }
             return boxes;
         }},
        {"stacked in y, apart in y", 1.0f,
         [](TestRng& rng) {
             std::vector<Aabb> boxes;
             for (int i = 0; i < 400; ++i) {
                 boxes.push_back(
                     Box({rng.Range(-3, 3), static_cast<float>(i) * 1.5f, rng.Range(-3, 3)},
                         {0.5f, 0.5f, 0.5f}));
             }
             return boxes;
         }},
        {"one box far away", 1.0f,
         [](TestRng& rng) {
             std::vector<Aabb> boxes = RandomBoxes(rng, 1000, 40.0f, 0.3f, 0.8f);
             boxes.push_back(Box({1.0e7f, 0, -1.0e7f}, {0.5f, 0.5f, 0.5f}));
             boxes.push_back(Box({1.0e7f, 0, -1.0e7f}, {0.4f, 0.4f, 0.4f}));
             return boxes;
         }},
        {"a single box", 1.0f,
         [](TestRng&) {
             return std::vector<Aabb>{Box({1, 1, 1}, {1, 1, 1})};
         }},
        {"no boxes", 1.0f, [](TestRng&) { return std::vector<Aabb>{}; }},
    };
    return cases;
}

// One broad phase serves every case in turn, so storage left over from a bigger build shows.
TEST(BroadPhaseTest, ReportsEveryOverlappingPairExactlyOnce) {
    BroadPhase broad;
    TestRng rng(7);
    for (const SceneCase& c : SceneCases()) {
        SCOPED_TRACE(c.name);
        std::vector<Aabb> boxes = c.make(rng);
        broad.SetCellFactor(c.cellFactor);
        broad.Build(boxes);
        PairList found;
        broad.ForEachPair([&](uint32_t i, uint32_t j) {
            EXPECT_LT(i, j);
            found.emplace_back(i, j);
        });
        std::sort(found.begin(), found.end());
        EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end())
            << "a pair was reported twice";
        EXPECT_EQ(found, BrutePairs(boxes));
    }
}

// The physics world keeps each step's pairs in the order the batches hand them out, and
// relies on it: box after box in cell order, and per box its partners after it ascending, then
// those before it ascending.
TEST(BroadPhaseTest, BatchesComeBoxByBoxInCellOrder) {
    BroadPhase broad;
    TestRng rng(5);
    for (const SceneCase& c : SceneCases()) {
        SCOPED_TRACE(c.name);
        std::vector<Aabb> boxes = c.make(rng);
        broad.SetCellFactor(c.cellFactor);
        broad.Build(boxes);
        bool first = true;
        uint32_t owner = 0;
        uint32_t prev = 0;
        size_t pairs = 0;
        broad.ForEachSortedBatch([&](uint32_t a, const uint32_t* bs, uint32_t count) {
            ASSERT_TRUE(first || a >= owner) << "box " << a << " after box " << owner;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t b = bs[i];
                ASSERT_NE(a, b);
                if (!first && a == owner) {
                    // Ascending within each run, and no return from the boxes before to those
                    // after.
                    bool ordered = prev < b ? !(prev < a && b > a) : prev > a && b < a;
                    ASSERT_TRUE(ordered) << "box " << a << ": " << b << " after " << prev;
                }
                first = false;
                owner = a;
                prev = b;
            }
            pairs += count;
        });
        EXPECT_EQ(pairs, BrutePairs(boxes).size());
    }
}

TEST(BroadPhaseTest, QueryFindsEveryOverlappingBoxOnce) {
    BroadPhase broad;
    TestRng rng(11);
    for (const SceneCase& c : SceneCases()) {
        SCOPED_TRACE(c.name);
        std::vector<Aabb> boxes = c.make(rng);
        broad.SetCellFactor(c.cellFactor);
        broad.Build(boxes);
        for (int q = 0; q < 50; ++q) {
            Vec3 centre{rng.Range(-70, 70), rng.Range(-1, 3), rng.Range(-70, 70)};
            Aabb query = Box(centre, Vec3(rng.Range(0.0f, 8.0f)));
            std::vector<uint32_t> found;
            broad.Query(query, found);
            std::sort(found.begin(), found.end());
            std::vector<uint32_t> expected;
            for (uint32_t i = 0; i < boxes.size(); ++i) {
                if (AabbsOverlap(query, boxes[i])) {
                    expected.push_back(i);
                }
            }
            ASSERT_EQ(found, expected) << "query " << q;
        }
    }
}

// A box far from the rest must not blow the grid up to its spread.
TEST(BroadPhaseTest, GridStaysWithinAFewCellsPerBox) {
    TestRng rng(3);
    std::vector<Aabb> boxes = RandomBoxes(rng, 1000, 40.0f, 0.3f, 0.8f);
    boxes.push_back(Box({1.0e7f, 0, -1.0e7f}, {0.5f, 0.5f, 0.5f}));
    BroadPhase broad;
    broad.Build(boxes);
    const BroadPhase::Stats& stats = broad.GetStats();
    EXPECT_LE(stats.cells, 4 * boxes.size() + 16 * static_cast<size_t>(stats.levels));
    EXPECT_GT(stats.cells, 0u);
}

}  // namespace
}  // namespace engine
