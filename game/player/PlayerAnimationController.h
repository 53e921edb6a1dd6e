#pragma once
// The thin wrapper through which the player's scripts set parameters on the leader's animation
// state machine. Unlike the crowd's wrapper it never looks its state machine up by itself.
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace game {

class PlayerAnimationController : public engine::Script {
public:
    static constexpr const char* AttackAnim = "OnCombat";
    static constexpr const char* IsRunning = "Moving";
    static constexpr const char* DieAnim = "Die";
    static constexpr const char* IsCollectable = "IsCollectable";

    engine::Ref<engine::Animator> myAnimator;

    // Each setter writes only when the value differs from the state machine's current one.
    void SetAnimationBool(const std::string& name, bool value);
    void SetAnimationFloat(const std::string& name, float value);
    void SetAnimationInteger(const std::string& name, int value);
    void SetAnimationTrigger(const std::string& name);
    // Fires the trigger unless the state now playing on `layerIndex` is named `animName`.
    void SetAnimationTrigger(const std::string& name, const std::string& animName, int layerIndex);
};

}  // namespace game
