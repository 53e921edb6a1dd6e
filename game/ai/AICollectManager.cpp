/*
 * Keeps the volume's list and the decision loop's list in step. An entering character is first
 * reported to the loop and then listed here. When the match announces a teamed character, the news
 * goes to the loop, whose TargetMissed calls back OnPeopleMissed to drop the entry; the event
 * listener does not touch the list itself.
 */
#include "game/ai/AICollectManager.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "game/ai/ICollectListener.h"
#include "game/core/GameManager.h"

namespace game {

void AICollectManager::onCreate() {
    manager = GetComponentInParent<ICollectListener>();
}

void AICollectManager::onActivate() {
    // Searched in the scene: the match script may not have set its singleton yet.
    engine::Ref<GameManager> match = GetScene().FindObjectOfType<GameManager>();
    if (match) {
        match->onPeopleTeamed.Add(this, &AICollectManager::PeopleTeamed);
        listenedMatch_ = match;
    }
}

void AICollectManager::onDeactivate() {
    engine::Ref<GameManager> match = GameManager::Instance();
    if (match) {
        match->onPeopleTeamed.Remove(this, &AICollectManager::PeopleTeamed);
    }
    // A match found by the search that is not the singleton keeps no dangling registration.
    if (listenedMatch_ && listenedMatch_ != match) {
        listenedMatch_->onPeopleTeamed.Remove(this, &AICollectManager::PeopleTeamed);
    }
    listenedMatch_ = engine::Ref<GameManager>();
}

void AICollectManager::onVolumeEnter(engine::Collider& other) {
    engine::Entity& entity = other.GetEntity();
    if (!entity.CompareTag("CollectableCharacter")) {
        return;
    }
    // AIManager's ReachedToTarget appends without looking for duplicates, so this test keeps a
    // character that leaves and re-enters from being counted twice. Once OnPeopleMissed has
    // dropped it, the same character can be reported again.
    const engine::Ref<engine::Entity> ref(&entity);
    if (std::find(colllectedList.begin(), colllectedList.end(), ref) != colllectedList.end()) {
        return;
    }
    if (manager) {
        manager->ReachedToTarget(&entity);
    }
    colllectedList.push_back(ref);
}

void AICollectManager::PeopleTeamed(engine::Entity* people) {
    if (manager) {
        manager->TargetMissed(people);
    }
}

void AICollectManager::OnPeopleMissed(engine::Entity* people) {
    const engine::Ref<engine::Entity> ref(people);
    auto it = std::find(colllectedList.begin(), colllectedList.end(), ref);
    if (it != colllectedList.end()) {
        colllectedList.erase(it);
    }
}

}  // namespace game
