#pragma once
// Base of the collider components. A collider belongs to the nearest RigidBody on its entity or
// an ancestor; one without is static. A trigger reports overlaps; a solid one stops dynamic
// bodies (when static) and reports first contacts.
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace engine {

class RigidBody;

class Collider : public Script {
public:
    Vec3 center{0.0f};
    bool isTrigger = false;

    bool IsTrigger() const { return isTrigger; }
    Vec3 WorldCenter() const { return GetEntity().TransformPoint(center); }
    Ref<RigidBody> AttachedBody() const { return body_; }
    bool InWorld() const { return colliderId != ~0u; }

    // The collider's own switch, on unless turned off. A collider that is off is out of the
    // physics world, as one on an inactive entity is: turning it off ends its overlaps at once
    // (the other sides get their exits before the call returns, as when it leaves the world);
    // turning it on, while the collider is active, puts it back, and every overlap it is in at
    // the next step starts with an enter there, also one with a volume it stood in all along.
    // Off and on in one go is how a script has the volumes it stands in delivered again.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled_; }

    void onActivate() override;
    void onDeactivate() override;

    // Set by the physics system while the collider is in its world.
    uint32_t colliderId = ~0u;

protected:
    friend class PhysicsSystem;
    Ref<RigidBody> body_;

private:
    bool enabled_ = true;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;

    float Radius() const { return radius; }
    // Takes effect at the next physics step.
    void SetRadius(float r) { radius = r; }
    // radius × the largest component of the entity's world scale.
    float WorldRadius() const;
};

class BoxCollider : public Collider {
public:
    Vec3 size{1.0f};

    // Half the size scaled by the entity's world scale; the box stays axis-aligned in the world.
    Vec3 WorldHalfExtents() const;
};

}  // namespace engine
