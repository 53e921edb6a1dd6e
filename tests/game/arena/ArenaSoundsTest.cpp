// The sounds of the player's progress in the arena: a recruit, an arming at the base and a gate
// are heard for the player's team only (a rival's are not), once each however many volumes
// touch at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/GameSounds.h"
#include "tests/game/arena/ArenaFixture.h"

using engine::Vec3;
using game::GameSounds;

namespace {

class ArenaSoundsTest : public arena_testing::ArenaFixture {};

TEST_F(ArenaSoundsTest, OnlyThePlayersGatesRecruitsAndArmingsAreHeard) {
    // The same story for the player's leader and, far away, a rival's.
    struct Side {
        const char* team;
        Vec3 at;
        game::TeamMaster* leader = nullptr;
        engine::Entity* walker = nullptr;
    };
    std::vector<Side> sides = {{"Player", Vec3(0.0f)}, {"Red", Vec3(40.0f, 0.0f, 0.0f)}};
    for (Side& s : sides) {
        s.leader = s.team == std::string("Player") ? &PlayerLeader(s.team, s.at)
                                                   : &RivalLeader(s.team, s.at);
    }
    Step();
    // A gate under each leader: its body and its volume touch it in the same step.
    for (Side& s : sides) {
        Gate(s.at, 2);
    }
    Step(2);
    EXPECT_EQ(audioLog->Sounds(), (std::vector<std::string>{GameSounds::kGate}));
    // A neutral character walked into, then taken to the team's base.
    for (Side& s : sides) {
        s.walker = &Character(s.at + Vec3(0.0f, 0.0f, 0.5f));
    }
    Step(2);
    for (Side& s : sides) {
        ASSERT_EQ(State(*s.walker).TeamInfo(), s.leader->TeamInfo()) << s.team;
        Base(s.team, s.walker->Position());
    }
    Step(2);
    for (Side& s : sides) {
        ASSERT_EQ(s.walker->Tag(), s.team) << "armed";
    }
    EXPECT_EQ(audioLog->Sounds(), (std::vector<std::string>{GameSounds::kGate, GameSounds::kRecruit,
                                                            GameSounds::kArm}));
}

}  // namespace
