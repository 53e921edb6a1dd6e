#pragma once
// The 3D pass: the arena floor with its grid, the walls, every active mesh renderer in its
// material colour (posed after its character's animator), and the particle bursts, lit by one
// directional light, with the sky and the meadow around (render/Backdrop.h). Characters and
// leaders are drawn as people (render/PeopleMeshes.h) with their limbs posed in the vertex
// shader, base pads and gate frames as the shapes of render/ArenaMeshes.h, and each of them casts
// a blob shadow (docs/rendering.md). Instances outside the view are culled on the CPU. Draws are
// batched: every (mesh, pass) pair is one instanced draw call with a per-instance model matrix,
// colour and pose, so the number of calls does not grow with the crowd.
#include <GLES3/gl3.h>

#include <array>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "render/Backdrop.h"
#include "render/CameraView.h"
#include "render/CharacterPose.h"
#include "render/Juice.h"
#include "render/Meshes.h"
#include "render/RenderStats.h"
#include "render/SceneShading.h"

namespace engine {
class Animator;
class BoxCollider;
class Entity;
class Scene;
class Script;
class ParticleEffect;
}  // namespace engine

namespace render {

class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Needs a current GL ES 3.0 context: compiles the shader and builds the meshes.
    bool Init(std::string& error);
    // Clears the bound framebuffer's `widthPx` × `heightPx` viewport and draws the scene as it
    // stands. Leaves depth test, culling and blending off for the passes drawn over it.
    void Draw(const engine::Scene& scene, const CameraView& camera, int widthPx, int heightPx);
    // The renderer's own bursts (render/Juice.h) drawn with the scene's from the next Draw on,
    // at their age in game time.
    void SetCosmeticBursts(std::vector<CosmeticBurst> bursts) { cosmetic_ = std::move(bursts); }
    // Of the last Draw.
    const RenderStats& Stats() const { return stats_; }

    // What the frame is cleared to; the backdrop then covers it wherever the view reaches.
    static engine::Color ClearColor() { return engine::Color(0.62f, 0.74f, 0.84f, 1.0f); }
    // The walls (box colliders without a renderer) are drawn this colour, at most this high
    // above the floor, so they frame the arena without hiding the crowd.
    static engine::Color WallColor() { return engine::Color(0.56f, 0.58f, 0.60f, 1.0f); }
    static constexpr float kWallHeight = 0.6f;
    // A wall is drawn from at most this far under the floor (its base line shows above it), in
    // stretches of about this length between its posts (render/ArenaMeshes.h).
    static constexpr float kWallFoot = 0.1f;
    static constexpr float kWallStretch = 4.0f;
    // A crowd character whose figure would stand fewer pixels tall than this on the target is
    // drawn with the far meshes (render/PeopleMeshes.h), its helmet and rifle too.
    static constexpr float kFarFigurePixels = 90.0f;
    // Everything a posed figure draws (its limbs thrown up, lying in its fall, what it holds and
    // wears, its shadow) lies within this many times its height of its feet.
    static constexpr float kFigureReach = 1.4f;
    // Draw calls of every frame besides the instanced ones: the backdrop.
    static constexpr int kBackdropDrawCalls = 1;
    // Particles per burst beyond this are not drawn (a guard against a bad burstCount).
    static constexpr int kMaxBurst = 256;
    // A follower's ring at its feet: the unit ring (radii 0.4 to 0.5) times this, this high
    // above its feet (over the base pads, as the crowd circle is).
    static constexpr float kFollowerRingScale = 1.35f;
    static constexpr float kFollowerRingLift = 0.21f;
    // The blob shadows: their height over the ground, their darkness in the middle, and their
    // width across a person of build 1.
    static constexpr float kShadowY = 0.03f;
    static constexpr float kShadowAlpha = 0.55f;
    static constexpr float kShadowWidth = 0.95f;
    // The see-through panel of a gate frame.
    static engine::Color GatePanelColor() { return engine::Color(0.75f, 0.92f, 1.0f, 0.3f); }

private:
    enum Pass { kOpaque = 0, kFloor = 1, kShadow = 2, kTransparent = 3, kPassCount = 4 };
    enum class ScriptKind : uint8_t { Other, Mesh, Particles, Animator, Box };
    // A world transform as the engine composes it: position, rotation, scale down the chain.
    struct Node {
        engine::Vec3 position{0.0f};
        engine::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        engine::Vec3 scale{1.0f};
    };

    // A posed person being visited: where its figure stands and how its limbs are.
    struct Figure {
        glm::mat4 model{1.0f};  // feet at the origin, the build's scale applied
        glm::vec4 limbs{0.0f};
        engine::Vec3 ground{0.0f};  // under its feet, for the shadow
        engine::Quat facing{1.0f, 0.0f, 0.0f, 0.0f};
        float build = 1.0f;
        bool leader = false;
        bool far = false;  // small on the screen: drawn with the far meshes
    };
    // What an entity's scripts give the renderer.
    struct Collected {
        const engine::BoxCollider* box = nullptr;  // the first active box collider
        bool hasMesh = false;
    };

    ScriptKind KindOf(const engine::Script& script);
    // Draws an entity and its subtree: its scripts collected, its renderers (or, for a bare
    // solid box, a wall) pushed, and its children visited, posed after its animator if it has
    // one.
    void Visit(const engine::Entity& entity, const Node& parent, const glm::mat4* pose);
    // The entity's box collider and whether it has renderers; plays its particle bursts.
    Collected Collect(const engine::Entity& entity, const Node& node);
    void PushRenderers(const engine::Entity& entity, const Node& node,
                       const engine::BoxCollider* box, const glm::mat4* pose);
    void PushWall(const engine::BoxCollider& box);
    // The first active animator on an active child: the entity is then a posed character.
    const engine::Animator* FindAnimator(const engine::Entity& entity);
    // Visits a character's children in its pose: the model and what it wears after the body,
    // what it holds (below kHeldItemMaxHeight) after the hands.
    void VisitPosed(const engine::Entity& entity, const Node& node, const glm::mat4* pose,
                    const engine::Animator* animator, bool leader);
    void EmitBurst(const engine::ParticleEffect& effect, const engine::Vec3& origin);
    // `count` tumbling boxes flung from `origin`, `t` seconds into a burst of `duration`.
    void PushBurst(const engine::Vec3& origin, const engine::Color& color, float t, float duration,
                   int count, uint32_t seed);
    // Whether the sphere lies wholly outside this frame's view.
    bool OutsideView(const engine::Vec3& center, float radius) const;
    // Adds an instance unless its bounding sphere is outside the view.
    void Push(Pass pass, int mesh, const glm::mat4& model, const engine::Color& c,
              const glm::vec4& pose = glm::vec4(0.0f));
    void Push(Pass pass, engine::MeshKind mesh, const glm::mat4& model, const engine::Color& c) {
        Push(pass, static_cast<int>(mesh), model, c);
    }
    // render/SceneFigures.cpp: what is drawn in place of an authored primitive.
    // Draws the renderer's own shape for a part of a posed person (the body, the helmet, the
    // rifle, the crown) or of an arena object (a base pad, a gate frame) and its shadow; false
    // when the primitive is drawn as it is.
    bool PushStandIn(const engine::Entity& entity, Pass pass, engine::MeshKind mesh,
                     const glm::mat4& model, const engine::Color& c);
    // A soft dark disc on the ground at `ground`, `width` × `depth` turned by `facing`.
    void PushShadow(const engine::Vec3& ground, const engine::Quat& facing, float width,
                    float depth);
    // Whether the character holds a rifle: a box carried in its hands.
    bool HoldsRifle(const engine::Entity& character);
    Figure MakeFigure(const Node& node, const CharacterPose& local, const glm::mat4* pose,
                      bool leader) const;
    // How the batch of `mesh` in `pass` is shaded.
    static SceneShading::Variant VariantFor(Pass pass, int mesh);
    // Sorts the opaque instances of each mesh nearest first, so that the depth test spares the
    // pixels of the people hidden behind others.
    void SortNearFirst(const engine::Vec3& eye);
    void Upload();

    SceneShading shading_;
    MeshLibrary meshes_;
    Backdrop backdrop_;
    GLuint instanceBuffer_ = 0;
    size_t instanceCapacity_ = 0;
    bool ready_ = false;
    bool warnedNotReady_ = false;
    float time_ = 0.0f;
    std::array<glm::vec4, 6> frustum_{};  // planes of this frame's view, pointing inward
    glm::vec4 depthRow_{0.0f};            // the view-projection's row giving a point's clip w
    float pixelsPerUnit_ = 0.0f;          // a unit's height in pixels at clip w 1

    // Instances of this frame, one list per (pass, mesh); cleared, not freed, each frame.
    std::array<std::vector<MeshInstance>, kPassCount * kMeshCount> buckets_;
    // The person whose parts are being visited, if any.
    const Figure* figure_ = nullptr;
    // Visiting the parts of a figure outside the view: nothing of them is drawn.
    bool outOfView_ = false;
    struct KindSlot {
        const std::type_info* type = nullptr;
        ScriptKind kind = ScriptKind::Other;
    };
    std::array<KindSlot, 16> recentKinds_{};
    // What each script type is to the renderer, decided once per type.
    std::unordered_map<const std::type_info*, ScriptKind> kinds_;
    RenderStats stats_;
    std::vector<CosmeticBurst> cosmetic_;
};

}  // namespace render
