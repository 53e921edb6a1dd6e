#pragma once
// The unit primitives every mesh renderer draws (docs/ui-model.md gives their dimensions) and the
// renderer's own shapes drawn in their place (people, their helmets, rifles and crowns, base pads,
// gate frames, walls, follower rings, blob shadows; docs/rendering.md), built once on the CPU and
// uploaded once. Each GPU mesh has its own vertex array whose attributes 2..7 and 10 are
// per-instance (a model matrix in four columns, a colour and the limbs' pose) read from a buffer
// the caller points them at before each instanced draw.
#include <GLES3/gl3.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/MeshRenderer.h"
#include "engine/core/Math.h"

namespace render {

constexpr int kMeshKindCount = 9;

// The renderer's own shapes, numbered after the mesh kinds (a mesh id is either).
enum ShapeId : int {
    kPersonShape = kMeshKindCount,  // a crowd character, feet at the origin, facing +Z
    kLeaderShape,                   // a leader: the person with a cape and a belt
    kHelmetShape,                   // on the person's head, in the person's frame
    kRifleShape,                    // fills the unit box, muzzle toward +Z
    kCrownShape,                    // fills the unit cone
    kPadShape,                      // a base pad in the unit cylinder: a floor with a raised rim
    kGateFrameShape,                // a gate's posts and lintel in the unit box
    kGatePanelShape,                // the see-through panel between the posts
    kPersonFarShape,                // the person with fewer vertices, for small figures
    kHelmetFarShape,                // the helmet likewise
    kRifleFarShape,                 // the rifle likewise
    kWallShape,                     // a stretch of wall between two posts, in the unit box
    kFollowerRingShape,             // the unit ring's upper face alone: lies on the ground
    kShadowShape,                   // a disc in the XZ plane, facing +Y
};
constexpr int kMeshCount = static_cast<int>(kShadowShape) + 1;

// The parts of a person that the vertex shader turns about their joints.
enum FigurePart : int {
    kRigidPart = 0,
    kLeftLegPart = 1,
    kRightLegPart = 2,
    kLeftArmPart = 3,
    kRightArmPart = 4,
};

struct MeshVertex {
    engine::Vec3 position{0.0f};
    engine::Vec3 normal{0.0f, 1.0f, 0.0f};
    // The vertex's own colour and, in alpha, how much the instance's colour tints it: (1, 1, 1, 1)
    // is the instance's colour, a colour with alpha 0 keeps its own (a person's skin and boots).
    glm::vec4 paint{1.0f};
    float part = kRigidPart;  // a FigurePart
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;  // triangles, wound counter-clockwise seen from the outside
};

// The unit shape of a mesh kind. Flat shapes (plane, quad, ring, soft ring) have both faces, so
// that every mesh can be drawn with back faces culled. The soft ring is the quad's geometry: the
// scene shader cuts the ring out of it.
MeshData BuildMesh(engine::MeshKind kind);
// The shape of a mesh id: a mesh kind's below kMeshKindCount, else one of the ShapeIds.
MeshData BuildShape(int id);

// What one instance carries: its model matrix, its colour (straight alpha) and, for a person,
// the cosines and sines of its limbs' angles (CharacterPose::limbs), worked out once per person
// rather than at every vertex; rigid meshes ignore them.
struct MeshInstance {
    glm::mat4 model{1.0f};
    engine::Color color{1.0f};
    glm::vec4 poseCos{1.0f};
    glm::vec4 poseSin{0.0f};
};

// Vertex attribute locations shared by the mesh arrays and the scene shader.
enum MeshAttribute : GLuint {
    kAttribPosition = 0,
    kAttribNormal = 1,
    kAttribModel0 = 2,  // model columns 2..5
    kAttribColor = 6,
    kAttribPose = 7,
    kAttribPaint = 8,
    kAttribPart = 9,
    kAttribPoseSin = 10,
};

class MeshLibrary {
public:
    struct GpuMesh {
        GLuint vertexArray = 0;
        GLuint vertexBuffer = 0;
        GLuint indexBuffer = 0;
        GLsizei indexCount = 0;
        float radius = 0.0f;  // around the origin, holding every vertex
    };

    MeshLibrary() = default;
    ~MeshLibrary();
    MeshLibrary(const MeshLibrary&) = delete;
    MeshLibrary& operator=(const MeshLibrary&) = delete;

    // Builds and uploads every mesh; needs a current GL context.
    bool Init(std::string& error);
    void Release();

    const GpuMesh& Get(engine::MeshKind kind) const { return Get(static_cast<int>(kind)); }
    const GpuMesh& Get(int id) const { return meshes_[static_cast<size_t>(id)]; }
    // Points the bound mesh's instance attributes at `buffer`, from the instance `first` on.
    static void BindInstances(GLuint buffer, size_t first);

private:
    std::array<GpuMesh, kMeshCount> meshes_{};
};

}  // namespace render
