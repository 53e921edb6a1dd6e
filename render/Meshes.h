#pragma once
// The unit primitives every mesh renderer draws (docs/ui-model.md gives their dimensions), built
// once on the CPU and uploaded once. Each GPU mesh has its own vertex array whose attributes 2..6
// are per-instance (a model matrix in four columns and a colour) read from a buffer the caller
// points them at before each instanced draw.
#include <GLES3/gl3.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/MeshRenderer.h"
#include "engine/core/Math.h"

namespace render {

constexpr int kMeshKindCount = 9;

struct MeshVertex {
    engine::Vec3 position{0.0f};
    engine::Vec3 normal{0.0f, 1.0f, 0.0f};
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;  // triangles, wound counter-clockwise seen from the outside
};

// The unit shape of a mesh kind. Flat shapes (plane, quad, ring, soft ring) have both faces, so
// that every mesh can be drawn with back faces culled. The soft ring is the quad's geometry: the
// scene shader cuts the ring out of it.
MeshData BuildMesh(engine::MeshKind kind);

// What one instance carries: its model matrix and its colour (straight alpha).
struct MeshInstance {
    glm::mat4 model{1.0f};
    engine::Color color{1.0f};
};

// Vertex attribute locations shared by the mesh arrays and the scene shader.
enum MeshAttribute : GLuint {
    kAttribPosition = 0,
    kAttribNormal = 1,
    kAttribModel0 = 2,  // model columns 2..5
    kAttribColor = 6,
};

class MeshLibrary {
public:
    struct GpuMesh {
        GLuint vertexArray = 0;
        GLuint vertexBuffer = 0;
        GLuint indexBuffer = 0;
        GLsizei indexCount = 0;
    };

    MeshLibrary() = default;
    ~MeshLibrary();
    MeshLibrary(const MeshLibrary&) = delete;
    MeshLibrary& operator=(const MeshLibrary&) = delete;

    // Builds and uploads every primitive; needs a current GL context.
    bool Init(std::string& error);
    void Release();

    const GpuMesh& Get(engine::MeshKind kind) const { return meshes_[static_cast<int>(kind)]; }
    // Points the bound mesh's instance attributes at `buffer`, from the instance `first` on.
    static void BindInstances(GLuint buffer, size_t first);

private:
    std::array<GpuMesh, kMeshKindCount> meshes_{};
};

}  // namespace render
