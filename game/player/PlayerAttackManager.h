#pragma once
// The script on the player's attack volume, a child of the player's leader that also carries the
// crowd circle. The volume recruits neutral characters for the player's team, and this script
// relays the crowd's changes to the circle.
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace game {

class CircleManager;

class PlayerAttackManager : public engine::Script {
public:
    // The crowd circle on the same entity.
    engine::Ref<CircleManager> circleManager;

    void onCreate() override;

    // A neutral character joined the player's team through this volume: the circle is resized.
    void PeopleStacked();
    // A member of the player's team died: the circle is resized.
    void PeopleDied();
};

}  // namespace game
