// The player's crowd circle: the volume and its sprite sized by the outermost formation ring in
// use, and the moments at which recruitment and deaths resize it.
#include <gtest/gtest.h>

#include <vector>

#include "engine/physics/Collider.h"
#include "game/crowd/CircleManager.h"
#include "tests/game/crowd/CrowdFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;
using game::CircleManager;

namespace {

// The leader template's authored volume radius.
constexpr float kAuthored = 2.0f;

// Checks the radius of the player's crowd circle against the formation slots in use: it is the
// authored 2.0 plus the number of the outermost occupied ring, and the sprite's x and y scale is
// 0.75 times that. Tests fill slots with plain holders, then either call SetCircleSize themselves
// or let a real character's recruitment or death trigger it. Filling slots does not resize
// anything by itself, so the order of these calls decides which radius is seen.
class CircleManagerTest : public crowd_testing::CrowdFixture {
protected:
    CircleManagerTest() : leader(&PlayerLeader("Player", Vec3(0.0f))) {
        volume = leader->GetEntity().FindChild("AttackVolume");
        circle = volume->GetComponent<CircleManager>();
        Step();
    }
    float Radius() const { return volume->GetComponent<engine::SphereCollider>()->radius; }
    Vec3 Sprite() const { return circle->spriteRadius->LocalScale(); }
    // Slot holders that are not characters: they only occupy slots.
    std::vector<Entity*> Occupy(int n) {
        std::vector<Entity*> out;
        for (int i = 0; i < n; ++i) {
            Entity& e = scene().CreateEntity("Holder");
            // AskPositionFor hands its slot to this component's target, so a holder needs it even
            // though it never acts as a character.
            e.AddComponent<game::CharacterMovement>();
            Formation(*leader).AskPositionFor(Ref<Entity>(&e));
            out.push_back(&e);
        }
        return out;
    }

    game::TeamMaster* leader;
    Entity* volume = nullptr;
    Ref<CircleManager> circle;
};

TEST_F(CircleManagerTest, TheCircleFollowsTheOutermostRingInUse) {
    // With no slot taken the ring number is 0: radius 2.0, sprite scale 1.5.
    EXPECT_FLOAT_EQ(circle->defaultColliderRadius, kAuthored);
    EXPECT_FLOAT_EQ(Radius(), kAuthored);
    EXPECT_EQ(Sprite(), Vec3(0.75f * kAuthored, 0.75f * kAuthored, 1.0f));

    std::vector<Entity*> first = Occupy(1);
    circle->SetCircleSize();
    EXPECT_FLOAT_EQ(Radius(), kAuthored + 1.0f);
    EXPECT_EQ(Sprite(), Vec3(0.75f * (kAuthored + 1.0f), 0.75f * (kAuthored + 1.0f), 1.0f));

    // 1 + 24 holders fill ring 1 (8) and ring 2 (16) and put one in ring 3.
    std::vector<Entity*> rest = Occupy(8 + 16);  // ring 3 gets the last one
    // Spares the last holder, the one in ring 3, so the rings inside it empty while it stays:
    // radius 2 + 3 = 5, not a count of members.
    for (size_t i = 0; i + 1 < rest.size(); ++i) {
        scene().Destroy(*rest[i]);
    }
    scene().Destroy(*first[0]);
    // The destroyed holders must be gone before the circle is measured again.
    Frame();
    circle->SetCircleSize();
    EXPECT_FLOAT_EQ(Radius(), kAuthored + 3.0f);
    EXPECT_EQ(Sprite(), Vec3(0.75f * (kAuthored + 3.0f), 0.75f * (kAuthored + 3.0f), 1.0f));
}

TEST_F(CircleManagerTest, TheNinthRecruitWidensTheCircleBeforeItWalks) {
    Occupy(8);
    circle->SetCircleSize();
    ASSERT_FLOAT_EQ(Radius(), kAuthored + 1.0f);
    // Inside the circle of radius 3 that eight holders give, but beyond the authored 2.0.
    Vec3 at(0.0f, 0.0f, 2.2f);
    Entity& ninth = Character(at);
    Step();
    ASSERT_EQ(State(ninth).currentState, game::CharacterStates::FollowingState);
    EXPECT_TRUE(State(ninth).isCollectedByPlayer);
    EXPECT_FLOAT_EQ(Radius(), kAuthored + 2.0f);
    // An unchanged position shows that the resize to 2 + 2 = 4 came in the recruiting step, before
    // any walking.
    EXPECT_EQ(ninth.Position(), at);
}

TEST_F(CircleManagerTest, JoiningThroughTheLeadersOwnColliderAsksForNoResize) {
    Occupy(8);
    circle->SetCircleSize();
    // Close enough to meet the leader's own collider, the path that leaves isCollectedByPlayer
    // false and the radius at 3 despite a ninth follower.
    Entity& ninth = Character(Vec3(0.5f, 0.0f, 0.0f));
    Step();
    ASSERT_EQ(State(ninth).currentState, game::CharacterStates::FollowingState);
    EXPECT_FALSE(State(ninth).isCollectedByPlayer);
    EXPECT_FLOAT_EQ(Radius(), kAuthored + 1.0f);
}

TEST_F(CircleManagerTest, ADeathResizesWhileTheDyingMemberStillHoldsItsSlot) {
    Occupy(8);
    Entity& outer = Character(Vec3(0.0f, 0.0f, 2.2f));
    Step();
    ASSERT_FLOAT_EQ(Radius(), kAuthored + 2.0f);
    // Three hits kill the character, and no frame runs between them and the check below.
    for (int i = 0; i < 3; ++i) {
        State(outer).GetDamage();
    }
    // Ring 2's only member is still there when the circle is resized.
    EXPECT_FLOAT_EQ(Radius(), kAuthored + 2.0f);
    // After this frame the slot is free, so measuring again falls back to ring 1: 2 + 1 = 3.
    Frame();
    circle->SetCircleSize();
    EXPECT_FLOAT_EQ(Radius(), kAuthored + 1.0f);
}

}  // namespace
