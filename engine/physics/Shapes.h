#pragma once
// World-space shapes of the physics world and the exact tests run on them: axis-aligned
// bounds, strict overlap (or nearness within a gap) and the push-out of a moving shape from a
// fixed one.
#include <cmath>

#include "engine/core/Math.h"

namespace engine {

enum class ShapeKind { Sphere, Box };

// Axis-aligned bounds; `min` <= `max` on every axis.
struct Aabb {
    Vec3 min{0.0f};
    Vec3 max{0.0f};
};

// Inclusive: boxes that only touch count, so the broad phase never loses a pair the exact
// test would keep.
inline bool AabbsOverlap(const Aabb& a, const Aabb& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// A sphere (`radius`) or an axis-aligned box (`half` extents) around its world centre.
struct Shape {
    ShapeKind kind = ShapeKind::Sphere;
    Vec3 centre{0.0f};
    float radius = 0.5f;
    Vec3 half{0.5f};
};

inline Vec3 ShapeHalfSize(const Shape& s) {
    return s.kind == ShapeKind::Sphere ? Vec3(s.radius) : s.half;
}

// Bounds grown by `margin` on every side.
inline Aabb ShapeBounds(const Shape& s, float margin) {
    Vec3 h = ShapeHalfSize(s) + Vec3(margin);
    return Aabb{s.centre - h, s.centre + h};
}

namespace shape_detail {

inline float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Squared distance from `p` to the box around `centre` with extents `half` (0 inside).
inline float BoxDistanceSq(const Vec3& p, const Vec3& centre, const Vec3& half) {
    Vec3 d = p - centre;
    Vec3 outside{std::fabs(d.x) - half.x, std::fabs(d.y) - half.y, std::fabs(d.z) - half.z};
    outside = Vec3(outside.x > 0.0f ? outside.x : 0.0f, outside.y > 0.0f ? outside.y : 0.0f,
                   outside.z > 0.0f ? outside.z : 0.0f);
    return Dot(outside, outside);
}

}  // namespace shape_detail

// Whether the surfaces of `a` and `b` are closer than `gap`. With a gap of 0 this is strict
// overlap: shapes that only touch (distance equal to the sum of radii) do not overlap. Boxes are
// near when they are closer than `gap` on every axis.
inline bool ShapesWithin(const Shape& a, const Shape& b, float gap) {
    using shape_detail::BoxDistanceSq;
    using shape_detail::Dot;
    if (a.kind == ShapeKind::Sphere && b.kind == ShapeKind::Sphere) {
        Vec3 d = a.centre - b.centre;
        float reach = a.radius + b.radius + gap;
        return Dot(d, d) < reach * reach;
    }
    if (a.kind == ShapeKind::Box && b.kind == ShapeKind::Box) {
        Vec3 d = a.centre - b.centre;
        return std::fabs(d.x) < a.half.x + b.half.x + gap &&
               std::fabs(d.y) < a.half.y + b.half.y + gap &&
               std::fabs(d.z) < a.half.z + b.half.z + gap;
    }
    const Shape& sphere = a.kind == ShapeKind::Sphere ? a : b;
    const Shape& box = a.kind == ShapeKind::Sphere ? b : a;
    float reach = sphere.radius + gap;
    return BoxDistanceSq(sphere.centre, box.centre, box.half) < reach * reach;
}

// How far and along which unit normal (pointing from `fixed` toward `moving`) `moving` must
// move to stop overlapping `fixed`. Depth 0 when they do not strictly overlap.
struct Penetration {
    Vec3 normal{0.0f};
    float depth = 0.0f;
};

namespace shape_detail {

inline float Sign(float v) {
    return v >= 0.0f ? 1.0f : -1.0f;
}

inline Vec3 Axis(int axis, float sign) {
    Vec3 n(0.0f);
    n[axis] = sign;
    return n;
}

// Index of the smallest of three values; ties go to the lower axis (x, then y, then z).
inline int SmallestAxis(const Vec3& v) {
    int axis = 0;
    if (v.y < v[axis]) {
        axis = 1;
    }
    if (v.z < v[axis]) {
        axis = 2;
    }
    return axis;
}

inline Penetration SphereFromSphere(const Shape& moving, const Shape& fixed) {
    Vec3 d = moving.centre - fixed.centre;
    float reach = moving.radius + fixed.radius;
    float distSq = Dot(d, d);
    if (!(distSq < reach * reach)) {
        return {};
    }
    float dist = std::sqrt(distSq);
    // Concentric spheres have no direction to go: push up, off the arena floor's side.
    Vec3 normal = dist > 0.0f ? d / dist : Vec3(0.0f, 1.0f, 0.0f);
    return {normal, reach - dist};
}

inline Penetration SphereFromBox(const Shape& sphere, const Shape& box) {
    Vec3 d = sphere.centre - box.centre;
    Vec3 closest = glm::clamp(d, -box.half, box.half);
    Vec3 diff = d - closest;
    float distSq = Dot(diff, diff);
    if (distSq > 0.0f) {
        if (!(distSq < sphere.radius * sphere.radius)) {
            return {};
        }
        float dist = std::sqrt(distSq);
        return {diff / dist, sphere.radius - dist};
    }
    // The centre is inside the box (or on its surface): leave through the nearest face.
    Vec3 faceDist = box.half - Vec3(std::fabs(d.x), std::fabs(d.y), std::fabs(d.z));
    int axis = SmallestAxis(faceDist);
    float depth = faceDist[axis] + sphere.radius;
    if (!(depth > 0.0f)) {
        return {};
    }
    return {Axis(axis, Sign(d[axis])), depth};
}

inline Penetration BoxFromBox(const Shape& moving, const Shape& fixed) {
    Vec3 d = moving.centre - fixed.centre;
    Vec3 overlap = moving.half + fixed.half - Vec3(std::fabs(d.x), std::fabs(d.y), std::fabs(d.z));
    if (!(overlap.x > 0.0f && overlap.y > 0.0f && overlap.z > 0.0f)) {
        return {};
    }
    int axis = SmallestAxis(overlap);
    return {Axis(axis, Sign(d[axis])), overlap[axis]};
}

}  // namespace shape_detail

inline Penetration Penetrate(const Shape& moving, const Shape& fixed) {
    using namespace shape_detail;
    if (moving.kind == ShapeKind::Sphere) {
        return fixed.kind == ShapeKind::Sphere ? SphereFromSphere(moving, fixed)
                                               : SphereFromBox(moving, fixed);
    }
    if (fixed.kind == ShapeKind::Box) {
        return BoxFromBox(moving, fixed);
    }
    // A box against a fixed sphere: the sphere's way out of the box, reversed.
    Penetration p = SphereFromBox(fixed, moving);
    p.normal = -p.normal;
    return p;
}

}  // namespace engine
