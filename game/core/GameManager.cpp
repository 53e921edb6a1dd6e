#include "game/core/GameManager.h"

#include <algorithm>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/services/Analytics.h"
#include "engine/store/Prefs.h"
#include "game/core/GameSounds.h"
#include "game/hud/LevelStars.h"
#include "game/hud/UIManager.h"

namespace game {

void GameManager::onCreate() {
    // The newest match script wins: an older one that still exists loses its script (its entity
    // stays).
    if (instance_ && instance_.Get() != this) {
        GetScene().Destroy(*instance_);
    }
    instance_ = engine::Ref<GameManager>(this);
}

void GameManager::onBegin() {
    engine::Engine& eng = engine::Engine::Current();
    eng.GetAnalytics().GameStarted(std::to_string(eng.Store().GetInt("level")));
    GameSounds::StartMusic();
}

bool GameManager::EndLevel(const char* call) {
    // The last rival's death can reach Win() twice (its death and the end of the attack on it);
    // a second end would raise the stored level again and report the level twice.
    if (levelEnded_) {
        engine::Log::Info(std::string("level already ended; ") + call + " ignored");
        return false;
    }
    levelEnded_ = true;
    return true;
}

void GameManager::Win() {
    if (!EndLevel("Win")) {
        return;
    }
    GameSounds::StopMusic();
    GameSounds::Play(GameSounds::kWin);
    if (UIManager::instance) {
        // Its first steps, which raise the stored level, run inside this call.
        StartRoutine(UIManager::instance->ActivateLevelCompletePanel(1.0f));
    }
    // The level's star rule, when it has one, lights the panel's stars for this win.
    if (engine::Ref<LevelStars> stars = GetComponent<LevelStars>()) {
        stars->Award();
    }
    engine::Engine& eng = engine::Engine::Current();
    eng.GetAnalytics().GameFinished(true, 0.0f, std::to_string(eng.Store().GetInt("level")),
                                    nullptr);
}

void GameManager::Lose() {
    if (!EndLevel("Lose")) {
        return;
    }
    GameSounds::StopMusic();
    GameSounds::Play(GameSounds::kLose);
    if (UIManager::instance) {
        UIManager::instance->StartFeedback(true, false);
    }
    if (UIManager::instance) {
        StartRoutine(UIManager::instance->ActivateLevelFailedPanel(1.0f));
    }
    engine::Engine& eng = engine::Engine::Current();
    eng.GetAnalytics().GameFinished(false, 0.0f, std::to_string(eng.Store().GetInt("level")),
                                    nullptr);
}

void GameManager::PeopleTeamed(engine::Entity* people) {
    onPeopleTeamed.Raise(people);
}

size_t GameManager::FindShootedTarget(const engine::Entity* target) const {
    // Equal as references compare: for a target that exists, its first entry; for none or a
    // target that is gone, the first entry that is gone too.
    return shootedTargets.FindFirst(
        engine::Ref<engine::Entity>(const_cast<engine::Entity*>(target)));
}

void GameManager::AddShootedTarget(const engine::Ref<engine::Entity>& target) {
    shootedTargets.push_back(target);
    PruneShootedTargets();
}

bool GameManager::RemoveShootedTarget(const engine::Entity* target) {
    const size_t at = FindShootedTarget(target);
    if (at == ShotList::kNone) {
        return false;
    }
    shootedTargets.Take(at);
    return true;
}

bool GameManager::IsShootedTarget(const engine::Entity* target) const {
    return FindShootedTarget(target) != ShotList::kNone;
}

void GameManager::PruneShootedTargets() {
    if (shootedTargets.size() < pruneAt_) {
        return;
    }
    shootedTargets.DropGone();
    // Twice what is left: the pruning costs a constant share per shot, however long the match.
    pruneAt_ = std::max(kMinPruneSize, 2 * shootedTargets.size());
}

}  // namespace game
