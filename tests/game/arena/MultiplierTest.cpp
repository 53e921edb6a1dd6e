// Multiplier gates: who may take a gate, how many soldiers it gives, where they stand, and that
// the gate goes away once taken.
#include <gtest/gtest.h>

#include "engine/physics/Collider.h"
#include "engine/ui/RichLabel.h"
#include "game/arena/Multiplier.h"
#include "game/core/HeadsUpText.h"
#include "game/crowd/CircleManager.h"
#include "game/crowd/CrowdLayers.h"
#include "tests/game/arena/ArenaFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;

namespace {

class MultiplierTest : public arena_testing::ArenaFixture {};

TEST_F(MultiplierTest, LabelShowsTheFactor) {
    game::Multiplier& gate = Gate(Vec3(0.0f), 3);
    Step();
    Ref<engine::RichLabel> label = gate.GetEntity().GetComponentInChildren<engine::RichLabel>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->Text(), "x3");
}

TEST_F(MultiplierTest, LeaderWithoutTeamAssetLeavesTheGateForAnother) {
    game::Multiplier& gate = Gate(Vec3(0.0f));
    Ref<Entity> gateEntity(&gate.GetEntity());
    game::TeamMaster& stray = PlayerLeader("Player", Vec3(0.0f));
    stray.teamInfo = nullptr;
    Step(3);
    EXPECT_TRUE(gateEntity);
    EXPECT_FALSE(gate.IsTaken());
    EXPECT_EQ(Tagged("Red"), 0u);
    EXPECT_EQ(Tagged("Player"), 0u);

    stray.GetEntity().SetPosition(Vec3(30.0f, 0.0f, 30.0f));
    game::TeamMaster& red = RivalLeader("Red", Vec3(20.0f, 0.0f, 0.0f));
    Step();
    red.GetEntity().SetPosition(Vec3(0.0f));
    Step(2);
    EXPECT_FALSE(gateEntity);
    EXPECT_EQ(Tagged("Red"), 1u);
}

TEST_F(MultiplierTest, FourMembersAndFactorTwoMakeFiveSoldiersOnTheirSlots) {
    game::TeamMaster& leader = PlayerLeader("Player", Vec3(0.0f));
    GiveMembers(leader, 4);
    Ref<engine::SphereCollider> circle =
        leader.GetEntity().FindChild("AttackVolume")->GetComponent<engine::SphereCollider>();
    const float radiusBefore = circle->Radius();
    game::Multiplier& gate = Gate(Vec3(0.0f));
    Ref<Entity> gateEntity(&gate.GetEntity());
    // Both the leader's body (tagged "TeamMaster") and its attack volume touch the gate in the
    // same step: the gate counts once.
    Step();

    std::vector<Entity*> soldiers = scene().FindEntitiesWithTag("Player");
    ASSERT_EQ(soldiers.size(), 5u);
    for (Entity* soldier : soldiers) {
        EXPECT_EQ(soldier->Layer(), game::CrowdLayers::kCollectedCharacters);
        Ref<Entity> slot = SlotOf(*soldier);
        ASSERT_TRUE(slot);
        EXPECT_LT(engine::Distance(soldier->Position(), slot->Position()), 1e-4f);
    }
    EXPECT_GT(circle->Radius(), radiusBefore);
    EXPECT_EQ(leader.CharacterList().size(), 4u);
    EXPECT_FALSE(gateEntity);
    RunFor(0.2f);
    Step();
    EXPECT_EQ(leader.CharacterList().size(), 9u);
}

TEST_F(MultiplierTest, SoldiersMultiplyTheArmedCrowdOnly) {
    struct Case {
        int members;
        int factor;
        int followers;
        size_t soldiers;
    };
    const Case cases[] = {{0, 2, 0, 1}, {0, 2, 3, 1}, {2, 3, 0, 5}, {3, 1, 0, 1}, {2, 0, 0, 0}};
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.members << " members, factor " << c.factor);
        const std::string team = "Green";
        game::TeamMaster& leader = RivalLeader(team, Vec3(x + 20.0f, 0.0f, 0.0f));
        Step();  // the asset is claimed at onBegin
        GiveMembers(leader, c.members);
        for (int i = 0; i < c.followers; ++i) {
            State(Character(Vec3(x + 20.0f, 0.0f, 10.0f))).ChangeToFollowState(Team(team));
        }
        game::Multiplier& gate = Gate(Vec3(x, 0.0f, 0.0f), c.factor);
        Ref<Entity> gateEntity(&gate.GetEntity());
        Step();
        leader.GetEntity().SetPosition(Vec3(x, 0.0f, 0.0f));
        Step();
        EXPECT_EQ(Tagged(team), c.soldiers);
        EXPECT_FALSE(gateEntity);
        // Out of the way of the next case.
        scene().Destroy(leader.GetEntity());
        for (Entity* s : scene().FindEntitiesWithTag(team)) {
            scene().Destroy(*s);
        }
        for (Entity* s : scene().FindEntitiesWithTag("CollectableCharacter")) {
            scene().Destroy(*s);
        }
        Step();
        x += 50.0f;
    }
}

TEST_F(MultiplierTest, TwoGatesWithinArmingTimeBothCountTheOldList) {
    game::TeamMaster& leader = RivalLeader("Orange", Vec3(0.0f, 0.0f, -20.0f));
    GiveMembers(leader, 1);
    Gate(Vec3(0.0f));
    Gate(Vec3(10.0f, 0.0f, 0.0f));
    Step();
    leader.GetEntity().SetPosition(Vec3(0.0f));
    Step();
    EXPECT_EQ(Tagged("Orange"), 2u);
    leader.GetEntity().SetPosition(Vec3(10.0f, 0.0f, 0.0f));
    Step();
    // s was still 1 for the second gate: 2 more soldiers, not 4.
    EXPECT_EQ(Tagged("Orange"), 4u);
    RunFor(0.25f);
    EXPECT_EQ(leader.CharacterList().size(), 5u);
}

// Seen in play: an "x2" gate that took a crowd from 11 to 44, and one from 1 to 4. Each was two
// gates, each applied once: a spawner's next tick puts a new gate in the same area a moment after
// the last one was taken (every spawnTime, whether or not the gate lived that long), and a
// leader still standing there (or whose grown crowd circle covers the spot it appears on) takes
// it too. A label of 11 (10 members) doubles to 22 (21 members), then to 44 (43); a label of 1
// (no members) becomes 2, then 4. A gate stood on for many steps, by all three volumes of a
// leader, counts once.
TEST_F(MultiplierTest, EachGateDoublesOnceAndTwoInTurnQuadruple) {
    struct Case {
        const char* team;  // one team per case: a team's soldiers join the leader owning its asset
        int members;
        const char* labels;  // before, after one gate, after two
    };
    const Case cases[] = {{"Orange", 10, "11 22 44"}, {"Purple", 0, "1 2 4"}};
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labels);
        game::TeamMaster& leader = PlayerLeader(c.team, Vec3(x + 20.0f, 0.0f, 0.0f));
        CollectVolume(leader, 1.5f);
        Step();
        GiveMembers(leader, c.members);
        auto label = [&] { return leader.textManager->textMesh->Text(); };
        std::string seen = label();
        Ref<Entity> first(&Gate(Vec3(x, 0.0f, 0.0f)).GetEntity());
        leader.GetEntity().SetPosition(Vec3(x, 0.0f, 0.0f));
        Step(30);  // standing on it with body, collect volume and crowd circle
        EXPECT_FALSE(first);
        seen += " " + label();
        Ref<Entity> second(&Gate(Vec3(x, 0.0f, 0.0f)).GetEntity());
        Step(30);
        EXPECT_FALSE(second);
        seen += " " + label();
        EXPECT_EQ(seen, c.labels);
        x += 60.0f;
    }
}

TEST_F(MultiplierTest, OnlyLeaderVolumesTakeAGate) {
    game::Multiplier& gate = Gate(Vec3(0.0f));
    Ref<Entity> gateEntity(&gate.GetEntity());
    Character(Vec3(0.0f));
    Step(3);
    EXPECT_TRUE(gateEntity);
    EXPECT_EQ(Tagged("CollectableCharacter"), 1u);
}

TEST_F(MultiplierTest, CollectVolumeOfARivalFindsItsLeader) {
    game::TeamMaster& leader = RivalLeader("Purple", Vec3(0.0f, 0.0f, -20.0f));
    Entity& volume = CollectVolume(leader, 1.0f);
    Gate(Vec3(0.0f, 0.0f, -17.0f));
    Step();
    EXPECT_EQ(Tagged("Purple"), 0u);
    volume.SetLocalPosition(Vec3(0.0f, 0.0f, 3.0f));
    Step();
    EXPECT_EQ(Tagged("Purple"), 1u);
}

}  // namespace
