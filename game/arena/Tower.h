#pragma once
// A team's base: a follower of this base's team that walks into its volume is armed here and
// announced to the match; the player's base flashes a positive word, a rival's tells its
// leader's collect script.
#include "engine/core/Script.h"

namespace game {

class TeamInfoes;

class Tower : public engine::Script {
public:
    TeamInfoes* teamInfo = nullptr;

    TeamInfoes* TeamInfo() const { return teamInfo; }

    void onVolumeEnter(engine::Collider& other) override;
    // Destroys the base's entity.
    void DestroyMe();

private:
    void CollectableInsideBase(engine::Collider& other);
};

}  // namespace game
