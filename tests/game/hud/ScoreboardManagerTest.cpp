// The live scoreboard: binding, ranking by armed members, rows in slots, hidden rows, the crown,
// and rows dropped with their leaders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/Material.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"
#include "game/hud/ScoreboardManager.h"
#include "tests/game/crowd/CrowdFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;

namespace {

// Build hands this to the board as its updateDelay, and the tests express their waits in terms of
// it, so a wait keeps its place relative to the passes.
constexpr float kDelay = 0.5f;
// Leader i takes the team at index i, so Build can make at most five leaders.
const char* const kTeams[] = {"Red", "Orange", "Purple", "Player", "Green"};

// Build sets up leaders, slots and rows; a test then changes crowds with SetMembers, lets a pass
// go by and compares Slots and Crowned. Index i means the same team in masters, rowEntities and
// rowLabels, because rows are bound to leaders in registration order. These lists are the
// fixture's own, so a row can still be examined after the board has dropped it from
// scoreboardElements.
class ScoreboardManagerTest : public crowd_testing::CrowdFixture {
protected:
    // `leaders` leaders (registered in this order), one row each, `slots` slots 100 units apart
    // from y = 1000 down, rows starting off to the side; then the scoreboard's onBegin.
    void Build(int leaders, int slots, const std::vector<int>& members, int rows = -1) {
        if (rows < 0) {
            rows = leaders;
        }
        for (int i = 0; i < leaders; ++i) {
            game::TeamMaster& m = RivalLeader(kTeams[i], Vec3(10.0f * static_cast<float>(i), 0, 0));
            m.myName = std::string("Bot") + std::to_string(i);
            // `members` needs an entry for each leader. It counts followers without the leader,
            // whereas a label shows one more.
            for (int k = 0; k < members[static_cast<size_t>(i)]; ++k) {
                m.AddNewTeamMember(Ref<Entity>(&scene().CreateEntity("Member")));
            }
            masters.push_back(Ref<game::TeamMaster>(&m));
        }
        Entity& panel = scene().CreateEntity("Scoreboard");
        for (int s = 0; s < slots; ++s) {
            Entity& e = scene().CreateEntity("Slot", &panel);
            e.SetPosition(Vec3(100.0f, 1000.0f - 100.0f * static_cast<float>(s), 0.0f));
            slotRects.push_back(e.AddComponent<engine::RectTransform>());
        }
        for (int r = 0; r < rows; ++r) {
            Entity& e = scene().CreateEntity("Row", &panel);
            // Slots stand at x = 100, so a row that no pass has placed cannot be taken for one in
            // a slot.
            e.SetPosition(Vec3(-500.0f, 0.0f, 0.0f));
            game::ScoreBoardElement row;
            row.scoreboardTransform = e.AddComponent<engine::RectTransform>();
            row.textMesh = e.AddComponent<engine::Label>();
            rowEntities.push_back(Ref<Entity>(&e));
            rowLabels.push_back(row.textMesh);
            elements.push_back(row);
        }
        board = panel.AddComponent<game::ScoreboardManager>();
        // The board's inputs have to be set before the frame below, because onBegin already binds
        // and ranks with them.
        board->updateDelay = kDelay;
        board->alignmentDefault = slotRects;
        board->scoreboardElements = elements;
        Frame(kStep);  // onBegin: binding and the first pass
    }
    // Brings a living leader's list to exactly n entries, removing from the front when there are
    // too many. n must not be negative, or the second loop would go on removing from an empty
    // list.
    void SetMembers(int leader, int n) {
        game::TeamMaster& m = *masters[static_cast<size_t>(leader)];
        while (static_cast<int>(m.CharacterList().size()) < n) {
            m.AddNewTeamMember(Ref<Entity>(&scene().CreateEntity("Member")));
        }
        while (static_cast<int>(m.CharacterList().size()) > n) {
            m.RemoveFromTeam(0);
        }
    }
    // The slot a row stands in once its slide is over, -1 when hidden or between slots.
    int SlotOfRow(int row) {
        const Entity& e = *rowEntities[static_cast<size_t>(row)];
        // Checked before the position, since a hidden row may still lie where a slot is.
        if (!e.ActiveSelf()) {
            return -1;
        }
        for (size_t s = 0; s < slotRects.size(); ++s) {
            // With slots 100 units apart, this tolerance lets at most one of them match.
            if (engine::Distance(e.Position(), slotRects[s]->WorldPosition()) < 1e-3f) {
                return static_cast<int>(s);
            }
        }
        return -1;
    }
    // Indexed by row, not by slot: {2, 0, 1} means row 0 is third, row 1 on top and row 2 second.
    std::vector<int> Slots() {
        std::vector<int> out;
        for (size_t r = 0; r < rowEntities.size(); ++r) {
            out.push_back(SlotOfRow(static_cast<int>(r)));
        }
        return out;
    }
    int Crowned() {
        int crowned = -1;
        for (size_t i = 0; i < masters.size(); ++i) {
            // The reference of a destroyed leader tests false and is skipped; with no crown
            // showing, the result is -1.
            if (masters[i] && masters[i]->crownObject->ActiveSelf()) {
                EXPECT_EQ(crowned, -1) << "two crowns";
                crowned = static_cast<int>(i);
            }
        }
        return crowned;
    }
    // Past the next pass and the slide that follows it.
    void NextPass() { RunFor(kDelay + 0.02f); }

    std::vector<Ref<game::TeamMaster>> masters;
    std::vector<Ref<engine::RectTransform>> slotRects;
    std::vector<game::ScoreBoardElement> elements;
    std::vector<Ref<Entity>> rowEntities;
    std::vector<Ref<engine::Label>> rowLabels;
    Ref<game::ScoreboardManager> board;
};

TEST_F(ScoreboardManagerTest, RanksByMembersTiesInRegistrationOrder) {
    struct Case {
        std::vector<int> counts;
        std::vector<int> slotOfRow;  // rank of each row
        int crowned;
    };
    // The cases run on one board, so each starts from the ranking before it. After {3, 5, 4} the
    // order is 1, 2, 0; merely re-sorting that for {5, 5, 7} would put row 1 ahead of row 0, but
    // the tie must go back to registration order, giving 2, 0, 1.
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 2}, 0}, {{3, 5, 4}, {2, 0, 1}, 1}, {{5, 5, 7}, {1, 2, 0}, 2},
        {{7, 5, 5}, {0, 1, 2}, 0}, {{7, 4, 5}, {0, 2, 1}, 0},
    };
    Build(3, 3, {0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.counts[0] << "," << c.counts[1] << "," << c.counts[2]);
        for (int i = 0; i < 3; ++i) {
            SetMembers(i, c.counts[static_cast<size_t>(i)]);
        }
        NextPass();
        RunFor(kDelay * 0.5f);  // the slide of the last pass is over
        EXPECT_EQ(Slots(), c.slotOfRow);
        EXPECT_EQ(Crowned(), c.crowned);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rowLabels[static_cast<size_t>(i)]->Text(),
                      "Bot" + std::to_string(i) + ": " +
                          std::to_string(c.counts[static_cast<size_t>(i)] + 1));
        }
    }
}

TEST_F(ScoreboardManagerTest, BindsAtBeginWithOpaqueTeamColours) {
    Build(2, 2, {1, 4});
    // The first pass ran inside onBegin.
    EXPECT_EQ(rowLabels[0]->Text(), "Bot0: 2");
    EXPECT_EQ(rowLabels[1]->Text(), "Bot1: 5");
    EXPECT_EQ(Crowned(), 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(board->scoreboardElements[static_cast<size_t>(i)].Master() ==
                    masters[static_cast<size_t>(i)]);
        engine::Color material = Team(kTeams[i])->TeamMaterial()->Color();
        // The label takes the material's colour with 1 added to w, so a material with w = 0 gives
        // an opaque text.
        material.w += 1.0f;
        EXPECT_EQ(rowLabels[static_cast<size_t>(i)]->Color(), material);
    }
}

TEST_F(ScoreboardManagerTest, RowsWithoutASlotAreHiddenUntilTheyClimb) {
    Build(5, 3, {0, 0, 0, 0, 0});
    RunFor(kDelay * 0.5f + 0.02f);
    // All five tie at zero, so registration order fills the three slots and rows 3 and 4 get none.
    EXPECT_EQ(Slots(), (std::vector<int>{0, 1, 2, -1, -1}));
    EXPECT_FALSE(rowEntities[3]->ActiveSelf());
    SetMembers(4, 2);
    SetMembers(3, 1);
    NextPass();
    // The order is now 4, 3, 0, 1, 2: row 0 slides down to the last slot, and rows 1 and 2 lose
    // theirs.
    EXPECT_EQ(Slots(), (std::vector<int>{2, -1, -1, 1, 0}));
    EXPECT_FALSE(rowEntities[1]->ActiveSelf());
    EXPECT_EQ(Crowned(), 4);
}

TEST_F(ScoreboardManagerTest, OvertakerSlidesToItsSlotAtTheNextPass) {
    Build(2, 2, {1, 0});
    // Long enough for the first slide to end, yet short of the next pass, so the change of members
    // below falls between two passes.
    RunFor(kDelay * 0.5f + 0.02f);
    const float lowY = slotRects[1]->WorldPosition().y;
    SetMembers(1, 3);
    Frame(kStep);
    EXPECT_FLOAT_EQ(rowEntities[1]->Position().y, lowY) << "nothing moves between passes";
    NextPass();
    EXPECT_EQ(Slots(), (std::vector<int>{1, 0}));
    EXPECT_EQ(Crowned(), 1);
}

TEST_F(ScoreboardManagerTest, TwoLeadersGoneInOneIntervalLeaveAtTheNextPass) {
    Build(4, 3, {3, 2, 1, 0});
    RunFor(kDelay * 0.5f + 0.02f);
    EXPECT_EQ(Slots(), (std::vector<int>{0, 1, 2, -1}));
    // Each leader goes in a frame of its own, but both before the next pass, which therefore has
    // to drop two rows at once.
    scene().Destroy(masters[1]->GetEntity());
    Frame(kStep);
    scene().Destroy(masters[0]->GetEntity());
    Frame(kStep);
    EXPECT_EQ(board->scoreboardElements.size(), 4u) << "dropped only by the next pass";
    NextPass();
    ASSERT_EQ(board->scoreboardElements.size(), 2u);
    EXPECT_EQ(board->teamMasters.size(), 2u);
    // Row 3, hidden so far for want of a slot, moves up into the second one.
    EXPECT_EQ(Slots(), (std::vector<int>{-1, -1, 0, 1}));
    EXPECT_EQ(Crowned(), 2);
}

TEST_F(ScoreboardManagerTest, WithOneLeaderLeftNothingChanges) {
    Build(2, 2, {0, 2});
    RunFor(kDelay * 0.5f + 0.02f);
    scene().Destroy(masters[1]->GetEntity());
    NextPass();
    EXPECT_EQ(board->scoreboardElements.size(), 1u);
    EXPECT_FALSE(rowEntities[1]->ActiveSelf());
    // The label would read "Bot0: 6" if it were still refreshed. With a single row left, a pass
    // updates neither texts nor crown.
    SetMembers(0, 5);
    NextPass();
    EXPECT_EQ(rowLabels[0]->Text(), "Bot0: 1");
    EXPECT_FALSE(masters[0]->crownObject->ActiveSelf());
}

TEST_F(ScoreboardManagerTest, RowsBeyondTheLeadersAreDroppedAtTheFirstPass) {
    // There are three slots, so the third row is hidden for lack of a leader and not of a slot.
    Build(2, 3, {0, 0}, 3);
    EXPECT_EQ(board->scoreboardElements.size(), 2u);
    EXPECT_FALSE(rowEntities[2]->ActiveSelf());
    EXPECT_FALSE(log.ContainsPart(engine::LogLevel::Warning, "rows for"));
}

TEST_F(ScoreboardManagerTest, LeaderWithoutARowIsReportedAndLeftOffTheBoard) {
    // The last registered leader is the one left without a row, and it is given the largest crowd
    // so that ranking it by mistake would move the crown.
    Build(3, 3, {0, 0, 4}, 2);
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Warning, "2 rows for 3 leaders"));
    EXPECT_EQ(board->scoreboardElements.size(), 2u);
    EXPECT_EQ(rowLabels[0]->Text(), "Bot0: 1");
    // Only rows are ranked: the leader without one takes no crown however large its crowd.
    EXPECT_EQ(Crowned(), 0);
}

}  // namespace
