#pragma once
// The building blocks every mesh generator shares: triangles and quads, surfaces of revolution,
// tapered blocks, the back faces of flat shapes and the winding fix-up. A builder appends to one
// MeshData; each vertex it adds takes the builder's current paint and part (render/Meshes.h).
#include <cstddef>
#include <vector>

#include "render/Meshes.h"

namespace render {

// A point of a surface of revolution's profile: radius, height and the normal in (r, y).
struct ProfilePoint {
    float r, y, nr, ny;
};

class MeshBuilder {
public:
    // Which ends of a block are closed: a block whose end lies inside another part of the same
    // figure leaves it out, as no eye ever sees it.
    enum Caps { kBothCaps, kTopCap, kBottomCap, kNoCaps };

    explicit MeshBuilder(MeshData& mesh) : m_(mesh) {}

    // What the vertices added from now on carry.
    MeshBuilder& Paint(const glm::vec4& paint, float part = 0.0f) {
        paint_ = paint;
        part_ = part;
        return *this;
    }

    size_t Vertex(const engine::Vec3& position, const engine::Vec3& normal);
    void Triangle(size_t a, size_t b, size_t c);
    void Quad(size_t a, size_t b, size_t c, size_t d);
    // A flat rectangle: centre ± u ± v, facing `normal`.
    void Face(const engine::Vec3& normal, const engine::Vec3& u, const engine::Vec3& v,
              const engine::Vec3& center);
    // Sweeps the profile around +Y through `center` in `around` steps, the radii stretched by
    // `stretch` in x and z (an oval section); consecutive profile points with the same position
    // and different normals make a hard edge. A point of radius 0 is a pole: one vertex.
    void Lathe(const std::vector<ProfilePoint>& profile, int around,
               const engine::Vec3& center = engine::Vec3(0.0f),
               const engine::Vec2& stretch = engine::Vec2(1.0f));
    // A closed six-faced block with flat faces: a horizontal rectangle of half sizes `bottomHalf`
    // (x, z) around `bottom`, another of `topHalf` around `top`, joined by four sides. Tapers
    // and leans as the two rectangles differ. `caps` says which of the two rectangles close it.
    void Block(const engine::Vec3& bottom, const engine::Vec2& bottomHalf, const engine::Vec3& top,
               const engine::Vec2& topHalf, Caps caps = kBothCaps);
    // The same block with its eight corners shared by the faces and normals rounded out from its
    // middle: a third of the vertices, shaded like a rounded lump. For shapes seen small.
    void SmoothBlock(const engine::Vec3& bottom, const engine::Vec2& bottomHalf,
                     const engine::Vec3& top, const engine::Vec2& topHalf, Caps caps = kBothCaps);

    // The same block with eight shared corners and flat faces, for a flat-shading program that
    // takes each triangle's normal (and colour) from its last corner: every face ends its two
    // triangles at a corner of its own, which carries the face's normal.
    void SharedBlock(const engine::Vec3& bottom, const engine::Vec2& bottomHalf,
                     const engine::Vec3& top, const engine::Vec2& topHalf, Caps caps = kBothCaps);

private:
    MeshData& m_;
    glm::vec4 paint_{1.0f};
    float part_ = 0.0f;
};

// Adds the back of a flat shape: every vertex again with its normal flipped.
void AddBackFaces(MeshData& m);
// Turns every triangle to wind counter-clockwise around its vertices' mean normal, so the
// generators need not care about the order of their corners; each keeps its last corner.
void OrientOutward(MeshData& m);
// The radius around the mesh's origin that holds all its vertices.
float BoundingRadius(const MeshData& m);

}  // namespace render
