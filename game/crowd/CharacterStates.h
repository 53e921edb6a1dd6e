#pragma once
// The states of a crowd character.
#include <cstdint>
#include <string>

namespace game {

enum class CharacterStates : int32_t {
    IdleState = 0,
    FollowingState = 1,
    CombatState = 2,
    AttackState = 3
};

std::string CharacterStatesName(CharacterStates state);

}  // namespace game
