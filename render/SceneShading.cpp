/*
 * Builds one GL program for each way a batch of the 3D pass can be shaded, from a single vertex
 * and a single fragment source that preprocessor defines cut down to each variant. Init joins the
 * pieces and compiles them all. For each view, Begin stores the camera and marks every program as
 * not yet holding it; Use then switches programs and sends the camera to each the first time it is
 * used. The remembered current variant spares repeated switches, so it has to be invalidated
 * whenever other code changes the GL program.
 */
#include "render/SceneShading.h"

#include <glm/gtc/type_ptr.hpp>

#include "render/Lighting.h"
#include "render/PeopleMeshes.h"

namespace render {
namespace {

// Locations 2 to 5 are the four columns of the model matrix. The attribute numbers have to agree
// with the vertex layout that the meshes and the instance buffer are bound with. Only the posed
// variants declare the limb inputs, so the rigid ones do no work for them.
const char* const kVertexHead = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec4 aColor;
layout(location = 8) in vec4 aPaint;  // the vertex's own colour and its share of aColor
#ifdef POSED
// A person's limbs (render/CharacterPose.h): the cosines and sines of the left leg's swing, the
// right and the left arm's swing and the left arm's turn inward.
layout(location = 7) in vec4 aPoseCos;
layout(location = 10) in vec4 aPoseSin;
layout(location = 9) in float aPart;  // which limb the vertex belongs to
#endif
uniform mat4 uViewProjection;
out vec3 vWorld;
FLAT out vec3 vNormal;
FLAT out vec4 vColor;
out vec3 vLocal;
)";

// Part 0 stays unposed, 1 and 2 are the left and right leg, 3 is the left arm and any other value
// the right arm. Both legs share one angle: the right one negates the sine, so it swings back as
// far as the left swings forward. The scale division for normals works out as follows: a column of
// length 2 gives 1/4, and multiplying by the matrix brings that to 1/2, the inverse of the scale.
// A paint alpha of 0 keeps the vertex's own colour, and 1 multiplies it fully by the instance's.
const char* const kVertexBody = R"(
#ifdef POSED
// Turns `v` by the angle whose cosine and sine are `cs`.
vec2 Turn(vec2 v, vec2 cs) {
    return vec2(v.x * cs.x - v.y * cs.y, v.x * cs.y + v.y * cs.x);
}
#endif

void main() {
    vec3 position = aPosition;
    vec3 normal = aNormal;
#ifdef POSED
    // One limb per vertex: the joint it turns about, its turn out to the side (in x, y) and then
    // forward (in z, y), picked by selects rather than indexed arrays, which a software
    // rasteriser runs slowly per vertex.
    int part = int(aPart + 0.5);
    if (part != 0) {
        bool leg = part <= 2;
        bool left = part == 1 || part == 3;
        vec3 joint = leg ? (left ? kHipLeft : kHipRight) : (left ? kShoulderLeft : kShoulderRight);
        vec2 pitch = leg ? vec2(aPoseCos.x, left ? aPoseSin.x : -aPoseSin.x)
                         : (left ? vec2(aPoseCos.z, aPoseSin.z) : vec2(aPoseCos.y, aPoseSin.y));
        vec2 roll = leg ? vec2(1.0, 0.0)
                        : (left ? vec2(aPoseCos.w, aPoseSin.w)
                                : vec2(cos(kRightArmRoll), sin(kRightArmRoll)));
        vec3 r = aPosition - joint;
        r.xy = Turn(r.xy, roll);
        normal.xy = Turn(normal.xy, roll);
        r.zy = Turn(r.zy, pitch);
        normal.zy = Turn(normal.zy, pitch);
        position = joint + r;
    }
#endif
    vLocal = aPosition;
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(position, 1.0);
    // Model matrices are rotation times scale, so dividing by the squared column lengths gives
    // the inverse transpose for the normals without a per-instance normal matrix.
    mat3 m = mat3(model);
    vec3 inv = vec3(1.0 / max(dot(m[0], m[0]), 1e-8), 1.0 / max(dot(m[1], m[1]), 1e-8),
                    1.0 / max(dot(m[2], m[2]), 1e-8));
    vNormal = m * (normal * inv);
    vWorld = world.xyz;
    vec4 tint = clamp(aColor, 0.0, 1.0);
    vColor = vec4(mix(aPaint.rgb, aPaint.rgb * tint.rgb, aPaint.a), tint.a);
    gl_Position = uViewProjection * world;
}
)";

// The float precision has to be stated before any float is declared, because GLSL ES has no
// default for it in fragment shaders. FLAT must expand to the same qualifier here as in the vertex
// shader, or the two stages do not link.
const char* const kFragmentHead = R"(
precision highp float;
uniform vec3 uCameraPosition;
FLAT in vec4 vColor;
#ifdef SHADOW
in vec3 vLocal;
#else
in vec3 vWorld;
FLAT in vec3 vNormal;
#endif
#ifdef SOFT_RING
in vec3 vLocal;
#endif
out vec4 fragColor;
)";

// Colours are squared on the way in and square-rooted on the way out, so light is added in linear
// space: 0.5 becomes 0.25, is lit, and an unchanged 0.25 comes back as 0.5. A 10-unit grid line
// brightens the floor by 1.35 and a 2-unit line by 1.175; fwidth keeps both about a pixel wide at
// any distance. The shadow takes no light at all: with an instance alpha of 0.55 it is 0.55 dark
// up to r = 0.45, 0.275 at r = 0.725 and 0 at the rim.
const char* const kFragmentBody = R"(
#ifdef SOFT_RING
const float kSoftRingFill = 0.2;  // the fill's share of the band's opacity

// The soft ring's coverage at a point of its quad: a band at the rim in the full colour, soft on
// both sides, and a faint fill inside it so the covered ground reads as one area; nothing beyond
// the rim, so the quad's corners never show.
float SoftRing(vec2 p) {
    float r = length(p) * 2.0;  // 0 at the centre, 1 on the rim
    float edge = max(fwidth(r), 1e-4);
    float outside = smoothstep(1.0 - 0.06 - edge, 1.0, r);
    float band = smoothstep(0.62, 0.84, r);
    return (kSoftRingFill + (1.0 - kSoftRingFill) * band) * (1.0 - outside);
}
#endif

#ifdef GRID
float GridLine(vec2 p, float step) {
    vec2 c = p / step;
    vec2 d = abs(fract(c - 0.5) - 0.5) / max(fwidth(c), vec2(1e-4));
    return 1.0 - min(min(d.x, d.y), 1.0);
}
#endif

void main() {
#ifdef SHADOW
    // Evenly dark under the feet, fading out over the outer half to nothing at the rim.
    float r = length(vLocal.xz) * 2.0;
    float fade = 1.0 - smoothstep(0.45, 1.0, r);
    fragColor = vec4(0.0, 0.0, 0.0, clamp(vColor.a, 0.0, 1.0) * fade);
#else
    vec3 n = normalize(vNormal);
    vec3 albedo = clamp(vColor.rgb, 0.0, 1.0);
    albedo *= albedo;  // to linear light (gamma 2)
#ifdef GRID
    float line = max(GridLine(vWorld.xz, 2.0) * 0.5, GridLine(vWorld.xz, 10.0));
    albedo *= 1.0 + 0.35 * line;
#endif
    vec3 toEye = uCameraPosition - vWorld;
    float edge = 1.0 - max(dot(n, normalize(toEye)), 0.0);
    float rim = edge * edge * edge * 0.18;
    vec3 lit = Hazed(SunLit(albedo, n) + vec3(rim), length(toEye));
    float alpha = clamp(vColor.a, 0.0, 1.0);
#ifdef SOFT_RING
    alpha *= SoftRing(vLocal.xy);
#endif
    fragColor = vec4(sqrt(lit), alpha);
#endif
}
)";

// Each define string ends in a newline, since the text is pasted straight in front of further
// preprocessor lines.
struct VariantSource {
    const char* name;
    const char* vertexDefines;
    const char* fragmentDefines;
};

// The rows must stand in the order of SceneShading::Variant: Init builds program i from row i, and
// Use picks a program by the enum's value.
constexpr std::array<VariantSource, SceneShading::kVariantCount> kVariants = {{
    {"scene (lit)", "", ""},
    {"scene (posed)", "#define POSED\n", ""},
    {"scene (posed, flat)", "#define POSED\n#define FLAT flat\n", "#define FLAT flat\n"},
    {"scene (ground)", "", "#define GRID\n"},
    {"scene (soft ring)", "", "#define SOFT_RING\n"},
    {"scene (shadow)", "", "#define SHADOW\n"},
}};

}  // namespace

// Stops at the first variant that fails to build and returns false with the later programs
// unbuilt, so drawing may start only after it returns true.
bool SceneShading::Init(std::string& error) {
    current_ = kVariantCount;
    for (size_t i = 0; i < programs_.size(); ++i) {
        const VariantSource& v = kVariants[i];
        // FLAT, the interpolation of the normal and the colour, is empty (smooth) unless the
        // variant defines it.
        const std::string vertex = std::string("#version 300 es\n") + v.vertexDefines +
                                   "#ifndef FLAT\n#define FLAT\n#endif\n" + FigureJointsGlsl() +
                                   kVertexHead + kVertexBody;
        // The version line has to come first and the defines before the code that tests them. The
        // lighting functions go between head and body: after the precision statement they depend
        // on, and before main, which calls them.
        const std::string fragment = std::string("#version 300 es\n") + v.fragmentDefines +
                                     "#ifndef FLAT\n#define FLAT\n#endif\n" + kFragmentHead +
                                     LightingGlsl() + kFragmentBody;
        Program& p = programs_[i];
        if (!p.program.Build(v.name, vertex.c_str(), fragment.c_str(), error)) {
            return false;
        }
        p.viewProjection = p.program.Uniform("uViewProjection");
        // The shadow variant never reads the camera position, so the GL compiler may drop that
        // uniform. Its location is then -1, which glUniform silently ignores.
        p.cameraPosition = p.program.Uniform("uCameraPosition");
    }
    return true;
}

void SceneShading::Begin(const CameraView& camera) {
    camera_ = camera;
    for (Program& p : programs_) {
        p.viewSet = false;
    }
    // Without this reset, Use would return early for the variant that was already current, and
    // that one would go on drawing with the previous view.
    current_ = kVariantCount;
}

// Takes a real variant only: kVariantCount means "none" and has no program behind it.
void SceneShading::Use(Variant variant) {
    if (variant == current_) {
        return;
    }
    Program& p = programs_[static_cast<size_t>(variant)];
    glUseProgram(p.program.Id());
    // Uniform values belong to the program object and survive a switch to another, so one upload
    // per Begin is enough. It has to follow glUseProgram, because glUniform writes to the program
    // in use.
    if (!p.viewSet) {
        glUniformMatrix4fv(p.viewProjection, 1, GL_FALSE, glm::value_ptr(camera_.viewProjection));
        glUniform3fv(p.cameraPosition, 1, glm::value_ptr(camera_.position));
        p.viewSet = true;
    }
    current_ = variant;
}

}  // namespace render
