// The leader registry's queries: registration order, the left-out leaders, re-registration, and
// the registry as the leader-died event's listeners see it.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Scene.h"
#include "game/core/TeamMaster.h"
#include "game/core/Utility.h"
#include "support/GameFixture.h"

using engine::Ref;
using game::TeamMaster;
using game::Utility;

namespace {

using Masters = std::vector<Ref<TeamMaster>>;

class UtilityTest : public testing_support::GameFixture {
protected:
    // The leader is registered when this returns, so the order of the calls is the registration
    // order and no Frame() is needed.
    Ref<TeamMaster> Leader(const std::string& name) {
        return scene().CreateEntity(name).AddComponent<TeamMaster>();
    }
};

TEST_F(UtilityTest, EmptyRegistryGivesEmptyListsInBothForms) {
    // The registry is static and shared by all tests in the program, so leaders of an earlier test
    // must have left it. If one remained, the empty lists below would mean nothing, hence ASSERT.
    ASSERT_TRUE(Utility::teamMasters.Empty());
    EXPECT_TRUE(Utility::GetMasters(nullptr).empty());
    EXPECT_TRUE(Utility::GetMasters(nullptr, nullptr).empty());
}

// Two negative values differ in meaning: -1 passes an empty Ref, while -2 selects the overload
// that has no second parameter.
struct QueryCase {
    int mine;     // index into A, B, C; -1 for none
    int ignored;  // -2 for the one-argument form
    std::vector<int> expected;
};

TEST_F(UtilityTest, GetMastersListsInRegistrationOrderLeavingOutTheGivenLeaders) {
    const Masters abc = {Leader("A"), Leader("B"), Leader("C")};
    // For example {0, 2, {1}} leaves out A and C and expects B, and {2, 2, {0, 1}} names C twice,
    // which leaves it out once and does no more. An empty Ref in either place removes nobody.
    const std::vector<QueryCase> cases = {
        {1, -2, {0, 2}}, {-1, -2, {0, 1, 2}}, {0, 2, {1}},         {-1, 1, {0, 2}},
        {0, -1, {1, 2}}, {2, 2, {0, 1}},      {-1, -1, {0, 1, 2}},
    };
    for (const QueryCase& c : cases) {
        Ref<TeamMaster> mine = c.mine < 0 ? Ref<TeamMaster>() : abc[c.mine];
        Masters got = c.ignored == -2 ? Utility::GetMasters(mine)
                                      : Utility::GetMasters(mine, c.ignored < 0 ? Ref<TeamMaster>()
                                                                                : abc[c.ignored]);
        Masters expected;
        for (int i : c.expected) {
            expected.push_back(abc[i]);
        }
        EXPECT_EQ(got, expected) << "mine " << c.mine << ", ignored " << c.ignored;
    }
}

TEST_F(UtilityTest, LeaderActivatedAgainMovesToTheEndAndAGoneLeaderLeaves) {
    Ref<TeamMaster> a = Leader("A");
    Ref<TeamMaster> b = Leader("B");
    Ref<TeamMaster> c = Leader("C");
    a->GetEntity().SetActive(false);
    EXPECT_EQ(Utility::GetMasters(nullptr), (Masters{b, c}));
    a->GetEntity().SetActive(true);
    EXPECT_EQ(Utility::GetMasters(nullptr), (Masters{b, c, a}));
    // Unlike SetActive, which changes the list at once, destruction is checked after a frame has
    // ended.
    scene().Destroy(b->GetEntity());
    Frame();
    EXPECT_EQ(Utility::GetMasters(nullptr), (Masters{c, a}));
}

// Hears the leader-died event and asks the registry what the player's leader would ask.
class DeathListener : public engine::Script {
public:
    // Both answers are stored while the event is being raised, because the registry's content at
    // that moment is what the test is about.
    void OnDied(TeamMaster* dying) {
        alone = Utility::GetMasters(player);
        withoutDying = Utility::GetMasters(player, Ref<TeamMaster>(dying));
    }
    Ref<TeamMaster> player;
    Masters alone;
    Masters withoutDying;
};

TEST_F(UtilityTest, DyingLastRivalIsStillListedWhileItsDeathIsRaised) {
    Ref<TeamMaster> player = Leader("Player");
    Ref<TeamMaster> rival = Leader("Rival");
    DeathListener& listener = *scene().CreateEntity("Listener").AddComponent<DeathListener>();
    listener.player = player;
    Utility::onTeamMasterDied.Add(&listener, &DeathListener::OnDied);
    // Raising the event does not unregister the rival. A listener that wants the leaders who
    // remain must therefore pass the dying one as the second argument, or it still counts one
    // rival.
    Utility::onTeamMasterDied.Raise(rival.Get());
    // The event is static and outlives the scene, so the listener is taken off before its entity
    // goes.
    Utility::onTeamMasterDied.Remove(&listener, &DeathListener::OnDied);
    EXPECT_EQ(listener.alone, (Masters{rival}));
    EXPECT_TRUE(listener.withoutDying.empty()) << "no rival left: the level is won";
}

}  // namespace
