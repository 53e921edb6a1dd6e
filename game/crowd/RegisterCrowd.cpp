// Registers the crowd scripts with the scene loader, and keeps crowd characters from pairing with
// each other in the physics world.
#include "engine/anim/Animator.h"
#include "engine/anim/ParticleEffect.h"
#include "engine/anim/SkinnedMeshRenderer.h"
#include "engine/physics/Collider.h"
#include "engine/scene/TypeRegistry.h"
#include "game/combat/Shoot.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/crowd/CharacterAnimationContoller.h"
#include "game/crowd/CharacterAttackManager.h"
#include "game/crowd/CharacterMovement.h"
#include "game/crowd/CharacterStateController.h"
#include "game/crowd/CharacterStates.h"
#include "game/crowd/CharacterTeamManager.h"
#include "game/crowd/CircleFormationManager.h"
#include "game/crowd/CircleManager.h"
#include "game/crowd/CrowdLayers.h"
#include "game/crowd/FormationLayer.h"
#include "game/crowd/FormationPosition.h"
#include "game/registry.h"

namespace game {

// The quoted names are the keys under which types, fields and methods are registered, separate
// from the C++ identifiers. Renaming a member in its class leaves its key unchanged, and changing
// a key also affects whatever refers to it by that string.
void RegisterCrowdTypes() {
    // Each state name is tied to a written number, not to the enumerator itself, so a reordered or
    // extended CharacterStates has to be matched here by hand.
    engine::RegisterEnum<CharacterStates>(
        {{"IdleState", 0}, {"FollowingState", 1}, {"CombatState", 2}, {"AttackState", 3}});
    // A slot is plain data inside a ring, so it is registered as a record, not as a script.
    // FormationLayer below holds a vector of these.
    engine::RegisterRecord<FormationPosition>("FormationPosition")
        .Field("formationTransform", &FormationPosition::formationTransform)
        .Field("character", &FormationPosition::character);
    engine::RegisterRecord<FormationLayer>("FormationLayer")
        .Field("formationList", &FormationLayer::formationList);

    engine::TypeRegistry& r = engine::TypeRegistry::Instance();
    r.Register<CircleFormationManager>("CircleFormationManager")
        .Field("characterRadiuses", &CircleFormationManager::characterRadiuses,
               engine::Between(0.1, 100))
        .Field("formationLayerList", &CircleFormationManager::formationLayerList, engine::kRuntime);
    // The three fields marked kRuntime are the ones CircleManager fills itself in onCreate and
    // onBegin. Neither factor's range goes below 0, so within these ranges more rings never make
    // the circle smaller.
    r.Register<CircleManager>("CircleManager")
        .Field("spriteRadius", &CircleManager::spriteRadius)
        .Field("radiusIncreaseAmount", &CircleManager::radiusIncreaseAmount,
               engine::Between(0, 100))
        .Field("defaultCircleSize", &CircleManager::defaultCircleSize, engine::Between(0, 100))
        .Field("defaultColliderRadius", &CircleManager::defaultColliderRadius, engine::kRuntime)
        .Field("myCollider", &CircleManager::myCollider, engine::kRuntime)
        .Field("circleManager", &CircleManager::circleManager, engine::kRuntime);
    // teamInfo has no kRuntime mark here, while the field of the same name in CharacterTeamManager
    // has one, so the two entries are not interchangeable. The two methods are registered by name
    // as well, which makes their strings part of what a rename has to cover.
    r.Register<CharacterStateController>("CharacterStateController")
        .Field("currentState", &CharacterStateController::currentState, engine::kRuntime)
        .Field("teamInfo", &CharacterStateController::teamInfo)
        .Field("movementScript", &CharacterStateController::movementScript, engine::kRuntime)
        .Field("attackManager", &CharacterStateController::attackManager, engine::kRuntime)
        .Field("animationController", &CharacterStateController::animationController,
               engine::kRuntime)
        .Field("dieParticles", &CharacterStateController::dieParticles)
        .Field("newDieParticle", &CharacterStateController::newDieParticle)
        .Field("isCollectedByPlayer", &CharacterStateController::isCollectedByPlayer)
        .Field("target", &CharacterStateController::target, engine::kRuntime)
        .Field("targetMaster", &CharacterStateController::targetMaster, engine::kRuntime)
        .Field("myHealth", &CharacterStateController::myHealth, engine::kRuntime)
        .Method("TowerCollectedMe", &CharacterStateController::TowerCollectedMe)
        .Method("BeginAttack", &CharacterStateController::BeginAttack);
    r.Register<CharacterTeamManager>("CharacterTeamManager")
        .Field("teamInfo", &CharacterTeamManager::teamInfo, engine::kRuntime)
        .Field("listIndex", &CharacterTeamManager::listIndex, engine::kRuntime)
        .Field("helmetSMRenderer", &CharacterTeamManager::helmetSMRenderer)
        .Field("bodySMRenderer", &CharacterTeamManager::bodySMRenderer)
        .Field("rifleObject", &CharacterTeamManager::rifleObject)
        .Field("animationController", &CharacterTeamManager::animationController, engine::kRuntime);
    // The key here is animationContoller, while CharacterStateController and CharacterTeamManager
    // register animationController. Each key matches its own class's member, so an entry copied
    // from one class to another needs its spelling checked.
    r.Register<CharacterMovement>("CharacterMovement")
        .Field("moveSpeed", &CharacterMovement::moveSpeed, engine::Between(0, 100))
        .Field("rotateSpeed", &CharacterMovement::rotateSpeed, engine::Between(0, 1000))
        .Field("animationContoller", &CharacterMovement::animationContoller, engine::kRuntime)
        .Field("stateController", &CharacterMovement::stateController, engine::kRuntime)
        .Field("target", &CharacterMovement::target, engine::kRuntime);
    r.Register<CharacterAnimationContoller>("CharacterAnimationContoller")
        .Field("myAnimator", &CharacterAnimationContoller::myAnimator, engine::kRuntime)
        .Field("isMoving", &CharacterAnimationContoller::isMoving, engine::kRuntime)
        .Field("isShooting", &CharacterAnimationContoller::isShooting, engine::kRuntime)
        .Method("Died", &CharacterAnimationContoller::Died);
    r.Register<CharacterAttackManager>("CharacterAttackManager")
        .Field("shootScript", &CharacterAttackManager::shootScript, engine::kRuntime);

    // Layer pairs are set by layer name for the whole run, not per character, so one call here
    // covers characters created later too. It uses nothing registered above.
    CrowdLayers::Apply();
}

}  // namespace game
