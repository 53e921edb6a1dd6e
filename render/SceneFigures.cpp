// The scene renderer's stand-ins: the people, their gear and the arena objects it draws in place
// of the authored primitives (docs/rendering.md), and the blob shadows under them. Which
// primitive a stand-in replaces is read from the scene as authored:
//   - a capsule of a posed character or leader is its body: a person (a leader's bigger and
//     caped), posed by its animator;
//   - a sphere on a posed character is its helmet; a box held in its hands its rifle; a cone
//     riding on it (above the hands) the crown;
//   - a cylinder on an entity named "Pad" is a base pad, a box on an entity named "Frame" a
//     gate's frame, which gets its see-through panel too.
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/MeshRenderer.h"
#include "engine/core/Entity.h"
#include "render/Lighting.h"
#include "render/PeopleMeshes.h"
#include "render/SceneRenderer.h"

namespace render {
namespace {

// How far a shadow leans away from the sun per unit of the caster's height.
constexpr float kShadowLean = 0.12f;

engine::Quat Yaw(const engine::Quat& q) {
    // The turn about +Y of the object's forward, so a leaning or falling body keeps its shadow.
    const engine::Vec3 f = q * engine::Vec3(0.0f, 0.0f, 1.0f);
    if (f.x * f.x + f.z * f.z < 1e-8f) {
        return engine::Quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    return glm::angleAxis(std::atan2(f.x, f.z), engine::Vec3(0.0f, 1.0f, 0.0f));
}

}  // namespace

SceneRenderer::Figure SceneRenderer::MakeFigure(const Node& node, const CharacterPose& local,
                                                const glm::mat4* pose, bool leader) const {
    Figure f;
    f.leader = leader;
    f.build = leader ? kLeaderBuild : 1.0f;
    f.limbs = local.limbs;
    f.ground = node.position;
    f.facing = node.rotation;
    f.model = glm::translate(glm::mat4(1.0f), node.position) * glm::mat4_cast(node.rotation) *
              local.body * glm::scale(glm::mat4(1.0f), node.scale * f.build);
    if (pose != nullptr) {
        f.model = *pose * f.model;
    }
    // How tall the figure stands on the target, from its clip w (behind the eye: not far, the
    // culling drops it).
    const float w = glm::dot(depthRow_, glm::vec4(glm::vec3(f.model[3]), 1.0f));
    const float height = kPersonHeight * glm::length(glm::vec3(f.model[1]));
    f.far = !leader && w > 0.0f && height * pixelsPerUnit_ < kFarFigurePixels * w;
    return f;
}

bool SceneRenderer::HoldsRifle(const engine::Entity& character) {
    for (const engine::Entity* child : character.Children()) {
        if (!child->ActiveInHierarchy() || child->LocalPosition().y >= kHeldItemMaxHeight) {
            continue;
        }
        for (const auto& owned : child->Scripts()) {
            if (owned->IsActive() && KindOf(*owned) == ScriptKind::Mesh &&
                static_cast<const engine::MeshRenderer&>(*owned).Mesh() == engine::MeshKind::Box) {
                return true;
            }
        }
    }
    return false;
}

void SceneRenderer::PushShadow(const engine::Vec3& ground, const engine::Quat& facing, float width,
                               float depth) {
    const engine::Vec3 sun = SunDirection();
    const engine::Vec3 lean =
        engine::Vec3(-sun.x, 0.0f, -sun.z) * (kShadowLean * std::max(width, depth) / sun.y);
    const glm::mat4 model =
        glm::translate(glm::mat4(1.0f), engine::Vec3(ground.x, kShadowY, ground.z) + lean) *
        glm::mat4_cast(Yaw(facing)) * glm::scale(glm::mat4(1.0f), engine::Vec3(width, 1.0f, depth));
    Push(kShadow, kShadowShape, model, engine::Color(0.0f, 0.0f, 0.0f, kShadowAlpha));
}

bool SceneRenderer::PushStandIn(const engine::Entity& entity, Pass pass, engine::MeshKind mesh,
                                const glm::mat4& model, const engine::Color& c) {
    using engine::MeshKind;
    if (figure_ != nullptr) {
        const Figure& f = *figure_;
        switch (mesh) {
            case MeshKind::Capsule: {
                Push(pass,
                     f.leader ? kLeaderShape
                     : f.far  ? kPersonFarShape
                              : kPersonShape,
                     f.model, c, f.limbs);
                const float width = kShadowWidth * f.build;
                PushShadow(f.ground, f.facing, width, width);
                return true;
            }
            case MeshKind::Sphere:
                Push(pass, f.far ? kHelmetFarShape : kHelmetShape, f.model, c);
                return true;
            case MeshKind::Box:
                Push(pass, f.far ? kRifleFarShape : kRifleShape, model, c);
                return true;
            case MeshKind::Cone:
                Push(pass, kCrownShape, model, c);
                return true;
            default:
                return false;
        }
    }
    if (mesh == MeshKind::Cylinder && entity.Name() == "Pad") {
        Push(pass, kPadShape, model, c);
        return true;
    }
    if (mesh == MeshKind::Box && entity.Name() == "Frame") {
        Push(pass, kGateFrameShape, model, c);
        Push(kTransparent, kGatePanelShape, model, GatePanelColor());
        // Under the posts and their feet: as wide as the frame and a little deeper.
        const float width = glm::length(glm::vec3(model[0])) + 0.6f;
        const float depth = glm::length(glm::vec3(model[2])) + 0.9f;
        const glm::quat facing = glm::quat_cast(glm::mat3(glm::normalize(glm::vec3(model[0])),
                                                          glm::normalize(glm::vec3(model[1])),
                                                          glm::normalize(glm::vec3(model[2]))));
        PushShadow(engine::Vec3(model[3]), facing, width, depth);
        return true;
    }
    return false;
}

}  // namespace render
