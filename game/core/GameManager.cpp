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
    // The first entry equal to `target` as references compare. For a target that exists that
    // is the first entry with its liveness token (a token is its object's alone): the index
    // has it.
    const engine::Ref<engine::Entity> wanted(const_cast<engine::Entity*>(target));
    if (wanted) {
        return shotIndex_.FirstOf(shootedTargets, wanted.Token());
    }
    // No target, or one that is gone: equal to the first entry that is gone too.
    auto it = std::find_if(shootedTargets.begin(), shootedTargets.end(),
                           [](const engine::Ref<engine::Entity>& e) { return !e; });
    return it == shootedTargets.end() ? ShotTargetIndex::kNone
                                      : static_cast<size_t>(it - shootedTargets.begin());
}

void GameManager::AddShootedTarget(const engine::Ref<engine::Entity>& target) {
    shootedTargets.push_back(target);
    shotIndex_.Appended(shootedTargets);
    PruneShootedTargets();
}

bool GameManager::RemoveShootedTarget(const engine::Entity* target) {
    const size_t at = FindShootedTarget(target);
    if (at == ShotTargetIndex::kNone) {
        return false;
    }
    shotIndex_.Erase(shootedTargets, at);
    return true;
}

bool GameManager::IsShootedTarget(const engine::Entity* target) const {
    return FindShootedTarget(target) != ShotTargetIndex::kNone;
}

void GameManager::PruneShootedTargets() {
    if (shootedTargets.size() < pruneAt_) {
        return;
    }
    std::erase_if(shootedTargets, [](const engine::Ref<engine::Entity>& e) { return !e; });
    shotIndex_.Rebuild(shootedTargets);
    // Twice what is left: the pruning costs a constant share per shot, however long the match.
    pruneAt_ = std::max(kMinPruneSize, 2 * shootedTargets.size());
}

}  // namespace game
