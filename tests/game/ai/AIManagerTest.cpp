// The rival leader's decision loop: the state cases and transitions of each late frame, going
// home, the aggression search, the gate rule and the collect lists.
#include <gtest/gtest.h>

#include <vector>

#include "game/arena/Multiplier.h"
#include "game/core/Utility.h"
#include "tests/game/ai/AiFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;
using game::AIState;

namespace {

class AIManagerTest : public ai_testing::AiFixture {
protected:
    // A bare registered leader (no decision loop) with `members` stand-in armed members.
    game::TeamMaster& Plain(const std::string& team, const Vec3& at, int members) {
        game::TeamMaster& m = RivalLeader(team, at);
        GiveMembers(m, members);
        return m;
    }
    // A rival leader at the origin after its first frame, its base 10 away along -x.
    game::AIManager& Settled() {
        game::AIManager& ai = Rival("Red", Vec3(0.0f), Vec3(-10.0f, 0.0f, 0.0f));
        Step();
        return ai;
    }
    static void Aim(game::AIManager& ai, Entity& target) {
        ai.movement->SetCurrentTarget(Ref<Entity>(&target));
    }
};

TEST_F(AIManagerTest, FirstLateFrameHeadsForTheBaseAndSwitchesToCollecting) {
    game::AIManager& ai = Rival("Red", Vec3(0.0f), Vec3(10.0f, 0.0f, 0.0f));
    Character(Vec3(-20.0f, 0.0f, 0.0f));
    EXPECT_EQ(ai.currentState, AIState::IdleOnBase);
    Step();
    EXPECT_EQ(ai.currentState, AIState::Collecting);
    EXPECT_EQ(Target(ai), ai.myBase.Get());
    // It walks home first and starts collecting once it is there.
    int steps = 0;
    while (Target(ai) == ai.myBase.Get() && steps < 150) {
        Step();
        ++steps;
    }
    EXPECT_LT(game::Utility::CalculateDistance(ai.GetEntity().Position(), ai.myBase->Position()),
              0.75f);
    ASSERT_NE(Target(ai), nullptr);
    EXPECT_EQ(Target(ai)->Tag(), "CollectableCharacter");
}

struct TurnHomeCase {
    const char* name;
    int carried;
    float gateDistance;  // along +x; the base is 10 away along -x; 0 = no gate, a character
    AIState expected;
};

TEST_F(AIManagerTest, TurnsHomeAfterTwoCarriedUnlessAGateIsNoFartherThanTheBase) {
    const TurnHomeCase cases[] = {
        {"one carried: keeps collecting", 1, 0.0f, AIState::Collecting},
        {"two carried, heading for a character: home", 2, 0.0f, AIState::IdleOnBase},
        {"two carried, gate nearer than the base: gate", 2, 9.0f, AIState::Collecting},
        {"two carried, gate as far as the base: gate", 2, 10.0f, AIState::Collecting},
        {"two carried, gate farther than the base: home", 2, 10.5f, AIState::IdleOnBase},
    };
    for (const TurnHomeCase& k : cases) {
        SCOPED_TRACE(k.name);
        game::AIManager& ai = Settled();
        Carry(ai, k.carried);
        Entity& target = k.gateDistance > 0.0f ? Gate(Vec3(k.gateDistance, 0.0f, 0.0f)).GetEntity()
                                               : Character(Vec3(5.0f, 0.0f, 3.0f));
        ai.currentState = AIState::Collecting;
        Aim(ai, target);
        ai.onLateFrame();
        EXPECT_EQ(ai.currentState, k.expected);
        EXPECT_EQ(Target(ai), &target);  // only the next late frame heads home
        scene().Destroy(ai.GetEntity());
        scene().Destroy(*ai.myBase);
        scene().Destroy(target);
        Step();
    }
}

TEST_F(AIManagerTest, AggressionSearchTakesTheWeakestQualifyingLeaderStrictlyInsideTheRadius) {
    struct Other {
        float x;
        int members;
    };
    struct SearchCase {
        const char* name;
        std::vector<Other> others;  // registered in this order
        int chosen;                 // index into others, -1 for none
    };
    const SearchCase cases[] = {
        {"10 against 8 qualifies", {{5.0f, 8}}, 0},
        {"10 against 9 does not", {{5.0f, 9}}, -1},
        {"equal counts: the first registered", {{5.0f, 3}, {6.0f, 3}}, 0},
        {"a weaker one beats both", {{5.0f, 3}, {6.0f, 3}, {7.0f, 2}}, 2},
        {"exactly at the radius: out", {{20.0f, 1}}, -1},
        {"just inside the radius: in", {{19.99f, 1}}, 0},
    };
    for (const SearchCase& k : cases) {
        SCOPED_TRACE(k.name);
        game::TeamMaster& own = Plain("Red", Vec3(0.0f), 10);
        std::vector<game::TeamMaster*> others;
        const char* teams[] = {"Green", "Orange", "Purple"};
        for (size_t i = 0; i < k.others.size(); ++i) {
            others.push_back(
                &Plain(teams[i], Vec3(k.others[i].x, 0.0f, 0.0f), k.others[i].members));
        }
        // The output is overwritten also when nothing qualifies.
        Ref<game::TeamMaster> chosen(&own);
        const bool found =
            game::Utility::SearchForEnemyMaster(Ref<game::TeamMaster>(&own), 20.0f, chosen, 2);
        EXPECT_EQ(found, k.chosen >= 0);
        EXPECT_EQ(chosen.Get(), k.chosen >= 0 ? others[k.chosen] : nullptr);
        scene().Destroy(own.GetEntity());
        for (game::TeamMaster* o : others) {
            scene().Destroy(o->GetEntity());
        }
        Step();
    }
}

TEST_F(AIManagerTest, EnoughCollectedAndAWeakerTeamNearbyStartsAFightAgainstIt) {
    game::AIManager& ai = Settled();
    GiveMembers(MasterOf(ai), 10);
    game::TeamMaster& weak = Plain("Green", Vec3(8.0f, 0.0f, 0.0f), 3);
    Character(Vec3(0.0f, 0.0f, 30.0f));
    Carry(ai, 7);
    ai.onLateFrame();
    EXPECT_NE(ai.currentState, AIState::Fighting);  // 7 collected are not enough
    EXPECT_FALSE(ai.currentGoodOpponent);
    Carry(ai, 1);
    ai.onLateFrame();
    EXPECT_EQ(ai.currentState, AIState::Fighting);
    EXPECT_EQ(ai.currentGoodOpponent.Get(), &weak);
    // The next late frame fights it and heads for it.
    ai.onLateFrame();
    EXPECT_EQ(ai.currentState, AIState::Fighting);
    EXPECT_EQ(CombatOf(ai).TargetTeamMaster().Get(), &weak);
    EXPECT_EQ(Target(ai), &weak.GetEntity());
}

TEST_F(AIManagerTest, GateRuleNeedsTwoMembersAndARivalHalfAgainAsStrongWithinTwiceTheRadius) {
    struct GateCase {
        const char* name;
        int own;
        int rival;
        std::vector<float> gates;  // distances along +x, in list order
        int taken;                 // index into gates, -1 for none
    };
    const GateCase cases[] = {
        {"4 against 6: the gate", 4, 6, {5.0f}, 0},
        {"4 against 5: ignored", 4, 5, {5.0f}, -1},
        {"1 against 6: ignored", 1, 6, {5.0f}, -1},
        {"exactly twice the radius counts", 4, 6, {20.0f}, 0},
        {"beyond twice the radius never counts", 4, 6, {20.01f}, -1},
        {"the nearer of two", 4, 6, {15.0f, 8.0f}, 1},
        {"equally near: the earlier in the list", 4, 6, {-8.0f, 8.0f}, 0},
    };
    for (const GateCase& k : cases) {
        SCOPED_TRACE(k.name);
        game::AIManager& ai = Settled();
        ai.radiusForAggression = 10.0f;
        GiveMembers(MasterOf(ai), k.own);
        game::TeamMaster& rival = Plain("Green", Vec3(0.0f, 0.0f, 40.0f), k.rival);
        Entity& character = Character(Vec3(0.0f, 0.0f, -3.0f));
        ai.currentState = AIState::Collecting;
        Aim(ai, character);
        std::vector<Ref<game::Multiplier>> list;
        for (float d : k.gates) {
            list.push_back(Ref<game::Multiplier>(&Gate(Vec3(d, 0.0f, 0.0f))));
        }
        game::Utility::onMultiplierSpawned.Raise(list);
        EXPECT_EQ(Target(ai), k.taken >= 0 ? &list[k.taken]->GetEntity() : &character);
        EXPECT_EQ(ai.currentState, AIState::Collecting);
        scene().Destroy(ai.GetEntity());
        scene().Destroy(*ai.myBase);
        scene().Destroy(rival.GetEntity());
        scene().Destroy(character);
        for (auto& g : list) {
            scene().Destroy(g->GetEntity());
        }
        Step();
    }
}

TEST_F(AIManagerTest, ClosestCollectableIsTheNearestInThreeDimensionsSkippingTheExcluded) {
    Entity& a = Character(Vec3(3.0f, 0.0f, 0.0f));
    Entity& tall = Character(Vec3(2.5f, 2.0f, 0.0f));   // nearer horizontally, farther in 3D
    Entity& twin = Character(Vec3(-3.0f, 0.0f, 0.0f));  // as near as a, created later
    Entity& hidden = Character(Vec3(0.5f, 0.0f, 0.0f));
    hidden.SetActive(false);
    using List = std::vector<Ref<Entity>>;
    auto closest = [&](const List& excluded) {
        return game::Utility::GetClosestCollectable(scene(), Vec3(0.0f), excluded).Get();
    };
    EXPECT_EQ(closest({}), &a);
    EXPECT_EQ(closest({Ref<Entity>(&a)}), &twin);
    EXPECT_EQ(closest({Ref<Entity>(&a), Ref<Entity>(&twin)}), &tall);
    EXPECT_EQ(closest({Ref<Entity>(&a), Ref<Entity>(&twin), Ref<Entity>(&tall)}), nullptr);
}

TEST_F(AIManagerTest, NothingLeftToCollectAndNoTargetPutsTheLeaderIntoFighting) {
    game::AIManager& ai = Settled();
    Entity& c = Character(Vec3(30.0f, 0.0f, 0.0f));
    ai.collectedCharacters.push_back(Ref<Entity>(&c));
    ai.currentState = AIState::Collecting;
    ai.movement->targetReached = true;
    ai.onLateFrame();
    EXPECT_EQ(Target(ai), nullptr);
    EXPECT_EQ(ai.currentState, AIState::Fighting);
    // Alone in the level: every late frame goes to IdleOnBase and back to Fighting, and the
    // leader stands without a target.
    for (int i = 0; i < 3; ++i) {
        ai.onLateFrame();
        EXPECT_EQ(ai.currentState, AIState::Fighting);
        EXPECT_EQ(Target(ai), nullptr);
    }
}

TEST_F(AIManagerTest, FightingADeadPlayerLeaderGivesUpWithoutRetargetingThatFrame) {
    game::AIManager& ai = Settled();
    game::TeamMaster& enemy = Plain("Green", Vec3(5.0f, 0.0f, 0.0f), 0);
    Entity& c = Character(Vec3(0.0f, 0.0f, 20.0f));
    ai.currentState = AIState::Fighting;
    Aim(ai, c);
    ai.onLateFrame();
    EXPECT_EQ(Target(ai), &enemy.GetEntity());
    EXPECT_EQ(ai.currentState, AIState::Fighting);
    Aim(ai, c);
    enemy.currentState = game::PlayerState::Die;
    ai.onLateFrame();
    EXPECT_EQ(Target(ai), &c);
    EXPECT_EQ(ai.currentState, AIState::Collecting);
}

TEST_F(AIManagerTest, ACharacterTouchingTheVolumeJoinsBothListsAndStopsBeingTheTarget) {
    game::AIManager& ai = Settled();
    Entity& c = Character(Vec3(6.0f, 0.0f, 0.0f));
    ai.currentState = AIState::Collecting;
    Aim(ai, c);
    Step(60);
    ASSERT_EQ(ai.collectedCharacters.size(), 1u);
    EXPECT_EQ(ai.collectedCharacters[0].Get(), &c);
    ASSERT_EQ(CollectOf(ai).colllectedList.size(), 1u);
    EXPECT_NE(Target(ai), &c);
}

TEST_F(AIManagerTest, AnAbsorbedCharacterLeavesEveryRivalsListsAndOthersStay) {
    game::AIManager& red = Rival("Red", Vec3(0.0f));
    game::AIManager& green = Rival("Green", Vec3(0.0f, 0.0f, 40.0f));
    Step();
    Entity& c = Character(Vec3(-60.0f, 0.0f, 0.0f));
    Entity& other = Character(Vec3(-60.0f, 0.0f, 5.0f));
    for (game::AIManager* ai : {&red, &green}) {
        for (Entity* e : {&c, &other}) {
            ai->collectedCharacters.push_back(Ref<Entity>(e));
            ai->collectManager->colllectedList.push_back(Ref<Entity>(e));
        }
    }
    match->PeopleTeamed(&c);
    for (game::AIManager* ai : {&red, &green}) {
        ASSERT_EQ(ai->collectedCharacters.size(), 1u);
        EXPECT_EQ(ai->collectedCharacters[0].Get(), &other);
        ASSERT_EQ(ai->collectManager->colllectedList.size(), 1u);
        EXPECT_EQ(ai->collectManager->colllectedList[0].Get(), &other);
    }
}

// A mended rule (docs/tuning.md): a leader that stands at its base kHomeGiveUpSeconds without
// any base absorbing a character it carries gives that trip up; what it carries then no longer
// sends it home, and only characters collected afterwards do. Before, a leader whose carried
// followers could never reach the base (on rings beyond its volume) waited there for ever.
TEST_F(AIManagerTest, AHomeTripThatBringsNobodyInIsGivenUpAfterAFewSeconds) {
    constexpr int kStepsPerSecond = 50;
    game::AIManager& ai = Settled();
    Entity& neutral = Character(Vec3(20.0f, 0.0f, 0.0f));
    Carry(ai, 3);               // far away: no base ever takes them in
    Step(2 * kStepsPerSecond);  // home
    ASSERT_EQ(ai.currentState, AIState::IdleOnBase);
    ASSERT_LT(game::Utility::CalculateDistance(ai.GetEntity().Position(), ai.myBase->Position()),
              game::AIManager::kAtHomeDistance);

    // A base taking one of them in makes the leader wait anew.
    Step(2 * kStepsPerSecond);
    match->PeopleTeamed(ai.collectedCharacters[0].Get());
    ASSERT_EQ(CollectOf(ai).colllectedList.size(), 2u);
    Step(2 * kStepsPerSecond + 40);
    EXPECT_EQ(ai.currentState, AIState::IdleOnBase) << "2.8 s since the last one came in";
    EXPECT_TRUE(ai.GivenUp().empty());
    Step(20);
    EXPECT_EQ(ai.currentState, AIState::Collecting) << "3.2 s: given up";
    EXPECT_EQ(ai.GivenUp().size(), 2u);
    EXPECT_EQ(Target(ai), &neutral);
    // Both lists keep them: they still count for the aggression search and are not collected
    // again.
    EXPECT_EQ(ai.collectedCharacters.size(), 2u);
    EXPECT_EQ(CollectOf(ai).colllectedList.size(), 2u);

    // One new character is not enough for a trip home; two are.
    Carry(ai, 1);
    Step();
    EXPECT_EQ(ai.currentState, AIState::Collecting);
    Carry(ai, 1);
    Step();
    EXPECT_EQ(ai.currentState, AIState::IdleOnBase);
}

TEST_F(AIManagerTest, DeathEndsTheLoopAndDestroysTheBaseOnce) {
    game::AIManager& ai = Settled();
    Ref<Entity> base = ai.myBase;
    ai.AIDied();
    EXPECT_EQ(ai.currentState, AIState::Died);
    Step();
    EXPECT_FALSE(base);
    ai.AIDied();  // nothing left to destroy
    EXPECT_EQ(ai.currentState, AIState::Died);
}

}  // namespace
