#include "render/Meshes.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace render {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kAround = 12;  // segments around a round shape: enough at phone sizes

// A point of a surface of revolution's profile: radius, height and the normal in (r, y).
struct ProfilePoint {
    float r, y, nr, ny;
};

void AddTriangle(MeshData& m, size_t a, size_t b, size_t c) {
    m.indices.push_back(static_cast<uint16_t>(a));
    m.indices.push_back(static_cast<uint16_t>(b));
    m.indices.push_back(static_cast<uint16_t>(c));
}

void AddQuad(MeshData& m, size_t a, size_t b, size_t c, size_t d) {
    AddTriangle(m, a, b, c);
    AddTriangle(m, a, c, d);
}

// Sweeps the profile around +Y; consecutive profile points with the same position and different
// normals make a hard edge.
void Lathe(MeshData& m, const std::vector<ProfilePoint>& profile) {
    const size_t base = m.vertices.size();
    for (const ProfilePoint& p : profile) {
        for (int i = 0; i < kAround; ++i) {
            const float a = 2.0f * kPi * static_cast<float>(i) / kAround;
            const float c = std::cos(a);
            const float s = std::sin(a);
            m.vertices.push_back({engine::Vec3(p.r * c, p.y, p.r * s),
                                  glm::normalize(engine::Vec3(p.nr * c, p.ny, p.nr * s))});
        }
    }
    for (size_t ring = 0; ring + 1 < profile.size(); ++ring) {
        const ProfilePoint& lo = profile[ring];
        const ProfilePoint& hi = profile[ring + 1];
        if (lo.r == hi.r && lo.y == hi.y) {
            continue;  // a hard edge: no surface between the two copies
        }
        for (int i = 0; i < kAround; ++i) {
            const size_t j = static_cast<size_t>((i + 1) % kAround);
            const size_t a = base + ring * kAround + static_cast<size_t>(i);
            const size_t b = base + ring * kAround + j;
            const size_t c = base + (ring + 1) * kAround + j;
            const size_t d = base + (ring + 1) * kAround + static_cast<size_t>(i);
            AddQuad(m, a, b, c, d);
        }
    }
}

// A hemisphere's profile of radius 0.5 around height `centerY`, from its pole at -Y or +Y.
void AppendHemisphere(std::vector<ProfilePoint>& out, float centerY, bool top) {
    constexpr int kSteps = 4;
    for (int i = 0; i <= kSteps; ++i) {
        const float t = static_cast<float>(i) / kSteps;
        const float phi = top ? t * 0.5f * kPi : -0.5f * kPi + t * 0.5f * kPi;
        out.push_back(
            {0.5f * std::cos(phi), centerY + 0.5f * std::sin(phi), std::cos(phi), std::sin(phi)});
    }
}

void AddFace(MeshData& m, engine::Vec3 normal, engine::Vec3 u, engine::Vec3 v,
             engine::Vec3 center) {
    const size_t base = m.vertices.size();
    m.vertices.push_back({center - u - v, normal});
    m.vertices.push_back({center + u - v, normal});
    m.vertices.push_back({center + u + v, normal});
    m.vertices.push_back({center - u + v, normal});
    AddQuad(m, base, base + 1, base + 2, base + 3);
}

// Adds the back of a flat shape: every vertex again with its normal flipped.
void AddBackFaces(MeshData& m) {
    const size_t n = m.vertices.size();
    const size_t triangles = m.indices.size();
    for (size_t i = 0; i < n; ++i) {
        m.vertices.push_back({m.vertices[i].position, -m.vertices[i].normal});
    }
    for (size_t i = 0; i < triangles; i += 3) {
        AddTriangle(m, m.indices[i] + n, m.indices[i + 2] + n, m.indices[i + 1] + n);
    }
}

// Turns every triangle to wind counter-clockwise around its vertices' mean normal, so the
// generators above need not care about the order of their corners.
void OrientOutward(MeshData& m) {
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const MeshVertex& a = m.vertices[m.indices[i]];
        const MeshVertex& b = m.vertices[m.indices[i + 1]];
        const MeshVertex& c = m.vertices[m.indices[i + 2]];
        const engine::Vec3 face = glm::cross(b.position - a.position, c.position - a.position);
        if (glm::dot(face, a.normal + b.normal + c.normal) < 0.0f) {
            std::swap(m.indices[i + 1], m.indices[i + 2]);
        }
    }
}

}  // namespace

MeshData BuildMesh(engine::MeshKind kind) {
    using engine::MeshKind;
    using engine::Vec3;
    MeshData m;
    switch (kind) {
        case MeshKind::Box: {
            const Vec3 x(0.5f, 0.0f, 0.0f), y(0.0f, 0.5f, 0.0f), z(0.0f, 0.0f, 0.5f);
            AddFace(m, Vec3(1, 0, 0), y, z, x);
            AddFace(m, Vec3(-1, 0, 0), y, z, -x);
            AddFace(m, Vec3(0, 1, 0), x, z, y);
            AddFace(m, Vec3(0, -1, 0), x, z, -y);
            AddFace(m, Vec3(0, 0, 1), x, y, z);
            AddFace(m, Vec3(0, 0, -1), x, y, -z);
            break;
        }
        case MeshKind::Sphere: {
            std::vector<ProfilePoint> p;
            AppendHemisphere(p, 0.0f, false);
            p.pop_back();  // the equator once
            AppendHemisphere(p, 0.0f, true);
            Lathe(m, p);
            break;
        }
        case MeshKind::Capsule: {
            std::vector<ProfilePoint> p;
            AppendHemisphere(p, -0.5f, false);
            AppendHemisphere(p, 0.5f, true);
            Lathe(m, p);
            break;
        }
        case MeshKind::Cylinder:
            Lathe(m, {{0.0f, -1.0f, 0.0f, -1.0f},
                      {0.5f, -1.0f, 0.0f, -1.0f},
                      {0.5f, -1.0f, 1.0f, 0.0f},
                      {0.5f, 1.0f, 1.0f, 0.0f},
                      {0.5f, 1.0f, 0.0f, 1.0f},
                      {0.0f, 1.0f, 0.0f, 1.0f}});
            break;
        case MeshKind::Cone: {
            // The slant faces out and up: its normal is (1, 0.5) in (r, y).
            const float nr = 1.0f / std::sqrt(1.25f);
            const float ny = 0.5f / std::sqrt(1.25f);
            Lathe(m, {{0.0f, -0.5f, 0.0f, -1.0f},
                      {0.5f, -0.5f, 0.0f, -1.0f},
                      {0.5f, -0.5f, nr, ny},
                      {0.0f, 0.5f, nr, ny}});
            break;
        }
        case MeshKind::Ring:
            Lathe(m, {{0.4f, 0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 0.0f, 1.0f}});
            AddBackFaces(m);
            break;
        case MeshKind::Plane:
            AddFace(m, Vec3(0, 1, 0), Vec3(5, 0, 0), Vec3(0, 0, 5), Vec3(0.0f));
            AddBackFaces(m);
            break;
        case MeshKind::Quad:
        case MeshKind::SoftRing:
            AddFace(m, Vec3(0, 0, -1), Vec3(0.5f, 0, 0), Vec3(0, 0.5f, 0), Vec3(0.0f));
            AddBackFaces(m);
            break;
    }
    OrientOutward(m);
    return m;
}

MeshLibrary::~MeshLibrary() {
    Release();
}

bool MeshLibrary::Init(std::string& error) {
    Release();
    for (int k = 0; k < kMeshKindCount; ++k) {
        const MeshData data = BuildMesh(static_cast<engine::MeshKind>(k));
        GpuMesh& g = meshes_[static_cast<size_t>(k)];
        glGenVertexArrays(1, &g.vertexArray);
        glGenBuffers(1, &g.vertexBuffer);
        glGenBuffers(1, &g.indexBuffer);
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
        for (GLuint a = kAttribModel0; a <= kAttribColor; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        g.indexCount = static_cast<GLsizei>(data.indices.size());
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "building the primitive meshes failed with GL error " + std::to_string(e);
        Release();
        return false;
    }
    return true;
}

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
    for (GLuint c = 0; c < 4; ++c) {
        glVertexAttribPointer(kAttribModel0 + c, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                              reinterpret_cast<const void*>(base + offsetof(MeshInstance, model) +
                                                            c * sizeof(glm::vec4)));
    }
    glVertexAttribPointer(kAttribColor, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                          reinterpret_cast<const void*>(base + offsetof(MeshInstance, color)));
}

}  // namespace render
