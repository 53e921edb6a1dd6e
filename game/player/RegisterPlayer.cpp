// Registers the player scripts with the scene loader.
#include "engine/scene/TypeRegistry.h"
#include "game/combat/Shoot.h"
#include "game/core/TeamMaster.h"
#include "game/crowd/CircleManager.h"
#include "game/player/CameraFollow.h"
#include "game/player/PlayerAnimationController.h"
#include "game/player/PlayerAttackManager.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerMovement.h"
#include "game/registry.h"

namespace game {

// The strings are the names given to the loader, separate from the C++ identifiers, so renaming a
// member does not by itself change them. `kRuntime` marks fields that the scripts fill or update
// themselves.
void RegisterPlayerTypes() {
    engine::TypeRegistry& r = engine::TypeRegistry::Instance();
    // `myHealth` is runtime because onBegin overwrites it with the match's value or 3.
    r.Register<PlayerManager>("PlayerManager")
        .Field("currentState", &PlayerManager::currentState, engine::kRuntime)
        .Field("dieParticle", &PlayerManager::dieParticle)
        .Field("animationController", &PlayerManager::animationController, engine::kRuntime)
        .Field("attackManager", &PlayerManager::attackManager, engine::kRuntime)
        .Field("teamMaster", &PlayerManager::teamMaster, engine::kRuntime)
        .Field("shootScript", &PlayerManager::shootScript, engine::kRuntime)
        .Field("myHealth", &PlayerManager::myHealth, engine::kRuntime);
    // No player script shown assigns `myAnimator`, so it has to come from the scene for the
    // setters to have an effect.
    r.Register<PlayerAnimationController>("PlayerAnimationController")
        .Field("myAnimator", &PlayerAnimationController::myAnimator);
    // The four fields are found in onCreate or kept by the volume events; the two methods are
    // registered by name so that they can be bound.
    r.Register<PlayerAttackManager>("PlayerAttackManager")
        .Field("currentTarget", &PlayerAttackManager::currentTarget, engine::kRuntime)
        .Field("targetMasters", &PlayerAttackManager::targetMasters, engine::kRuntime)
        .Field("circleManager", &PlayerAttackManager::circleManager, engine::kRuntime)
        .Field("playerManager", &PlayerAttackManager::playerManager, engine::kRuntime)
        .Method("PeopleStacked", &PlayerAttackManager::PeopleStacked)
        .Method("PeopleDied", &PlayerAttackManager::PeopleDied);
    // `rotateSpeed` defaults to 0, which makes the turn fraction 0: the leader would run without
    // turning. `joystick` may stay empty, since onCreate then searches the scene.
    r.Register<PlayerMovement>("PlayerMovement")
        .Field("joystick", &PlayerMovement::joystick)
        .Field("moveSpeed", &PlayerMovement::moveSpeed, engine::Between(0, 100))
        .Field("rotateSpeed", &PlayerMovement::rotateSpeed, engine::Between(0, 1000))
        .Field("cam", &PlayerMovement::cam, engine::kRuntime)
        .Field("rb", &PlayerMovement::rb, engine::kRuntime)
        .Field("playerManager", &PlayerMovement::playerManager, engine::kRuntime)
        .Field("animationController", &PlayerMovement::animationController, engine::kRuntime);
    // `offset` is measured in onBegin from the starting positions of camera and target, so placing
    // the two sets it. `followSpeed` caps the movement per step: 20 with a 0.02 s step allows 0.4
    // units, and the default 0 holds the camera still.
    r.Register<CameraFollow>("CameraFollow")
        .Field("target", &CameraFollow::target)
        .Field("followSpeed", &CameraFollow::followSpeed, engine::Between(0, 1000))
        .Field("offset", &CameraFollow::offset, engine::kRuntime)
        .Field("canFollow", &CameraFollow::canFollow)
        .Field("smoothVelocity", &CameraFollow::smoothVelocity, engine::kRuntime);
}

}  // namespace game
