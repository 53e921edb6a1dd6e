// The renderer's cosmetic feedback from frame to frame of the game's facts: what starts a pop,
// a shake, a burst or the confetti, and what does not.
#include <gtest/gtest.h>

#include "render/HudFacts.h"
#include "render/Juice.h"

namespace {

using render::HudFacts;
using render::Juice;
using render::LeaderFacts;

// The three ints are easy to swap in a call: Leader(1, true, 3, 2, 0) has 3 health, 2 members and
// no followers.
LeaderFacts Leader(uint64_t id, bool player, int health, int members, int followers) {
    LeaderFacts l;
    l.id = id;
    l.player = player;
    l.health = health;
    l.members = members;
    l.followers = followers;
    return l;
}

// Frames share level 1 unless told otherwise, so two in a row are compared as one level going on.
// Gates and the win panel are left for the caller to set.
HudFacts Frame(std::vector<LeaderFacts> leaders, uint64_t level = 1) {
    HudFacts f;
    f.level = level;
    f.leaders = std::move(leaders);
    return f;
}

TEST(JuiceTest, TheCountPopsOnAChangeAndSettlesBack) {
    Juice juice;
    juice.Update(Frame({Leader(7, true, 3, 2, 0)}), 1.0f);
    EXPECT_EQ(juice.CountScale(7, 1.0f), 1.0f) << "the first sight is no change";
    juice.Update(Frame({Leader(7, true, 3, 2, 1)}), 1.1f);
    EXPECT_GT(juice.CountScale(7, 1.1f + Juice::kPopSeconds * 0.4f), 1.2f);
    EXPECT_EQ(juice.CountScale(7, 1.1f + Juice::kPopSeconds), 1.0f) << "settled";
    EXPECT_EQ(juice.CountScale(99, 1.2f), 1.0f) << "an unknown leader";
}

TEST(JuiceTest, OnlyThePlayersHitsAndGatesShakeAndRecruitsAndArmingsBurst) {
    struct Case {
        const char* what;
        LeaderFacts before;
        LeaderFacts after;
        int shakes;
        size_t bursts;
    };
    // Each row is two frames of one leader, and the difference between them is the event. Arming
    // moves a follower into the members (2 and 1 become 3 and 0) and must give one burst, not two.
    const Case cases[] = {
        {"the player is hit", Leader(1, true, 3, 2, 0), Leader(1, true, 2, 2, 0), 1, 0},
        {"a rival is hit", Leader(2, false, 3, 2, 0), Leader(2, false, 2, 2, 0), 0, 0},
        {"the player recruits", Leader(1, true, 3, 2, 0), Leader(1, true, 3, 2, 1), 0, 1},
        {"the player arms", Leader(1, true, 3, 2, 1), Leader(1, true, 3, 3, 0), 0, 1},
        {"a rival recruits", Leader(2, false, 3, 2, 0), Leader(2, false, 3, 2, 4), 0, 0},
        {"members lost", Leader(1, true, 3, 5, 0), Leader(1, true, 3, 3, 0), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Juice for each row keeps one case's shakes and bursts out of the next one's
        // counts.
        Juice juice;
        juice.Update(Frame({c.before}), 1.0f);
        juice.Update(Frame({c.after}), 1.02f);
        EXPECT_EQ(juice.Shakes(), c.shakes);
        EXPECT_EQ(juice.Bursts().size(), c.bursts);
        EXPECT_EQ(juice.Shake(1.02f + Juice::kShakeSeconds), engine::Vec2(0.0f))
            << "over after its time";
    }

    // A gate taken beside the player's leader shakes; one taken far off (a rival's) does not.
    for (const float distance : {1.0f, 20.0f}) {
        Juice juice;
        HudFacts f = Frame({Leader(1, true, 3, 2, 0)});
        f.gates.push_back(render::GateFacts{50, engine::Vec3(distance, 0.0f, 0.0f), false});
        juice.Update(f, 1.0f);
        // Only the flip from untaken to taken between two updates is the event, so the gate has to
        // be seen untaken first.
        f.gates.back().taken = true;
        juice.Update(f, 1.02f);
        // Both outcomes are tested only while kGateReach lies above 1 and at most 20.
        EXPECT_EQ(juice.Shakes(), distance < Juice::kGateReach ? 1 : 0) << distance;
        if (distance < Juice::kGateReach) {
            EXPECT_NE(juice.Shake(1.05f), engine::Vec2(0.0f));
        }
    }
}

TEST(JuiceTest, ConfettiOnceWhenTheWinPanelShowsAndANewLevelForgetsTheLast) {
    Juice juice;
    HudFacts f = Frame({Leader(1, true, 3, 2, 0)});
    juice.Update(f, 1.0f);
    f.wonPanelShown = true;
    juice.Update(f, 2.0f);
    // The panel is still up in this frame, so a burst started by its state rather than by its
    // appearing would make two.
    juice.Update(f, 2.1f);
    ASSERT_EQ(juice.Bursts().size(), 1u);
    EXPECT_TRUE(juice.Bursts().front().confetti);
    // The time runs from 2.0, the first update with the panel shown.
    juice.Update(f, 2.0f + Juice::kConfettiSeconds + 0.1f);
    EXPECT_TRUE(juice.Bursts().empty()) << "over after its time, and not again";

    // The next level: its leader's first sight starts nothing, whatever the last level saw.
    juice.Update(Frame({Leader(1, true, 1, 0, 0)}, 2), 5.0f);
    EXPECT_EQ(juice.Shakes(), 0);
    EXPECT_TRUE(juice.Bursts().empty());
}

}  // namespace
