// Registers the rival leaders' scripts with the scene loader.
#include "engine/scene/TypeRegistry.h"
#include "game/ai/AICollectManager.h"
#include "game/ai/AIManager.h"
#include "game/ai/AIMovement.h"
#include "game/ai/EnemyAttackRadiusControl.h"
#include "game/ai/EnemyCombatState.h"
#include "game/ai/EnemyInfo.h"
#include "game/ai/ICollectListener.h"
#include "game/combat/Shoot.h"
#include "game/crowd/CharacterAnimationContoller.h"
#include "game/registry.h"
// identity includes: begin
#include "engine/ui/OffscreenIndicator.h"
#include "game/ai/AITeamManager.h"
#include "game/ai/AI_IndicatorManager.h"
#include "game/core/TeamMaster.h"
// identity includes: end

namespace game {

// Ties type and field names to the classes and their members. The names are plain strings, so
// renaming a C++ member does not change the name the loader knows, and changing a string does.
// Fields marked kRuntime include those the scripts fill in themselves, such as the references
// looked up in onCreate; the unmarked ones include authored settings such as the gun list.
void RegisterAiTypes() {
    engine::TypeRegistry& r = engine::TypeRegistry::Instance();
    // myHealth is overwritten in onBegin with the match's value, or 3 without a match, so a value
    // set earlier does not last. dieParticle may stay empty, because Die tests it before playing
    // it.
    r.Register<EnemyInfo>("EnemyInfo")
        .Field("myHealth", &EnemyInfo::myHealth, engine::kRuntime)
        .Field("dieParticle", &EnemyInfo::dieParticle);
    // WeReachedToBase is registered by name beside the fields, so its string has to be kept in
    // step with whatever refers to it.
    r.Register<AICollectManager>("AICollectManager")
        .Field("manager", &AICollectManager::manager, engine::kRuntime)
        .Field("colllectedList", &AICollectManager::colllectedList, engine::kRuntime)
        .Method("WeReachedToBase", &AICollectManager::WeReachedToBase);
    // Both speeds carry a declared range that starts at 0, which leaves negative values outside
    // it.
    r.Register<AIMovement>("AIMovement")
        .Field("currentTarget", &AIMovement::currentTarget)
        .Field("targetReached", &AIMovement::targetReached)
        .Field("rotateSpeed", &AIMovement::rotateSpeed, engine::Between(0, 1000))
        .Field("moveSpeed", &AIMovement::moveSpeed, engine::Between(0, 100))
        .Field("animationController", &AIMovement::animationController, engine::kRuntime)
        .Field("manager", &AIMovement::manager, engine::kRuntime)
        .Field("rb", &AIMovement::rb, engine::kRuntime);
    // currentState is not marked as runtime although EnemyAttackRadiusControl overwrites it at
    // volume events, so an authored value is just the state the leader starts with. The two
    // distances have declared ranges; the three people counts have none.
    r.Register<AIManager>("AIManager")
        .Field("currentState", &AIManager::currentState)
        .Field("minCollectPeople", &AIManager::minCollectPeople)
        .Field("minCollectPeopleForAggresion", &AIManager::minCollectPeopleForAggresion)
        .Field("countForAdvantage", &AIManager::countForAdvantage)
        .Field("myBase", &AIManager::myBase)
        .Field("radiusForAggression", &AIManager::radiusForAggression, engine::Between(0, 10000))
        .Field("attackRange", &AIManager::attackRange, engine::Between(0, 1000))
        .Field("attackRangeCollider", &AIManager::attackRangeCollider)
        .Field("movement", &AIManager::movement, engine::kRuntime)
        .Field("collectManager", &AIManager::collectManager, engine::kRuntime)
        .Field("combatStateScript", &AIManager::combatStateScript, engine::kRuntime)
        .Field("myMaster", &AIManager::myMaster, engine::kRuntime)
        .Field("currentGoodOpponent", &AIManager::currentGoodOpponent, engine::kRuntime)
        .Field("collectedCharacters", &AIManager::collectedCharacters, engine::kRuntime);
    // Neither field needs authoring: onCreate finds myManager on the entity or a parent, and the
    // enter and exit events fill and empty enemyMasters from an empty start.
    r.Register<EnemyAttackRadiusControl>("EnemyAttackRadiusControl")
        .Field("myManager", &EnemyAttackRadiusControl::myManager, engine::kRuntime)
        .Field("enemyMasters", &EnemyAttackRadiusControl::enemyMasters, engine::kRuntime);
    // shootScripts is the one field here not marked as runtime, and its order matters: GunIndexFor
    // picks entry 1 for Red, 2 for Purple and 3 for other names. ChooseGun reads it during
    // onCreate and does not look again, so the guns must be in place by then.
    r.Register<EnemyCombatState>("EnemyCombatState")
        .Field("targetTeamMaster", &EnemyCombatState::targetTeamMaster, engine::kRuntime)
        .Field("myMaster", &EnemyCombatState::myMaster, engine::kRuntime)
        .Field("attackRadiusControl", &EnemyCombatState::attackRadiusControl, engine::kRuntime)
        .Field("shootScript", &EnemyCombatState::shootScript, engine::kRuntime)
        .Field("animationController", &EnemyCombatState::animationController, engine::kRuntime)
        .Field("shootScripts", &EnemyCombatState::shootScripts)
        .Field("mastersList", &EnemyCombatState::mastersList, engine::kRuntime);
    // identity types: begin
    // The rival leader takes over the team leader's fields (registered with the core types).
    r.Register<AITeamManager>("AITeamManager")
        .Base<TeamMaster>()
        .Field("teamCharacters", &AITeamManager::teamCharacters)
        .Field("indicatorManager", &AITeamManager::indicatorManager, engine::kRuntime);
    // Both references come from a lookup on the script's own entity, so the indicator and the
    // leader script belong on that same entity. If either is missing, PeopleCountChanged returns
    // without writing a count.
    r.Register<AI_IndicatorManager>("AI_IndicatorManager")
        .Field("indicatorTarget", &AI_IndicatorManager::indicatorTarget, engine::kRuntime)
        .Field("aiTeamMaster", &AI_IndicatorManager::aiTeamMaster, engine::kRuntime);
    // identity types: end
}

}  // namespace game
