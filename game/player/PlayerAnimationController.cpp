/*
 * Forwards parameter writes to the leader's animation state machine, comparing values first so
 * that PlayerManager and PlayerMovement can repeat the same pose every frame or step, and does
 * nothing while no state machine is set.
 */
#include "game/player/PlayerAnimationController.h"

namespace game {

void PlayerAnimationController::SetAnimationBool(const std::string& name, bool value) {
    if (myAnimator && myAnimator->GetBool(name) != value) {
        myAnimator->SetBool(name, value);
    }
}

// The comparison is exact, so even a tiny change is written.
void PlayerAnimationController::SetAnimationFloat(const std::string& name, float value) {
    if (myAnimator && myAnimator->GetFloat(name) != value) {
        myAnimator->SetFloat(name, value);
    }
}

void PlayerAnimationController::SetAnimationInteger(const std::string& name, int value) {
    if (myAnimator && myAnimator->GetInteger(name) != value) {
        myAnimator->SetInteger(name, value);
    }
}

// There is no value to compare here, so each call fires the trigger again.
void PlayerAnimationController::SetAnimationTrigger(const std::string& name) {
    if (myAnimator) {
        myAnimator->SetTrigger(name);
    }
}

void PlayerAnimationController::SetAnimationTrigger(const std::string& name,
                                                    const std::string& animName, int layerIndex) {
    if (myAnimator && myAnimator->CurrentStateName(layerIndex) != animName) {
        myAnimator->SetTrigger(name);
    }
}

}  // namespace game
