#include "game/crowd/CharacterAnimationContoller.h"

#include "engine/anim/Animator.h"
#include "engine/core/Entity.h"

namespace game {

void CharacterAnimationContoller::onBegin() {
    myAnimator = GetComponentInChildren<engine::Animator>();
    // A rival leader never shows the neutral pose.
    if (GetEntity().CompareTag("TeamMaster")) {
        SetAnimationBool(IsCollectable, false);
    }
}

bool CharacterAnimationContoller::AnimatorCheck() {
    if (!myAnimator) {
        myAnimator = GetComponentInChildren<engine::Animator>();
    }
    // A character without a model has nothing to pose; its writes are skipped.
    return static_cast<bool>(myAnimator);
}

void CharacterAnimationContoller::SetAnimationBool(std::string_view name, bool value) {
    if (AnimatorCheck() && myAnimator->GetBool(name) != value) {
        myAnimator->SetBool(name, value);
    }
}

void CharacterAnimationContoller::IsMoving(bool _value) {
    if (_value == isMoving) {
        return;
    }
    if (AnimatorCheck()) {
        myAnimator->SetBool(IsRunning, _value);
    }
    isMoving = _value;
}

void CharacterAnimationContoller::IsShooting(bool _value, const engine::Ref<engine::Entity>&) {
    if (_value == isShooting) {
        return;
    }
    if (AnimatorCheck()) {
        myAnimator->SetBool(AttackAnim, _value);
    }
    isShooting = _value;
}

void CharacterAnimationContoller::Died() {
    if (AnimatorCheck()) {
        myAnimator->SetTrigger(DieAnim);
    }
}

void CharacterAnimationContoller::SetAnimationTrigger(std::string_view name) {
    if (AnimatorCheck()) {
        myAnimator->SetTrigger(name);
    }
}

void CharacterAnimationContoller::SetAnimationTrigger(std::string_view name,
                                                      std::string_view animName, int layerIndex) {
    if (AnimatorCheck() && myAnimator->CurrentStateName(layerIndex) != animName) {
        myAnimator->SetTrigger(name);
    }
}

void CharacterAnimationContoller::SetAnimationFloat(std::string_view name, float value) {
    if (AnimatorCheck() && myAnimator->GetFloat(name) != value) {
        myAnimator->SetFloat(name, value);
    }
}

void CharacterAnimationContoller::SetAnimationInteger(std::string_view name, int value) {
    if (AnimatorCheck() && myAnimator->GetInteger(name) != value) {
        myAnimator->SetInteger(name, value);
    }
}

}  // namespace game
