#pragma once
// The 3D pass: the arena floor with its grid, the walls, every active mesh renderer in its
// material colour (posed after its character's animator), and the particle bursts, lit by one
// directional light. Instances outside the view are culled on the CPU. Draws are batched: every
// (mesh, pass) pair is one instanced draw call with a per-instance model matrix and colour, so the
// number of calls does not grow with the crowd.
#include <GLES3/gl3.h>

#include <array>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "render/CameraView.h"
#include "render/GlProgram.h"
#include "render/Meshes.h"
#include "render/RenderStats.h"

namespace engine {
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
    // Of the last Draw.
    const RenderStats& Stats() const { return stats_; }

    // What the frame is cleared to, behind the arena.
    static engine::Color ClearColor() { return engine::Color(0.62f, 0.74f, 0.84f, 1.0f); }
    // The walls (box colliders without a renderer) are drawn this colour, at most this high
    // above the floor, so they frame the arena without hiding the crowd.
    static engine::Color WallColor() { return engine::Color(0.56f, 0.58f, 0.60f, 1.0f); }
    static constexpr float kWallHeight = 0.6f;
    // Particles per burst beyond this are not drawn (a guard against a bad burstCount).
    static constexpr int kMaxBurst = 256;
    // A follower's ring at its feet: the unit ring (radii 0.4 to 0.5) times this, this high
    // above its feet (over the base pads, as the crowd circle is).
    static constexpr float kFollowerRingScale = 1.35f;
    static constexpr float kFollowerRingLift = 0.21f;

private:
    enum Pass { kOpaque = 0, kFloor = 1, kTransparent = 2, kPassCount = 3 };
    enum class ScriptKind : uint8_t { Other, Mesh, Particles, Animator, Box };
    // A world transform as the engine composes it: position, rotation, scale down the chain.
    struct Node {
        engine::Vec3 position{0.0f};
        engine::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        engine::Vec3 scale{1.0f};
    };

    ScriptKind KindOf(const engine::Script& script);
    void Visit(const engine::Entity& entity, const Node& parent, const glm::mat4* pose);
    void EmitBurst(const engine::ParticleEffect& effect, const engine::Vec3& origin);
    // Adds an instance unless its bounding sphere is outside the view.
    void Push(Pass pass, engine::MeshKind mesh, const glm::mat4& model, const engine::Color& c);
    void Upload();

    GlProgram program_;
    MeshLibrary meshes_;
    GLuint instanceBuffer_ = 0;
    size_t instanceCapacity_ = 0;
    GLint uViewProjection_ = -1;
    GLint uCameraPosition_ = -1;
    GLint uLightDirection_ = -1;
    GLint uGrid_ = -1;
    GLint uSoftRing_ = -1;
    bool ready_ = false;
    bool warnedNotReady_ = false;
    float time_ = 0.0f;
    std::array<glm::vec4, 6> frustum_{};  // planes of this frame's view, pointing inward

    // Instances of this frame, one list per (pass, mesh); cleared, not freed, each frame.
    std::array<std::vector<MeshInstance>, kPassCount * kMeshKindCount> buckets_;
    // What each script type is to the renderer, decided once per type.
    std::unordered_map<const std::type_info*, ScriptKind> kinds_;
    RenderStats stats_;
};

}  // namespace render
