/*
 * Rates a win by the player's living members and has the display light the matching stars. Award
 * counts the crowd, keeps StarsFor's result and sends DisplayValueFor's value to SetStars, so a
 * changed threshold in one place must be matched in the others.
 */
#include "game/hud/LevelStars.h"

#include <algorithm>
#include <string>

#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "game/core/TeamMaster.h"
#include "game/hud/UIManager.h"
#include "game/player/PlayerManager.h"

namespace game {

int LevelStars::StarsFor(int crowd, int target) {
    int stars = 1;
    if (crowd >= target / 2) {
        ++stars;
    }
    if (crowd >= target) {
        ++stars;
    }
    return stars;
}

int LevelStars::DisplayValueFor(int crowd, int target) {
    // With a crowd of 4 and a target of 30 this gives 10, just enough for the display's first star
    // but below 15 for its second.
    return std::max(crowd, target / 3);
}

void LevelStars::Award() {
    engine::Ref<PlayerManager> player = GetScene().FindObjectOfType<PlayerManager>();
    engine::Ref<TeamMaster> leader =
        player ? player->GetEntity().GetComponent<TeamMaster>() : engine::Ref<TeamMaster>();
    if (!leader || !UIManager::instance) {
        engine::Log::Warning("LevelStars on '" + GetEntity().Path() +
                             "' finds no player's leader or no display; no stars are lit");
        return;
    }
    // Refs to destroyed members test false and are left out of the count.
    const int crowd = static_cast<int>(std::count_if(
        leader->CharacterList().begin(), leader->CharacterList().end(),
        [](const engine::Ref<engine::Entity>& member) { return static_cast<bool>(member); }));
    awarded_ = StarsFor(crowd, targetCrowd);
    UIManager::instance->SetStars(DisplayValueFor(crowd, targetCrowd), targetCrowd);
}

}  // namespace game
