#pragma once
// The shader programs of the 3D pass, one per way a batch is shaded: rigid meshes lit by the one
// light, people whose limbs the vertex shader turns, the floor with its grid, the soft ring and
// the blob shadows. They share one source, each variant compiled with only its own code: on a
// software rasteriser a branch on a uniform still runs both sides for every vertex and pixel,
// so the lit people would pay for the grid, the ring and the shadow.
#include <GLES3/gl3.h>

#include <array>
#include <string>

#include "render/CameraView.h"
#include "render/GlProgram.h"

namespace render {

class SceneShading {
public:
    enum Variant {
        kLit = 0,     // a rigid mesh: the sun, the sky and the haze
        kPosed,       // a person: the same, its legs and arms turned by the instance's pose
        kPosedFlat,   // a far person: posed, each face flat in the colour and the normal of its
                      // triangles' last corners (render/MeshBuilder.h SharedBlock)
        kGround,      // the floor: lit, with grid lines every 2 units, stronger every 10
        kSoftRingFx,  // the soft ring: lit, the quad cut to a ring with soft edges
        kShadowFx,    // a blob shadow: the disc darkens the ground, fading out to its rim
        kVariantCount,
    };

    // Compiles and links every variant; needs a current GL ES 3.0 context.
    bool Init(std::string& error);
    // The view every variant draws with from now on (their uniforms are set as each is used).
    void Begin(const CameraView& camera);
    // Makes `variant` the current program, unless it already is.
    void Use(Variant variant);
    // Forgets the current program (after another pass has used its own).
    void Invalidate() { current_ = kVariantCount; }

private:
    struct Program {
        GlProgram program;
        GLint viewProjection = -1;
        GLint cameraPosition = -1;
        bool viewSet = false;
    };
    std::array<Program, kVariantCount> programs_;
    CameraView camera_;
    Variant current_ = kVariantCount;
};

}  // namespace render
