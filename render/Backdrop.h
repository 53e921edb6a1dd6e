#pragma once
// What lies around the arena: a sky whose colour runs from a pale horizon to a deep blue zenith,
// and below the horizon open meadow stretching out to it, lit by the world's sun and fading into
// the horizon's haze with distance (render/Lighting.h). One full-screen triangle at the far
// plane, drawn after the opaque objects, so it only colours what nothing covers and costs no
// geometry.
#include <GLES3/gl3.h>

#include <string>

#include "render/CameraView.h"
#include "render/GlProgram.h"

namespace render {

class Backdrop {
public:
    Backdrop() = default;
    ~Backdrop();
    Backdrop(const Backdrop&) = delete;
    Backdrop& operator=(const Backdrop&) = delete;

    // Needs a current GL ES 3.0 context.
    bool Init(std::string& error);
    // Draws into the bound framebuffer with the depth test on and depth writes off: where the
    // depth is still the cleared far value. Leaves the program and vertex array unbound.
    void Draw(const CameraView& camera);

    // The height of the meadow: a little under the arena's floor, which covers it inside.
    static constexpr float kGroundY = -0.05f;

private:
    GlProgram program_;
    GLuint vertexArray_ = 0;
    GLint uInverseViewProjection_ = -1;
    GLint uCameraPosition_ = -1;
};

}  // namespace render
