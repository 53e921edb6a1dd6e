#pragma once
// What the HUD tells the player that the scene's widgets do not show by themselves, read from
// the game's scripts with no GL: each leader (where, its colour, its name, its hit points, its
// armed members and its followers, its count label), where the followers stand, where the
// player's base is, and which panels are up. The renderer draws from it; nothing is written
// back to the game.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Math.h"

namespace engine {
class Entity;
class Scene;
}  // namespace engine

namespace render {

struct LeaderFacts {
    // Creation order of the leader's entity within the run: the leader's identity from frame to
    // frame.
    uint64_t id = 0;
    engine::Vec3 position{0.0f};
    engine::Color color{1.0f};
    std::string name;
    bool player = false;
    int health = 0;
    // The hit points the leader started with (at least its current ones).
    int maxHealth = 0;
    int members = 0;
    int followers = 0;
    // The entity of the leader's count label, when it has one.
    const engine::Entity* countLabel = nullptr;
};

struct FollowerFacts {
    engine::Vec3 feet{0.0f};
    engine::Color color{1.0f};
};

// A multiplier gate still standing in the arena.
struct GateFacts {
    uint64_t id = 0;
    engine::Vec3 position{0.0f};
    // A leader has taken it (it is destroyed a moment later).
    bool taken = false;
};

struct HudFacts {
    // Living leaders in registration order.
    std::vector<LeaderFacts> leaders;
    std::vector<FollowerFacts> followers;
    // Each scoreboard row's label entity and the colour of the team it stands for.
    std::vector<std::pair<const engine::Entity*, engine::Color>> scoreboardRows;
    // The player's base, while it stands.
    std::optional<engine::Vec3> home;
    // The reach of the base's volume round `home` (0 without one).
    float homeRadius = 0.0f;
    engine::Color homeColor{1.0f};
    // Creation order of the level's display script (0 without one): a new value is a new level.
    uint64_t level = 0;
    bool helpOpen = false;
    // The level-complete or level-failed panel shows.
    bool endPanelShown = false;
    // The level-complete panel shows.
    bool wonPanelShown = false;
    std::vector<GateFacts> gates;
    // The match has been won or lost (its panel follows a moment later).
    bool levelEnded = false;

    const LeaderFacts* Player() const;
    // The living rivals' names with surrounding spaces and line breaks trimmed, empty names left
    // out, in registration order.
    std::vector<std::string> RivalNames() const;
};

HudFacts GatherHudFacts(const engine::Scene& scene);

// "Defeat A", "Defeat A and B", "Defeat A, B and C"; "Defeat your rivals" without a name.
std::string GoalText(const std::vector<std::string>& rivalNames);

}  // namespace render
