/*
 * Sizes a leader's circle from its formation: onCreate looks up the collider and formation,
 * onBegin stores the collider's starting radius, and SetCircleSize combines them. onBegin must
 * come before other calls to SetCircleSize, since the stored radius is 0 until then.
 */
#include "game/crowd/CircleManager.h"

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "game/crowd/CircleFormationManager.h"

namespace game {

void CircleManager::onCreate() {
    myCollider = GetComponent<engine::SphereCollider>();
    // The formation belongs to the leader: the parent entity or one of its descendants.
    engine::Entity* leader = GetEntity().Parent();
    if (leader != nullptr) {
        circleManager = leader->GetComponentInChildren<CircleFormationManager>();
    }
    if (!myCollider) {
        engine::Log::Warning("CircleManager on '" + GetEntity().Path() +
                             "' has no sphere volume to size");
    }
    if (!circleManager) {
        engine::Log::Warning("CircleManager on '" + GetEntity().Path() +
                             "' finds no formation on its parent; the circle keeps its size");
    }
}

void CircleManager::onBegin() {
    if (myCollider) {
        defaultColliderRadius = myCollider->Radius();
    }
    SetCircleSize();
}

void CircleManager::SetCircleSize() {
    const float rings = circleManager ? circleManager->GetCircleDistance() : 0.0f;
    // Starts from the stored radius, not the collider's current one, so repeated calls don't add
    // up. A stored radius of 2 with 3 rings at 1.0 gives 5, and a sprite scale of 0.75 × 5 = 3.75.
    const float radius = defaultColliderRadius + rings * radiusIncreaseAmount;
    if (myCollider) {
        myCollider->SetRadius(radius);
    }
    if (spriteRadius) {
        spriteRadius->SetLocalScale(
            engine::Vec3(defaultCircleSize * radius, defaultCircleSize * radius, 1.0f));
    }
}

}  // namespace game
