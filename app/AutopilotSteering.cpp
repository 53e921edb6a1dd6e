/*
 * Answers the questions a bot asks before it steers: whether the leader can still act, who already
 * stands within recruiting reach, where the home tower is, and which stick position produces a
 * wanted world direction. Missing objects give a plain negative (false, an empty reference)
 * instead of a failure, so callers need no checks of their own.
 */
#include "app/AutopilotSteering.h"

#include <cmath>

#include "engine/core/Scene.h"
#include "engine/core/Trig.h"
#include "engine/physics/Collider.h"
#include "game/arena/Tower.h"
#include "game/core/GameManager.h"
#include "game/core/TeamMaster.h"
#include "game/player/PlayerAttackManager.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerMovement.h"

namespace app {

int LiveCount(const std::vector<engine::Ref<engine::Entity>>& list) {
    int n = 0;
    for (const engine::Ref<engine::Entity>& e : list) {
        if (e) {
            ++n;
        }
    }
    return n;
}

bool LeaderPlays(const engine::Ref<game::PlayerManager>& player,
                 const engine::Ref<game::TeamMaster>& leader) {
    if (!player || !leader || player->currentState == game::PlayerState::Die ||
        !player->GetEntity().ActiveInHierarchy()) {
        return false;
    }
    // Without a GameManager the level counts as still going on.
    engine::Ref<game::GameManager> match = game::GameManager::Instance();
    return !(match && match->LevelEnded());
}

RecruitingVolume::RecruitingVolume(const engine::Ref<game::PlayerManager>& player) {
    if (!player || !player->attackManager) {
        return;
    }
    engine::Ref<engine::SphereCollider> volume =
        player->attackManager->GetEntity().GetComponent<engine::SphereCollider>();
    // Returning here leaves `enabled_` false, and Holds then answers false for every character.
    if (!volume || !volume->IsEnabled()) {
        return;
    }
    enabled_ = true;
    center_ = volume->WorldCenter();
    radius_ = volume->WorldRadius();
}

bool RecruitingVolume::Holds(const engine::Entity& character) const {
    if (!enabled_) {
        return false;
    }
    engine::Ref<engine::SphereCollider> body = character.GetComponent<engine::SphereCollider>();
    if (!body || !body->IsEnabled()) {
        return false;
    }
    // Strictly less: with radii 2 and 0.5, centres exactly 2.5 apart merely touch and do not
    // count.
    return engine::Distance(center_, body->WorldCenter()) < radius_ + body->WorldRadius();
}

bool InsideRecruitingVolume(const engine::Ref<game::PlayerManager>& player,
                            const engine::Entity& character) {
    return RecruitingVolume(player).Holds(character);
}

engine::Ref<game::Tower> OwnBase(engine::Scene& scene,
                                 const engine::Ref<game::TeamMaster>& leader) {
    game::TeamInfoes* team = leader ? leader->TeamInfo() : nullptr;
    if (team != nullptr) {
        for (const engine::Ref<game::Tower>& tower : scene.FindObjectsOfType<game::Tower>()) {
            // Teams are matched by the identity of their info object, and the first tower found
            // wins.
            if (tower->TeamInfo() == team) {
                return tower;
            }
        }
    }
    return {};
}

engine::Vec2 StickFor(const engine::Vec3& direction,
                      const engine::Ref<game::PlayerMovement>& movement) {
    if (engine::Magnitude(direction) < 0.5f) {
        return engine::Vec2(0.0f);
    }
    float cameraYaw = 0.0f;
    if (movement && movement->cam) {
        cameraYaw = engine::EulerAngles(movement->cam->Rotation()).y;
    }
    // Yaw 0 is +z and 90 is +x. Running toward +x under a camera at yaw 90 gives a stick angle of
    // 0, which is the stick straight up, (0, 1).
    const float worldYaw = engine::Atan2(direction.x, direction.z) * engine::kRad2Deg;
    const float stickAngle = (worldYaw - cameraYaw) * engine::kDeg2Rad;
    // Sine and cosine make a full deflection however long `direction` was.
    return engine::Vec2(engine::Sin(stickAngle), engine::Cos(stickAngle));
}

}  // namespace app
