#pragma once
// Something that plays the player's side by steering the on-screen joystick: each frame it reads
// the scene and returns a stick vector, which the game then takes exactly as a thumb's.
#include "engine/core/Math.h"

namespace engine {
class Scene;
}

namespace app {

class Pilot {
public:
    virtual ~Pilot() = default;

    // The stick vector for this frame from the scene as it stands (|v| <= 1); zero when the
    // scene has no living player leader or the level has ended.
    virtual engine::Vec2 Steer(engine::Scene& scene) = 0;
    // What the pilot is doing now, for traces.
    virtual const char* Intent() const = 0;
};

}  // namespace app
