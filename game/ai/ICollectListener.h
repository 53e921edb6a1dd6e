#pragma once
// What a rival leader's collect volume tells the leader's decision loop: a character tagged
// "CollectableCharacter" has entered the volume, or a base has absorbed a character, which the
// loop then forgets. The decision loop implements it and is found on the volume's entity or its
// nearest parent that has one.
namespace engine {
class Entity;
}

namespace game {

class ICollectListener {
public:
    virtual ~ICollectListener() = default;
    // A collectable character entered the collect volume.
    virtual void ReachedToTarget(engine::Entity* target) = 0;
    // A base absorbed `people`; the loop drops it from what it carries and aims at.
    virtual void TargetMissed(engine::Entity* people) = 0;
};

}  // namespace game
