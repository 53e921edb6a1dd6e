#pragma once
// The script on a rival leader's collect volume (tagged "CollectManager"): reports every
// character tagged "CollectableCharacter" that enters the volume to the leader's decision loop
// once, keeps them in colllectedList, and makes the loop forget a character as soon as any base
// absorbs it.
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace game {

class GameManager;
class ICollectListener;

class AICollectManager : public engine::Script {
public:
    // The decision loop on this entity or its nearest parent that has one.
    engine::Ref<ICollectListener> manager;
    // Characters that entered the volume and that no base has absorbed since.
    std::vector<engine::Ref<engine::Entity>> colllectedList;

    void onCreate() override;
    void onActivate() override;
    void onDeactivate() override;
    void onVolumeEnter(engine::Collider& other) override;

    // Listener of GameManager.onPeopleTeamed: the decision loop forgets `people`.
    void PeopleTeamed(engine::Entity* people);
    // Called back by the decision loop: drops the first entry of `people`, if listed.
    void OnPeopleMissed(engine::Entity* people);
    // The base armed a follower of this team. Nothing else follows from it.
    virtual void WeReachedToBase() {}

private:
    // The match script this volume listens to, so that it can stop listening to the same one.
    engine::Ref<GameManager> listenedMatch_;
};

}  // namespace game
