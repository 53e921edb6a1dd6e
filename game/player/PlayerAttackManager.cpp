#include "game/player/PlayerAttackManager.h"

#include "game/crowd/CircleManager.h"

namespace game {

void PlayerAttackManager::onCreate() {
    circleManager = GetComponent<CircleManager>();
}

void PlayerAttackManager::PeopleStacked() {
    if (circleManager) {
        circleManager->SetCircleSize();
    }
}

void PlayerAttackManager::PeopleDied() {
    if (circleManager) {
        circleManager->SetCircleSize();
    }
}

}  // namespace game
