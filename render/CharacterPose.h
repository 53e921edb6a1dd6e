#pragma once
// The procedural poses of the characters and leaders: each pose name of the character animator
// (assets/anim/character.json) becomes a small rigid motion of the whole model, cheap enough for
// thousands of characters a frame. Poses are in the character's own frame (origin at the feet,
// +Y up, +Z forward), before its world transform.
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
};

// Items below this height (character frame) are held in the hands; above it (a crown) they ride
// with the body but are not raised.
constexpr float kHeldItemMaxHeight = 1.6f;

// The pose at game time `time`; `phase` (radians) keeps neighbours out of step, `timeInState`
// (seconds in the animator state) drives the one-shot fall of the death pose.
CharacterPose PoseAt(PoseKind kind, float time, float phase, float timeInState);

}  // namespace render
