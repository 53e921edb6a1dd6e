#pragma once
// Wraps the animation state machine of a character (or a rival leader): bool, float and integer
// parameters are written only when their value changes; triggers are always fired. The state
// machine is looked up again whenever it has gone missing.
#include <array>
#include <string>
#include <string_view>

#include "engine/anim/AnimatorStateMachine.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace engine {
class Animator;
}

namespace game {

class CharacterAnimationContoller : public engine::Script {
public:
    static constexpr const char* AttackAnim = "OnCombat";
    static constexpr const char* IsRunning = "Moving";
    static constexpr const char* DieAnim = "Die";
    static constexpr const char* IsCollectable = "IsCollectable";
    // The bool parameters above that the crowd's scripts set every physics step or frame. The
    // setter taking one of these looks its name up once per state machine, not at every call;
    // otherwise it does exactly what the setter taking the name does.
    enum class BoolParameter { AttackAnim, IsRunning, IsCollectable };

    engine::Ref<engine::Animator> myAnimator;
    // Caches of the values written through IsMoving and IsShooting only.
    bool isMoving = false;
    bool isShooting = false;

    void onBegin() override;

    void SetAnimationBool(std::string_view name, bool value);
    void SetAnimationBool(BoolParameter parameter, bool value);
    void IsMoving(bool _value);
    // `_target` is not used.
    void IsShooting(bool _value, const engine::Ref<engine::Entity>& _target);
    void Died();
    void SetAnimationTrigger(std::string_view name);
    // Fires `name` unless layer `layerIndex` is playing the state named `animName`.
    void SetAnimationTrigger(std::string_view name, std::string_view animName, int layerIndex);
    void SetAnimationFloat(std::string_view name, float value);
    void SetAnimationInteger(std::string_view name, int value);

private:
    // A parameter's id once it has been looked up on the animator in idsOf_.
    struct ResolvedBool {
        bool resolved = false;
        engine::AnimatorParameterId id;
    };

    // Looks the state machine up again when it is missing or destroyed; true when there is one.
    bool AnimatorCheck();

    // The animator the ids below were looked up on. Held by reference, its liveness token stays
    // its own, so comparing tokens tells a replaced animator without reading the animator.
    engine::Ref<engine::Animator> idsOf_;
    std::array<ResolvedBool, 3> resolvedBools_;
};

}  // namespace game
