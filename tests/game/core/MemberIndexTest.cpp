// Assault orders reuse the answer each member got last time while it provably holds. Over many
// frames of a fight in which the attacked crowd walks, jitters, jumps, loses members (dead, or
// taken out of the list alive), recruits new ones and stands on exact ties, every member of
// every attacking team must still get the target the attacked leader's plain scan names; and the
// reuse must actually happen, or the test proves nothing about it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "game/core/MemberIndex.h"
#include "game/core/TeamMaster.h"
#include "game/crowd/CharacterStateController.h"
#include "support/GameFixture.h"
#include "support/TestRng.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;

namespace {

class MemberIndexTest : public testing_support::GameFixture {
protected:
    game::TeamMaster& Team(const std::string& name) {
        return *scene().CreateEntity(name).AddComponent<game::TeamMaster>();
    }
    Entity& Member(game::TeamMaster& team, const Vec3& at) {
        Entity& e = scene().CreateEntity(team.GetEntity().Name() + "Member");
        e.SetPosition(at);
        e.AddComponent<game::CharacterStateController>();
        team.AddNewTeamMember(Ref<Entity>(&e));
        return e;
    }
    // A position on a coarse lattice now and then, so that members stand at exactly equal
    // distances and the list order decides.
    Vec3 Spot(testing_support::TestRng& rng, const Vec3& centre, float spread) {
        if (rng.Chance(0.3f)) {
            return centre + Vec3(static_cast<float>(rng.Int(9) - 4) * 0.5f * spread / 4.0f, 0.0f,
                                 static_cast<float>(rng.Int(9) - 4) * 0.5f * spread / 4.0f);
        }
        return centre +
               Vec3(rng.Range(-spread, spread), rng.Range(0.0f, 0.3f), rng.Range(-spread, spread));
    }
    std::vector<Entity*> Alive(const game::TeamMaster& team) {
        std::vector<Entity*> out;
        for (const Ref<Entity>& m : team.CharacterList()) {
            if (m) {
                out.push_back(m.Get());
            }
        }
        return out;
    }
};

TEST_F(MemberIndexTest, ReusedAnswersAreTheAnswersOfThePlainScan) {
    testing_support::TestRng rng(29);
    game::TeamMaster& defenders = Team("Defenders");
    // One team in the middle of the defenders' crowd, one beside it, one far off.
    struct Attacker {
        game::TeamMaster* team;
        Vec3 centre;
        float spread;
        int count;
    };
    std::vector<Attacker> attackers = {{&Team("Inside"), Vec3(0.0f), 8.0f, 70},
                                       {&Team("Beside"), Vec3(22.0f, 0.0f, 4.0f), 6.0f, 60},
                                       {&Team("FarOff"), Vec3(-150.0f, 0.0f, 90.0f), 5.0f, 40}};
    Frame();
    for (int i = 0; i < 150; ++i) {
        Member(defenders, Spot(rng, Vec3(0.0f), 10.0f));
    }
    for (Attacker& a : attackers) {
        for (int i = 0; i < a.count; ++i) {
            Member(*a.team, Spot(rng, a.centre, a.spread));
        }
    }
    Frame();

    Vec3 walk(0.0f);
    for (int frame = 0; frame < 400; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // The defenders: standing still, walking together (each with its own lag), a few
        // jumping far.
        const int mood = rng.Int(6);
        if (mood == 1 || mood == 2) {
            walk = Vec3(rng.Range(-0.15f, 0.15f), 0.0f, rng.Range(-0.15f, 0.15f));
            for (Entity* m : Alive(defenders)) {
                m->SetPosition(m->Position() + walk * rng.Range(0.5f, 1.0f));
            }
        } else if (mood == 3) {
            std::vector<Entity*> alive = Alive(defenders);
            for (int k = 0; k < 3 && !alive.empty(); ++k) {
                Entity* m = alive[static_cast<size_t>(rng.Int(static_cast<int>(alive.size())))];
                m->SetPosition(Spot(rng, Vec3(0.0f), 14.0f));
            }
        } else if (mood == 4) {
            // One member moves a hair: the answers far from it still hold.
            std::vector<Entity*> alive = Alive(defenders);
            if (!alive.empty()) {
                Entity* m = alive[static_cast<size_t>(rng.Int(static_cast<int>(alive.size())))];
                m->SetPosition(m->Position() + Vec3(0.001f, 0.0f, 0.0f));
            }
        }
        // Deaths (the list keeps a dead entry until pruned), members taken out alive, recruits.
        std::vector<Entity*> alive = Alive(defenders);
        if (rng.Chance(0.15f) && alive.size() > 1) {
            scene().Destroy(*alive[static_cast<size_t>(rng.Int(static_cast<int>(alive.size())))]);
        }
        if (rng.Chance(0.04f) && alive.size() > 1) {
            Entity* m = alive[static_cast<size_t>(rng.Int(static_cast<int>(alive.size())))];
            defenders.RemoveFromTeam(Ref<Entity>(m));
        }
        if (rng.Chance(0.05f)) {
            // Some recruits join right beside an attacker, where they are the new nearest.
            const Attacker& a = attackers[static_cast<size_t>(rng.Int(3))];
            Member(defenders,
                   rng.Chance(0.5f) ? Spot(rng, a.centre, a.spread) : Spot(rng, Vec3(0.0f), 10.0f));
        }
        if (rng.Chance(0.1f)) {
            defenders.RemoveFromTeam(Ref<Entity>());  // prunes the first dead entry
        }
        // The attackers mostly stand; now and then one steps, one dies, one joins.
        for (Attacker& a : attackers) {
            std::vector<Entity*> own = Alive(*a.team);
            if (rng.Chance(0.2f) && !own.empty()) {
                Entity* m = own[static_cast<size_t>(rng.Int(static_cast<int>(own.size())))];
                m->SetPosition(m->Position() + Vec3(rng.Range(-0.2f, 0.2f), 0.0f, 0.0f));
            }
            if (rng.Chance(0.05f) && own.size() > 1) {
                scene().Destroy(*own[static_cast<size_t>(rng.Int(static_cast<int>(own.size())))]);
            }
            if (rng.Chance(0.05f)) {
                Member(*a.team, Spot(rng, a.centre, a.spread));
            }
        }
        Frame();

        for (Attacker& a : attackers) {
            a.team->StartAssault(Ref<game::TeamMaster>(&defenders));
            for (const Ref<Entity>& m : a.team->CharacterList()) {
                if (!m) {
                    continue;
                }
                auto state = m->GetComponent<game::CharacterStateController>();
                ASSERT_EQ(state->currentState, game::CharacterStates::CombatState);
                ASSERT_EQ(state->Target(), defenders.NearestCharacterTo(m))
                    << a.team->GetEntity().Name() << " member at " << m->Position().x << ", "
                    << m->Position().z;
            }
        }
    }
    // Both ways of answering were taken, often.
    EXPECT_GT(defenders.AssaultIndex().Reused(), 10000u);
    EXPECT_GT(defenders.AssaultIndex().Searched(), 10000u);
    EXPECT_GT(defenders.AssaultIndex().ReusedAnother(), 500u);
}

// One attacker in front of a block of defenders walking past it: the nearest changes among the
// few the last search found, which answers without a search; a death among them, or one of them
// shifted to another place in the list, is handled as the plain scan would be.
TEST_F(MemberIndexTest, TheNearestMayChangeAmongTheFewFoundWithoutASearch) {
    game::TeamMaster& defenders = Team("Defenders");
    game::TeamMaster& attackers = Team("Attackers");
    Frame();
    // Four rows of ten, two apart; the front row's sixth member (index 5) stands nearest.
    std::vector<Entity*> row;
    for (int z = 0; z < 4; ++z) {
        for (int x = 0; x < 10; ++x) {
            row.push_back(&Member(defenders, Vec3(static_cast<float>(x) * 2.0f - 10.0f, 0.0f,
                                                  static_cast<float>(z) * 2.0f)));
        }
    }
    Entity& asker = Member(attackers, Vec3(0.2f, 0.0f, -1.0f));
    Frame();
    const game::MemberIndex& index = defenders.AssaultIndex();
    auto order = [&]() {
        attackers.StartAssault(Ref<game::TeamMaster>(&defenders));
        auto state = asker.GetComponent<game::CharacterStateController>();
        return state->Target();
    };
    struct Step {
        const char* what;
        float walk;     // the block's step along x
        int dies;       // a member destroyed first (-1: none)
        bool prune;     // the first dead entry taken out of the list first
        bool searches;  // whether a search is expected
    };
    const Step steps[] = {
        {"first order", 0.0f, -1, false, true},
        {"the block stands", 0.0f, -1, false, false},
        {"the block steps past: the next one is nearest", 1.2f, -1, false, false},
        {"it steps on too far for the few found", 1.2f, -1, false, true},
        {"the block stands", 0.0f, -1, false, false},
        {"the nearest dies", 0.0f, 6, false, false},
        {"the dead entry leaves the list: the others shift", 0.0f, -1, true, true},
        {"the block stands", 0.0f, -1, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.dies >= 0) {
            scene().Destroy(*row[static_cast<size_t>(step.dies)]);
        }
        if (step.prune) {
            defenders.RemoveFromTeam(Ref<Entity>());
        }
        for (Entity* m : row) {
            if (m->Exists()) {
                m->SetPosition(m->Position() - Vec3(step.walk, 0.0f, 0.0f));
            }
        }
        Frame();
        const uint64_t searched = index.Searched();
        const Ref<Entity> target = order();
        EXPECT_EQ(target, defenders.NearestCharacterTo(Ref<Entity>(&asker)));
        EXPECT_EQ(index.Searched() - searched, step.searches ? 1u : 0u);
    }
    EXPECT_EQ(index.ReusedAnother(), 2u);
}

TEST_F(MemberIndexTest, ATeamWithoutLiveMembersIsDefendedByItsLeader) {
    game::TeamMaster& attackers = Team("Attackers");
    game::TeamMaster& defenders = Team("Defenders");
    Frame();
    Entity& a = Member(attackers, Vec3(0.0f));
    Entity& d = Member(defenders, Vec3(3.0f, 0.0f, 0.0f));
    Frame();
    auto state = a.GetComponent<game::CharacterStateController>();
    attackers.StartAssault(Ref<game::TeamMaster>(&defenders));
    EXPECT_EQ(state->Target(), Ref<Entity>(&d));
    // The only member dies: its answer does not outlive it.
    scene().Destroy(d);
    Frame();
    attackers.StartAssault(Ref<game::TeamMaster>(&defenders));
    EXPECT_EQ(state->Target(), Ref<Entity>(&defenders.GetEntity()));
    // A recruit far away is the answer again at once.
    Entity& recruit = Member(defenders, Vec3(90.0f, 0.0f, 0.0f));
    attackers.StartAssault(Ref<game::TeamMaster>(&defenders));
    EXPECT_EQ(state->Target(), Ref<Entity>(&recruit));
}

}  // namespace
