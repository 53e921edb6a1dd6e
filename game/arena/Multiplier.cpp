/*
 * Hands soldiers to the leader that touches the gate, then removes the gate. onVolumeEnter filters
 * the collider by tag and resolves its leader, and Multiply does the rest: it works out the number
 * once, then creates, places and arms the soldiers one by one. The taken_ flag guards the span
 * between the first accepted touch and the gate's destruction.
 */
#include "game/arena/Multiplier.h"

#include <string>

#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/scene/SceneLoader.h"
#include "game/core/GameSounds.h"
#include "game/core/HeadsUpText.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/crowd/CharacterTeamManager.h"
#include "game/crowd/CircleManager.h"
#include "game/player/PlayerAttackManager.h"

namespace game {

void Multiplier::onCreate() {
    textManager = GetComponentInChildren<HeadsUpText>();
}

void Multiplier::onBegin() {
    if (textManager) {
        // Appended rather than "x" + ...: g++ 12 at -O3 reports a false overlap in the
        // prepending form (-Wrestrict), which -Werror builds refuse.
        std::string label = "x";
        label += std::to_string(multiplyWith);
        textManager->SetTextValue(label);
    }
}

void Multiplier::onVolumeEnter(engine::Collider& other) {
    engine::Entity& entity = other.GetEntity();
    if (!entity.CompareTag("CollectManager") && !entity.CompareTag("TeamMaster") &&
        !entity.CompareTag("AttackManager")) {
        return;
    }
    engine::Ref<TeamMaster> leader = entity.GetComponentInParent<TeamMaster>();
    // Covers a collider with no leader above it: searching down from the collider's parent also
    // finds a leader on a sibling entity.
    if (!leader && entity.Parent() != nullptr) {
        leader = entity.Parent()->GetComponentInChildren<TeamMaster>();
    }
    Multiply(leader);
}

void Multiplier::Multiply(const engine::Ref<TeamMaster>& _teamMaster) {
    // A leader touches a gate with several volumes at once, and two leaders may touch it in the
    // same step: only the first touch counts.
    if (taken_) {
        return;
    }
    if (!_teamMaster || _teamMaster->TeamInfo() == nullptr) {
        return;
    }
    if (soldierTemplate == nullptr) {
        engine::Log::Error("Multiplier on '" + GetEntity().Name() +
                           "': no soldierTemplate; the gate gives no soldiers and stays");
        return;
    }
    // Set after the checks, so a touch without a leader, team asset or template leaves the gate
    // open for a later one, and before the loop, so a touch during the spawning is refused.
    taken_ = true;
    if (_teamMaster->TeamInfo()->team == Teams::Player) {
        GameSounds::Play(GameSounds::kGate);
    }
    const int s = static_cast<int>(_teamMaster->CharacterList().size());
    // A crowd of 5 with factor 2 gets 10 - 5 + 1 = 6 new soldiers, and an empty crowd still gets
    // 1. The size is read before the loop, so soldiers joining meanwhile do not raise the number.
    const int count = s * multiplyWith - s + 1;
    for (int i = 0; i < count; ++i) {
        engine::Ref<engine::Entity> soldier = engine::Instantiate(soldierTemplate);
        if (!soldier) {
            break;  // the loader has logged why
        }
        // Without a slot the soldier stays where it was created but is still armed below.
        engine::Ref<engine::Entity> slot = _teamMaster->AddToFormation(soldier);
        if (slot) {
            soldier->SetPosition(slot->Position());
        }
        engine::Ref<CharacterTeamManager> arming = soldier->GetComponent<CharacterTeamManager>();
        if (arming) {
            arming->AddToTeam(_teamMaster->TeamInfo());
        }
        // The circle is resized after each soldier is armed; a leader without a
        // PlayerAttackManager skips this.
        engine::Ref<PlayerAttackManager> playerVolume =
            _teamMaster->GetComponentInChildren<PlayerAttackManager>();
        if (playerVolume && playerVolume->circleManager) {
            playerVolume->circleManager->SetCircleSize();
        }
    }
    // Also reached when the loop stopped early, so a gate that has been taken does not come back.
    GetScene().Destroy(GetEntity());
}

}  // namespace game
