/*
 * Generates the meshes on the CPU and uploads them to GL. BuildShape maps an id to a generator,
 * falling back to BuildMesh for the basic kinds, and MeshLibrary::Init stores the result for each
 * id as a vertex array with its buffers, index count and radius. Init records the per-vertex
 * layout but merely enables the per-instance attributes; BindInstances supplies their pointers, so
 * it has to run with the mesh's vertex array bound before an instanced draw. Init, and Release
 * once meshes exist, need a current GL context.
 */
#include "render/Meshes.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <utility>

#include "render/ArenaMeshes.h"
#include "render/MeshBuilder.h"
#include "render/PeopleMeshes.h"

namespace render {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kAround = 12;  // segments around a round shape: enough at phone sizes

// A hemisphere's profile of radius 0.5 around height `centerY`, from its pole at -Y or +Y.
void AppendHemisphere(std::vector<ProfilePoint>& out, float centerY, bool top) {
    // Five points, 22.5 degrees apart. Both halves run upward, so a bottom one followed by a top
    // one makes a continuous profile. On a sphere the normal is the direction from its centre,
    // hence the bare cosine and sine: at 45 degrees the radius is 0.354 and the normal (0.707,
    // 0.707).
    constexpr int kSteps = 4;
    for (int i = 0; i <= kSteps; ++i) {
        const float t = static_cast<float>(i) / kSteps;
        const float phi = top ? t * 0.5f * kPi : -0.5f * kPi + t * 0.5f * kPi;
        out.push_back(
            {0.5f * std::cos(phi), centerY + 0.5f * std::sin(phi), std::cos(phi), std::sin(phi)});
    }
}

}  // namespace

MeshData BuildMesh(engine::MeshKind kind) {
    using engine::MeshKind;
    using engine::Vec3;
    MeshData m;
    MeshBuilder b(m);
    // Corner order is free in these cases because OrientOutward runs after the switch; the normals
    // are what must be right.
    switch (kind) {
        // A unit cube. Opposite faces pass the same u and v, so one of each pair winds inward
        // until OrientOutward turns it.
        case MeshKind::Box: {
            const Vec3 x(0.5f, 0.0f, 0.0f), y(0.0f, 0.5f, 0.0f), z(0.0f, 0.0f, 0.5f);
            b.Face(Vec3(1, 0, 0), y, z, x);
            b.Face(Vec3(-1, 0, 0), y, z, -x);
            b.Face(Vec3(0, 1, 0), x, z, y);
            b.Face(Vec3(0, -1, 0), x, z, -y);
            b.Face(Vec3(0, 0, 1), x, y, z);
            b.Face(Vec3(0, 0, -1), x, y, -z);
            break;
        }
        case MeshKind::Sphere: {
            std::vector<ProfilePoint> p;
            AppendHemisphere(p, 0.0f, false);
            // Both halves hold the equator with the same normal. Lathe would skip the band between
            // the two copies anyway, but the extra ring would cost 12 unused vertices.
            p.pop_back();  // the equator once
            AppendHemisphere(p, 0.0f, true);
            b.Lathe(p, kAround);
            break;
        }
        case MeshKind::Capsule: {
            std::vector<ProfilePoint> p;
            // Here both equators stay: they lie at -0.5 and 0.5, and the band Lathe puts between
            // them is the straight tube. The whole capsule is 2 high.
            AppendHemisphere(p, -0.5f, false);
            AppendHemisphere(p, 0.5f, true);
            b.Lathe(p, kAround);
            break;
        }
        case MeshKind::Cylinder:
            // Each rim is listed twice, once with the cap's normal and once with the side's, which
            // keeps the edge sharp. The radius is 0.5 and the height 2.
            b.Lathe({{0.0f, -1.0f, 0.0f, -1.0f},
                     {0.5f, -1.0f, 0.0f, -1.0f},
                     {0.5f, -1.0f, 1.0f, 0.0f},
                     {0.5f, 1.0f, 1.0f, 0.0f},
                     {0.5f, 1.0f, 0.0f, 1.0f},
                     {0.0f, 1.0f, 0.0f, 1.0f}},
                    kAround);
            break;
        case MeshKind::Cone: {
            // The slant faces out and up: its normal is (1, 0.5) in (r, y).
            const float nr = 1.0f / std::sqrt(1.25f);
            const float ny = 0.5f / std::sqrt(1.25f);
            b.Lathe({{0.0f, -0.5f, 0.0f, -1.0f},
                     {0.5f, -0.5f, 0.0f, -1.0f},
                     {0.5f, -0.5f, nr, ny},
                     {0.0f, 0.5f, nr, ny}},
                    kAround);
            break;
        }
        case MeshKind::Ring:
            // Two points at the same height sweep a flat band between the radii 0.4 and 0.5.
            b.Lathe({{0.4f, 0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 0.0f, 1.0f}}, kAround);
            AddBackFaces(m);
            break;
        case MeshKind::Plane:
            // The half edges of 5 make a plane of 10 by 10 units.
            b.Face(Vec3(0, 1, 0), Vec3(5, 0, 0), Vec3(0, 0, 5), Vec3(0.0f));
            AddBackFaces(m);
            break;
        case MeshKind::Quad:
        case MeshKind::SoftRing:
            // Both kinds use the same unit square in the XY plane, facing -Z; the back faces add
            // the +Z side.
            b.Face(Vec3(0, 0, -1), Vec3(0.5f, 0, 0), Vec3(0, 0.5f, 0), Vec3(0.0f));
            AddBackFaces(m);
            break;
    }
    // Must come after AddBackFaces, so that front and back copies are both checked against their
    // own normals.
    OrientOutward(m);
    return m;
}

// Ids without a case are taken as MeshKind values, so a named shape's id must not equal a kind
// that is still needed: the named case would win.
MeshData BuildShape(int id) {
    switch (id) {
        case kPersonShape:
            return BuildPerson(false);
        case kLeaderShape:
            return BuildPerson(true);
        case kHelmetShape:
            return BuildHelmet();
        case kRifleShape:
            return BuildRifle();
        case kCrownShape:
            return BuildCrown();
        case kPadShape:
            return BuildBasePad();
        case kGateFrameShape:
            return BuildGateFrame();
        case kGatePanelShape:
            return BuildGatePanel();
        case kPersonFarShape:
            return BuildFarPerson();
        case kHelmetFarShape:
            return BuildFarHelmet();
        case kRifleFarShape:
            return BuildFarRifle();
        // The same band as MeshKind::Ring but without back faces, so it has half the triangles and
        // faces up.
        case kFollowerRingShape: {
            MeshData m;
            MeshBuilder(m).Lathe({{0.4f, 0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 0.0f, 1.0f}}, kAround);
            OrientOutward(m);
            return m;
        }
        case kWallShape:
            return BuildWall();
        case kShadowShape:
            return BuildShadow();
        default:
            return BuildMesh(static_cast<engine::MeshKind>(id));
    }
}

// Needs the GL context if meshes are still loaded; after Release, or without Init, it makes no GL
// call.
MeshLibrary::~MeshLibrary() {
    Release();
}

// Releases first, so calling it again rebuilds the meshes without leaking the old ones.
bool MeshLibrary::Init(std::string& error) {
    Release();
    for (int k = 0; k < kMeshCount; ++k) {
        const MeshData data = BuildShape(k);
        GpuMesh& g = meshes_[static_cast<size_t>(k)];
        glGenVertexArrays(1, &g.vertexArray);
        glGenBuffers(1, &g.vertexBuffer);
        glGenBuffers(1, &g.indexBuffer);
        // Bound before the rest because the vertex array records the attribute setup and the index
        // buffer binding that follow.
        glBindVertexArray(g.vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, g.vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(kAttribPosition);
        glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
        glEnableVertexAttribArray(kAttribNormal);
        glVertexAttribPointer(kAttribNormal, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
        glEnableVertexAttribArray(kAttribPaint);
        glVertexAttribPointer(kAttribPaint, 4, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offsetof(MeshVertex, paint)));
        glEnableVertexAttribArray(kAttribPart);
        glVertexAttribPointer(kAttribPart, 1, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offsetof(MeshVertex, part)));
        // A matrix attribute takes four consecutive locations, one per column. Divisor 1 moves
        // these attributes on once per instance instead of once per vertex.
        for (const GLuint a : std::initializer_list<GLuint>{
                 kAttribModel0, kAttribModel0 + 1, kAttribModel0 + 2, kAttribModel0 + 3,
                 kAttribColor, kAttribPose, kAttribPoseSin}) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        g.indexCount = static_cast<GLsizei>(data.indices.size());
        // A person's limbs swing beyond its mesh at rest: arms thrown up reach past the head.
        const bool posed = k == kPersonShape || k == kLeaderShape || k == kPersonFarShape;
        // The radius covers the mesh at rest, so posed figures get 15 percent more: 1.0 becomes
        // 1.15.
        g.radius = BoundingRadius(data) * (posed ? 1.15f : 1.0f);
    }
    // The vertex array is unbound first, so later index buffer bindings cannot change the last
    // mesh's.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Checked once for the whole loop. An error left unread by earlier GL calls would show up here
    // as well. On failure the library is left empty, not half filled.
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "building the meshes failed with GL error " + std::to_string(e);
        Release();
        return false;
    }
    return true;
}

// Resetting the entry to zero names makes a second call do nothing.
void MeshLibrary::Release() {
    for (GpuMesh& g : meshes_) {
        if (g.vertexArray != 0) {
            glDeleteVertexArrays(1, &g.vertexArray);
            glDeleteBuffers(1, &g.vertexBuffer);
            glDeleteBuffers(1, &g.indexBuffer);
        }
        g = GpuMesh{};
    }
}

void MeshLibrary::BindInstances(GLuint buffer, size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const size_t base = first * sizeof(MeshInstance);
    // Column c of the matrix lies c * 16 bytes into it, so the columns start at 0, 16, 32 and 48.
    for (GLuint c = 0; c < 4; ++c) {
        glVertexAttribPointer(kAttribModel0 + c, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                              reinterpret_cast<const void*>(base + offsetof(MeshInstance, model) +
                                                            c * sizeof(glm::vec4)));
    }
    glVertexAttribPointer(kAttribColor, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                          reinterpret_cast<const void*>(base + offsetof(MeshInstance, color)));
    glVertexAttribPointer(kAttribPose, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                          reinterpret_cast<const void*>(base + offsetof(MeshInstance, poseCos)));
    glVertexAttribPointer(kAttribPoseSin, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                          reinterpret_cast<const void*>(base + offsetof(MeshInstance, poseSin)));
}

}  // namespace render
