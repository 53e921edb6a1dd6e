// Every authored place of every level lies inside the arena's walls with room for a full crowd
// round it: bases, leaders' starting spots, the rectangles where gates appear and the neutral
// characters. Crowd members stand on their leader's rings wherever it goes, so a base or a
// character near a wall would put members outside the wall, over the void.
//
// The room: a crowd of 123 characters, rings 1 to 5 of the formation (8, 16, 25, 33 and 41
// slots), whose outer ring lies 12.5 from its leader, plus a character's body radius of 0.5. In
// the tuning sweeps 99 of every 100 teams held fewer than that while their leader stood at its
// base (docs/tuning.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/scene/SceneLoader.h"
#include "game/arena/MultiplierSpawner.h"
#include "game/arena/Tower.h"
#include "game/core/TeamMaster.h"
#include "support/ShippedLevels.h"

namespace {

constexpr float kCrowdRoom = 12.5f + 0.5f;

// The floor inside the walls: x from minX to maxX, z from minZ to maxZ.
struct Inside {
    float minX = -std::numeric_limits<float>::infinity();
    float maxX = std::numeric_limits<float>::infinity();
    float minZ = -std::numeric_limits<float>::infinity();
    float maxZ = std::numeric_limits<float>::infinity();
};

// The inner faces of the arena's walls: the boxes named "Wall..." under the arena, each thin
// along the axis it closes.
Inside ArenaInside(const engine::Scene& level) {
    Inside in;
    for (const auto& box : level.FindObjectsOfType<engine::BoxCollider>()) {
        const engine::Entity& wall = box->GetEntity();
        if (wall.Name().rfind("Wall", 0) != 0) {
            continue;
        }
        const engine::Vec3 c = box->WorldCenter();
        const engine::Vec3 h = box->WorldHalfExtents();
        if (h.x < h.z) {
            (c.x > 0.0f ? in.maxX : in.minX) =
                c.x > 0.0f ? std::min(in.maxX, c.x - h.x) : std::max(in.minX, c.x + h.x);
        } else {
            (c.z > 0.0f ? in.maxZ : in.minZ) =
                c.z > 0.0f ? std::min(in.maxZ, c.z - h.z) : std::max(in.minZ, c.z + h.z);
        }
    }
    return in;
}

// The authored places of `level` that lie closer than `room` to a wall (or beyond it), each
// named with its entity and where it is.
std::vector<std::string> PlacesWithoutRoom(const engine::Scene& level, float room) {
    const Inside in = ArenaInside(level);
    std::vector<std::string> bad;
    auto check = [&](const std::string& what, const engine::Vec3& p) {
        if (p.x < in.minX + room || p.x > in.maxX - room || p.z < in.minZ + room ||
            p.z > in.maxZ - room) {
            bad.push_back(what + " at (" + std::to_string(p.x) + ", " + std::to_string(p.z) + ")");
        }
    };
    for (const auto& base : level.FindObjectsOfType<game::Tower>()) {
        check("base " + base->GetEntity().Name(), base->GetEntity().Position());
    }
    for (const auto& leader : level.FindObjectsOfType<game::TeamMaster>()) {
        check("leader " + leader->GetEntity().Name(), leader->GetEntity().Position());
    }
    for (const auto& spawner : level.FindObjectsOfType<game::MultiplierSpawner>()) {
        const engine::Vec3 p = spawner->GetEntity().Position();
        const float hx = spawner->sizeX * 0.5f;
        const float hz = spawner->sizeZ * 0.5f;
        for (const engine::Vec3& corner :
             {p + engine::Vec3(-hx, 0, -hz), p + engine::Vec3(hx, 0, -hz),
              p + engine::Vec3(-hx, 0, hz), p + engine::Vec3(hx, 0, hz)}) {
            check("gate area of " + spawner->GetEntity().Name(), corner);
        }
    }
    for (const engine::Entity* character : level.FindEntitiesWithTag("CollectableCharacter")) {
        check("character " + character->Name(), character->Position());
    }
    return bad;
}

class LevelLayoutTest : public testing_support::ShippedLevelsFixture {};

TEST_F(LevelLayoutTest, EveryPlaceOfEveryLevelLeavesRoomForAFullCrowdInsideTheWalls) {
    ForEachLevel([&](const engine::Scene& level) {
        const Inside in = ArenaInside(level);
        ASSERT_TRUE(std::isfinite(in.minX) && std::isfinite(in.maxX) && std::isfinite(in.minZ) &&
                    std::isfinite(in.maxZ))
            << "four walls round the arena";
        EXPECT_GE(level.FindObjectsOfType<game::Tower>().size(), 2u);
        EXPECT_GE(level.FindEntitiesWithTag("CollectableCharacter").size(), 20u);
        for (const std::string& place : PlacesWithoutRoom(level, kCrowdRoom)) {
            ADD_FAILURE() << place << " leaves less than " << kCrowdRoom
                          << " to a wall: its crowd would stand outside the arena";
        }
    });
}

TEST_F(LevelLayoutTest, ABaseNearTheWallAndAGateAreaOverItAreNamed) {
    // The arena with a base 7 from the south wall and a spawner whose gates may appear 10 from
    // the east wall; a character and a leader well inside.
    const nlohmann::json doc = {
        {"entities",
         {{{"template", "templates/arena"}},
          {{"template", "templates/base"}, {"name", "NearBase"}, {"position", {0, 0, -33}}},
          {{"template", "templates/spawner"},
           {"name", "EdgeSpawner"},
           {"position", {24, 0, 0}},
           {"set", {{"MultiplierSpawner", {{"sizeX", 12}, {"sizeZ", 4}}}}}},
          {{"template", "templates/character"}, {"name", "Inside"}, {"position", {5, 0, 5}}},
          {{"template", "templates/leader"}, {"name", "Leader"}, {"position", {0, 0, 20}}}}}};
    engine::LoadError error;
    ASSERT_TRUE(engine::SceneLoader::BuildScene(scene(), doc, "layout.json", error))
        << error.Message();
    const std::vector<std::string> bad = PlacesWithoutRoom(scene(), kCrowdRoom);
    ASSERT_EQ(bad.size(), 3u) << ::testing::PrintToString(bad);
    EXPECT_EQ(bad[0].rfind("base NearBase at (0.000000, -33.000000)", 0), 0u) << bad[0];
    EXPECT_EQ(bad[1].rfind("gate area of EdgeSpawner at (30.000000", 0), 0u) << bad[1];
    EXPECT_EQ(bad[2].rfind("gate area of EdgeSpawner at (30.000000", 0), 0u) << bad[2];
}

}  // namespace
