/*
 * Draws a frame by walking the entity tree, turning what it finds into mesh instances and drawing
 * them with one instanced call per pass and mesh. Every instance goes through Push, which drops
 * what lies outside the view and files the rest in buckets_. Draw sets the view planes and the
 * time before the walk, because the walk reads them. Visit handles plain entities and VisitPosed
 * animated figures; the two call each other down the tree and share figure_ and outOfView_ as the
 * context of the current subtree. Upload and the draw loop must step through the buckets in the
 * same order.
 */
#include "render/SceneRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <tuple>

#include "engine/anim/Animator.h"
#include "engine/anim/MeshRenderer.h"
#include "engine/anim/ParticleEffect.h"
#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "render/CharacterPose.h"
#include "render/HudFacts.h"
#include "render/Lighting.h"
#include "render/PeopleMeshes.h"

namespace render {
namespace {

// Low-discrepancy hash of a burst's particle: stable across frames, new for each play.
uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
// Advances the state and turns its upper 24 bits into a fraction from 0 up to, but not including,
// 1. A float holds 24 bits exactly, so the largest value, 16777215/16777216, does not round up to
// 1.
float Unit(uint32_t& state) {
    state = Hash(state + 0x9e3779b9U);
    return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
}

engine::Color Clamped(const engine::Color& c) {
    return glm::clamp(c, engine::Color(0.0f), engine::Color(1.0f));
}

// Scaling the rotation's columns gives the same matrix as translate * rotate * scale without the
// two extra matrix products.
glm::mat4 Trs(const engine::Vec3& p, const engine::Quat& q, const engine::Vec3& s) {
    glm::mat4 m = glm::mat4_cast(q);
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = glm::vec4(p, 1.0f);
    return m;
}

}  // namespace

SceneRenderer::SceneRenderer() = default;

SceneRenderer::~SceneRenderer() {
    // Zero means that Init never made the buffer. Otherwise the GL context must still be current
    // here.
    if (instanceBuffer_ != 0) {
        glDeleteBuffers(1, &instanceBuffer_);
    }
}

bool SceneRenderer::Init(std::string& error) {
    // Cleared first, so that a repeated Init that fails leaves Draw refusing to work instead of
    // using half-replaced parts.
    ready_ = false;
    if (glGetString(GL_VERSION) == nullptr) {
        error = "SceneRenderer: no current GL context";
        return false;
    }
    if (!shading_.Init(error)) {
        return false;
    }
    if (!meshes_.Init(error) || !backdrop_.Init(error)) {
        return false;
    }
    // A second Init keeps the buffer it has; generating another would leak the first name.
    if (instanceBuffer_ == 0) {
        glGenBuffers(1, &instanceBuffer_);
    }
    ready_ = true;
    return true;
}

// Finds a script's kind from its dynamic type, first in a small direct-mapped table, then in the
// kinds_ map, and only for a new type by dynamic_cast. Types that share a slot overwrite each
// other there, which costs a map lookup but never gives a wrong kind, since the slot's type is
// compared first. A class derived from one of the four gets its base's kind, and callers rely on
// that kind for their static_casts.
SceneRenderer::ScriptKind SceneRenderer::KindOf(const engine::Script& script) {
    const std::type_info* type = &typeid(script);
    // A few script types make up the crowd: the last ones met answer without a hash lookup.
    KindSlot& slot = recentKinds_[(reinterpret_cast<uintptr_t>(type) >> 4) % recentKinds_.size()];
    if (slot.type == type) {
        return slot.kind;
    }
    auto it = kinds_.find(type);
    if (it != kinds_.end()) {
        slot = {type, it->second};
        return it->second;
    }
    ScriptKind kind = ScriptKind::Other;
    if (dynamic_cast<const engine::MeshRenderer*>(&script) != nullptr) {
        kind = ScriptKind::Mesh;
    } else if (dynamic_cast<const engine::ParticleEffect*>(&script) != nullptr) {
        kind = ScriptKind::Particles;
    } else if (dynamic_cast<const engine::Animator*>(&script) != nullptr) {
        kind = ScriptKind::Animator;
    } else if (dynamic_cast<const engine::BoxCollider*>(&script) != nullptr) {
        kind = ScriptKind::Box;
    }
    kinds_.emplace(type, kind);
    slot = {type, kind};
    return kind;
}

void SceneRenderer::Push(Pass pass, int mesh, const glm::mat4& model, const engine::Color& c,
                         const glm::vec4& pose) {
    // The longest column is the largest stretch along a model axis, so it scales the mesh's radius
    // to a bounding sphere. With column lengths 1, 2 and 0.5, a radius of 0.9 becomes 1.8.
    // Comparing squares leaves a single root to take.
    const float scale2 = std::max({glm::dot(glm::vec3(model[0]), glm::vec3(model[0])),
                                   glm::dot(glm::vec3(model[1]), glm::vec3(model[1])),
                                   glm::dot(glm::vec3(model[2]), glm::vec3(model[2]))});
    if (OutsideView(glm::vec3(model[3]), meshes_.Get(mesh).radius * std::sqrt(scale2))) {
        return;
    }
    MeshInstance instance{model, c};
    // An all-zero pose leaves the sine and cosine fields as MeshInstance initialises them and
    // saves the trigonometry for everything that has no limbs.
    if (pose != glm::vec4(0.0f)) {
        instance.poseCos = glm::cos(pose);
        instance.poseSin = glm::sin(pose);
    }
    buckets_[static_cast<size_t>(pass * kMeshCount + mesh)].push_back(instance);
}

// Tests a sphere against the planes that Draw has set, whose positive side faces into the view.
// The sphere is out only if it lies wholly behind a single plane, so one near a corner of the view
// may be kept although it cannot be seen; that costs a little drawing but loses nothing visible.
bool SceneRenderer::OutsideView(const engine::Vec3& center, float radius) const {
    const glm::vec4 c(center, 1.0f);
    for (const glm::vec4& plane : frustum_) {
        if (glm::dot(plane, c) < -radius) {
            return true;
        }
    }
    return false;
}

void SceneRenderer::Draw(const engine::Scene& scene, const CameraView& camera, int widthPx,
                         int heightPx) {
    // Reset ahead of the early returns, so a frame that draws nothing also reports zeros.
    stats_ = RenderStats{};
    if (!ready_) {
        if (!warnedNotReady_) {
            engine::Log::Error("SceneRenderer: Draw before a successful Init; nothing is drawn");
            warnedNotReady_ = true;
        }
        return;
    }
    if (widthPx <= 0 || heightPx <= 0) {
        return;
    }
    for (auto& b : buckets_) {
        b.clear();
    }
    time_ = engine::Time::time();
    // The view's planes from the rows of the view-projection, normalised so that a plane's
    // value at a point is its distance.
    const glm::mat4 m = glm::transpose(camera.viewProjection);
    // In clip space a visible point has x, y and z between -w and w; adding a row to the w row, or
    // subtracting it, gives one of those six limits. The transpose is there because glm indexes
    // columns, not rows.
    frustum_ = {m[3] + m[0], m[3] - m[0], m[3] + m[1], m[3] - m[1], m[3] + m[2], m[3] - m[2]};
    for (glm::vec4& plane : frustum_) {
        plane /= std::max(glm::length(glm::vec3(plane)), 1e-8f);
    }
    // The w row gives a point's clip w, and pixelsPerUnit_ divided by that w is the size of one
    // world unit on the target. With projection[1][1] = 2 and a height of 1000 the factor is 1000,
    // so something 2 units tall at w = 50 covers 40 pixels. MakeFigure uses both to pick the
    // simpler far meshes.
    depthRow_ = m[3];
    pixelsPerUnit_ = camera.projection[1][1] * 0.5f * static_cast<float>(heightPx);
    const Node world;
    for (const engine::Entity* e : scene.Entities()) {
        // Only roots start here; Visit reaches the children itself, so visiting them from this
        // list too would draw them twice.
        if (e->Parent() == nullptr && e->ActiveInHierarchy()) {
            Visit(*e, world, nullptr);
        }
    }
    // The confetti is the HUD's, over the level-complete panel.
    for (const CosmeticBurst& b : cosmetic_) {
        if (!b.confetti) {
            // Made only from values fixed when the burst began, so each frame rebuilds the same
            // particle paths and none need storing.
            const uint32_t seed = Hash(static_cast<uint32_t>(b.start * 1000.0f) * 31u +
                                       static_cast<uint32_t>(b.count));
            PushBurst(b.origin, b.color, time_ - b.start, Juice::kBurstSeconds, b.count, seed);
        }
    }
    // A follower wears a ring in its leader's colour at its feet: it looks like a neutral until
    // its base arms it, and the ring tells it apart. A darker rim outside it shows the ring on
    // ground of its own colour (the team's base); both lie over the base pads.
    for (const FollowerFacts& f : GatherHudFacts(scene).followers) {
        const engine::Color rim(f.color.x * 0.35f, f.color.y * 0.35f, f.color.z * 0.35f, 1.0f);
        // The rim is 15 percent wider and the ring lies 0.01 higher, so where they overlap the
        // ring wins the depth test and the rim shows only beyond its edge.
        for (const auto& [scale, lift, colour] :
             {std::tuple{kFollowerRingScale * 1.15f, kFollowerRingLift, rim},
              std::tuple{kFollowerRingScale, kFollowerRingLift + 0.01f, f.color}}) {
            glm::mat4 model =
                glm::translate(glm::mat4(1.0f), f.feet + engine::Vec3(0.0f, lift, 0.0f));
            model = glm::scale(model, engine::Vec3(scale, 1.0f, scale));
            Push(kOpaque, kFollowerRingShape, model, colour);
        }
    }

    // Has to come before Upload, which copies the buckets in their order at that moment.
    SortNearFirst(camera.position);

    glViewport(0, 0, widthPx, heightPx);
    const engine::Color sky = ClearColor();
    glClearColor(sky.x, sky.y, sky.z, sky.w);
    // glClear obeys the depth mask, so with writes off the depth buffer would keep its old
    // contents.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Upload();

    shading_.Begin(camera);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The view mirrors the left-handed world into GL's right-handed view space, which turns
    // the meshes' counter-clockwise faces clockwise on screen.
    glFrontFace(GL_CW);

    // Index in the shared buffer of the next bucket's first instance. It must grow just as the
    // offset in Upload does, or a mesh would be drawn with another's matrices and colours.
    size_t first = 0;
    for (int pass = 0; pass < kPassCount; ++pass) {
        if (pass == kShadow) {
            // The sky and the meadow fill what the solid passes left; the shadows then darken
            // the ground, lifted toward the eye so that they never fight with it.
            backdrop_.Draw(camera);
            stats_.drawCalls += kBackdropDrawCalls;
            shading_.Invalidate();
            glEnable(GL_BLEND);
            // The factors for alpha are zero and one, so a shadow darkens the colour but leaves
            // the target's alpha as it was.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
            // Blended surfaces are still tested against solid depth but write none, so one does
            // not cut away another drawn after it. This and the blending stay on until the end of
            // Draw.
            glDepthMask(GL_FALSE);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(-1.0f, -4.0f);
        }
        if (pass == kTransparent) {
            glDisable(GL_POLYGON_OFFSET_FILL);
            // Alpha now builds up instead of being kept: 0.5 drawn over 0.5 gives 0.5 + 0.5 * 0.5
            // = 0.75.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
        }
        for (int k = 0; k < kMeshCount; ++k) {
            const auto& bucket = buckets_[static_cast<size_t>(pass * kMeshCount + k)];
            if (bucket.empty()) {
                continue;
            }
            const MeshLibrary::GpuMesh& mesh = meshes_.Get(k);
            shading_.Use(VariantFor(static_cast<Pass>(pass), k));
            glBindVertexArray(mesh.vertexArray);
            // glDrawElementsInstanced has no argument for a first instance, so the bucket's start
            // is handed over here, after the mesh's vertex array is bound.
            MeshLibrary::BindInstances(instanceBuffer_, first);
            const auto count = static_cast<GLsizei>(bucket.size());
            glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_SHORT, nullptr,
                                    count);
            stats_.drawCalls += 1;
            stats_.instances += count;
            stats_.triangles += count * (mesh.indexCount / 3);
            first += bucket.size();
        }
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
}

// The pass is looked at before the mesh, so a box is shaded as ground in the floor pass and as a
// lit mesh elsewhere. Only the person and leader shapes get posed variants, as their instances
// carry limb angles. The leader needs no flat one, because MakeFigure never marks a leader as far.
SceneShading::Variant SceneRenderer::VariantFor(Pass pass, int mesh) {
    if (pass == kFloor) {
        return SceneShading::kGround;
    }
    switch (mesh) {
        case static_cast<int>(engine::MeshKind::SoftRing):
            return SceneShading::kSoftRingFx;
        case kShadowShape:
            return SceneShading::kShadowFx;
        case kPersonShape:
        case kLeaderShape:
            return SceneShading::kPosed;
        case kPersonFarShape:
            return SceneShading::kPosedFlat;
        default:
            return SceneShading::kLit;
    }
}

// Drawing near instances first lets the depth test reject hidden pixels before they are shaded. It
// orders instances only within one opaque mesh's bucket, and squared distances give the same order
// without a root.
void SceneRenderer::SortNearFirst(const engine::Vec3& eye) {
    for (int k = 0; k < kMeshCount; ++k) {
        auto& bucket = buckets_[static_cast<size_t>(kOpaque * kMeshCount + k)];
        auto distance = [&eye](const MeshInstance& i) {
            const engine::Vec3 d = engine::Vec3(i.model[3]) - eye;
            return glm::dot(d, d);
        };
        std::sort(bucket.begin(), bucket.end(),
                  [&distance](const MeshInstance& a, const MeshInstance& b) {
                      return distance(a) < distance(b);
                  });
    }
}

void SceneRenderer::Upload() {
    size_t total = 0;
    for (const auto& b : buckets_) {
        total += b.size();
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // Growth at least doubles, so a slowly rising count does not change the size every frame: from
    // 100, a need of 120 gives 200 and a need of 500 gives 500.
    if (total > instanceCapacity_) {
        instanceCapacity_ = std::max(total, instanceCapacity_ * 2);
    }
    // A fresh store each frame, so the driver need not wait for last frame's draws.
    glBufferData(
        GL_ARRAY_BUFFER,
        static_cast<GLsizeiptr>(std::max<size_t>(instanceCapacity_, 1) * sizeof(MeshInstance)),
        nullptr, GL_STREAM_DRAW);
    size_t offset = 0;
    for (const auto& b : buckets_) {
        if (!b.empty()) {
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset * sizeof(MeshInstance)),
                            static_cast<GLsizeiptr>(b.size() * sizeof(MeshInstance)), b.data());
            offset += b.size();
        }
    }
}

// Places one active entity in the world and draws it and its subtree; callers check that it is
// active. The node holds the placement without animation. The pose, where not null, is a
// world-space matrix put to the left of finished model matrices, so it can change from child to
// child without touching the nodes.
void SceneRenderer::Visit(const engine::Entity& entity, const Node& parent, const glm::mat4* pose) {
    Node node;
    node.position = parent.position + parent.rotation * (parent.scale * entity.LocalPosition());
    node.rotation = parent.rotation * entity.LocalRotation();
    node.scale = parent.scale * entity.LocalScale();

    // Runs even when outOfView_ is set, because it also emits the bursts.
    const Collected found = Collect(entity, node);
    if (outOfView_) {
        // Only its particle bursts can reach into the view.
    } else if (found.hasMesh) {
        // An active renderer counts even if its colour is fully transparent, so such an entity
        // shows neither a mesh nor a wall.
        PushRenderers(entity, node, found.box, pose);
    } else if (found.box != nullptr && !found.box->IsTrigger()) {
        PushWall(*found.box);
    }

    // A child carrying an active animator is a posed model: it and its subtree follow the pose,
    // and so do the renderers on the other children (what the character holds or wears). A
    // leader is a posed figure even without an animator (it then stands in the neutral pose).
    const engine::Animator* animator = FindAnimator(entity);
    const bool leader = entity.CompareTag("TeamMaster");
    if (animator == nullptr && !leader) {
        for (const engine::Entity* child : entity.Children()) {
            if (child->ActiveInHierarchy()) {
                Visit(*child, node, pose);
            }
        }
        return;
    }
    VisitPosed(entity, node, pose, animator, leader);
}

// Gathers what Visit needs in one pass over the active scripts and, as a side effect, emits the
// bursts that are playing. If there are several box colliders, the first active one is used.
SceneRenderer::Collected SceneRenderer::Collect(const engine::Entity& entity, const Node& node) {
    Collected found;
    for (const auto& owned : entity.Scripts()) {
        const engine::Script& s = *owned;
        if (!s.IsActive()) {
            continue;
        }
        switch (KindOf(s)) {
            case ScriptKind::Box:
                if (found.box == nullptr) {
                    found.box = static_cast<const engine::BoxCollider*>(&s);
                }
                break;
            case ScriptKind::Mesh:
                found.hasMesh = true;
                break;
            case ScriptKind::Particles: {
                const auto& fx = static_cast<const engine::ParticleEffect&>(s);
                if (fx.IsPlaying()) {
                    EmitBurst(fx, node.position);
                }
                break;
            }
            default:
                break;
        }
    }
    return found;
}

void SceneRenderer::PushRenderers(const engine::Entity& entity, const Node& node,
                                  const engine::BoxCollider* box, const glm::mat4* pose) {
    const glm::mat4 transform = Trs(node.position, node.rotation, node.scale);
    for (const auto& owned : entity.Scripts()) {
        const engine::Script& s = *owned;
        if (!s.IsActive() || KindOf(s) != ScriptKind::Mesh) {
            continue;
        }
        const auto& renderer = static_cast<const engine::MeshRenderer&>(s);
        const engine::Color color = Clamped(renderer.Color());
        if (color.w <= 0.0f) {
            continue;
        }
        glm::mat4 model = transform;
        // A box renderer on a box collider is drawn as the collider's box; on a solid one it is
        // the ground, drawn with the grid.
        const bool colliderBox = box != nullptr && renderer.Mesh() == engine::MeshKind::Box;
        const bool ground = colliderBox && !box->IsTrigger();
        if (colliderBox) {
            // The model is rebuilt from the collider's centre and extents alone, so the entity's
            // own rotation and scale drop out.
            model = glm::scale(glm::translate(glm::mat4(1.0f), box->WorldCenter()),
                               box->WorldHalfExtents() * 2.0f);
        }
        if (pose != nullptr) {
            model = *pose * model;
        }
        // The soft ring is blended whatever its material's alpha: its edges fade out.
        const Pass pass = ground ? kFloor
                          : color.w < 1.0f || renderer.Mesh() == engine::MeshKind::SoftRing
                              ? kTransparent
                              : kOpaque;
        // PushStandIn returns false when it has no replacement, and the authored primitive is then
        // drawn. Its choice depends on figure_, which VisitPosed sets around each child.
        if (!PushStandIn(entity, pass, renderer.Mesh(), model, color)) {
            Push(pass, renderer.Mesh(), model, color);
        }
    }
}

void SceneRenderer::PushWall(const engine::BoxCollider& box) {
    // Drawn low on the ground, as stretches of about kWallStretch between posts along its
    // longer side, so a wall of any length keeps posts at the same spacing.
    const engine::Vec3 c = box.WorldCenter();
    const engine::Vec3 h = box.WorldHalfExtents();
    // Cuts the collider to a low band. One from y = -1 to 5 gets its top at kWallHeight, or at 5
    // if that is lower; one that starts at y = 2 has its height measured from 2. A collider that
    // ends below -kWallFoot leaves no band and is skipped.
    const float bottom = std::max(c.y - h.y, -kWallFoot);
    const float top = std::min(c.y + h.y, std::max(c.y - h.y, 0.0f) + kWallHeight);
    if (!(top > bottom)) {
        return;
    }
    const bool alongX = h.x >= h.z;
    const float length = 2.0f * (alongX ? h.x : h.z);
    const float thickness = 2.0f * (alongX ? h.z : h.x);
    // Rounds to the nearest whole number of stretches, at least one, and then fits the step to the
    // length. If kWallStretch were 4, a wall of 10 would get lround(2.5) = 3 stretches of 3.33.
    const int stretches = std::max(1, static_cast<int>(std::lround(length / kWallStretch)));
    const float step = length / static_cast<float>(stretches);
    const engine::Vec3 along =
        alongX ? engine::Vec3(1.0f, 0.0f, 0.0f) : engine::Vec3(0.0f, 0.0f, 1.0f);
    // The stretch's x runs along the wall, its z across it.
    glm::mat4 turn(1.0f);
    if (!alongX) {
        turn = glm::mat4(glm::vec4(0.0f, 0.0f, 1.0f, 0.0f), glm::vec4(0.0f, 1.0f, 0.0f, 0.0f),
                         glm::vec4(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    }
    const engine::Vec3 size(step, top - bottom, thickness);
    for (int i = 0; i < stretches; ++i) {
        // Centres of equal stretches around the wall's middle: a length of 12 in three steps of 4
        // gives -4, 0 and 4.
        const float offset = -0.5f * length + (static_cast<float>(i) + 0.5f) * step;
        const engine::Vec3 center = engine::Vec3(c.x, 0.5f * (bottom + top), c.z) + along * offset;
        const glm::mat4 model =
            glm::translate(glm::mat4(1.0f), center) * turn * glm::scale(glm::mat4(1.0f), size);
        Push(kOpaque, kWallShape, model, WallColor());
    }
}

// Looks at direct children only and returns the first active animator, or null. The animator stays
// owned by its entity.
const engine::Animator* SceneRenderer::FindAnimator(const engine::Entity& entity) {
    for (const engine::Entity* child : entity.Children()) {
        if (!child->ActiveInHierarchy()) {
            continue;
        }
        for (const auto& owned : child->Scripts()) {
            if (owned->IsActive() && KindOf(*owned) == ScriptKind::Animator) {
                return static_cast<const engine::Animator*>(owned.get());
            }
        }
    }
    return nullptr;
}

void SceneRenderer::VisitPosed(const engine::Entity& entity, const Node& node,
                               const glm::mat4* pose, const engine::Animator* animator,
                               bool leader) {
    // A figure wholly outside the view skips its pose and its parts; its children are still
    // visited for the bursts they play, which fly out of it.
    const float reach = kPersonHeight * kFigureReach * (leader ? kLeaderBuild : 1.0f) *
                        std::max({node.scale.x, node.scale.y, node.scale.z});
    // The flag silences meshes and walls in the whole subtree while Collect goes on emitting
    // bursts. Testing it first keeps a nested figure from entering this branch and clearing the
    // flag too early; clearing it afterwards lets the siblings draw.
    if (!outOfView_ && OutsideView(node.position, reach)) {
        outOfView_ = true;
        for (const engine::Entity* child : entity.Children()) {
            if (child->ActiveInHierarchy()) {
                Visit(*child, node, pose);
            }
        }
        outOfView_ = false;
        return;
    }
    const engine::AnimatorStateMachine* machine =
        animator != nullptr ? animator->Machine() : nullptr;
    PoseKind kind = PoseKind::Neutral;
    float inState = 0.0f;
    if (machine != nullptr && machine->LayerCount() > 0) {
        kind = PoseKindOf(machine->CurrentPose(0));
        inState = machine->TimeInState(0);
    }
    // Offsets each character's motion by 0 to 6.27, about one full turn in radians, so that a
    // crowd does not move in step. The id 1000 gives 372, so 3.72.
    const float phase = static_cast<float>(entity.InstanceId() % 628u) * 0.01f;
    const CharacterPose local = PoseAt(kind, time_, phase, inState, HoldsRifle(entity));
    // The pose turns about the character's feet in its own (unscaled) frame.
    const glm::mat4 frame = Trs(node.position, node.rotation, engine::Vec3(1.0f));
    // The inverse of frame; a rotation's transpose is its inverse, so no general matrix inversion
    // is needed.
    const glm::mat4 unframe = glm::transpose(glm::mat4_cast(node.rotation)) *
                              glm::translate(glm::mat4(1.0f), -node.position);
    // Read from right to left: a world point goes into the figure's frame, is moved by the pose
    // and goes back to the world. With an identity pose the whole product is the identity.
    glm::mat4 body = frame * local.body * unframe;
    glm::mat4 held = frame * local.body * local.held * unframe;
    if (pose != nullptr) {
        body = *pose * body;
        held = *pose * held;
    }
    const Figure figure = MakeFigure(node, local, pose, leader);
    // Kept for a figure nested inside another. figure_ points at a local variable, so it must be
    // put back before this method returns or it would dangle.
    const Figure* outer = figure_;
    for (const engine::Entity* child : entity.Children()) {
        if (!child->ActiveInHierarchy()) {
            continue;
        }
        bool carried = false;
        for (const auto& owned : child->Scripts()) {
            if (owned->IsActive() && KindOf(*owned) == ScriptKind::Mesh) {
                carried = true;
                break;
            }
        }
        const bool model = animator != nullptr && &animator->GetEntity() == child;
        // Other children get no figure, so a box or sphere deeper below them is not taken for a
        // rifle or a helmet.
        figure_ = model || carried ? &figure : nullptr;
        if (model) {
            Visit(*child, node, &body);
        } else if (carried) {
            // The height limit is the one HoldsRifle uses, so an item that counts as held also
            // moves with the hands; higher ones follow the body alone.
            Visit(*child, node, child->LocalPosition().y < kHeldItemMaxHeight ? &held : &body);
        } else {
            Visit(*child, node, pose);
        }
    }
    figure_ = outer;
}

void SceneRenderer::EmitBurst(const engine::ParticleEffect& effect, const engine::Vec3& origin) {
    const float duration = effect.Duration();
    // Written as a negation so that it refuses NaN as well as zero, by which PushBurst would
    // divide.
    if (!(duration > 0.0f)) {
        return;
    }
    // The play count changes the pattern on every replay, while within one play the seed stays the
    // same from frame to frame.
    const uint32_t seed = Hash(static_cast<uint32_t>(effect.InstanceId()) * 977u +
                               static_cast<uint32_t>(effect.PlayCount()));
    PushBurst(origin, Clamped(effect.Color()), effect.PlayTime(), duration, effect.burstCount,
              seed);
}

void SceneRenderer::PushBurst(const engine::Vec3& origin, const engine::Color& base, float t,
                              float duration, int burstCount, uint32_t seed) {
    // The fraction of the burst's life that has passed. Alpha fades to 0 with it and the size
    // shrinks from 0.2 to 0.06; halfway through, the size is 0.13.
    const float f = std::clamp(t / duration, 0.0f, 1.0f);
    engine::Color color = base;
    color.w *= 1.0f - f;
    const int count = std::clamp(burstCount, 0, kMaxBurst);
    if (color.w <= 0.0f || count == 0) {
        return;
    }
    const float size = 0.2f * (1.0f - 0.7f * f);
    for (int i = 0; i < count; ++i) {
        // Each particle has its own state made from the seed and its index, so its path does not
        // depend on how many others there are.
        uint32_t state = Hash(seed ^ static_cast<uint32_t>(i) * 0x27d4eb2dU);
        // The y part lies between 0.35 and 1.25 before normalising, so particles start upward and
        // the vector cannot have zero length.
        const engine::Vec3 dir = glm::normalize(engine::Vec3(
            Unit(state) * 2.0f - 1.0f, 0.35f + Unit(state) * 0.9f, Unit(state) * 2.0f - 1.0f));
        const float speed = 2.5f + 3.5f * Unit(state);
        // The small shift keeps three draws of exactly 0.5 from giving a zero vector, which cannot
        // be normalised.
        const engine::Vec3 axis = glm::normalize(
            engine::Vec3(Unit(state) - 0.5f, Unit(state) - 0.5f, Unit(state) - 0.5f) +
            engine::Vec3(1e-3f));
        // The position follows from t alone. At t = 0.5 a speed of 4 carries a particle 2 units
        // along its direction, and the fall takes 1 unit off its height.
        const engine::Vec3 p = origin + dir * (speed * t) + engine::Vec3(0.0f, -4.0f * t * t, 0.0f);
        const engine::Quat spin = glm::angleAxis(t * 9.0f + static_cast<float>(i), axis);
        Push(kTransparent, engine::MeshKind::Box, Trs(p, spin, engine::Vec3(size)), color);
    }
}

}  // namespace render
