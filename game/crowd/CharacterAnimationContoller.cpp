/*
 * Passes a character's pose changes on to the animator found among its children. Each write goes
 * through AnimatorCheck, which looks the animator up again while none is held. The setters by name
 * compare with the animator's current value, while IsMoving and IsShooting compare with their own
 * fields, so a repeated value causes no second write. Triggers hold no value to compare and are
 * sent on each call, except in the overload that checks the playing state.
 */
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
    // Looks again on each call while the reference tests as none, so a model added after onBegin
    // is still picked up.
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

void CharacterAnimationContoller::SetAnimationBool(BoolParameter parameter, bool value) {
    // The names of BoolParameter, in its order.
    static constexpr std::array<const char*, 3> kNames = {AttackAnim, IsRunning, IsCollectable};
    if (!AnimatorCheck()) {
        return;
    }
    // Parameter ids belong to the animator that resolved them. When another one has taken its
    // place, all cached ids are dropped and looked up again on their next use.
    if (idsOf_.Token() != myAnimator.Token()) {
        idsOf_ = myAnimator;
        resolvedBools_ = {};
    }
    engine::Animator& animator = *myAnimator;
    const auto index = static_cast<std::size_t>(parameter);
    ResolvedBool& resolved = resolvedBools_[index];
    if (!resolved.resolved) {
        // Warns, when the name is no bool of this animator, as the first call by name would.
        resolved.id = animator.ParameterId(kNames[index], engine::AnimatorParameterType::Bool);
        // Set whatever the lookup returned, so an unknown name is looked up, and warned about,
        // once per animator and not at each write.
        resolved.resolved = true;
    }
    if (animator.GetBool(resolved.id) != value) {
        animator.SetBool(resolved.id, value);
    }
}

void CharacterAnimationContoller::IsMoving(bool _value) {
    if (_value == isMoving) {
        return;
    }
    if (AnimatorCheck()) {
        myAnimator->SetBool(IsRunning, _value);
    }
    // Recorded even when there was no animator to write to: the field holds the last value asked
    // for, not the animator's. SetAnimationBool does not touch it.
    isMoving = _value;
}

// The entity argument is unnamed and has no effect here; only the flag counts.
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
    // Skips the trigger while the layer is already in animName, so repeated calls do not ask for a
    // state that is playing. The animator check comes first because the state query needs an
    // animator.
    if (AnimatorCheck() && myAnimator->CurrentStateName(layerIndex) != animName) {
        myAnimator->SetTrigger(name);
    }
}

void CharacterAnimationContoller::SetAnimationFloat(std::string_view name, float value) {
    // The comparison is exact, with no tolerance: the smallest change in value is written.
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
