#pragma once
// The player's crowd circle: sizes the recruiting and attack volume of the player's leader, and
// the flat circle sprite that shows it, by the number of formation rings in use.
#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace engine {
class SphereCollider;
}

namespace game {

class CircleFormationManager;

class CircleManager : public engine::Script {
public:
    // The circle sprite's entity.
    engine::Ref<engine::Entity> spriteRadius;
    // Volume radius added per ring in use.
    float radiusIncreaseAmount = 1.0f;
    // Sprite scale per unit of volume radius.
    float defaultCircleSize = 0.75f;
    // The volume's authored radius, read at onBegin.
    float defaultColliderRadius = 0.0f;
    engine::Ref<engine::SphereCollider> myCollider;
    engine::Ref<CircleFormationManager> circleManager;

    void onCreate() override;
    void onBegin() override;

    // Volume radius = the authored radius + rings in use × radiusIncreaseAmount; the sprite's
    // x and y scale follow it.
    void SetCircleSize();
};

}  // namespace game
