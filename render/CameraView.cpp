/*
 * Turns the main camera's entity into matrices, and world points into window pixels.
 * MainCameraView falls back to a fixed view when no camera is tagged, so callers get usable
 * matrices either way.
 */
#include "render/CameraView.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Entity.h"
#include "engine/core/Scene.h"

namespace render {

bool CameraView::WorldToScreen(const engine::Vec3& world, float width, float height,
                               engine::Vec2& out) const {
    const glm::vec4 clip = viewProjection * glm::vec4(world, 1.0f);
    // For this perspective projection w is the distance ahead of the camera. Points beyond the
    // window's edges still succeed, with pixels outside its range: at width 800, an ndc.x of 1.5
    // gives 1000.
    if (clip.w <= 1e-5f) {
        return false;
    }
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    out = engine::Vec2((ndc.x * 0.5f + 0.5f) * width, (0.5f - ndc.y * 0.5f) * height);
    return true;
}

CameraView MainCameraView(const engine::Scene& scene, float aspect) {
    CameraView v;
    engine::Vec3 position(0.0f, 60.0f, -30.0f);
    engine::Quat rotation = engine::Euler(60.0f, 0.0f, 0.0f);
    std::vector<engine::Entity*> cameras = scene.FindEntitiesWithTag("MainCamera");
    if (!cameras.empty()) {
        position = cameras[0]->Position();
        rotation = cameras[0]->Rotation();
        v.found = true;
    }
    // The inverse takes the world into the camera's frame, then the scale flips z: a point 10
    // units ahead ends at z = -10.
    const glm::mat4 world = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation);
    v.view = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(world);
    v.projection =
        glm::perspective(glm::radians(CameraView::kFieldOfView), aspect > 0.0f ? aspect : 1.0f,
                         CameraView::kNear, CameraView::kFar);
    v.viewProjection = v.projection * v.view;
    v.position = position;
    v.forward = rotation * engine::kForward;
    return v;
}

}  // namespace render
