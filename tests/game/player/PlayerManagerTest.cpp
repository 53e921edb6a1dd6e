// The player's leader: its hit points and death, the win on the last rival's death, and the
// rival leader's hit points and death that raise it.
#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/Animator.h"
#include "engine/anim/ParticleEffect.h"
#include "engine/ui/RichLabel.h"
#include "game/core/HeadsUpText.h"
#include "game/core/Utility.h"
#include "tests/game/player/PlayerFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;
using game::PlayerState;

namespace {

class PlayerManagerTest : public player_testing::PlayerFixture {};

// Counts the registered leaders each time a leader's death is announced.
struct DeathListener {
    void Seen(game::TeamMaster* /*dying*/) {
        registered.push_back(game::Utility::GetMasters(Ref<game::TeamMaster>()).size());
    }
    std::vector<size_t> registered;
};

TEST_F(PlayerManagerTest, TheThirdHitKillsAndLaterHitsChangeNothing) {
    Load();
    Frame();
    ASSERT_EQ(manager->myHealth, 3);
    for (int i = 0; i < 4; ++i) {
        match->shootedTargets.push_back(Ref<Entity>(player));
    }
    Ref<game::HeadsUpText> label = player->GetComponentInChildren<game::HeadsUpText>();
    ASSERT_TRUE(label);

    // The first two hits each take one shot-at entry of the leader.
    manager->GetDamage();
    manager->GetDamage();
    EXPECT_EQ(manager->myHealth, 1);
    EXPECT_EQ(match->shootedTargets.size(), 2u);
    EXPECT_FALSE(match->LevelEnded());

    // The third one kills: effect, attack volume off, team and leader dead, label hidden,
    // death pose, level lost. The leader itself stays.
    manager->GetDamage();
    EXPECT_EQ(manager->myHealth, 0);
    EXPECT_FALSE(manager->IsAlive());
    EXPECT_EQ(match->shootedTargets.size(), 2u);
    EXPECT_TRUE(manager->dieParticle->IsPlaying());
    EXPECT_FALSE(attack->GetEntity().ActiveSelf());
    EXPECT_EQ(manager->teamMaster->currentState, PlayerState::Die);
    EXPECT_EQ(manager->currentState, PlayerState::Die);
    EXPECT_FALSE(label->GetEntity().ActiveSelf());
    EXPECT_TRUE(player->ActiveSelf());
    EXPECT_EQ(Finished(false), 1);

    // A fourth hit: nothing, and no second loss is asked for.
    log.Clear();
    manager->GetDamage();
    EXPECT_EQ(manager->myHealth, 0);
    EXPECT_EQ(match->shootedTargets.size(), 2u);
    EXPECT_FALSE(log.Contains(engine::LogLevel::Info, "ignored"));
    EXPECT_EQ(Finished(false), 1);

    // A dead leader does not leave its state through the end of an attack.
    manager->StopAttack();
    EXPECT_EQ(manager->currentState, PlayerState::Die);
    Frames(3);
    EXPECT_EQ(manager->currentState, PlayerState::Die);
}

TEST_F(PlayerManagerTest, TwoRivalsKilledInTheSameStepWinTheLevel) {
    Load({RivalEntry("Red", Vec3(30, 0, 0)), RivalEntry("Purple", Vec3(-30, 0, 0))});
    Entity& red = Rival("Red");
    Entity& purple = Rival("Purple");
    Frame();
    for (Entity* rival : {&red, &purple}) {
        Ref<game::EnemyInfo> info = rival->GetComponent<game::EnemyInfo>();
        for (int hit = 0; hit < 3; ++hit) {
            info->GetDamage();
        }
    }
    // Both entities are still there until the end of the frame; the second death wins.
    EXPECT_TRUE(match->LevelEnded());
    EXPECT_EQ(Finished(true), 1);
}

TEST_F(PlayerManagerTest, TheLastRivalsDeathWinsTheLevelNotTheFirstOfTwo) {
    Load({RivalEntry("Red", Vec3(30, 0, 0)), RivalEntry("Purple", Vec3(-30, 0, 0))});
    Entity& red = Rival("Red");
    Entity& purple = Rival("Purple");
    Frame();
    Ref<game::EnemyInfo> redInfo = red.GetComponent<game::EnemyInfo>();
    Ref<game::EnemyInfo> purpleInfo = purple.GetComponent<game::EnemyInfo>();
    ASSERT_EQ(redInfo->myHealth, 3);
    Entity& effectEntity = scene().CreateEntity("RedDeath", &red);
    Ref<engine::ParticleEffect> effect = effectEntity.AddComponent<engine::ParticleEffect>();
    effect->duration = 0.5f;
    redInfo->dieParticle = effect;
    match->shootedTargets = {Ref<Entity>(&red), Ref<Entity>(&red), Ref<Entity>(&red)};

    // The first rival dies: no win, the leader-died event reached its team while it was still
    // registered.
    DeathListener listener;
    game::Utility::onTeamMasterDied.Add(&listener, &DeathListener::Seen);
    redInfo->GetDamage();
    redInfo->GetDamage();
    EXPECT_EQ(match->shootedTargets.size(), 1u);
    EXPECT_TRUE(listener.registered.empty());
    redInfo->GetDamage();
    EXPECT_EQ(match->shootedTargets.size(), 1u);
    EXPECT_EQ(listener.registered, std::vector<size_t>{3u});  // the player and both rivals
    EXPECT_FALSE(match->LevelEnded());
    EXPECT_EQ(red.GetComponent<player_testing::RecordingDecisionLoop>()->diedCalls, 1);
    // The effect is left playing where the leader stood, and goes after its duration.
    EXPECT_EQ(effectEntity.Parent(), nullptr);
    EXPECT_TRUE(effect->IsPlaying());
    Frame();
    EXPECT_FALSE(redInfo);
    EXPECT_TRUE(effect);
    RunFor(0.6f);
    EXPECT_FALSE(effect);

    // The second one wins through the player's listener.
    for (int i = 0; i < 3; ++i) {
        purpleInfo->GetDamage();
    }
    EXPECT_TRUE(match->LevelEnded());
    EXPECT_EQ(Finished(true), 1);
    game::Utility::onTeamMasterDied.Remove(&listener, &DeathListener::Seen);
}

}  // namespace
