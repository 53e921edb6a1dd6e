#pragma once
// Vectors, rotations and the game's vector helpers, with the engine's rules:
// +X right, +Y up, +Z forward (a left-handed view); angles in degrees where named so.
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Trig.h"

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// Red, green, blue, alpha as 32-bit floats; 0..1 is the usual range, an alpha of 1 or more
// draws fully opaque.
using Color = glm::vec4;

inline constexpr float kPi = 3.1415927f;
inline constexpr float kRad2Deg = 57.29578f;
inline constexpr float kDeg2Rad = 0.017453292f;
inline constexpr float kNormalizeEpsilon = 0.00001f;

inline const Vec3 kForward{0.0f, 0.0f, 1.0f};
inline const Vec3 kUp{0.0f, 1.0f, 0.0f};
inline const Vec3 kRight{1.0f, 0.0f, 0.0f};

inline float Magnitude(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
inline float Distance(const Vec3& a, const Vec3& b) {
    return Magnitude(a - b);
}

// Unit vector, or the zero vector for lengths up to 0.00001.
inline Vec3 Normalize(const Vec3& v) {
    float len = Magnitude(v);
    if (len > kNormalizeEpsilon) {
        return v / len;
    }
    return Vec3(0.0f);
}

// Moves from `current` toward `target` by at most `maxDistanceDelta`, stopping exactly on it.
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistanceDelta);

// Critically damped spring toward `target` (Game Programming Gems 4, "Critically Damped
// Ease-In/Ease-Out Smoothing"). `velocity` is carried between calls and updated.
Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime,
                float maxSpeed, float deltaTime);

// Rotation by `radians` about the unit vector `axis`.
Quat AngleAxis(float radians, const Vec3& axis);

// Spherical interpolation along the short arc; `t` is clamped to 0..1.
Quat Slerp(const Quat& a, const Quat& b, float t);

// Rotation from Euler angles in degrees: roll about Z first, then pitch about X, then yaw about Y.
Quat Euler(float x, float y, float z);
inline Quat Euler(const Vec3& e) {
    return Euler(e.x, e.y, e.z);
}
// Euler angles in degrees (each in 0..360) of a rotation, inverse of Euler().
Vec3 EulerAngles(const Quat& q);

// Yaw in degrees of a rotation: atan2(f.x, f.z) of its forward vector f.
float Yaw(const Quat& q);

inline Vec3 Rotate(const Quat& q, const Vec3& v) {
    return q * v;
}

inline float Clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Out-quad easing: fast start, gentle arrival.
inline float EaseOutQuad(float t) {
    return -t * (t - 2.0f);
}

inline bool IsFinite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace engine
