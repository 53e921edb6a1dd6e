/*
 * Turns a tagged character that enters the base's volume into a member of the base's team,
 * provided both hold the same team asset. The entry callback filters by tag; the handler then
 * announces, retags and arms the character, and tells its state script. Only after that do the
 * paths split: the player's team gets sound and feedback, while another team's leader is told
 * through its collect script.
 */
#include "game/arena/Tower.h"

#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "game/ai/AICollectManager.h"
#include "game/core/GameManager.h"
#include "game/core/GameSounds.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/crowd/CharacterStateController.h"
#include "game/crowd/CharacterTeamManager.h"
#include "game/hud/UIManager.h"

namespace game {

void Tower::onVolumeEnter(engine::Collider& other) {
    if (other.GetEntity().CompareTag("CollectableCharacter")) {
        CollectableInsideBase(other);
    }
}

void Tower::CollectableInsideBase(engine::Collider& other) {
    engine::Entity& character = other.GetEntity();
    engine::Ref<CharacterStateController> state =
        character.GetComponent<CharacterStateController>();
    // A base without a team asset would take neutral characters (no team either) for its own.
    if (teamInfo == nullptr || !state || state->TeamInfo() != teamInfo) {
        return;
    }
    engine::Ref<GameManager> match = GameManager::Instance();
    if (match) {
        match->PeopleTeamed(&character);
    }
    // Replaces the tag that onVolumeEnter tests, so a character that keeps the team's name as its
    // tag is not announced and armed again on its next entry.
    character.SetTag(teamInfo->Name());
    engine::Ref<CharacterTeamManager> arming = character.GetComponent<CharacterTeamManager>();
    if (arming) {
        arming->AddToTeam(teamInfo);
    }
    if (state) {
        state->TowerCollectedMe();
    }
    if (teamInfo->team == Teams::Player) {
        GameSounds::Play(GameSounds::kArm);
        if (UIManager::instance) {
            UIManager::instance->StartFeedback(false, false);
        }
        return;
    }
    const engine::Ref<TeamMaster>& leader = teamInfo->TeamManager();
    if (leader) {
        engine::Ref<AICollectManager> collect = leader->GetComponentInChildren<AICollectManager>();
        if (collect) {
            collect->WeReachedToBase();
        }
    }
}

void Tower::DestroyMe() {
    GetScene().Destroy(GetEntity());
}

}  // namespace game
