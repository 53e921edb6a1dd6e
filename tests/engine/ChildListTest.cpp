// A child list must read as a plain list of the children put under a parent, in order, however
// many children are taken out between two reads: the places of the ones taken out are closed up
// later, in one pass, and a child taken out twice, or one never listed, changes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ChildList.h"
#include "support/TestRng.h"

namespace {

// Only compared, never dereferenced: each child is told apart by its address.
engine::Entity* Child(uintptr_t n) {
    return reinterpret_cast<engine::Entity*>((n + 1) * 64);
}

struct Listed {
    engine::Entity* child;
    uint64_t stamp;
};

struct Case {
    const char* name;
    float addShare;   // of the steps that add a child; the rest take one out
    float readShare;  // of the steps after which the list is read
    int oldestFirst;  // in how many of ten removals the oldest child goes (bullets landing)
};

TEST(ChildListTest, ReadsAsAPlainListWhateverIsTakenOutBetweenReads) {
    const Case cases[] = {
        {"read after every step", 0.55f, 1.0f, 3},
        {"read rarely: many places to close up", 0.55f, 0.02f, 3},
        {"never read while it shrinks to nothing", 0.3f, 0.0f, 0},
        {"mostly the oldest taken out", 0.5f, 0.1f, 9},
        {"grows while read now and then", 0.7f, 0.05f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TestRng rng(41);
        engine::ChildList list;
        std::vector<Listed> plain;
        std::vector<Listed> takenOut;
        uintptr_t made = 0;
        for (int step = 0; step < 6000; ++step) {
            const bool add = plain.empty() || rng.Chance(c.addShare);
            if (add) {
                engine::Entity* child = Child(made++);
                plain.push_back(Listed{child, list.Add(child)});
            } else {
                const size_t n = plain.size();
                const size_t i = rng.Int(10) < c.oldestFirst
                                     ? 0
                                     : static_cast<size_t>(rng.Int(static_cast<int>(n)));
                list.Remove(plain[i].child, plain[i].stamp);
                takenOut.push_back(plain[i]);
                plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(i));
            }
            if (!takenOut.empty() && rng.Chance(0.1f)) {
                // Taken out again: nothing changes.
                const Listed& again =
                    takenOut[static_cast<size_t>(rng.Int(static_cast<int>(takenOut.size())))];
                list.Remove(again.child, again.stamp);
            }
            if (rng.Chance(0.05f)) {
                // A stamp not given yet.
                list.Remove(Child(made + 5), made + 100);
            }
            ASSERT_EQ(list.Size(), plain.size()) << "step " << step;
            if (rng.Chance(c.readShare)) {
                const std::span<engine::Entity* const> view = list.View();
                std::vector<engine::Entity*> expected;
                for (const Listed& l : plain) {
                    expected.push_back(l.child);
                }
                ASSERT_EQ(std::vector<engine::Entity*>(view.begin(), view.end()), expected)
                    << "step " << step;
            }
        }
        const std::span<engine::Entity* const> view = list.View();
        ASSERT_EQ(view.size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(view[i], plain[i].child) << "place " << i;
        }
    }
}

}  // namespace
