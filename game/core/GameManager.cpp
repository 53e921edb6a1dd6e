#include "game/core/GameManager.h"

#include "engine/core/Scene.h"

namespace game {

void GameManager::onCreate() {
    // The newest match script wins: an older one that still exists loses its script (its entity
    // stays).
    if (instance_ && instance_.Get() != this) {
        GetScene().Destroy(*instance_);
    }
    instance_ = engine::Ref<GameManager>(this);
}

void GameManager::PeopleTeamed(engine::Entity* people) { onPeopleTeamed.Raise(people); }

bool GameManager::RemoveShootedTarget(const engine::Entity* target) {
    for (auto it = shootedTargets.begin(); it != shootedTargets.end(); ++it) {
        if (*it == target) {
            shootedTargets.erase(it);
            return true;
        }
    }
    return false;
}

bool GameManager::IsShootedTarget(const engine::Entity* target) const {
    for (const auto& e : shootedTargets) {
        if (e == target) {
            return true;
        }
    }
    return false;
}

}  // namespace game
