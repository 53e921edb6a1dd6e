/*
 * Turns the match's enumeration values into text and registers the same names with their numbers
 * for the scene loader. The switches and the registration tables each spell the names out, so a
 * new or renamed member has to be changed in both as well as in the enum.
 */
#include "game/core/Teams.h"

#include "engine/scene/TypeRegistry.h"

namespace game {

std::string TeamsName(Teams team) {
    switch (team) {
        case Teams::Red:
            return "Red";
        case Teams::Orange:
            return "Orange";
        case Teams::Purple:
            return "Purple";
        case Teams::Player:
            return "Player";
        case Teams::Green:
            return "Green";
    }
    // Reached by a value that is no member, such as a number cast to Teams: 7 gives "7". With no
    // default case in the switch, compilers can warn about a member left out.
    return std::to_string(static_cast<int32_t>(team));
}

std::string PlayerStateName(PlayerState state) {
    switch (state) {
        case PlayerState::Idle:
            return "Idle";
        case PlayerState::Moving:
            return "Moving";
        case PlayerState::Attack:
            return "Attack";
        case PlayerState::Die:
            return "Die";
    }
    return std::to_string(static_cast<int32_t>(state));
}

std::string AIStateName(AIState state) {
    switch (state) {
        case AIState::IdleOnBase:
            return "IdleOnBase";
        case AIState::Collecting:
            return "Collecting";
        case AIState::Fighting:
            return "Fighting";
        case AIState::Died:
            return "Died";
    }
    return std::to_string(static_cast<int32_t>(state));
}

void RegisterSharedEnums() {
    engine::RegisterEnum<Teams>(
        {{"Red", 0}, {"Orange", 1}, {"Purple", 2}, {"Player", 3}, {"Green", 4}});
    engine::RegisterEnum<PlayerState>({{"Idle", 0}, {"Moving", 1}, {"Attack", 2}, {"Die", 3}});
    engine::RegisterEnum<AIState>(
        {{"IdleOnBase", 0}, {"Collecting", 1}, {"Fighting", 2}, {"Died", 3}});
}

}  // namespace game
