// Arming a character for its team: tag and layer at once, the scale pop, and 0.2 s later the
// rifle, helmet, team material, kinematic body and the entry in the leader's member list; on
// removal it leaves the list.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/anim/SkinnedMeshRenderer.h"
#include "engine/physics/RigidBody.h"
#include "engine/ui/RichLabel.h"
#include "game/core/HeadsUpText.h"
#include "tests/game/crowd/CrowdFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;
using game::TeamMaster;

namespace {

// Runs the arming sequence on a neutral character from the template, with a rival leader of team
// Red at the origin and the character 30 units away. The constructor steps one frame after placing
// both, and the tests then arm by calling AddToTeam directly. Effects come in two stages, so tests
// check once right after the call and again after RunFor has carried the clock past 0.2 s. The
// leader's label serves as a second witness of the member list, showing the list size plus one.
class CharacterTeamManagerTest : public crowd_testing::CrowdFixture {
protected:
    CharacterTeamManagerTest() : leader(&RivalLeader("Red", Vec3(0.0f))) {
        character = &Character(Vec3(30.0f, 0.0f, 0.0f));
        Step();
    }
    std::string Label() const { return leader->textManager->textMesh->Text(); }
    // The path must name an existing child with a skinned renderer, because both lookups are
    // dereferenced unchecked.
    engine::SkinnedMeshRenderer& Part(const char* path) {
        return *character->FindChild(path)->GetComponent<engine::SkinnedMeshRenderer>();
    }

    TeamMaster* leader;
    Entity* character = nullptr;
};

TEST_F(CharacterTeamManagerTest, ArmingEntersTheMemberList0point2SecondsLater) {
    game::TeamInfoes* red = Team("Red");
    // Taken before arming, so the later comparison can tell an untouched material from the team's.
    engine::Material* neutral = Part("Model/Body").material;
    Arming(*character).AddToTeam(red);

    // At once: the team's tag and layer, and the team asset where there was none.
    EXPECT_EQ(character->Tag(), "Red");
    EXPECT_EQ(character->Layer(), "CollectedCharacters");
    EXPECT_EQ(State(*character).teamInfo, red);
    EXPECT_EQ(State(*character).currentState, game::CharacterStates::IdleState);
    EXPECT_FALSE(character->GetComponentInChildren<engine::Animator>()->GetBool("IsCollectable"));
    // Nothing of the look yet.
    EXPECT_FALSE(character->FindChild("Rifle")->ActiveSelf());
    EXPECT_FALSE(character->FindChild("Model/Helmet")->ActiveSelf());
    EXPECT_EQ(Part("Model/Body").material, neutral);

    // Stops just short of the 0.2 s delay: the scale is already popped, but the list is empty and
    // the label still reads 1.
    RunFor(0.18f);
    EXPECT_TRUE(leader->characterList.empty());
    EXPECT_GT(character->LocalScale().x, 1.4f);
    EXPECT_EQ(Label(), "1");

    // 0.18 + 0.04 = 0.22 s, just past the delay, so the delayed effects must all show by now.
    RunFor(0.04f);
    ASSERT_EQ(leader->characterList.size(), 1u);
    EXPECT_EQ(leader->characterList[0], Ref<Entity>(character));
    EXPECT_EQ(Arming(*character).listIndex, 0);
    EXPECT_EQ(Label(), "2");
    EXPECT_TRUE(character->FindChild("Rifle")->ActiveSelf());
    EXPECT_TRUE(character->FindChild("Model/Helmet")->ActiveSelf());
    EXPECT_EQ(Part("Model/Body").material, red->TeamMaterial());
    EXPECT_EQ(Part("Model/Helmet").material, red->TeamMaterial());
    EXPECT_TRUE(character->GetComponent<engine::RigidBody>()->isKinematic);

    // The pop shrinks back to the scale the character had.
    RunFor(0.35f);
    EXPECT_EQ(character->LocalScale(), Vec3(1.0f));
}

TEST_F(CharacterTeamManagerTest, AFollowerKeepsItsTeamWhenArmedForAnother) {
    // Half a unit from the leader, so one step is enough for it to be recruited to Red without any
    // arming.
    Entity& follower = Character(leader->GetEntity().Position() + Vec3(0.5f, 0.0f, 0.0f));
    Step();
    ASSERT_EQ(State(follower).teamInfo, Team("Red"));
    Arming(follower).AddToTeam(Team("Orange"));
    EXPECT_EQ(State(follower).teamInfo, Team("Red"));
    // Tag and team asset part ways here: the tag follows the latest arming, while an asset already
    // set is kept.
    EXPECT_EQ(follower.Tag(), "Orange");
}

TEST_F(CharacterTeamManagerTest, ARemovedMemberLeavesTheList) {
    Arming(*character).AddToTeam(Team("Red"));
    Entity& second = Character(Vec3(-30.0f, 0.0f, 0.0f));
    // This step arms the first character 0.02 s ahead of the second, and RunFor(0.3f) then
    // outlasts both delays.
    Step();
    Arming(second).AddToTeam(Team("Red"));
    RunFor(0.3f);
    ASSERT_EQ(leader->characterList.size(), 2u);
    scene().Destroy(*character);
    Frame();
    ASSERT_EQ(leader->characterList.size(), 1u);
    EXPECT_EQ(leader->characterList[0], Ref<Entity>(&second));
    // One member is left, so the label reads 1 + 1.
    EXPECT_EQ(Label(), "2");
}

TEST_F(CharacterTeamManagerTest, ArmingWithoutATeamAssetIsRefused) {
    // Drops earlier entries, so the single one counted below comes from the refused call.
    log.Clear();
    Arming(*character).AddToTeam(nullptr);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].level, engine::LogLevel::Error);
    EXPECT_NE(log.Entries()[0].text.find("no team asset given"), std::string::npos);
    EXPECT_EQ(character->Tag(), "CollectableCharacter");
    // Longer than the 0.2 s delay, which shows that the refusal left no delayed entry pending.
    RunFor(0.3f);
    EXPECT_TRUE(leader->characterList.empty());
}

}  // namespace
