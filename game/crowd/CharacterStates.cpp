/*
 * Turns a state into its enumerator's name; a value outside the four enumerators falls past the
 * switch and returns as its decimal number, 7 as "7".
 */
#include "game/crowd/CharacterStates.h"

namespace game {

std::string CharacterStatesName(CharacterStates state) {
    switch (state) {
        case CharacterStates::IdleState:
            return "IdleState";
        case CharacterStates::FollowingState:
            return "FollowingState";
        case CharacterStates::CombatState:
            return "CombatState";
        case CharacterStates::AttackState:
            return "AttackState";
    }
    return std::to_string(static_cast<int32_t>(state));
}

}  // namespace game
