#pragma once
// What the main camera sees: the view and projection of the entity tagged "MainCamera", shared by
// the 3D pass (to draw the world) and the HUD pass (to place world-space labels and off-screen
// indicators). The world is left-handed like the engine (x right, y up, z forward); view space is
// the usual right-handed one looking down -z, so the view matrix flips z.
#include <glm/glm.hpp>

#include "engine/core/Math.h"

namespace engine {
class Scene;
}

namespace render {

struct CameraView {
    // Vertical field of view in degrees, and the clip planes, of every camera.
    static constexpr float kFieldOfView = 60.0f;
    static constexpr float kNear = 0.3f;
    static constexpr float kFar = 500.0f;

    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::mat4 viewProjection{1.0f};
    engine::Vec3 position{0.0f};
    engine::Vec3 forward{0.0f, 0.0f, 1.0f};
    // False when the scene has no active camera; the view then looks at the arena from above.
    bool found = false;

    // `world` in pixels of a `width` × `height` target, origin at the top left. False (and
    // `out` untouched) for a point behind the camera.
    bool WorldToScreen(const engine::Vec3& world, float width, float height,
                       engine::Vec2& out) const;
};

// The view of the first active entity tagged "MainCamera", for a target of `aspect` width over
// height.
CameraView MainCameraView(const engine::Scene& scene, float aspect);

}  // namespace render
