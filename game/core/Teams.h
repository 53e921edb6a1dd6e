#pragma once
// The shared enumerations of the match: teams, leader states and rival decision states.
#include <cstdint>
#include <string>

namespace game {

// The text of a value is exactly its member name; scripts compare it with names.
enum class Teams : int32_t { Red = 0, Orange = 1, Purple = 2, Player = 3, Green = 4 };

enum class PlayerState : int32_t { Idle = 0, Moving = 1, Attack = 2, Die = 3 };

enum class AIState : int32_t { IdleOnBase = 0, Collecting = 1, Fighting = 2, Died = 3 };

std::string TeamsName(Teams team);
std::string PlayerStateName(PlayerState state);
std::string AIStateName(AIState state);

// Registers the three enumerations with the scene loader.
void RegisterSharedEnums();

}  // namespace game
