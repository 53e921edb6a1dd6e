/*
 * Fills the pixels that the scene left uncovered with sky and ground, computed in the fragment
 * shader. Init joins that shader from three pieces and looks up its uniforms; until it has
 * succeeded, Draw returns at once. Draw passes the inverse view-projection and the camera
 * position, from which each pixel rebuilds its viewing ray.
 */
#include "render/Backdrop.h"

#include <glm/gtc/type_ptr.hpp>

#include "render/Lighting.h"

namespace render {
namespace {

// Vertex indices 0, 1 and 2 give the corners (-1,-1), (3,-1) and (-1,3), which cover the whole
// view without a vertex buffer. Depth comes out as 1.0, so the caller's depth function must accept
// a value equal to the cleared one.
const char* const kVertexShader = R"(#version 300 es
out vec2 vClip;
void main() {
    // One triangle over the whole view, at the far plane.
    vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    vClip = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kFragmentHead = R"(#version 300 es
precision highp float;
uniform mat4 uInverseViewProjection;
uniform vec3 uCameraPosition;
in vec2 vClip;
out vec4 fragColor;
)";

// kMeadow is squared because the final sqrt undoes it after lighting. Since dir has unit length, t
// is the distance to the ground: from height 60 with dir.y -0.5 it is (-0.05 - 60) / -0.5 = 120.1.
const char* const kFragmentBody = R"(
const float kGroundY = GROUND_Y;
const vec3 kMeadow = vec3(0.40, 0.54, 0.31) * vec3(0.40, 0.54, 0.31);

float Hash(vec2 p) {
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}
float Noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(Hash(i), Hash(i + vec2(1.0, 0.0)), f.x),
               mix(Hash(i + vec2(0.0, 1.0)), Hash(i + vec2(1.0, 1.0)), f.x), f.y);
}
// Patches of lighter and darker grass, faded out where they would shrink below a pixel.
float Patches(vec2 p) {
    vec2 a = p / 9.0;
    vec2 b = p / 2.5;
    float fa = 1.0 - smoothstep(0.25, 0.8, length(fwidth(a)));
    float fb = 1.0 - smoothstep(0.25, 0.8, length(fwidth(b)));
    return (Noise(a) - 0.5) * 0.30 * fa + (Noise(b) - 0.5) * 0.14 * fb;
}

void main() {
    vec4 far = uInverseViewProjection * vec4(vClip, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCameraPosition);
    vec3 colour = SkyColour(dir);
    if (dir.y < -1e-4 && uCameraPosition.y > kGroundY) {
        float t = (kGroundY - uCameraPosition.y) / dir.y;
        vec3 hit = uCameraPosition + dir * t;
        vec3 albedo = kMeadow * (1.0 + Patches(hit.xz));
        colour = Hazed(SunLit(albedo, vec3(0.0, 1.0, 0.0)), t);
    }
    fragColor = vec4(sqrt(colour), 1.0);
}
)";

}  // namespace

Backdrop::~Backdrop() {
    if (vertexArray_ != 0) {
        glDeleteVertexArrays(1, &vertexArray_);
    }
}

bool Backdrop::Init(std::string& error) {
    std::string body = kFragmentBody;
    const std::string mark = "GROUND_Y";
    body.replace(body.find(mark), mark.size(), std::to_string(kGroundY));
    // The head has to lead with its version line, and the lighting source must precede the body,
    // which calls SkyColour, SunLit and Hazed.
    const std::string fragment = std::string(kFragmentHead) + LightingGlsl() + body;
    if (!program_.Build("backdrop", kVertexShader, fragment.c_str(), error)) {
        return false;
    }
    if (vertexArray_ == 0) {
        glGenVertexArrays(1, &vertexArray_);
    }
    uInverseViewProjection_ = program_.Uniform("uInverseViewProjection");
    uCameraPosition_ = program_.Uniform("uCameraPosition");
    return true;
}

void Backdrop::Draw(const CameraView& camera) {
    if (program_.Id() == 0) {
        return;
    }
    const glm::mat4 inverse = glm::inverse(camera.viewProjection);
    glUseProgram(program_.Id());
    glUniformMatrix4fv(uInverseViewProjection_, 1, GL_FALSE, glm::value_ptr(inverse));
    glUniform3fv(uCameraPosition_, 1, glm::value_ptr(camera.position));
    glBindVertexArray(vertexArray_);
    // The triangle's winding is no concern of the caller's culling.
    const GLboolean culling = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Depth writes are left on whatever the caller had set; only culling is put back as found.
    glDepthMask(GL_TRUE);
    if (culling == GL_TRUE) {
        glEnable(GL_CULL_FACE);
    }
    glBindVertexArray(0);
    glUseProgram(0);
}

}  // namespace render
