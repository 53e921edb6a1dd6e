/*
 * Appends vertices and 16-bit indices to a caller's MeshData, so several calls can build up one
 * mesh. The builder's shapes add their corners through Vertex, whose returned index Triangle and
 * Quad take, so a corner has to exist before a triangle can use it. Shapes set normals with care
 * but mostly leave the winding as it falls; OrientOutward settles it from those normals once the
 * mesh is complete. AddBackFaces doubles whatever the mesh holds at the time of the call.
 */
#include "render/MeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace render {
namespace {
constexpr float kPi = 3.14159265358979f;

// The corners of a block as Block lays them out: -x-z, +x-z, +x+z, -x+z, the bottom ones first.
constexpr float kCornerX[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
constexpr float kCornerZ[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
// Indices 0 to 3 are the bottom rectangle and 4 to 7 the top one, in the same order around. Corner
// 6, for instance, is high and 6 % 4 = 2, so it is the top's +x+z corner. The y of a half size is
// an extent along z.
engine::Vec3 BlockCorner(int i, const engine::Vec3& bottom, const engine::Vec2& bottomHalf,
                         const engine::Vec3& top, const engine::Vec2& topHalf) {
    const bool high = i >= 4;
    const engine::Vec2& half = high ? topHalf : bottomHalf;
    return (high ? top : bottom) +
           engine::Vec3(kCornerX[i % 4] * half.x, 0.0f, kCornerZ[i % 4] * half.y);
}
}  // namespace

// The returned index counts from the start of the whole mesh, so a builder can also append to a
// mesh that already has vertices.
size_t MeshBuilder::Vertex(const engine::Vec3& position, const engine::Vec3& normal) {
    m_.vertices.push_back({position, normal, paint_, part_});
    return m_.vertices.size() - 1;
}

// The casts keep 16 bits, so a mesh must stay within 65536 vertices; a larger index would wrap to
// an unrelated vertex.
void MeshBuilder::Triangle(size_t a, size_t b, size_t c) {
    m_.indices.push_back(static_cast<uint16_t>(a));
    m_.indices.push_back(static_cast<uint16_t>(b));
    m_.indices.push_back(static_cast<uint16_t>(c));
}

// The corners must go around the outline, as the quad is split along the diagonal from a to c.
// Both triangles wind the same way.
void MeshBuilder::Quad(size_t a, size_t b, size_t c, size_t d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
}

// u and v are half edges, so the rectangle measures twice their lengths. The corners wind around u
// × v, which may point against the given normal; OrientOutward then turns the triangles.
void MeshBuilder::Face(const engine::Vec3& normal, const engine::Vec3& u, const engine::Vec3& v,
                       const engine::Vec3& center) {
    const size_t a = Vertex(center - u - v, normal);
    const size_t b = Vertex(center + u - v, normal);
    const size_t c = Vertex(center + u + v, normal);
    const size_t d = Vertex(center - u + v, normal);
    Quad(a, b, c, d);
}

void MeshBuilder::Lathe(const std::vector<ProfilePoint>& profile, int around,
                        const engine::Vec3& center, const engine::Vec2& stretch) {
    const auto n = static_cast<size_t>(around);
    // Where each profile point's ring starts; a point on the axis (a pole) is one vertex, and
    // the band next to it a fan of triangles rather than quads with a corner of no length.
    std::vector<size_t> ring;
    for (const ProfilePoint& p : profile) {
        ring.push_back(m_.vertices.size());
        // A pole is recognised by a radius of exactly 0. Its normal is straight up or down by the
        // sign of ny, because a slanted one could suit just one side of the shape.
        if (p.r == 0.0f) {
            Vertex(center + engine::Vec3(0.0f, p.y, 0.0f),
                   engine::Vec3(0.0f, p.ny < 0.0f ? -1.0f : 1.0f, 0.0f));
            continue;
        }
        for (int i = 0; i < around; ++i) {
            // The full turn is not repeated as an extra vertex: with 12 steps the angles run from
            // 0 to 330 degrees, and the wrap of j below closes the last segment.
            const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(around);
            const float c = std::cos(a);
            const float s = std::sin(a);
            // The normal of a stretched surface divides by the stretch.
            Vertex(center + engine::Vec3(p.r * c * stretch.x, p.y, p.r * s * stretch.y),
                   glm::normalize(engine::Vec3(p.nr * c / stretch.x, p.ny, p.nr * s / stretch.y)));
        }
    }
    // Joins each profile point's ring to the next. Two poles in a row at different heights are not
    // a valid profile, since the fan would index past the second one's single vertex.
    for (size_t k = 0; k + 1 < profile.size(); ++k) {
        const ProfilePoint& lo = profile[k];
        const ProfilePoint& hi = profile[k + 1];
        if (lo.r == hi.r && lo.y == hi.y) {
            continue;  // a hard edge: no surface between the two copies
        }
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            if (lo.r == 0.0f) {
                Triangle(ring[k], ring[k + 1] + j, ring[k + 1] + i);
            } else if (hi.r == 0.0f) {
                Triangle(ring[k] + i, ring[k] + j, ring[k + 1]);
            } else {
                Quad(ring[k] + i, ring[k] + j, ring[k + 1] + j, ring[k + 1] + i);
            }
        }
    }
}

void MeshBuilder::Block(const engine::Vec3& bottom, const engine::Vec2& bottomHalf,
                        const engine::Vec3& top, const engine::Vec2& topHalf, Caps caps) {
    using engine::Vec3;
    // Corners counter-clockwise seen from above: -x-z, +x-z, +x+z, -x+z.
    const Vec3 lo[4] = {bottom + Vec3(-bottomHalf.x, 0, -bottomHalf.y),
                        bottom + Vec3(bottomHalf.x, 0, -bottomHalf.y),
                        bottom + Vec3(bottomHalf.x, 0, bottomHalf.y),
                        bottom + Vec3(-bottomHalf.x, 0, bottomHalf.y)};
    const Vec3 hi[4] = {top + Vec3(-topHalf.x, 0, -topHalf.y), top + Vec3(topHalf.x, 0, -topHalf.y),
                        top + Vec3(topHalf.x, 0, topHalf.y), top + Vec3(-topHalf.x, 0, topHalf.y)};
    const Vec3 middle = 0.5f * (bottom + top);
    // The corners go around the face. Each face gets its own four vertices, so neighbouring faces
    // do not blend their shading.
    auto face = [&](const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
        Vec3 n = glm::cross(b - a, d - a);
        // If a and d coincide, as where the two rectangles touch along a side, the edges at a span
        // no area, and those at b are used instead.
        if (glm::length(n) < 1e-12f) {
            n = glm::cross(c - b, a - b);
        }
        n = glm::normalize(n);
        // The block lies around its middle, so a normal pointing toward the middle is reversed.
        // The top face of an upright block first gets a downward normal from its corner order and
        // is flipped here, while the bottom one already points down.
        if (glm::dot(n, 0.25f * (a + b + c + d) - middle) < 0.0f) {
            n = -n;
        }
        // C++ does not fix the order in which these Vertex calls run, so the four may be stored in
        // any order; the quad is still right, as it goes by the returned indices.
        Quad(Vertex(a, n), Vertex(b, n), Vertex(c, n), Vertex(d, n));
    };
    if (caps == kBothCaps || caps == kBottomCap) {
        face(lo[0], lo[1], lo[2], lo[3]);
    }
    if (caps == kBothCaps || caps == kTopCap) {
        face(hi[0], hi[1], hi[2], hi[3]);
    }
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        face(lo[i], lo[j], hi[j], hi[i]);
    }
}

void MeshBuilder::SmoothBlock(const engine::Vec3& bottom, const engine::Vec2& bottomHalf,
                              const engine::Vec3& top, const engine::Vec2& topHalf, Caps caps) {
    using engine::Vec3;
    // The normals lean mostly sideways, so a tall block is lit like a limb rather than like a
    // ball.
    size_t c[8];
    // The normals ignore the block's proportions: each is (±1, ±0.5, ±1) divided by its length
    // 1.5, so about 0.67 sideways and 0.33 up or down.
    for (int i = 0; i < 8; ++i) {
        c[i] =
            Vertex(BlockCorner(i, bottom, bottomHalf, top, topHalf),
                   glm::normalize(Vec3(kCornerX[i % 4], i >= 4 ? 0.5f : -0.5f, kCornerZ[i % 4])));
    }
    if (caps == kBothCaps || caps == kBottomCap) {
        Quad(c[0], c[1], c[2], c[3]);
    }
    if (caps == kBothCaps || caps == kTopCap) {
        Quad(c[4], c[5], c[6], c[7]);
    }
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        Quad(c[i], c[j], c[4 + j], c[4 + i]);
    }
}

void MeshBuilder::SharedBlock(const engine::Vec3& bottom, const engine::Vec2& bottomHalf,
                              const engine::Vec3& top, const engine::Vec2& topHalf, Caps caps) {
    using engine::Vec3;
    Vec3 p[8];
    for (int i = 0; i < 8; ++i) {
        p[i] = BlockCorner(i, bottom, bottomHalf, top, topHalf);
    }
    // Each face, its corners in order around it, and the corner that carries its normal: no
    // two faces share that corner.
    struct FaceCorners {
        int corner[4];
        int provoking;
    };
    // Faces 0 to 3 are the sides, 4 the bottom and 5 the top; the cap test below relies on this
    // order. The provoking corners are 1, 2, 6, 7, 0 and 4, which leaves 3 and 5 free.
    const FaceCorners faces[6] = {
        {{0, 1, 5, 4}, 1}, {{1, 2, 6, 5}, 2}, {{2, 3, 7, 6}, 6},
        {{3, 0, 4, 7}, 7}, {{0, 1, 2, 3}, 0}, {{4, 5, 6, 7}, 4},
    };
    const Vec3 middle = 0.5f * (bottom + top);
    Vec3 faceNormal[6];
    Vec3 normal[8];
    for (int k = 0; k < 6; ++k) {
        const FaceCorners& f = faces[k];
        const Vec3& a = p[f.corner[0]];
        // The cross product of the diagonals still gives a normal when one edge of the face has
        // shrunk to a point.
        const Vec3 n =
            glm::normalize(glm::cross(p[f.corner[2]] - a, p[f.corner[3]] - p[f.corner[1]]));
        const Vec3 centre = 0.25f * (a + p[f.corner[1]] + p[f.corner[2]] + p[f.corner[3]]);
        faceNormal[k] = glm::dot(n, centre - middle) < 0.0f ? -n : n;
        normal[f.provoking] = faceNormal[k];
    }
    // The two corners no face takes its normal from carry one of their faces', so that every
    // corner's normal points out of the block.
    normal[3] = faceNormal[2];
    normal[5] = faceNormal[0];
    size_t c[8];
    for (int i = 0; i < 8; ++i) {
        c[i] = Vertex(p[i], normal[i]);
    }
    for (int k = 0; k < 6; ++k) {
        // Leaving out a cap drops its triangles alone: the sides still use all eight corners.
        if ((k == 4 && (caps == kTopCap || caps == kNoCaps)) ||
            (k == 5 && (caps == kBottomCap || caps == kNoCaps))) {
            continue;
        }
        const FaceCorners& f = faces[k];
        // Finds where the provoking corner stands in the face. For {1, 2, 6, 5} with corner 2, the
        // others follow as 6, 5 and 1, giving the triangles 6-5-2 and 5-1-2 before the winding
        // check.
        int at = 0;
        while (f.corner[at] != f.provoking) {
            ++at;
        }
        // Both triangles end at the provoking corner, wound outward.
        const int q1 = f.corner[(at + 1) % 4];
        const int q2 = f.corner[(at + 2) % 4];
        const int q3 = f.corner[(at + 3) % 4];
        const Vec3& n = normal[f.provoking];
        for (const auto& [x, y] : {std::pair{q1, q2}, std::pair{q2, q3}}) {
            const bool outward =
                glm::dot(glm::cross(p[y] - p[x], p[f.provoking] - p[x]), n) >= 0.0f;
            Triangle(c[outward ? x : y], c[outward ? y : x], c[f.provoking]);
        }
    }
}

// The sizes are taken first because both arrays grow in the loops. Swapping the second and third
// corner reverses the winding to match the flipped normal: with 4 vertices, triangle 0-1-2 gets
// the back 4-6-5.
void AddBackFaces(MeshData& m) {
    const size_t n = m.vertices.size();
    const size_t triangles = m.indices.size();
    for (size_t i = 0; i < n; ++i) {
        MeshVertex back = m.vertices[i];
        back.normal = -back.normal;
        m.vertices.push_back(back);
    }
    for (size_t i = 0; i < triangles; i += 3) {
        m.indices.push_back(static_cast<uint16_t>(m.indices[i] + n));
        m.indices.push_back(static_cast<uint16_t>(m.indices[i + 2] + n));
        m.indices.push_back(static_cast<uint16_t>(m.indices[i + 1] + n));
    }
}

void OrientOutward(MeshData& m) {
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const MeshVertex& a = m.vertices[m.indices[i]];
        const MeshVertex& b = m.vertices[m.indices[i + 1]];
        const MeshVertex& c = m.vertices[m.indices[i + 2]];
        const engine::Vec3 face = glm::cross(b.position - a.position, c.position - a.position);
        if (glm::dot(face, a.normal + b.normal + c.normal) < 0.0f) {
            // The last corner stays last: a flat-shaded face takes its normal from it.
            std::swap(m.indices[i], m.indices[i + 1]);
        }
    }
}

// Measured from the origin, not from the mesh's middle, so an off-centre mesh gets a larger
// radius. An empty mesh gives 0.
float BoundingRadius(const MeshData& m) {
    float r2 = 0.0f;
    for (const MeshVertex& v : m.vertices) {
        r2 = std::max(r2, glm::dot(v.position, v.position));
    }
    return std::sqrt(r2);
}

}  // namespace render
