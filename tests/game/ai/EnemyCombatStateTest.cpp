// A rival leader's senses and fight: the attack-sensing list and the state switches it makes,
// the gun chosen by team, the combat target, the attack while the target is in reach, and the
// leader's hit points and death.
#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/Animator.h"
#include "game/combat/Shoot.h"
#include "game/core/Utility.h"
#include "tests/game/ai/AiFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;
using game::AIState;

namespace {

// Listens to the leader-died event and notes whether the dying leader was still registered.
class DeathProbe : public engine::Script {
public:
    void onActivate() override { game::Utility::onTeamMasterDied.Add(this, &DeathProbe::Died); }
    void onDeactivate() override {
        game::Utility::onTeamMasterDied.Remove(this, &DeathProbe::Died);
    }
    void Died(game::TeamMaster* master) {
        died.push_back(master);
        for (const Ref<game::TeamMaster>& m : game::Utility::GetMasters(Ref<game::TeamMaster>())) {
            registeredWhileRaised = registeredWhileRaised || m.Get() == master;
        }
    }
    std::vector<game::TeamMaster*> died;
    bool registeredWhileRaised = false;
};

class EnemyCombatStateTest : public ai_testing::AiFixture {
protected:
    // A rival leader that stands where it is put.
    game::AIManager& Standing(const std::string& team, const Vec3& at,
                              std::optional<Vec3> baseAt = std::nullopt) {
        return Rival(team, at, baseAt, {{"AIMovement", {{"moveSpeed", 0}}}});
    }
    // The same, blind: it senses nobody, so it never attacks and never pulls others in.
    game::AIManager& Blind(const std::string& team, const Vec3& at) {
        game::AIManager& ai = Standing(team, at);
        ai.GetEntity().FindChild("AttackSense")->SetActive(false);
        return ai;
    }
    static bool OnCombat(game::AIManager& ai) {
        return ai.GetComponentInChildren<engine::Animator>()->GetBool("OnCombat");
    }
    size_t Bullets() const { return bullets->Children().size(); }
};

TEST_F(EnemyCombatStateTest, GunIsChosenByTeamNameAndNoTeamTakesTheFirst) {
    const std::pair<const char*, int> cases[] = {
        {"Red", 1}, {"Purple", 2}, {"Orange", 3}, {"Green", 3}, {"Player", 3}};
    for (const auto& [team, gun] : cases) {
        SCOPED_TRACE(team);
        game::EnemyCombatState& combat = CombatOf(Rival(team, Vec3(0.0f)));
        ASSERT_EQ(combat.shootScripts.size(), 4u);
        EXPECT_EQ(combat.shootScript, combat.shootScripts[gun]);
        scene().Destroy(combat.GetEntity());
        Step();
    }
}

TEST_F(EnemyCombatStateTest, SensingListsEnemyLeadersAndEveryExitTurnsBackToCollecting) {
    game::AIManager& red = Standing("Red", Vec3(0.0f));
    game::AIManager& green = Blind("Green", Vec3(40.0f, 0.0f, 0.0f));
    game::AIManager& orange = Blind("Orange", Vec3(-40.0f, 0.0f, 0.0f));
    Character(Vec3(0.0f, 0.0f, 60.0f));  // something left to collect
    Step();
    red.currentState = AIState::Collecting;
    game::EnemyAttackRadiusControl& sense = SenseOf(red);
    // The sensing volume (radius = attack range 6) meets the other's attack volume (radius 2).
    green.GetEntity().SetPosition(Vec3(7.0f, 0.0f, 0.0f));
    Step();
    EXPECT_EQ(red.currentState, AIState::Fighting);
    ASSERT_EQ(sense.EnemyMasters().size(), 1u);
    EXPECT_EQ(sense.EnemyMasters()[0].Get(), &MasterOf(green));
    orange.GetEntity().SetPosition(Vec3(-7.0f, 0.0f, 0.0f));
    Step();
    EXPECT_EQ(sense.EnemyMasters().size(), 2u);
    // One of two leaves: Collecting, although the other is still listed.
    orange.GetEntity().SetPosition(Vec3(-40.0f, 0.0f, 0.0f));
    Step();
    ASSERT_EQ(sense.EnemyMasters().size(), 1u);
    EXPECT_EQ(sense.EnemyMasters()[0].Get(), &MasterOf(green));
    EXPECT_EQ(red.currentState, AIState::Collecting);
}

TEST_F(EnemyCombatStateTest, PickTargetTakesTheNearestLeaderWhateverItsStrengthAndKeepsIt) {
    game::AIManager& red = Standing("Red", Vec3(0.0f));
    game::AIManager& green = Standing("Green", Vec3(20.0f, 0.0f, 0.0f));
    game::AIManager& orange = Standing("Orange", Vec3(-20.0f, 0.0f, 0.0f));
    game::AIManager& purple = Standing("Purple", Vec3(0.0f, 0.0f, 30.0f));
    GiveMembers(MasterOf(green), 30);
    Step();
    game::EnemyCombatState& combat = CombatOf(red);
    combat.PickTarget();
    EXPECT_EQ(combat.TargetTeamMaster().Get(), &MasterOf(green));  // equally near: first one
    // Kept once chosen, even when another comes nearer.
    purple.GetEntity().SetPosition(Vec3(0.0f, 0.0f, 5.0f));
    combat.PickTarget();
    EXPECT_EQ(combat.TargetTeamMaster().Get(), &MasterOf(green));
    combat.PickThatTarget(Ref<game::TeamMaster>(&MasterOf(orange)));
    EXPECT_EQ(combat.TargetTeamMaster().Get(), &MasterOf(orange));
    // Gone: the next search takes the nearest again.
    scene().Destroy(orange.GetEntity());
    Step();
    combat.PickTarget();
    EXPECT_EQ(combat.TargetTeamMaster().Get(), &MasterOf(purple));
}

TEST_F(EnemyCombatStateTest, AttacksOnlyATargetInTheSensingList) {
    game::AIManager& red = Standing("Red", Vec3(0.0f));
    game::AIManager& green = Blind("Green", Vec3(30.0f, 0.0f, 0.0f));
    Character(Vec3(0.0f, 0.0f, 60.0f));
    game::EnemyCombatState& combat = CombatOf(red);
    RunFor(combat.shootScript->shootFrequency + 0.1f);  // past the gun's first interval
    // Out of reach: chased, not shot at.
    combat.PickThatTarget(Ref<game::TeamMaster>(&MasterOf(green)));
    EXPECT_EQ(Bullets(), 0u);
    EXPECT_FALSE(OnCombat(red));
    EXPECT_EQ(MasterOf(green).CurrentState(), game::PlayerState::Idle);
    EXPECT_EQ(green.currentState, AIState::Collecting);
    // In reach, the loop's next late frame attacks: one shot at the target team (its leader,
    // which has no members), the attack pose, and the target team pulled into the fight.
    green.GetEntity().SetPosition(Vec3(7.0f, 0.0f, 0.0f));
    Step();
    ASSERT_EQ(SenseOf(red).EnemyMasters().size(), 1u);
    EXPECT_EQ(red.currentState, AIState::Fighting);
    EXPECT_EQ(Bullets(), 1u);
    EXPECT_TRUE(OnCombat(red));
    EXPECT_EQ(MasterOf(green).CurrentState(), game::PlayerState::Attack);
    EXPECT_EQ(green.currentState, AIState::Fighting);
    // The gun keeps its interval although the attack repeats every frame.
    Step();
    EXPECT_EQ(Bullets(), 1u);
}

TEST_F(EnemyCombatStateTest, ThirdHitKillsTheLeaderWhileRegisteredAndTakesItsBaseAlong) {
    Ref<DeathProbe> probe = scene().CreateEntity("DeathProbe").AddComponent<DeathProbe>();
    game::AIManager& red = Standing("Red", Vec3(0.0f), Vec3(-10.0f, 0.0f, 0.0f));
    Step();
    Ref<Entity> leader(&red.GetEntity());
    Ref<Entity> base = red.myBase;
    game::EnemyInfo& info = *leader->GetComponent<game::EnemyInfo>();
    ASSERT_EQ(info.MyHealth(), 3);
    match->shootedTargets = {leader, leader, leader};
    info.GetDamage();
    info.GetDamage();
    EXPECT_EQ(match->shootedTargets.size(), 1u);
    EXPECT_TRUE(probe->died.empty());
    info.GetDamage();
    ASSERT_EQ(probe->died.size(), 1u);
    // A hit arriving in the same step finds a dead leader and is ignored.
    info.GetDamage();
    EXPECT_EQ(probe->died.size(), 1u);
    EXPECT_EQ(info.MyHealth(), 0);
    EXPECT_TRUE(probe->registeredWhileRaised);
    EXPECT_EQ(red.currentState, AIState::Died);
    Ref<Entity> effect(scene().FindEntity("DieEffect"));
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->Parent(), nullptr);  // left behind where the leader died
    Step();
    EXPECT_FALSE(leader);
    EXPECT_FALSE(base);
    EXPECT_TRUE(effect);
    EXPECT_TRUE(game::Utility::GetMasters(Ref<game::TeamMaster>()).empty());
}

}  // namespace
