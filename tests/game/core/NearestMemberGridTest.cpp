// The members' grid must give exactly the answer of the plain scan of the list (first live entry
// at the smallest distance) for every crowd shape: spread out, clumped on one spot, strung along
// a line, on cell corners, with dead entries, and for points far outside the crowd. An assault
// order of a big team then gives every member the target the attacked leader names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Scene.h"
#include "game/core/NearestMemberGrid.h"
#include "game/core/TeamMaster.h"
#include "game/crowd/CharacterStateController.h"
#include "support/GameFixture.h"
#include "support/TestRng.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;

namespace {

// The scan the grid stands in for.
int ScanNearest(const std::vector<Ref<Entity>>& members, const Vec3& from) {
    // Stays -1 for an empty list or one with no live entry, and doubles as the "nothing taken yet"
    // mark in the loop.
    int best = -1;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < members.size(); ++i) {
        if (!members[i]) {
            continue;
        }
        const float d = engine::Distance(members[i]->Position(), from);
        // The strict comparison keeps the earlier entry on a tie: distances 3, 2, 2 give index 1.
        // The first live entry is taken whatever its distance, so it also wins when every distance
        // is infinite or NaN, because no later comparison is then true.
        if (best < 0 || bestDistance > d) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

// The smallest distance of every live member but `best` (infinity when there is none).
float ScanRunnerUp(const std::vector<Ref<Entity>>& members, const Vec3& from, int best) {
    float runnerUp = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < members.size(); ++i) {
        // With `best` at -1 no index matches, so nothing is left out; that only happens without
        // live members, and the result stays infinite. A member tied with the best still counts,
        // so the runner-up may equal the best distance.
        if (members[i] && static_cast<int>(i) != best) {
            runnerUp = std::min(runnerUp, engine::Distance(members[i]->Position(), from));
        }
    }
    return runnerUp;
}

enum class Shape { Spread, OneSpot, Line, CellCorners, Clumps };

// One crowd to build. `deadShare` is the chance drawn for each member separately, so 0.3 of 400
// members means about 120 dead, not exactly 120.
struct Layout {
    const char* name;
    Shape shape;
    int count;
    float deadShare;
};

class NearestMemberGridTest : public testing_support::GameFixture {
protected:
    std::vector<Ref<Entity>> Crowd(const Layout& layout, testing_support::TestRng& rng) {
        std::vector<Ref<Entity>> members;
        for (int i = 0; i < layout.count; ++i) {
            Vec3 p(0.0f);
            switch (layout.shape) {
                case Shape::Spread:
                    p = Vec3(rng.Range(-30.0f, 30.0f), rng.Range(0.0f, 2.0f),
                             rng.Range(-30.0f, 30.0f));
                    break;
                case Shape::OneSpot:
                    p = Vec3(4.0f, 0.0f, -2.0f);
                    break;
                case Shape::Line:
                    // The z values cycle through 0, 0.01 and 0.02, so the crowd is up to 400 long
                    // but almost without width.
                    p = Vec3(rng.Range(-200.0f, 200.0f), 0.0f, 0.01f * static_cast<float>(i % 3));
                    break;
                case Shape::CellCorners:
                    // Only 81 lattice points exist for the 200 members, so many share a spot.
                    // Multiples of 2.5 are exact in a float, which makes the ties exact too.
                    p = Vec3(static_cast<float>(rng.Int(9)) * 2.5f, 0.0f,
                             static_cast<float>(rng.Int(9)) * 2.5f);
                    break;
                case Shape::Clumps:
                    p = Vec3(rng.Chance(0.5f) ? -25.0f : 25.0f, 0.0f, 0.0f) +
                        Vec3(rng.Range(-1.0f, 1.0f), 0.0f, rng.Range(-1.0f, 1.0f));
                    break;
            }
            Entity& e = scene().CreateEntity("Member" + std::to_string(i));
            e.SetPosition(p);
            members.emplace_back(&e);
        }
        // Dead members keep their place in the list, so the indexes compared later count dead
        // entries as well. Killing starts only after the whole crowd is placed.
        for (Ref<Entity>& m : members) {
            if (rng.Chance(layout.deadShare)) {
                scene().Destroy(*m);
            }
        }
        Frame();
        return members;
    }
};

TEST_F(NearestMemberGridTest, AnswersAsTheScanOfTheList) {
    const Layout layouts[] = {
        {"spread", Shape::Spread, 600, 0.0f},
        {"spread, some dead", Shape::Spread, 400, 0.3f},
        {"one spot", Shape::OneSpot, 100, 0.1f},
        {"a long line", Shape::Line, 300, 0.0f},
        {"cell corners", Shape::CellCorners, 200, 0.0f},
        {"two clumps", Shape::Clumps, 300, 0.2f},
        {"small list", Shape::Spread, 10, 0.0f},
        {"all dead", Shape::Spread, 50, 1.0f},
    };
    testing_support::TestRng rng(11);
    // One grid serves all the layouts, so anything Build left over from an earlier, larger crowd
    // would show as a wrong index in a later one.
    game::NearestMemberGrid grid;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<Ref<Entity>> members = Crowd(layout, rng);
        grid.Build(members);
        std::vector<Vec3> queries;
        for (int q = 0; q < 300; ++q) {
            queries.emplace_back(rng.Range(-60.0f, 60.0f), rng.Range(-1.0f, 1.0f),
                                 rng.Range(-60.0f, 60.0f));
        }
        // These points lie on the same lattice as the cell-corner crowd, where several members can
        // be exactly equally far away.
        for (int q = 0; q < 40; ++q) {
            queries.emplace_back(static_cast<float>(rng.Int(9)) * 2.5f, 0.0f,
                                 static_cast<float>(rng.Int(9)) * 2.5f);
        }
        // At this range a distance is about 1.41 million, where neighbouring floats are 0.125
        // apart. Members at different places can therefore round to the same distance, and the
        // list order must decide.
        queries.emplace_back(1.0e6f, 0.0f, -1.0e6f);
        // Asking from a member's own position makes the best distance zero; in the one-spot crowd
        // every live member ties at it.
        for (const Ref<Entity>& m : members) {
            if (m) {
                queries.push_back(m->Position());
            }
        }
        for (const Vec3& from : queries) {
            const int expected = ScanNearest(members, from);
            ASSERT_EQ(grid.Nearest(from), expected)
                << "from " << from.x << ", " << from.y << ", " << from.z;
            // A hint (any entry, a dead one, one past the list) never changes the answer.
            const int hint = rng.Int(static_cast<int>(members.size()) + 2) - 1;
            ASSERT_EQ(grid.Nearest(from, hint), expected) << "hint " << hint;
            // Asked with the runner-up: the same answer, its distance, and the next one's.
            float best = 0.0f;
            float runnerUp = 0.0f;
            int runnerUpIndex = -1;
            // Drawn like the first hint: for 10 members it runs from -1 to 10, so it may be no
            // entry, a dead one or one past the end, and may repeat the other hint.
            const int runnerUpHint = rng.Int(static_cast<int>(members.size()) + 2) - 1;
            ASSERT_EQ(
                grid.NearestWithRunnerUp(from, hint, runnerUpHint, best, runnerUp, runnerUpIndex),
                expected);
            if (expected >= 0) {
                // Compared without tolerance: the grid has to report the very float that
                // engine::Distance gives, not one rounded differently.
                EXPECT_EQ(best, engine::Distance(members[expected]->Position(), from));
            }
            EXPECT_EQ(runnerUp, ScanRunnerUp(members, from, expected));
            // Which of several equally distant runners-up is named is left open; only its distance
            // is fixed. No index at all is accepted only with an infinite distance, that is, with
            // fewer than two live members.
            if (runnerUpIndex >= 0) {
                EXPECT_NE(runnerUpIndex, expected);
                EXPECT_EQ(engine::Distance(members[runnerUpIndex]->Position(), from), runnerUp);
            } else {
                EXPECT_EQ(runnerUp, std::numeric_limits<float>::infinity());
            }
            // The few nearest: the first entries of the list sorted as the scan picks.
            std::vector<std::pair<float, int>> sorted;
            for (size_t i = 0; i < members.size(); ++i) {
                if (members[i]) {
                    sorted.emplace_back(engine::Distance(members[i]->Position(), from),
                                        static_cast<int>(i));
                }
            }
            // Pairs sort by distance first and index second, so ties come out in list order, as in
            // the scan: (2, 7), (2, 3), (1, 9) become 9, 3, 7.
            std::sort(sorted.begin(), sorted.end());
            game::NearestMemberGrid::Near near[game::NearestMemberGrid::kFew];
            // The third hint can reach two past the end of the list, and the hints may coincide;
            // neither may add, repeat or drop an entry in the answer.
            const int hints[3] = {hint, runnerUpHint, hint + 1};
            const int found = grid.NearestFew(from, hints, 3, near);
            // With fewer live members than kFew only those are returned, and none for the all-dead
            // crowd. The count must hold before the loop reads `near` and `sorted` by it.
            ASSERT_EQ(found, std::min<int>(game::NearestMemberGrid::kFew,
                                           static_cast<int>(sorted.size())));
            for (int k = 0; k < found; ++k) {
                EXPECT_EQ(near[k].index, sorted[static_cast<size_t>(k)].second) << "place " << k;
                EXPECT_EQ(near[k].distance, sorted[static_cast<size_t>(k)].first);
            }
        }
    }
}

TEST_F(NearestMemberGridTest, PositionsThatAreNotFiniteFallBackToTheScan) {
    testing_support::TestRng rng(5);
    std::vector<Ref<Entity>> members = Crowd({"spread", Shape::Spread, 100, 0.0f}, rng);
    game::NearestMemberGrid grid;
    const float inf = std::numeric_limits<float>::infinity();
    // Moved before Build, so the grid is built over a crowd with an infinite extent.
    members[7]->SetPosition(Vec3(inf, 0.0f, 0.0f));
    grid.Build(members);
    // From the finite points only member 7 is infinitely far. From minus infinity every distance
    // is infinite, and from NaN every distance is NaN, so the scan stays with the first live
    // entry.
    for (const Vec3& from : {Vec3(0.0f), Vec3(12.0f, 0.0f, -3.0f), Vec3(-inf, 0.0f, 0.0f),
                             Vec3(std::nanf(""), 0.0f, 0.0f)}) {
        EXPECT_EQ(grid.Nearest(from), ScanNearest(members, from));
    }
}

TEST_F(NearestMemberGridTest, AnAssaultOrderNamesTheTargetsTheAttackedLeaderWould) {
    testing_support::TestRng rng(3);
    auto& attackers = *scene().CreateEntity("Attackers").AddComponent<game::TeamMaster>();
    auto& defenders = *scene().CreateEntity("Defenders").AddComponent<game::TeamMaster>();
    Frame();
    for (game::TeamMaster* team : {&attackers, &defenders}) {
        // The crowds overlap: attackers stand at x from -22 to 2, defenders from -2 to 22, so some
        // attackers have defenders all around them and others only on one side.
        const float side = team == &attackers ? -10.0f : 10.0f;
        for (int i = 0; i < 150; ++i) {
            Entity& e = scene().CreateEntity("Member");
            e.SetPosition(Vec3(side + rng.Range(-12.0f, 12.0f), 0.0f, rng.Range(-12.0f, 12.0f)));
            e.AddComponent<game::CharacterStateController>();
            team->AddNewTeamMember(Ref<Entity>(&e));
        }
    }
    // No frame runs between this order and the checks, so the states and targets must be set by
    // the call itself.
    attackers.StartAssault(Ref<game::TeamMaster>(&defenders));
    // The attacked team changes state too, although the order was given to the other one.
    EXPECT_EQ(defenders.CurrentState(), game::PlayerState::Attack);
    // Nobody is destroyed in this test, so the entries are used without a check for dead ones.
    for (const Ref<Entity>& m : attackers.CharacterList()) {
        auto state = m->GetComponent<game::CharacterStateController>();
        ASSERT_EQ(state->currentState, game::CharacterStates::CombatState);
        EXPECT_EQ(state->Target(), defenders.NearestCharacterTo(m));
    }
}

}  // namespace
