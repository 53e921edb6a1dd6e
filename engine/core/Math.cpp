#include "engine/core/Math.h"

#include <algorithm>

namespace engine {

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistanceDelta) {
    Vec3 d = target - current;
    float dist = Magnitude(d);
    if (dist <= maxDistanceDelta || dist == 0.0f) {
        return target;
    }
    return current + d / dist * maxDistanceDelta;
}

Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime,
                float maxSpeed, float deltaTime) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float expFactor = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);

    Vec3 change = current - target;
    Vec3 originalTo = target;

    // Limit the distance the spring may close this step by the speed cap.
    float maxChange = maxSpeed * smoothTime;
    float changeLen = Magnitude(change);
    if (changeLen > maxChange && changeLen > 0.0f) {
        change = change / changeLen * maxChange;
    }
    Vec3 goal = current - change;

    Vec3 temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * expFactor;
    Vec3 output = goal + (change + temp) * expFactor;

    // Never overshoot the original target.
    Vec3 toOriginal = originalTo - current;
    Vec3 outToOriginal = output - originalTo;
    if (glm::dot(toOriginal, outToOriginal) > 0.0f) {
        output = originalTo;
        velocity = deltaTime > 0.0f ? (output - originalTo) / deltaTime : Vec3(0.0f);
    }
    return output;
}

Quat Slerp(const Quat& a, const Quat& b, float t) {
    t = Clamp01(t);
    if (t <= 0.0f) {
        return a;
    }
    if (t >= 1.0f) {
        // Land exactly on the goal, on a's side of the double cover.
        return glm::dot(a, b) < 0.0f ? -b : b;
    }
    // glm's slerp, on the engine's trigonometry.
    Quat z = b;
    float cosTheta = glm::dot(a, b);
    if (cosTheta < 0.0f) {
        z = -b;
        cosTheta = -cosTheta;
    }
    Quat q;
    if (cosTheta > 1.0f - glm::epsilon<float>()) {
        // Nearly the same rotation: sin(angle) would be next to zero; a straight blend is exact
        // enough.
        q = Quat(glm::mix(a.w, z.w, t), glm::mix(a.x, z.x, t), glm::mix(a.y, z.y, t),
                 glm::mix(a.z, z.z, t));
    } else {
        const float angle = Acos(cosTheta);
        q = (Sin((1.0f - t) * angle) * a + Sin(t * angle) * z) / Sin(angle);
    }
    return glm::normalize(q);
}

Quat AngleAxis(float radians, const Vec3& axis) {
    const float half = radians * 0.5f;
    return Quat(Cos(half), axis * Sin(half));
}

Quat Euler(float x, float y, float z) {
    Quat qy = AngleAxis(y * kDeg2Rad, kUp);
    Quat qx = AngleAxis(x * kDeg2Rad, kRight);
    Quat qz = AngleAxis(z * kDeg2Rad, kForward);
    return qy * qx * qz;
}

Vec3 EulerAngles(const Quat& q) {
    // Inverse of Euler() for the Y-X-Z order.
    Mat4 m = glm::mat4_cast(q);
    // Row/column layout of glm: m[col][row].
    float sinX = -m[2][1];
    sinX = std::clamp(sinX, -1.0f, 1.0f);
    float x = Asin(sinX);
    float y;
    float z;
    if (std::abs(sinX) < 0.9999f) {
        y = Atan2(m[2][0], m[2][2]);
        z = Atan2(m[0][1], m[1][1]);
    } else {
        y = Atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    auto wrap = [](float deg) {
        float r = std::fmod(deg, 360.0f);
        return r < 0.0f ? r + 360.0f : r;
    };
    return Vec3(wrap(x * kRad2Deg), wrap(y * kRad2Deg), wrap(z * kRad2Deg));
}

float Yaw(const Quat& q) {
    Vec3 f = q * kForward;
    return Atan2(f.x, f.z) * kRad2Deg;
}

}  // namespace engine
