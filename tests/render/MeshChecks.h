#pragma once
// Checks every generated mesh must pass: whole triangles with indices in range, each wound
// counter-clockwise around its last vertex's normal (seen from outside): the normal a smooth
// face is close to at every corner, and the one a flat-shaded face takes.
#include <gtest/gtest.h>

#include "render/Meshes.h"

namespace render_testing {

inline void ExpectTrianglesFaceOut(const render::MeshData& m) {
    ASSERT_EQ(m.indices.size() % 3, 0u);
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        ASSERT_LT(m.indices[i], m.vertices.size());
        ASSERT_LT(m.indices[i + 1], m.vertices.size());
        ASSERT_LT(m.indices[i + 2], m.vertices.size());
        const engine::Vec3 a = m.vertices[m.indices[i]].position;
        const engine::Vec3 face = glm::cross(m.vertices[m.indices[i + 1]].position - a,
                                             m.vertices[m.indices[i + 2]].position - a);
        EXPECT_GE(glm::dot(face, m.vertices[m.indices[i + 2]].normal), -1e-6f)
            << "triangle " << i / 3 << " winds inward";
    }
}

}  // namespace render_testing
