#pragma once
// Small pieces shared by the bots that steer the joystick: distances in the ground plane, live
// counts, and the stick vector that runs the leader a given way.
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class Scene;
}

namespace game {
class PlayerManager;
class PlayerMovement;
class TeamMaster;
class Tower;
}  // namespace game

namespace app {

// The horizontal part of a vector: the leader only ever moves in the ground plane.
inline engine::Vec3 Flat(const engine::Vec3& v) {
    return engine::Vec3(v.x, 0.0f, v.z);
}

inline float FlatDistance(const engine::Vec3& a, const engine::Vec3& b) {
    return engine::Magnitude(Flat(a - b));
}

// The entries of `list` that still exist.
int LiveCount(const std::vector<engine::Ref<engine::Entity>>& list);

// Whether the player's leader is alive and active and the level goes on.
bool LeaderPlays(const engine::Ref<game::PlayerManager>& player,
                 const engine::Ref<game::TeamMaster>& leader);

// The player's recruiting volume as it stands, read once for a pass over many characters.
class RecruitingVolume {
public:
    explicit RecruitingVolume(const engine::Ref<game::PlayerManager>& player);
    // Whether `character` stands inside it (the physics' strict overlap of the two spheres),
    // where walking onto it recruits nobody.
    bool Holds(const engine::Entity& character) const;

private:
    bool enabled_ = false;
    engine::Vec3 center_{0.0f};
    float radius_ = 0.0f;
};

// The same for one character.
bool InsideRecruitingVolume(const engine::Ref<game::PlayerManager>& player,
                            const engine::Entity& character);

// The base of `leader`'s team in `scene`; none when it has no team or no base.
engine::Ref<game::Tower> OwnBase(engine::Scene& scene, const engine::Ref<game::TeamMaster>& leader);

// The stick vector that runs the leader along the world `direction` (zero for a direction
// shorter than 0.5): the leader runs at the camera's yaw plus the stick's angle from "up" toward
// "right", the camera being the one `movement` steers by (yaw 0 without one).
engine::Vec2 StickFor(const engine::Vec3& direction,
                      const engine::Ref<game::PlayerMovement>& movement);

}  // namespace app
