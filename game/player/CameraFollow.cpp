#include "game/player/CameraFollow.h"

#include <limits>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "game/core/GameSounds.h"

namespace game {

void CameraFollow::onBegin() {
    if (!target) {
        return;
    }
    offset = GetEntity().Position() - target->Position();
    HearFromTarget();
}

void CameraFollow::onPhysicsStep() {
    if (canFollow) {
        HandleMovement();
    }
}

void CameraFollow::HandleMovement() {
    // A camera without a target (never authored, or the target destroyed) stays where it is.
    if (!target) {
        if (!warned_) {
            warned_ = true;
            engine::Log::Warning("camera '" + GetEntity().Name() + "' has no target to follow");
        }
        return;
    }
    const float dt = engine::Time::fixedDeltaTime();
    engine::Vec3 current = GetEntity().Position();
    engine::Vec3 goal = target->Position() + offset;
    engine::Vec3 smoothed = engine::SmoothDamp(current, goal, smoothVelocity, kSmoothTime,
                                               std::numeric_limits<float>::infinity(), dt);
    GetEntity().SetPosition(engine::MoveTowards(current, smoothed, followSpeed * dt));
    HearFromTarget();
}

void CameraFollow::HearFromTarget() {
    // The game hears from the player's leader, with the camera's right on its right.
    GameSounds::SetListener(target->Position(),
                            engine::Rotate(GetEntity().Rotation(), engine::Vec3(1.0f, 0.0f, 0.0f)));
}

}  // namespace game
