// The ring formation: the rings it lays, the slot it hands out, the reuse of freed slots, and the
// number of the outermost ring in use.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/Scene.h"
#include "game/crowd/CharacterMovement.h"
#include "game/crowd/CircleFormationManager.h"
#include "game/crowd/FormationLayer.h"
#include "support/GameFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;
using game::CircleFormationManager;

namespace {

const Vec3 kCentre{3.0f, 0.5f, -2.0f};

class CircleFormationManagerTest : public testing_support::GameFixture {
protected:
    CircleFormationManagerTest() {
        leader = &scene().CreateEntity("Leader");
        leader->SetPosition(kCentre);
        formation = leader->AddComponent<CircleFormationManager>();
    }
    // onBegin lays ring 1.
    void Begin() { Frame(); }
    Entity& Member() {
        Entity& e = scene().CreateEntity("Member");
        e.AddComponent<game::CharacterMovement>();
        return e;
    }
    Ref<Entity> Ask(Entity& member) { return formation->AskPositionFor(Ref<Entity>(&member)); }
    std::vector<Entity*> Fill(int n) {
        std::vector<Entity*> members;
        for (int i = 0; i < n; ++i) {
            members.push_back(&Member());
            Ask(*members.back());
        }
        return members;
    }
    // Angle of a slot around the formation's position, degrees in [0, 360).
    static double AngleOf(const Entity& slot) {
        Vec3 d = slot.Position() - kCentre;
        double a = std::atan2(static_cast<double>(d.z), static_cast<double>(d.x)) * 180.0 / M_PI;
        return a < -1e-3 ? a + 360.0 : a;
    }
    static float RadiusOf(const Entity& slot) {
        Vec3 d = slot.Position() - kCentre;
        return std::sqrt(d.x * d.x + d.z * d.z);
    }

    Entity* leader = nullptr;
    Ref<CircleFormationManager> formation;
};

TEST_F(CircleFormationManagerTest, RingsOneToSixWithTheDefaultSpacing) {
    Begin();
    // 8 + 16 + 25 + 33 + 41 members fill rings 1 to 5; the next one opens ring 6.
    Fill(8 + 16 + 25 + 33 + 41 + 1);
    ASSERT_EQ(formation->formationLayerList.size(), 6u);

    struct Ring {
        size_t slots;
        double angleStep;
        size_t distinct;
    };
    const Ring rings[] = {{8, 45.0, 8},     {16, 45.0, 8},    {25, 43.2, 25},
                          {33, 43.636, 33}, {41, 43.902, 41}, {50, 43.2, 25}};
    for (int r = 1; r <= 6; ++r) {
        SCOPED_TRACE("ring " + std::to_string(r));
        const Ring& want = rings[r - 1];
        const auto& slots = formation->formationLayerList[r - 1].formationList;
        ASSERT_EQ(slots.size(), want.slots);
        EXPECT_NEAR(AngleOf(*slots[1].FormationTransform()), want.angleStep, 1e-3);
        std::vector<Vec3> spots;
        for (const game::FormationPosition& slot : slots) {
            const Entity& e = *slot.FormationTransform();
            EXPECT_EQ(e.Name(), "FormationPosition");
            EXPECT_EQ(e.Parent(), leader);
            EXPECT_NEAR(RadiusOf(e), 2.5f * static_cast<float>(r), 1e-4f);
            EXPECT_FLOAT_EQ(e.Position().y, kCentre.y);
            bool seen = false;
            for (const Vec3& s : spots) {
                seen = seen || engine::Distance(s, e.Position()) < 1e-3f;
            }
            if (!seen) {
                spots.push_back(e.Position());
            }
        }
        EXPECT_EQ(spots.size(), want.distinct);
    }
}

TEST_F(CircleFormationManagerTest, MembersTakeRingOneThenOpenRingTwo) {
    Begin();
    std::vector<Ref<Entity>> given;
    for (int i = 0; i < 24; ++i) {
        Entity& m = Member();
        given.push_back(Ask(m));
        // The slot is handed out and followed at once.
        EXPECT_EQ(m.GetComponent<game::CharacterMovement>()->target, given.back());
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(AngleOf(*given[i]), 45.0 * i, 1e-3) << "member " << i + 1;
        EXPECT_NEAR(RadiusOf(*given[i]), 2.5f, 1e-5f);
    }
    ASSERT_EQ(formation->formationLayerList.size(), 2u);
    EXPECT_EQ(given[8], formation->formationLayerList[1].formationList[0].FormationTransform());
    for (int i = 8; i < 16; ++i) {
        EXPECT_NEAR(AngleOf(*given[i]), 45.0 * (i - 8), 1e-3) << "member " << i + 1;
        EXPECT_NEAR(RadiusOf(*given[i]), 5.0f, 1e-5f);
    }
    for (int i = 16; i < 24; ++i) {
        EXPECT_LT(engine::Distance(given[i]->Position(), given[i - 8]->Position()), 1e-4f)
            << "member " << i + 1;
    }
}

TEST_F(CircleFormationManagerTest, AFreedSlotIsHandedOutBeforeANewRing) {
    Begin();
    std::vector<Entity*> members = Fill(8);
    Ref<Entity> third = members[2]->GetComponent<game::CharacterMovement>()->target;
    EXPECT_FALSE(formation->formationLayerList[0].AskForEmptyPosition().IsEmpty());
    EXPECT_EQ(formation->formationLayerList[0].AskForEmptyPosition().PositionIndex(), 666);

    scene().Destroy(*members[2]);
    Frame();
    EXPECT_EQ(Ask(Member()), third);
    EXPECT_EQ(formation->formationLayerList.size(), 1u);
    // Now every slot holds a live member again: the next one opens ring 2.
    Ask(Member());
    EXPECT_EQ(formation->formationLayerList.size(), 2u);
}

TEST_F(CircleFormationManagerTest, CircleDistanceIsTheOutermostRingInUse) {
    Begin();
    EXPECT_EQ(formation->GetCircleDistance(), 0.0f);
    std::vector<Entity*> members = Fill(1);
    EXPECT_EQ(formation->GetCircleDistance(), 1.0f);
    std::vector<Entity*> more = Fill(8 + 16);  // ring 1 full, ring 2 full, one in ring 3
    ASSERT_EQ(formation->formationLayerList.size(), 3u);
    // Deaths empty rings 1 and 2; ring 3 still holds its member.
    scene().Destroy(*members[0]);
    for (int i = 0; i < 8 + 15; ++i) {
        scene().Destroy(*more[i]);
    }
    Frame();
    EXPECT_TRUE(formation->formationLayerList[0].IsFormationEmpty());
    EXPECT_TRUE(formation->formationLayerList[1].IsFormationEmpty());
    EXPECT_EQ(formation->GetCircleDistance(), 3.0f);
}

TEST_F(CircleFormationManagerTest, ANewRingIsLaidAlongTheWorldAxesOfItsMoment) {
    Begin();
    Fill(8);
    leader->SetRotation(engine::Euler(0.0f, 90.0f, 0.0f));
    Ref<Entity> ringTwo = Ask(Member());
    // World +x, whatever the leader's heading.
    EXPECT_NEAR(AngleOf(*ringTwo), 0.0, 1e-3);
    // Ring 1, laid before the turn, turned with the leader: its slot 0 now points along -z.
    EXPECT_NEAR(AngleOf(*formation->formationLayerList[0].formationList[0].FormationTransform()),
                270.0, 1e-3);
}

TEST_F(CircleFormationManagerTest, ASpacingWithoutRoomForASlotHandsOutNone) {
    struct Case {
        float spacing;
        size_t ringsAfter;
    };
    // 7: no room on ring 1 (2 pi / 7 < 1), one slot on ring 2; 20: rings 1 and 2 both too
    // small, so no slot; 0: no ring can ever have a slot, and none is added.
    for (Case c : {Case{7.0f, 2u}, Case{20.0f, 2u}, Case{0.0f, 1u}}) {
        SCOPED_TRACE(c.spacing);
        Entity& e = scene().CreateEntity("Tight");
        Ref<CircleFormationManager> f = e.AddComponent<CircleFormationManager>();
        f->characterRadiuses = c.spacing;
        Frame();
        ASSERT_TRUE(f->formationLayerList[0].formationList.empty());
        log.Clear();
        Entity& m = Member();
        Ref<Entity> slot = f->AskPositionFor(Ref<Entity>(&m));
        EXPECT_EQ(f->formationLayerList.size(), c.ringsAfter);
        if (f->formationLayerList.back().formationList.empty()) {
            EXPECT_FALSE(slot);
            EXPECT_EQ(log.Entries().size(), 1u);
            EXPECT_EQ(log.Entries()[0].level, engine::LogLevel::Error);
        } else {
            EXPECT_TRUE(slot);
        }
    }
}

}  // namespace
