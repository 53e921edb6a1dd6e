// Every level of the build draws what belongs to a team in that team's colour: each base's pad
// wears its own team's material (a rival's base is never the player's blue), and the player's
// crowd circle is the soft ring in the player's colour, translucent over the ground and the pads.
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/Material.h"
#include "engine/anim/MeshRenderer.h"
#include "engine/core/Entity.h"
#include "engine/core/Scene.h"
#include "game/arena/Tower.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/player/PlayerManager.h"
#include "support/ShippedLevels.h"

namespace {

class TeamColoursTest : public testing_support::ShippedLevelsFixture {
protected:
    static void ExpectSameColour(const engine::Color& drawn, const engine::Color& team) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(drawn[c], team[c], 1e-4f) << "channel " << c;
        }
    }
};

TEST_F(TeamColoursTest, EveryBaseOfEveryLevelIsDrawnInItsOwnTeamsColour) {
    ForEachLevel([&](const engine::Scene& level) {
        const auto towers = level.FindObjectsOfType<game::Tower>();
        ASSERT_GE(towers.size(), 2u) << "the player's base and at least one rival's";
        for (const auto& tower : towers) {
            SCOPED_TRACE(tower->GetEntity().Name());
            const game::TeamInfoes* team = tower->TeamInfo();
            ASSERT_NE(team, nullptr);
            ASSERT_NE(team->TeamMaterial(), nullptr);
            const engine::Entity* pad = tower->GetEntity().FindChild("Pad");
            ASSERT_NE(pad, nullptr);
            const auto renderer = pad->GetComponent<engine::MeshRenderer>();
            ASSERT_TRUE(renderer);
            EXPECT_EQ(renderer->GetMaterial(), team->TeamMaterial()) << "team " << team->Name();
            ExpectSameColour(renderer->Color(), team->teamColor);
        }
    });
}

TEST_F(TeamColoursTest, ThePlayersCrowdCircleIsASoftRingInThePlayersColour) {
    ForEachLevel([&](const engine::Scene& level) {
        const auto players = level.FindObjectsOfType<game::PlayerManager>();
        ASSERT_EQ(players.size(), 1u);
        const engine::Entity& leader = players[0]->GetEntity();
        const auto master = leader.GetComponent<game::TeamMaster>();
        ASSERT_TRUE(master && master->TeamInfo() != nullptr);
        const engine::Entity* circle = leader.FindChild("AttackVolume/Circle");
        ASSERT_NE(circle, nullptr);
        const auto renderer = circle->GetComponent<engine::MeshRenderer>();
        ASSERT_TRUE(renderer);
        EXPECT_EQ(renderer->Mesh(), engine::MeshKind::SoftRing);
        ExpectSameColour(renderer->Color(), master->TeamInfo()->teamColor);
        EXPECT_GT(renderer->Color().w, 0.0f);
        EXPECT_LT(renderer->Color().w, 1.0f) << "the ground shows through the circle";
        // Lying over the pads, not under their top, so the circle still shows on a base. A pad
        // is the unit cylinder (2 tall, centred) scaled on the base.
        for (const auto& tower : level.FindObjectsOfType<game::Tower>()) {
            const engine::Entity* pad = tower->GetEntity().FindChild("Pad");
            ASSERT_NE(pad, nullptr);
            const float top = pad->Position().y + pad->LocalScale().y;
            EXPECT_GT(circle->Position().y - leader.Position().y,
                      top - tower->GetEntity().Position().y)
                << tower->GetEntity().Name();
        }
    });
}

}  // namespace
