// Team bases: which characters a base arms, what it announces, and the collect script of a
// rival leader that hears of it.
#include <gtest/gtest.h>

#include <vector>

#include "game/ai/AICollectManager.h"
#include "game/ai/ICollectListener.h"
#include "game/crowd/CrowdLayers.h"
#include "game/hud/UIManager.h"
#include "tests/game/arena/ArenaFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;

namespace {

// A rival leader's collect script that counts the base's notices.
class CountingCollect : public game::AICollectManager {
public:
    int reachedBase = 0;
    // Replaces the inherited reaction instead of extending it, so a notice has no effect here but
    // the count.
    void WeReachedToBase() override { ++reachedBase; }
};

// Stands in for the rival decision loop on the leader's entity.
class LoopProbe : public engine::Script, public game::ICollectListener {
public:
    // Both lists keep repeats, so comparing them with a one-element list also proves that the
    // notice came once.
    std::vector<Entity*> reached;
    std::vector<Entity*> missed;
    void ReachedToTarget(Entity* target) override { reached.push_back(target); }
    void TargetMissed(Entity* people) override { missed.push_back(people); }
};

class TowerTest : public arena_testing::ArenaFixture {
protected:
    // The canvas has to exist before a base arms anybody, since FeedbackShown() and the colour
    // check read the state of its UIManager.
    TowerTest() {
        engine::Ref<Entity> canvas = engine::Instantiate(Template("templates/canvas"));
        ui = canvas->GetComponent<game::UIManager>();
    }
    // A leader of `team` far from the base, claiming its asset.
    game::TeamMaster& Leader(const std::string& team) {
        // Every leader made here starts on the same spot, so a test in which two of them must not
        // touch has to move one. The step lets onBegin run, which ties the team asset to this
        // leader.
        game::TeamMaster& leader = RivalLeader(team, Vec3(30.0f, 0.0f, 30.0f));
        Step();
        return leader;
    }
    Entity& Follower(const std::string& team, const Vec3& at) {
        Entity& c = Character(at);
        // Following alone does not arm: the character keeps the "CollectableCharacter" tag until a
        // base or AddToTeam changes it.
        State(c).ChangeToFollowState(Team(team));
        return c;
    }
    bool FeedbackShown() const { return ui->feedbackRoutineRunning; }

    Ref<game::UIManager> ui;
};

TEST_F(TowerTest, OwnFollowerIsArmedAnnouncedAndCheeredOnce) {
    game::TeamMaster& leader = Leader("Player");
    Entity& c = Follower("Player", Vec3(0.0f));
    game::Tower& base = Base("Player", Vec3(0.0f));
    Step();
    ASSERT_EQ(probe->teamed, (std::vector<Entity*>{&c}));
    EXPECT_EQ(c.Tag(), "Player");
    EXPECT_EQ(c.Layer(), game::CrowdLayers::kCollectedCharacters);
    EXPECT_TRUE(FeedbackShown());
    EXPECT_EQ(ui->feedbackText->Color(), game::UIManager::kMagenta);
    // Tag, layer and announcement change in the step of the contact, but the leader's list grows
    // only after the arming time, which is over within the next 0.25 s.
    EXPECT_TRUE(leader.CharacterList().empty());
    RunFor(0.25f);
    EXPECT_EQ(leader.CharacterList().size(), 1u);

    // Out of the base and back in: the tag has changed, so nothing happens again.
    RunFor(1.2f);
    // The first cheer must have ended by now, or the check after the second visit could not tell a
    // new cheer from the old one.
    ASSERT_FALSE(FeedbackShown());
    // The base moves and not the character, which may have walked since it was armed; hence the
    // return to c.Position(). Two steps away end the contact, so that coming back counts as a new
    // entry.
    base.GetEntity().SetPosition(Vec3(-40.0f, 0.0f, 0.0f));
    Step(2);
    base.GetEntity().SetPosition(c.Position());
    Step(2);
    EXPECT_EQ(probe->teamed.size(), 1u);
    EXPECT_FALSE(FeedbackShown());
    RunFor(0.25f);
    EXPECT_EQ(leader.CharacterList().size(), 1u);
}

TEST_F(TowerTest, OthersWalkThroughUntouched) {
    enum class Kind { Neutral, FollowerOfOtherTeam, ArmedMember, FreedFollower };
    struct Case {
        const char* name;
        Kind kind;
        const char* baseTeam;  // empty: a base without a team asset
        const char* tagAfter;
    };
    // The tag tells the cases apart only in part: three kinds share "CollectableCharacter", so a
    // base has to look at the character's team as well. The armed member already has its final tag
    // before the base appears.
    const Case cases[] = {
        {"neutral", Kind::Neutral, "Player", "CollectableCharacter"},
        {"follower of Red in the player's base", Kind::FollowerOfOtherTeam, "Player",
         "CollectableCharacter"},
        {"armed member", Kind::ArmedMember, "Player", "Player"},
        {"freed follower", Kind::FreedFollower, "Player", "CollectableCharacter"},
        {"neutral in a base without team", Kind::Neutral, "", "CollectableCharacter"},
    };
    // Both leaders are needed before the loop: the freed follower's case reads the manager from
    // the Player asset, which is there only once a leader has claimed it.
    Leader("Player");
    Leader("Red");
    float x = -30.0f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Entity* c = nullptr;
        const Vec3 at(x, 0.0f, -30.0f);
        switch (k.kind) {
            case Kind::Neutral:
                c = &Character(at);
                break;
            case Kind::FollowerOfOtherTeam:
                c = &Follower("Red", at);
                break;
            case Kind::ArmedMember:
                c = &Follower("Player", at);
                // Arms the character directly, without a base, so the member is complete before
                // the base is set down on it.
                Arming(*c).AddToTeam(Team("Player"));
                break;
            case Kind::FreedFollower:
                c = &Follower("Player", at);
                // Hands the follower its own leader as the one that died, which frees it while
                // that leader in fact lives on for the other cases.
                State(*c).CheckDiedMasterIsMine(Team("Player")->TeamManager().Get());
                break;
        }
        // Counted after the set-up, so that a difference can come only from the base.
        const size_t before = probe->teamed.size();
        Base(k.baseTeam, c->Position());
        Step(2);
        EXPECT_EQ(probe->teamed.size(), before);
        EXPECT_EQ(c->Tag(), k.tagAfter);
        EXPECT_FALSE(FeedbackShown());
        // The bases of earlier cases stay in the scene; 15 units between cases keep a character
        // out of its neighbour's base.
        x += 15.0f;
    }
}

TEST_F(TowerTest, RivalBaseTellsItsCollectScriptAndEveryLoopForgets) {
    game::TeamMaster& red = Leader("Red");
    Ref<LoopProbe> redLoop = red.GetEntity().AddComponent<LoopProbe>();
    // The collect script sits on a child of the leader's entity, while the loop probe sits on the
    // leader itself.
    Entity& collect = scene().CreateEntity("Collect", &red.GetEntity());
    Ref<CountingCollect> redCollect = collect.AddComponent<CountingCollect>();
    game::TeamMaster& green = Leader("Green");
    Ref<LoopProbe> greenLoop = green.GetEntity().AddComponent<LoopProbe>();
    Ref<CountingCollect> greenCollect =
        scene().CreateEntity("Collect", &green.GetEntity()).AddComponent<CountingCollect>();

    Entity& c = Follower("Red", Vec3(0.0f));
    Base("Red", Vec3(0.0f));
    Step();
    EXPECT_EQ(probe->teamed, (std::vector<Entity*>{&c}));
    EXPECT_EQ(c.Tag(), "Red");
    EXPECT_EQ(redCollect->reachedBase, 1);
    EXPECT_EQ(greenCollect->reachedBase, 0);
    EXPECT_FALSE(FeedbackShown());
    // The two notices differ in reach: only Red's collect script hears that the base was reached,
    // but Green's loop is also told to drop c, although Green never collected it.
    EXPECT_EQ(redLoop->missed, (std::vector<Entity*>{&c}));
    EXPECT_EQ(greenLoop->missed, (std::vector<Entity*>{&c}));
    // The character is still standing in the base; staying there must not repeat the notice.
    Step(3);
    EXPECT_EQ(redCollect->reachedBase, 1);
}

TEST_F(TowerTest, CollectVolumeReportsEachCollectableOnceAndForgetsOnRequest) {
    game::TeamMaster& red = Leader("Red");
    Ref<LoopProbe> loop = red.GetEntity().AddComponent<LoopProbe>();
    Entity& volume = CollectVolume(red, 2.0f);
    Ref<game::AICollectManager> collect = volume.AddComponent<game::AICollectManager>();
    game::TeamMaster& green = Leader("Green");
    Entity& other = Follower("Green", red.GetEntity().Position() + Vec3(0.0f, 0.0f, 6.0f));
    // Green was created on Red's spot and would otherwise stand inside the volume under test.
    green.GetEntity().SetPosition(Vec3(-30.0f, 0.0f, -30.0f));
    // At 1 unit c lies inside the volume, while the Green follower at 6 units is outside, so the
    // first step reports c alone.
    Entity& c = Character(red.GetEntity().Position() + Vec3(1.0f, 0.0f, 0.0f));
    Step();
    EXPECT_EQ(loop->reached, (std::vector<Entity*>{&c}));
    // Out and back in: not reported again.
    c.SetPosition(red.GetEntity().Position() + Vec3(10.0f, 0.0f, 0.0f));
    Step(2);
    c.SetPosition(red.GetEntity().Position() + Vec3(1.0f, 0.0f, 0.0f));
    Step(2);
    // A follower of another team still carries the collectable tag and counts.
    other.SetPosition(red.GetEntity().Position() + Vec3(0.0f, 0.0f, 1.0f));
    Step();
    ASSERT_EQ(collect->colllectedList.size(), 2u);
    // Two reports in all, one for c and one for the Green follower, which also shows that c's
    // return added none.
    EXPECT_EQ(loop->reached.size(), 2u);
    collect->OnPeopleMissed(&c);
    ASSERT_EQ(collect->colllectedList.size(), 1u);
    EXPECT_TRUE(collect->colllectedList[0] == &other);
    // Forgetting a character that is no longer listed changes nothing; the other entry stays.
    collect->OnPeopleMissed(&c);
    EXPECT_EQ(collect->colllectedList.size(), 1u);
}

}  // namespace
