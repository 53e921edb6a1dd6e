// The player's targeting: rivals' attack volumes entering and leaving the player's, the choice of
// target, and the win when the last rival's exit comes after it left the leader registry.
#include <gtest/gtest.h>

#include "engine/physics/Collider.h"
#include "tests/game/player/PlayerFixture.h"

using engine::Entity;
using engine::Vec3;
using game::PlayerState;

namespace {

class PlayerAttackManagerTest : public player_testing::PlayerFixture {
protected:
    // Two rivals far away; no joystick, so the leader's state changes only by its targeting.
    void Build() {
        Load({RivalEntry("Red", Vec3(40, 0, 0)), RivalEntry("Purple", Vec3(-40, 0, 0))});
        red = &Rival("Red");
        purple = &Rival("Purple");
        Frame();
    }
    // Moves a rival next to the player (inside the attack volume) or far away, and steps.
    void Place(Entity& rival, bool inside) {
        rival.SetPosition(inside ? Vec3(1.5f, 0, 0)
                                 : Vec3(rival.Position().x > 0 ? 40 : -40, 0, 0));
        Frame();
    }
    Entity* red = nullptr;
    Entity* purple = nullptr;
};

TEST_F(PlayerAttackManagerTest, TwoRivalsEnteringAndLeavingInTurn) {
    Build();
    Place(*red, true);
    // Only the rival's attack volume is listed, not its body.
    ASSERT_EQ(attack->targetMasters.size(), 1u);
    EXPECT_EQ(attack->currentTarget, MasterOf(*red));
    EXPECT_EQ(manager->currentState, PlayerState::Attack);

    Place(*purple, true);
    EXPECT_EQ(attack->targetMasters.size(), 2u);
    EXPECT_EQ(attack->currentTarget, MasterOf(*red));  // a later one never replaces it

    // The first leaves: the second is the target and the attack begins again.
    manager->currentState = PlayerState::Idle;
    red->SetPosition(Vec3(40, 0, 0));
    Frame();
    EXPECT_EQ(attack->currentTarget, MasterOf(*purple));
    EXPECT_EQ(manager->currentState, PlayerState::Attack);

    // The second leaves: the attack stops; both rivals are still registered, so no win.
    purple->SetPosition(Vec3(-40, 0, 0));
    Frame();
    EXPECT_TRUE(attack->targetMasters.empty());
    EXPECT_FALSE(attack->currentTarget);
    EXPECT_EQ(manager->currentState, PlayerState::Idle);
    EXPECT_FALSE(match->LevelEnded());
}

TEST_F(PlayerAttackManagerTest, ARivalThatLeavesWhileNotTheTargetIsOnlyDropped) {
    Build();
    Place(*red, true);
    Place(*purple, true);
    purple->SetPosition(Vec3(-40, 0, 0));
    Frame();
    ASSERT_EQ(attack->targetMasters.size(), 1u);
    EXPECT_EQ(attack->currentTarget, MasterOf(*red));
    EXPECT_EQ(manager->currentState, PlayerState::Attack);
}

TEST_F(PlayerAttackManagerTest, ADoubleEntryStaysListedAfterOneExit) {
    Build();
    engine::Collider& volume = *AttackVolumeOf(*red).GetComponent<engine::SphereCollider>();
    attack->onVolumeEnter(volume);
    attack->onVolumeEnter(volume);
    ASSERT_EQ(attack->targetMasters.size(), 2u);
    manager->currentState = PlayerState::Idle;
    attack->onVolumeExit(volume);
    ASSERT_EQ(attack->targetMasters.size(), 1u);
    EXPECT_EQ(attack->currentTarget, MasterOf(*red));
    EXPECT_EQ(manager->currentState, PlayerState::Attack);  // begun again at once
}

TEST_F(PlayerAttackManagerTest, TheLastRivalsExitAfterItLeftTheRegistryWinsTheLevel) {
    Build();
    Place(*red, true);
    // Purple is gone already; Red's removal takes it out of the registry before its volume's
    // exit reaches the player.
    scene().Destroy(*purple);
    Frame();
    ASSERT_FALSE(match->LevelEnded());
    scene().Destroy(*red);
    Frame();
    EXPECT_TRUE(attack->targetMasters.empty());
    EXPECT_EQ(manager->currentState, PlayerState::Idle);
    EXPECT_TRUE(match->LevelEnded());
    EXPECT_EQ(Finished(true), 1);
}

TEST_F(PlayerAttackManagerTest, ATargetDestroyedAmongOthersIsReplacedAtTheNextStep) {
    Build();
    engine::Collider& redVolume = *AttackVolumeOf(*red).GetComponent<engine::SphereCollider>();
    engine::Collider& purpleVolume =
        *AttackVolumeOf(*purple).GetComponent<engine::SphereCollider>();
    attack->onVolumeEnter(redVolume);
    attack->onVolumeEnter(purpleVolume);
    // Red never overlapped for real, so its destruction reports no exit: the next physics step
    // prunes it.
    scene().Destroy(*red);
    Frames(2);
    ASSERT_EQ(attack->targetMasters.size(), 1u);
    EXPECT_EQ(attack->currentTarget, MasterOf(*purple));
    EXPECT_EQ(manager->currentState, PlayerState::Attack);
}

}  // namespace
