#pragma once
// The one light of the world, shared by every shader of the 3D pass so that all objects and the
// surroundings are lit alike: a sun (a directional light) and a hemisphere ambient (sky colour
// from above, ground colour from below), a haze that fades distant surfaces into the horizon's
// colour, and the sky's gradient. Colours are worked in linear light (gamma 2: squared in,
// square root out).

#include "engine/core/Math.h"

namespace render {

// Toward the sun, as kSunDirection in the shaders: blob shadows lean away from it.
inline engine::Vec3 SunDirection() {
    return engine::Vec3(0.3041f, 0.8687f, -0.3909f);
}

// GLSL ES 3.0 declarations: SunLit(albedo, normal) for a surface, Hazed(colour, distance) for
// its distance from the eye, SkyColour(direction) for a view direction; all in linear light.
inline const char* LightingGlsl() {
    return R"(
const vec3 kSunDirection = vec3(0.3041, 0.8687, -0.3909);  // toward the sun: (0.35, 1, -0.45)
const vec3 kSunColour = vec3(1.0, 0.96, 0.88) * 0.85;
const vec3 kSkyAmbient = vec3(0.34, 0.38, 0.46);
const vec3 kGroundAmbient = vec3(0.20, 0.19, 0.17);
const vec3 kZenith = vec3(0.30, 0.52, 0.82) * vec3(0.30, 0.52, 0.82);
const vec3 kHorizon = vec3(0.80, 0.87, 0.94) * vec3(0.80, 0.87, 0.94);
const float kHazeStart = 30.0;   // world units from the eye with no haze
const float kHazeLength = 140.0; // beyond it, the share of haze grows as 1 - exp(-d / length)

vec3 SunLit(vec3 albedo, vec3 n) {
    float diffuse = max(dot(n, kSunDirection), 0.0);
    vec3 ambient = mix(kGroundAmbient, kSkyAmbient, 0.5 + 0.5 * n.y);
    return albedo * (ambient + kSunColour * diffuse);
}

vec3 Hazed(vec3 colour, float distanceFromEye) {
    float haze = 1.0 - exp(-max(distanceFromEye - kHazeStart, 0.0) / kHazeLength);
    return mix(colour, kHorizon, haze);
}

vec3 SkyColour(vec3 direction) {
    float up = clamp(direction.y, 0.0, 1.0);
    return mix(kHorizon, kZenith, pow(up, 0.45));
}
)";
}

}  // namespace render
