// The team leader: its member list and count label, slot requests, the leader registry, the
// crown, the nearest member to an attacker, and the assault of its crowd on another team.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/ui/RichLabel.h"
#include "game/combat/IDecisionLoop.h"
#include "game/core/HeadsUpText.h"
#include "game/core/TeamMaster.h"
#include "game/core/Utility.h"
#include "game/crowd/CharacterMovement.h"
#include "game/crowd/CharacterStateController.h"
#include "game/crowd/CircleFormationManager.h"
#include "support/GameFixture.h"

using engine::Entity;
using engine::LogLevel;
using engine::Ref;
using engine::Vec3;
using game::TeamMaster;

namespace {

// A rival leader's decision loop as the fight sees it.
class FakeDecisionLoop : public engine::Script, public game::IDecisionLoop {
public:
    game::AIState DecisionState() const override { return state; }
    // Counts a write even if the value is the one already held, which lets a test tell "left
    // alone" from "set again to the same state".
    void SetDecisionState(game::AIState s) override {
        state = s;
        ++writes;
    }
    game::AIState state = game::AIState::Collecting;
    int writes = 0;
};

class TeamMasterTest : public testing_support::GameFixture {
protected:
    // A leader with (optionally) a formation and a count label, as the authored ones are built:
    // the formation and the label exist before the leader looks for them.
    TeamMaster& Leader(const std::string& name, bool withFormation = true, bool withLabel = true) {
        Entity& e = scene().CreateEntity(name);
        if (withFormation) {
            e.AddComponent<game::CircleFormationManager>();
        }
        if (withLabel) {
            // The RichLabel sits on a child and HeadsUpText on the leader itself; Label() below
            // reaches the first through the second.
            Entity& label = scene().CreateEntity("Label", &e);
            label.AddComponent<engine::RichLabel>();
            e.AddComponent<game::HeadsUpText>();
        }
        return *e.AddComponent<TeamMaster>();
    }
    Entity& Body(const std::string& name, const Vec3& at) {
        Entity& e = scene().CreateEntity(name);
        e.SetPosition(at);
        return e;
    }
    // Meant for a leader built with a label and past its first frame: the chain of references is
    // followed without a test.
    static std::string Label(TeamMaster& m) { return m.textManager->textMesh->Text(); }
    static std::vector<TeamMaster*> Registered() {
        std::vector<TeamMaster*> out;
        // An empty Ref leaves nobody out, so this is the whole registry in its order. Raw pointers
        // let the tests compare by identity with short lists.
        for (const Ref<TeamMaster>& m : game::Utility::GetMasters(Ref<TeamMaster>())) {
            out.push_back(m.Get());
        }
        return out;
    }
};

TEST_F(TeamMasterTest, TheCountLabelShowsTheMembersAndTheLeader) {
    TeamMaster& m = Leader("Leader");
    Frame();
    // The label is the number of list entries plus one for the leader: "1" with no members, "4"
    // with three.
    EXPECT_EQ(Label(m), "1");
    Entity& a = Body("A", Vec3(0.0f));
    Entity& b = Body("B", Vec3(0.0f));
    Entity& c = Body("C", Vec3(0.0f));
    EXPECT_EQ(m.AddNewTeamMember(Ref<Entity>(&a)), 0);
    EXPECT_EQ(m.AddNewTeamMember(Ref<Entity>(&b)), 1);
    EXPECT_EQ(m.AddNewTeamMember(Ref<Entity>(&c)), 2);
    EXPECT_EQ(Label(m), "4");
    // The same entity again: a second entry, and the index of the first.
    EXPECT_EQ(m.AddNewTeamMember(Ref<Entity>(&b)), 1);
    // Entries are counted, not distinct entities: A, B, C and B again make 4, and the label adds
    // the leader for "5".
    EXPECT_EQ(m.characterList.size(), 4u);
    EXPECT_EQ(Label(m), "5");
}

TEST_F(TeamMasterTest, RemovalsOfAbsentMembersOrBadIndicesChangeNothing) {
    TeamMaster& m = Leader("Leader");
    Frame();
    Entity& a = Body("A", Vec3(0.0f));
    Entity& b = Body("B", Vec3(0.0f));
    Entity& stranger = Body("Stranger", Vec3(0.0f));
    m.AddNewTeamMember(Ref<Entity>(&a));
    m.AddNewTeamMember(Ref<Entity>(&b));
    // A marker that a refresh would overwrite with a number. If it is still there after the
    // refused removals, no label update has run.
    m.textManager->SetTextValue("untouched");

    m.RemoveFromTeam(Ref<Entity>(&stranger));
    // With two members the valid indices are 0 and 1, so 2 is the first one past the end.
    for (int bad : {-1, 2, 7}) {
        m.RemoveFromTeam(bad);
    }
    EXPECT_EQ(m.characterList.size(), 2u);
    EXPECT_EQ(Label(m), "untouched");

    // Removing index 0 closes the gap: B moves from 1 to 0, and indices handed out by
    // AddNewTeamMember before this no longer fit.
    m.RemoveFromTeam(0);
    ASSERT_EQ(m.characterList.size(), 1u);
    EXPECT_EQ(m.characterList[0], Ref<Entity>(&b));
    EXPECT_EQ(Label(m), "2");
    m.RemoveFromTeam(Ref<Entity>(&b));
    EXPECT_TRUE(m.characterList.empty());
    EXPECT_EQ(Label(m), "1");
}

TEST_F(TeamMasterTest, ALeaderWithoutALabelSkipsItsUpdates) {
    TeamMaster& m = Leader("Bare", true, false);
    Frame();
    Entity& a = Body("A", Vec3(0.0f));
    // Adding and removing both refresh the label when there is one, so without it both must still
    // change the list and return normally.
    EXPECT_EQ(m.AddNewTeamMember(Ref<Entity>(&a)), 0);
    m.RemoveFromTeam(Ref<Entity>(&a));
    EXPECT_TRUE(m.characterList.empty());
}

TEST_F(TeamMasterTest, SlotRequestsGoToTheFormationOrAreLogged) {
    // The first two fields are the inputs, the last two the log lines expected. The checks do not
    // exclude each other: with neither a formation nor a member, both messages appear.
    struct Case {
        bool formation;
        bool member;
        bool warning;
        bool info;
    };
    for (Case c : {Case{true, true, false, false}, Case{false, true, true, false},
                   Case{true, false, false, true}, Case{false, false, true, true}}) {
        SCOPED_TRACE(std::to_string(c.formation) + std::to_string(c.member));
        TeamMaster& m = Leader("Leader", c.formation);
        Frame();
        Entity& who = Body("Who", Vec3(0.0f));
        // A granted slot is also written to this component's target, which is how the character
        // learns where to walk.
        who.AddComponent<game::CharacterMovement>();
        // Cleared after onBegin has run, so that the messages checked below come from the slot
        // request alone.
        log.Clear();
        Ref<Entity> slot = m.AddToFormation(c.member ? Ref<Entity>(&who) : Ref<Entity>());
        EXPECT_EQ(static_cast<bool>(slot), c.formation && c.member);
        EXPECT_EQ(log.Contains(LogLevel::Warning, "Formation Manager is Null!"), c.warning);
        EXPECT_EQ(log.Contains(LogLevel::Info, "New Member is Null!!"), c.info);
        if (slot) {
            EXPECT_EQ(slot->Name(), "FormationPosition");
            EXPECT_EQ(who.GetComponent<game::CharacterMovement>()->target, slot);
        }
        // The leader goes before the next case builds another of the same name.
        scene().Destroy(m.GetEntity());
        Frame();
    }
}

TEST_F(TeamMasterTest, ActiveLeadersAreRegisteredInOrder) {
    TeamMaster& a = Leader("A");
    TeamMaster& b = Leader("B");
    // No Frame() has run yet: a leader is registered as soon as its component is added to an
    // active entity, without waiting for onBegin.
    EXPECT_EQ(Registered(), (std::vector<TeamMaster*>{&a, &b}));
    // Deactivation takes effect at once too, and activation later appends the leader at the end,
    // so A loses its first place to B.
    a.GetEntity().SetActive(false);
    EXPECT_EQ(Registered(), (std::vector<TeamMaster*>{&b}));
    a.GetEntity().SetActive(true);
    EXPECT_EQ(Registered(), (std::vector<TeamMaster*>{&b, &a}));
    // The registry's callbacks are never invoked: nothing is logged in a level.
    log.Clear();
    Frames(10);
    EXPECT_FALSE(log.Contains(LogLevel::Info, "A"));
    EXPECT_FALSE(log.Contains(LogLevel::Info, "B"));
    scene().Destroy(a.GetEntity());
    scene().Destroy(b.GetEntity());
    Frame();
    EXPECT_TRUE(Registered().empty());
}

TEST_F(TeamMasterTest, TheCrownIsSwitchedWhenThereIsOne) {
    TeamMaster& m = Leader("Leader");
    Entity& crown = scene().CreateEntity("Crown", &m.GetEntity());
    // Starts switched off, so that Crown(true) has something to change.
    crown.SetActive(false);
    m.crownObject = Ref<Entity>(&crown);
    m.Crown(true);
    EXPECT_TRUE(crown.ActiveSelf());
    m.Crown(false);
    EXPECT_FALSE(crown.ActiveSelf());

    TeamMaster& bare = Leader("Bare");
    bare.Crown(true);  // no crown: skipped
    // The leader's crownObject is not cleared by hand; the Ref itself turns empty once the crown
    // is destroyed.
    scene().Destroy(crown);
    Frame();
    m.Crown(true);  // a crown that is gone: skipped
    EXPECT_FALSE(m.crownObject);
}

TEST_F(TeamMasterTest, NearestMemberToTheAttacker) {
    TeamMaster& m = Leader("Target");
    Frame();
    Entity& attacker = Body("Attacker", Vec3(0.0f));
    // Distances from the origin are 9 for Far, 5 for TieFirst (the root of 9 + 16), 5 for
    // TieSecond and 2 for Nearest. The list starts with the farthest, so taking the first entry
    // would give a wrong answer.
    Entity& far = Body("Far", Vec3(9.0f, 0.0f, 0.0f));
    Entity& tieFirst = Body("TieFirst", Vec3(0.0f, 3.0f, 4.0f));
    Entity& tieSecond = Body("TieSecond", Vec3(5.0f, 0.0f, 0.0f));
    Entity& nearest = Body("Nearest", Vec3(0.0f, 0.0f, -2.0f));
    for (Entity* e : {&far, &tieFirst, &tieSecond, &nearest}) {
        m.AddNewTeamMember(Ref<Entity>(e));
    }
    Ref<Entity> who(&attacker);
    EXPECT_EQ(m.NearestCharacterTo(who), Ref<Entity>(&nearest));
    // Destroyed without a call to RemoveFromTeam, so the search must cope with a member that no
    // longer exists.
    scene().Destroy(nearest);
    Frame();
    // Equally near (5 units, the height counts): the earlier member in the list.
    EXPECT_EQ(m.NearestCharacterTo(who), Ref<Entity>(&tieFirst));
    for (Entity* e : {&far, &tieFirst, &tieSecond}) {
        scene().Destroy(*e);
    }
    Frame();
    // No live member: the leader itself is the target.
    EXPECT_EQ(m.NearestCharacterTo(who), Ref<Entity>(&m.GetEntity()));
}

TEST_F(TeamMasterTest, BeingAimedAtPullsTheTeamIntoTheFight) {
    TeamMaster& m = Leader("Target");
    Ref<FakeDecisionLoop> loop = m.GetEntity().AddComponent<FakeDecisionLoop>();
    Frame();
    Entity& attacker = Body("Attacker", Vec3(0.0f));
    // The call makes no test of the state: a dead leader is set to Attack all the same.
    m.currentState = game::PlayerState::Die;
    // The question also changes state: it sets the target's leader to Attack and its decision loop
    // to Fighting. This happens even here, where the team has no members and the leader itself is
    // the answer.
    m.NearestCharacterTo(Ref<Entity>(&attacker));
    EXPECT_EQ(m.currentState, game::PlayerState::Attack);
    EXPECT_EQ(loop->state, game::AIState::Fighting);
    m.NearestCharacterTo(Ref<Entity>(&attacker));
    // The one write is from the first call. The loop is written only on a change, so a team aimed
    // at repeatedly does not restart its decision.
    EXPECT_EQ(loop->writes, 1);  // already fighting: left alone
}

TEST_F(TeamMasterTest, AnAssaultSendsEveryLiveMemberAtTheNearestEnemy) {
    TeamMaster& attackers = Leader("Attackers");
    TeamMaster& defenders = Leader("Defenders");
    Frame();
    // Gives the body its state controller before listing it, since an assault hands its orders to
    // that component.
    auto member = [&](TeamMaster& leader, const std::string& name, const Vec3& at) -> Entity& {
        Entity& e = Body(name, at);
        e.AddComponent<game::CharacterStateController>();
        leader.AddNewTeamMember(Ref<Entity>(&e));
        return e;
    };
    Entity& left = member(attackers, "Left", Vec3(-10.0f, 0.0f, 0.0f));
    // Listed between Left and Right, so its loss must not keep the order from reaching the member
    // after it.
    Entity& gone = member(attackers, "Gone", Vec3(0.0f));
    Entity& right = member(attackers, "Right", Vec3(10.0f, 0.0f, 0.0f));
    Entity& west = member(defenders, "West", Vec3(-12.0f, 0.0f, 0.0f));
    Entity& east = member(defenders, "East", Vec3(12.0f, 0.0f, 0.0f));
    Frame();
    scene().Destroy(gone);
    Frame();

    // A target leader may be gone by the time an assault is ordered, so an empty Ref has to be
    // accepted.
    attackers.StartAssault(Ref<TeamMaster>());
    attackers.StartAssault(Ref<TeamMaster>(&defenders));
    auto& l = *left.GetComponent<game::CharacterStateController>();
    auto& r = *right.GetComponent<game::CharacterStateController>();
    EXPECT_EQ(l.currentState, game::CharacterStates::CombatState);
    // Targets are chosen for each attacker, not once for the team: Left at -10 is 2 units from
    // West and 22 from East, and for Right it is the reverse.
    EXPECT_EQ(l.target, Ref<Entity>(&west));
    EXPECT_EQ(r.target, Ref<Entity>(&east));
    EXPECT_EQ(r.targetMaster, Ref<TeamMaster>(&defenders));
    // The defenders were given no order; being searched for a nearest member is what put them into
    // Attack.
    EXPECT_EQ(defenders.currentState, game::PlayerState::Attack);

    // Without members, an assault does nothing, not even aim.
    TeamMaster& empty = Leader("Empty");
    empty.StartAssault(Ref<TeamMaster>(&attackers));
    // Idle shows two things: the empty team never searched the attackers for a target, and
    // starting their own assault earlier had left the attackers' leader state alone.
    EXPECT_EQ(attackers.currentState, game::PlayerState::Idle);
}

}  // namespace
