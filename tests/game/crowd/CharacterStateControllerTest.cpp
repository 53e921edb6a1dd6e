// A crowd character's states: recruitment by a leader's volumes, the refusal while its leader is
// shot at, hits and death with its team's effect, release when its leader dies, and its part in
// a fight.
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/Animator.h"
#include "engine/anim/ParticleEffect.h"
#include "engine/anim/SkinnedMeshRenderer.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/ui/RichLabel.h"
#include "game/core/HeadsUpText.h"
#include "game/core/Utility.h"
#include "game/crowd/CircleManager.h"
#include "tests/game/crowd/CrowdFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;
using game::CharacterStates;
using game::TeamMaster;

namespace {

class CharacterStateControllerTest : public crowd_testing::CrowdFixture {
protected:
    // A character placed on the leader's own collider (tagged "TeamMaster"), recruited at the
    // next step.
    Entity& Follower(TeamMaster& leader) {
        Entity& c = Character(leader.GetEntity().Position() + Vec3(0.5f, 0.0f, 0.0f));
        Step();
        EXPECT_EQ(State(c).currentState, CharacterStates::FollowingState);
        return c;
    }
    // A follower armed for its leader's team, listed by its leader.
    Entity& Member(TeamMaster& leader) {
        Entity& c = Follower(leader);
        Arming(c).AddToTeam(leader.teamInfo);
        RunFor(0.25f);
        return c;
    }
    static bool Pose(Entity& c, const char* name) {
        return c.GetComponentInChildren<engine::Animator>()->GetBool(name);
    }
    static std::string Label(TeamMaster& leader) { return leader.textManager->textMesh->Text(); }
};

TEST_F(CharacterStateControllerTest, ALeadersVolumesRecruitANeutral) {
    struct Case {
        const char* name;
        const char* team;
        bool playerCircle;
        bool collectVolume;
        float distance;
        bool recruited;
    };
    const Case cases[] = {
        {"collect volume", "Red", false, true, 2.5f, true},
        {"collider tagged TeamMaster", "Orange", false, false, 0.8f, true},
        {"player's crowd circle", "Player", true, false, 1.8f, true},
        {"out of reach", "Purple", false, true, 4.0f, false},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 40.0f;
        TeamMaster& leader = c.playerCircle ? PlayerLeader(c.team, Vec3(x, 0.0f, 0.0f))
                                            : RivalLeader(c.team, Vec3(x, 0.0f, 0.0f));
        if (c.collectVolume) {
            CollectVolume(leader, 3.0f);
        }
        Step();
        Entity& ch = Character(Vec3(x + c.distance, 0.0f, 0.0f));
        Step();
        game::CharacterStateController& s = State(ch);
        if (!c.recruited) {
            EXPECT_EQ(s.currentState, CharacterStates::IdleState);
            EXPECT_EQ(s.teamInfo, nullptr);
            EXPECT_FALSE(SlotOf(ch));
            EXPECT_TRUE(Pose(ch, "IsCollectable"));
            continue;
        }
        EXPECT_EQ(s.currentState, CharacterStates::FollowingState);
        EXPECT_EQ(s.teamInfo, leader.teamInfo);
        EXPECT_EQ(SlotOf(ch),
                  Formation(leader).formationLayerList[0].formationList[0].FormationTransform());
        EXPECT_EQ(s.isCollectedByPlayer, c.playerCircle);
        EXPECT_FALSE(Pose(ch, "IsCollectable"));
        // Still a follower: neither tagged for its team nor counted.
        EXPECT_EQ(ch.Tag(), "CollectableCharacter");
        EXPECT_TRUE(leader.characterList.empty());
        if (c.playerCircle) {
            // Ring 1 is in use: the circle grew by one step at once.
            Entity* volume = leader.GetEntity().FindChild("AttackVolume");
            EXPECT_FLOAT_EQ(volume->GetComponent<engine::SphereCollider>()->radius, 3.0f);
        }
    }
}

TEST_F(CharacterStateControllerTest, OtherVolumesAndCollidersRecruitNobody) {
    TeamMaster& leader = RivalLeader("Red", Vec3(0.0f));
    Entity& plain = scene().CreateEntity("Plain", &leader.GetEntity());
    plain.SetLocalPosition(Vec3(10.0f, 0.0f, 0.0f));
    plain.AddComponent<engine::SphereCollider>()->isTrigger = true;
    Step();
    Entity& ch = Character(Vec3(10.0f, 0.0f, 0.0f));
    Step(3);
    EXPECT_EQ(State(ch).currentState, CharacterStates::IdleState);
    EXPECT_EQ(State(ch).teamInfo, nullptr);
}

TEST_F(CharacterStateControllerTest, ALeaderBeingShotAtRecruitsNobody) {
    TeamMaster& leader = RivalLeader("Red", Vec3(0.0f));
    Step();
    match->shootedTargets.push_back(Ref<Entity>(&leader.GetEntity()));
    Entity& ch = Character(Vec3(0.5f, 0.0f, 0.0f));
    Step();
    EXPECT_EQ(State(ch).currentState, CharacterStates::IdleState);
    EXPECT_EQ(State(ch).teamInfo, nullptr);
    EXPECT_TRUE(Formation(leader).formationLayerList[0].IsFormationEmpty());
}

TEST_F(CharacterStateControllerTest, OfTwoVolumesInOneStepTheFirstRecruits) {
    TeamMaster& red = RivalLeader("Red", Vec3(-0.9f, 0.0f, 0.0f));
    TeamMaster& orange = RivalLeader("Orange", Vec3(0.9f, 0.0f, 0.0f));
    Step();
    Entity& ch = Character(Vec3(0.0f));
    Step();
    EXPECT_EQ(State(ch).teamInfo, red.teamInfo);
    EXPECT_FALSE(Formation(red).formationLayerList[0].IsFormationEmpty());
    EXPECT_TRUE(Formation(orange).formationLayerList[0].IsFormationEmpty());
}

TEST_F(CharacterStateControllerTest, TheThirdHitKillsAndTheMemberLeavesListAndSlot) {
    TeamMaster& leader = RivalLeader("Red", Vec3(0.0f));
    Step();
    Entity& m = Member(leader);
    ASSERT_EQ(leader.characterList.size(), 1u);
    ASSERT_EQ(Label(leader), "2");
    for (int i = 0; i < 3; ++i) {
        match->shootedTargets.push_back(Ref<Entity>(&m));
    }
    game::CharacterStateController& s = State(m);
    ASSERT_EQ(s.myHealth, 3);
    s.GetDamage();
    s.GetDamage();
    EXPECT_EQ(s.myHealth, 1);
    EXPECT_EQ(match->shootedTargets.size(), 1u);
    s.GetDamage();
    Ref<Entity> dead(&m);
    // It still exists until the frame's end; the fatal hit removes no entry.
    EXPECT_TRUE(dead);
    EXPECT_EQ(match->shootedTargets.size(), 1u);
    // A bullet landing on it before then does not kill it a second time.
    Ref<engine::ParticleEffect> flash = s.newDieParticle;
    s.GetDamage();
    EXPECT_EQ(s.myHealth, 0);
    EXPECT_EQ(flash->PlayCount(), 1);
    Frame();
    EXPECT_FALSE(dead);
    EXPECT_TRUE(leader.characterList.empty());
    EXPECT_EQ(Label(leader), "1");
    EXPECT_EQ(Formation(leader).formationLayerList[0].AskForEmptyPosition().PositionIndex(), 0);
    EXPECT_EQ(Formation(leader).GetCircleDistance(), 0.0f);
}

TEST_F(CharacterStateControllerTest, DeathPlaysTheTeamEffectChosenByHowItJoined) {
    struct Case {
        const char* name;
        const char* team;
        bool playerCircle;
        int index;
    };
    const Case cases[] = {
        {"recruited by the player's circle", "Player", true, 0},
        {"team Red", "Red", false, 1},
        {"the player's team through its collider", "Player", false, 2},
        {"team Orange", "Orange", false, 2},
    };
    const char* effects[] = {"DieOfPlayer", "DieOfRed", "DieOfOther"};
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 40.0f;
        TeamMaster& leader = c.playerCircle ? PlayerLeader(c.team, Vec3(x, 0.0f, 0.0f))
                                            : RivalLeader(c.team, Vec3(x, 0.0f, 0.0f));
        Step();
        Entity& ch = Character(Vec3(x + (c.playerCircle ? 1.8f : 0.5f), 0.0f, 0.0f));
        Step();
        ASSERT_EQ(State(ch).currentState, CharacterStates::FollowingState);
        // The team effect lives for the duration of effect 0, whichever one plays.
        ch.FindChild("DieOfPlayer")->GetComponent<engine::ParticleEffect>()->duration = 0.5f;
        Ref<engine::ParticleEffect> played = State(ch).dieParticles[c.index];
        played->duration = c.index == 0 ? 0.5f : 3.0f;
        Ref<engine::ParticleEffect> flash = State(ch).newDieParticle;
        Vec3 where = played->GetEntity().Position();
        for (int hit = 0; hit < 3; ++hit) {
            State(ch).GetDamage();
        }
        for (int i = 0; i < 3; ++i) {
            Entity* e = ch.FindChild(effects[i]);
            if (i == c.index) {
                EXPECT_EQ(e, nullptr) << "detached";
            } else {
                EXPECT_EQ(e->GetComponent<engine::ParticleEffect>()->PlayCount(), 0);
            }
        }
        EXPECT_EQ(played->PlayCount(), 1);
        EXPECT_EQ(played->GetEntity().Parent(), nullptr);
        EXPECT_EQ(played->GetEntity().Position(), where);
        EXPECT_EQ(flash->PlayCount(), 1);
        EXPECT_EQ(flash->GetEntity().Parent(), nullptr);
        Frame();
        EXPECT_TRUE(played);  // the character is gone, its effect plays on
        RunFor(0.5f);
        EXPECT_FALSE(played);
        EXPECT_TRUE(flash);  // its own duration, 0.6 s
        RunFor(0.2f);
        EXPECT_FALSE(flash);
        // The next case's leader takes the team asset afresh.
        scene().Destroy(leader.GetEntity());
        Frame();
    }
}

TEST_F(CharacterStateControllerTest, ALeadersDeathFreesItsCrowdWithItsLookKept) {
    TeamMaster& leader = RivalLeader("Red", Vec3(0.0f));
    TeamMaster& other = RivalLeader("Orange", Vec3(40.0f, 0.0f, 0.0f));
    Step();
    Entity& follower = Follower(leader);
    Entity& member = Member(leader);
    Entity& stranger = Follower(other);

    game::Utility::onTeamMasterDied.Raise(&leader);

    for (Entity* c : {&follower, &member}) {
        game::CharacterStateController& s = State(*c);
        EXPECT_EQ(s.teamInfo, nullptr);
        EXPECT_EQ(s.currentState, CharacterStates::IdleState);
        EXPECT_FALSE(SlotOf(*c));
        EXPECT_TRUE(Pose(*c, "IsCollectable"));
        EXPECT_FALSE(Pose(*c, "Moving"));
    }
    EXPECT_EQ(State(stranger).teamInfo, other.teamInfo);
    // The look stays: tags, layer, rifle, helmet, material, kinematic body, arming asset.
    EXPECT_EQ(follower.Tag(), "CollectableCharacter");
    EXPECT_EQ(member.Tag(), "Red");
    EXPECT_EQ(member.Layer(), "CollectedCharacters");
    EXPECT_TRUE(member.FindChild("Rifle")->ActiveSelf());
    EXPECT_TRUE(member.FindChild("Model/Helmet")->ActiveSelf());
    EXPECT_EQ(member.FindChild("Model/Body")->GetComponent<engine::SkinnedMeshRenderer>()->material,
              Team("Red")->TeamMaterial());
    EXPECT_TRUE(member.GetComponent<engine::RigidBody>()->isKinematic);
    EXPECT_EQ(Arming(member).teamInfo, Team("Red"));
    // Both old slots stay taken while the characters exist.
    EXPECT_EQ(Formation(leader).formationLayerList[0].formationList[0].Character(),
              Ref<Entity>(&follower));
    EXPECT_EQ(Formation(leader).formationLayerList[0].formationList[1].Character(),
              Ref<Entity>(&member));
    EXPECT_EQ(Formation(leader).formationLayerList[0].AskForEmptyPosition().PositionIndex(), 2);

    // Freed, the follower can join another leader.
    follower.SetPosition(other.GetEntity().Position() + Vec3(-0.5f, 0.0f, 0.0f));
    Step();
    EXPECT_EQ(State(follower).teamInfo, other.teamInfo);
    EXPECT_EQ(State(follower).currentState, CharacterStates::FollowingState);
}

// Freed inside another leader's crowd circle, a character joins that leader at the next step,
// as one walking into the circle would (a mended rule, docs/tuning.md): before, the circle it
// stood in had entered long ago and nobody recruited it until it had left and come back.
TEST_F(CharacterStateControllerTest, FreedInsideAnotherLeadersCircleItJoinsAtTheNextStep) {
    TeamMaster& red = RivalLeader("Red", Vec3(0.0f));
    TeamMaster& player = PlayerLeader("Player", Vec3(30.0f, 0.0f, 0.0f));
    Step();
    Entity& follower = Follower(red);  // ring 1, slot 0: (2.5, 0, 0)
    Entity& member = Member(red);      // slot 1: (1.77, 0, 1.77)
    Entity& outsider = Follower(red);  // slot 2: (0, 0, 2.5)
    RunFor(1.0f);                      // all on their slots
    // The player's circle (radius 2) over the first two, its own collider touching neither.
    player.GetEntity().SetPosition(Vec3(3.4f, 0.0f, 0.9f));
    Step(3);
    for (Entity* c : {&follower, &member, &outsider}) {
        EXPECT_EQ(State(*c).teamInfo, red.teamInfo) << "a follower of another team stays";
    }

    game::Utility::onTeamMasterDied.Raise(&red);
    EXPECT_EQ(State(follower).teamInfo, nullptr);
    Step();
    for (Entity* c : {&follower, &member}) {
        SCOPED_TRACE(c == &follower ? "follower" : "armed member");
        EXPECT_EQ(State(*c).teamInfo, player.teamInfo);
        EXPECT_EQ(State(*c).currentState, CharacterStates::FollowingState);
        EXPECT_TRUE(State(*c).isCollectedByPlayer);
    }
    EXPECT_EQ(member.Tag(), "Red") << "a freed member keeps its look, and no base takes it";
    EXPECT_EQ(State(outsider).teamInfo, nullptr) << "outside every volume it stays neutral";
    EXPECT_EQ(State(outsider).currentState, CharacterStates::IdleState);
}

TEST_F(CharacterStateControllerTest, AFightEndsWhenTheEnemyLeaderIsGone) {
    TeamMaster& red = RivalLeader("Red", Vec3(0.0f));
    TeamMaster& orange = RivalLeader("Orange", Vec3(12.0f, 0.0f, 0.0f));
    Step();
    Entity& attacker = Member(red);
    Entity& near = Member(orange);
    Entity& far = Member(orange);
    RunFor(1.0f);  // everybody on their slots; game time past the guns' first interval
    near.SetPosition(orange.GetEntity().Position() + Vec3(-2.5f, 0.0f, 0.0f));
    red.StartAssault(Ref<TeamMaster>(&orange));
    game::CharacterStateController& s = State(attacker);
    EXPECT_EQ(s.currentState, CharacterStates::CombatState);
    EXPECT_EQ(s.targetMaster, Ref<TeamMaster>(&orange));
    EXPECT_EQ(s.target, Ref<Entity>(&near));
    EXPECT_EQ(orange.currentState, game::PlayerState::Attack);

    Frame();
    EXPECT_TRUE(Pose(attacker, "OnCombat"));
    EXPECT_EQ(bullets->Children().size(), 1u);
    EXPECT_EQ(match->shootedTargets.back(), Ref<Entity>(&near));

    // Its target gone, it takes the next nearest at the next frame without firing.
    scene().Destroy(near);
    Frame();
    size_t shots = match->shootedTargets.size();
    Frame();
    EXPECT_EQ(s.target, Ref<Entity>(&far));
    EXPECT_EQ(match->shootedTargets.size(), shots);

    scene().Destroy(orange.GetEntity());
    Frame();
    Frame();
    EXPECT_EQ(s.currentState, CharacterStates::IdleState);
    EXPECT_FALSE(Pose(attacker, "OnCombat"));
    // It stays in its team and its slot.
    EXPECT_EQ(s.teamInfo, red.teamInfo);
    EXPECT_EQ(red.characterList.size(), 1u);
    EXPECT_TRUE(SlotOf(attacker));
}

}  // namespace
