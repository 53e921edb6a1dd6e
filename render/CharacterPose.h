#pragma once
// The procedural poses of the characters and leaders: each pose name of the character animator
// (assets/anim/character.json) becomes a small rigid motion of the whole model and the swing of
// its legs and arms, cheap enough for thousands of characters a frame. Poses are in the
// character's own frame (origin at the feet, +Y up, +Z forward), before its world transform.
#include <glm/glm.hpp>
#include <string_view>

namespace render {

enum class PoseKind { Neutral, Idle, Run, Shoot, RunShoot, Dead };

// "neutral", "idle", "run", "shoot", "run_shoot", "die"; anything else poses as Neutral.
PoseKind PoseKindOf(std::string_view poseName);

struct CharacterPose {
    // Moves the body and everything it carries.
    glm::mat4 body{1.0f};
    // Applied before `body` to held items (the rifle, at hand height): raised while shooting.
    glm::mat4 held{1.0f};
    // The limbs, in radians, for the person's vertex shader (render/PeopleMeshes.h): x the left
    // leg's swing forward (the right leg swings the other way), y and z the right and the left
    // arm's swing forward, w the left arm's turn in toward the body (negative: out from it).
    glm::vec4 limbs{0.0f, 0.0f, 0.0f, -0.1f};
};

// Items below this height (character frame) are held in the hands; above it (a crown) they ride
// with the body but are not raised.
constexpr float kHeldItemMaxHeight = 1.6f;

// The pose at game time `time`; `phase` (radians) keeps neighbours out of step, `timeInState`
// (seconds in the animator state) drives the one-shot fall of the death pose. An `armed`
// character holds its rifle with both hands instead of swinging its arms.
CharacterPose PoseAt(PoseKind kind, float time, float phase, float timeInState, bool armed = false);

}  // namespace render
