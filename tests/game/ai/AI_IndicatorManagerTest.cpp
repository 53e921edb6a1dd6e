// The rival leader's off-screen indicator: coloured once in the team's colour 0.1 s after the
// leader's first frame, and showing the armed members plus the leader at every member change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/ai/AITeamManager.h"
#include "game/ai/AI_IndicatorManager.h"
#include "tests/game/ai/IdentityFixture.h"

using engine::Color;
using engine::Entity;
using engine::LogLevel;
using engine::Ref;
using game::AITeamManager;

namespace {

const Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);
// The team material's colour with the alpha the indicator is given.
const Color kPainted(0.25f, 0.5f, 0.75f, 255.0f);

class AI_IndicatorManagerTest : public testing_support::IdentityFixture {
protected:
    std::vector<Ref<Entity>> Members(AITeamManager& leader, int n, const std::string& prefix) {
        std::vector<Ref<Entity>> out;
        for (int i = 0; i < n; ++i) {
            Ref<Entity> e(&Body(prefix + std::to_string(i)));
            leader.AddNewTeamMember(e);
            out.push_back(e);
        }
        return out;
    }
};

TEST_F(AI_IndicatorManagerTest, ThePanelIsColouredOnceATenthOfASecondAfterTheFirstFrame) {
    AITeamManager& leader = Rival();
    // The first frame runs onBegin and builds the panel; at 0.1 s the action is still waiting.
    Frames(6);
    const engine::IndicatorPanel& panel = PanelOf(leader);
    EXPECT_EQ(panel.arrow->Color(), kWhite);
    EXPECT_EQ(panel.offScreenLabel->Color(), kWhite);
    EXPECT_EQ(panel.offScreenText->Text(), "");

    Frames(2);
    EXPECT_EQ(panel.arrow->Color(), kPainted);
    EXPECT_EQ(panel.offScreenLabel->Color(), kPainted);
    // Only the off-screen part takes the team colour.
    EXPECT_EQ(panel.offScreenText->Color(), kWhite);
    EXPECT_EQ(panel.offScreenText->Text(), "1");

    // Neither the indicator's own colour upkeep nor a later material change repaints it.
    purpleMaterial.SetColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
    Frames(30);
    EXPECT_EQ(panel.arrow->Color(), kPainted);
    EXPECT_EQ(panel.offScreenLabel->Color(), kPainted);
}

TEST_F(AI_IndicatorManagerTest, ArmedMembersAndTheLeaderAreCountedFollowersAreNot) {
    AITeamManager& leader = Rival();
    RunFor(0.2f);
    // Followers hold a formation slot but are not armed members yet.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(leader.AddToFormation(Ref<Entity>(&Body("Follower" + std::to_string(i)))));
    }
    Members(leader, 4, "Armed");
    EXPECT_EQ(IndicatorCount(leader), "5");
    EXPECT_EQ(CountLabel(leader), "5");
    RunFor(0.2f);
    EXPECT_EQ(IndicatorCount(leader), "5");
}

TEST_F(AI_IndicatorManagerTest, MembersAddedBeforeThePanelExistsAreInTheFirstCount) {
    AITeamManager& leader = Rival();
    Members(leader, 2, "Early");
    Frame();
    EXPECT_EQ(IndicatorCount(leader), "");
    RunFor(0.2f);
    EXPECT_EQ(IndicatorCount(leader), "3");
}

TEST_F(AI_IndicatorManagerTest, OnlyTheEntityFormOfRemovalReachesTheIndicator) {
    AITeamManager& leader = Rival();
    RunFor(0.2f);
    std::vector<Ref<Entity>> members = Members(leader, 3, "Armed");
    ASSERT_EQ(IndicatorCount(leader), "4");

    leader.RemoveFromTeam(members[1]);
    EXPECT_EQ(CountLabel(leader), "3");
    EXPECT_EQ(IndicatorCount(leader), "3");

    leader.RemoveFromTeam(0);
    EXPECT_EQ(CountLabel(leader), "2");
    EXPECT_EQ(IndicatorCount(leader), "3");

    // A stranger changes nothing; the refresh brings the indicator back in step.
    leader.RemoveFromTeam(Ref<Entity>(&Body("Stranger")));
    EXPECT_EQ(leader.CharacterList().size(), 1u);
    EXPECT_EQ(CountLabel(leader), "2");
    EXPECT_EQ(IndicatorCount(leader), "2");
}

TEST_F(AI_IndicatorManagerTest, MissingPiecesAreSkippedWithAWarning) {
    struct Case {
        const char* what;
        bool withIndicator;
        bool withMaterial;
        const char* warning;
    };
    const Case cases[] = {
        {"no indicator", false, true, "has no indicator panel"},
        {"no team material", true, false, "has no team material"},
    };
    for (const Case& c : cases) {
        purple.teamMaterial = c.withMaterial ? &purpleMaterial : nullptr;
        AITeamManager& leader =
            Rival(testing_support::RivalOptions().Named(c.what).WithIndicator(c.withIndicator));
        Members(leader, 2, c.what);
        RunFor(0.2f);
        EXPECT_EQ(CountLabel(leader), "3") << c.what;
        EXPECT_TRUE(log.ContainsPart(LogLevel::Warning, c.warning)) << c.what;
        if (c.withIndicator) {
            EXPECT_EQ(PanelOf(leader).arrow->Color(), kWhite) << c.what;
            EXPECT_EQ(IndicatorCount(leader), "3") << c.what;
        }
        scene().Destroy(leader.GetEntity());
        Frame();
    }
}

TEST_F(AI_IndicatorManagerTest, ALeaderGoneBeforeTheDelayLeavesNothingToRun) {
    AITeamManager& leader = Rival();
    Frame();
    scene().Destroy(leader.GetEntity());
    RunFor(0.3f);
    EXPECT_EQ(scene().FindEntity("Rival"), nullptr);
}

}  // namespace
