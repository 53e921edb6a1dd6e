#pragma once
// Keeps the camera at a fixed offset from its target (the player's leader): each physics step it
// trails a critically damped point toward the goal, never faster than followSpeed. The camera's
// rotation is never changed. The game's sounds are heard from the target.
#include "engine/core/Entity.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace game {

class CameraFollow : public engine::Script {
public:
    static constexpr float kSmoothTime = 0.1f;

    engine::Ref<engine::Entity> target;
    float followSpeed = 0.0f;
    engine::Vec3 offset{0.0f};
    bool canFollow = true;
    engine::Vec3 smoothVelocity{0.0f};

    void onBegin() override;
    void onPhysicsStep() override;

private:
    void HandleMovement();
    // Tells the audio service where the game hears from.
    void HearFromTarget();
    bool warned_ = false;
};

}  // namespace game
