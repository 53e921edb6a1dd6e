#include "render/CharacterPose.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace render {
namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;
const glm::vec3 kRight(1.0f, 0.0f, 0.0f);
const glm::vec3 kForwardAxis(0.0f, 0.0f, 1.0f);
// Where the hands hold an item, in the character frame.
const glm::vec3 kHandPivot(0.0f, 1.1f, 0.3f);
constexpr float kFallSeconds = 0.35f;

// Leaning forward turns +Y toward +Z: a positive turn about +X.
glm::mat4 Lean(float degrees) {
    return glm::rotate(glm::mat4(1.0f), degrees * kDegrees, kRight);
}
glm::mat4 Sway(float degrees) {
    return glm::rotate(glm::mat4(1.0f), degrees * kDegrees, kForwardAxis);
}
glm::mat4 Lift(float up, float forward = 0.0f) {
    return glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, up, forward));
}

// Muzzle up (a negative turn about +X lifts +Z) around the hands, with a little recoil.
glm::mat4 Raise(float time, float phase) {
    const float kick = std::max(0.0f, std::sin(time * 14.0f + phase)) * 0.06f;
    return glm::translate(glm::mat4(1.0f), kHandPivot + glm::vec3(0.0f, 0.15f, -kick)) *
           glm::rotate(glm::mat4(1.0f), -14.0f * kDegrees, kRight) *
           glm::translate(glm::mat4(1.0f), -kHandPivot);
}

constexpr float kStrideRate = 11.0f;  // radians of the stride per second: 1.75 strides
constexpr float kLegSwing = 0.75f;
constexpr float kArmSwing = 0.6f;

glm::mat4 RunCycle(float time, float phase) {
    const float stride = time * kStrideRate + phase;
    const float bob = std::abs(std::sin(stride)) * 0.14f;
    return Lift(bob) * Lean(9.0f) * Sway(std::sin(stride) * 4.0f);
}

// Both hands on the rifle: the right one at the grip, the left one under the barrel, turned in
// across the body; `raise` lifts both with the muzzle while shooting.
glm::vec4 HoldRifle(float legs, float raise) {
    return glm::vec4(legs, 1.05f + raise, 0.95f + raise, 0.6f);
}

}  // namespace

PoseKind PoseKindOf(std::string_view poseName) {
    if (poseName == "idle") {
        return PoseKind::Idle;
    }
    if (poseName == "run") {
        return PoseKind::Run;
    }
    if (poseName == "shoot") {
        return PoseKind::Shoot;
    }
    if (poseName == "run_shoot") {
        return PoseKind::RunShoot;
    }
    if (poseName == "die") {
        return PoseKind::Dead;
    }
    return PoseKind::Neutral;
}

CharacterPose PoseAt(PoseKind kind, float time, float phase, float timeInState, bool armed) {
    CharacterPose pose;
    const float stride = std::sin(time * kStrideRate + phase);
    // Standing arms hang a little out from the body and sway with the breath.
    const float breath = std::sin(time * 2.2f + phase) * 0.04f;
    const glm::vec4 standing(0.0f, breath, breath, -0.1f);
    const glm::vec4 running(kLegSwing * stride, kArmSwing * stride, -kArmSwing * stride, -0.1f);
    switch (kind) {
        case PoseKind::Neutral:
            pose.body = Sway(std::sin(time * 1.6f + phase) * 3.0f);
            pose.limbs = armed ? HoldRifle(0.0f, 0.0f) : standing;
            break;
        case PoseKind::Idle:
            pose.body = Lift(std::sin(time * 2.2f + phase) * 0.025f) *
                        Sway(std::sin(time * 1.1f + phase) * 1.5f);
            pose.limbs = armed ? HoldRifle(0.0f, 0.0f) : standing;
            break;
        case PoseKind::Run:
            pose.body = RunCycle(time, phase);
            pose.limbs = armed ? HoldRifle(running.x, 0.0f) : running;
            break;
        case PoseKind::Shoot:
            pose.body = Lean(-3.0f);
            pose.held = Raise(time, phase);
            pose.limbs = HoldRifle(0.0f, 0.25f);
            break;
        case PoseKind::RunShoot:
            pose.body = RunCycle(time, phase) * Lean(-5.0f);
            pose.held = Raise(time, phase);
            pose.limbs = HoldRifle(running.x, 0.25f);
            break;
        case PoseKind::Dead: {
            // Falls on its back about the heels, then lies there sinking a little.
            const float t = std::clamp(timeInState / kFallSeconds, 0.0f, 1.0f);
            const float eased = t * t * (3.0f - 2.0f * t);
            const float sink = std::clamp(timeInState - kFallSeconds, 0.0f, 1.0f) * 0.15f;
            pose.body = Lift(-sink, -0.2f * eased) * Lean(-85.0f * eased);
            // The arms fly up over the head and the legs part as it goes down.
            pose.limbs = glm::vec4(0.2f * eased, 2.6f * eased, 2.4f * eased, -0.1f - 0.3f * eased);
            break;
        }
    }
    return pose;
}

}  // namespace render
