#pragma once
// An aim point that moves toward a target at followSpeed, or rests at its starting local
// position while it has none.
#include "engine/core/Entity.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace game {

class AimTargetFollower : public engine::Script {
public:
    // World units per second toward the target.
    float followSpeed = 10.0f;
    // The local position at onBegin: the rest position.
    engine::Vec3 defaultPosition{0.0f};
    // What the aim point follows; none sends it to rest.
    engine::Ref<engine::Entity> target;

    void onBegin() override;
    void onPhysicsStep() override;

    // Jumps to `_target` at once when it exists, and follows it from then on; none rests.
    void FollowTarget(const engine::Ref<engine::Entity>& _target);
};

}  // namespace game
