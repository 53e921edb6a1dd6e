#pragma once
// A body: dynamic (integrated from its velocity, optional gravity, stopped by the floor and
// walls) or kinematic (moved only by writing its position). Rotation is written directly and
// is frozen against physics by default. It moves its entity.
#include "engine/core/Math.h"
#include "engine/core/Script.h"

namespace engine {

class RigidBody : public Script {
public:
    bool isKinematic = false;
    bool useGravity = false;
    bool freezeRotation = true;
    float mass = 1.0f;
    Vec3 velocity{0.0f};

    Vec3 Velocity() const { return velocity; }
    void SetVelocity(const Vec3& v) { velocity = v; }
    bool IsKinematic() const { return isKinematic; }
    void SetKinematic(bool on) { isKinematic = on; }
    Vec3 Position() const { return GetEntity().Position(); }
    void SetPosition(const Vec3& p) { GetEntity().SetPosition(p); }
    Quat Rotation() const { return GetEntity().Rotation(); }
    void SetRotation(const Quat& q) { GetEntity().SetRotation(q); }

    void onActivate() override;
    void onDeactivate() override;

    // Set by the physics system while the body is in its world.
    uint32_t bodyId = ~0u;
};

}  // namespace engine
