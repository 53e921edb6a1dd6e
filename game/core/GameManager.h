#pragma once
// The match script: one per level scene, reachable through Instance (the newest one wins). It
// holds the starting hit points, the parent of bullets, the list of entities fired at, and the
// event by which a team base announces an absorbed character. It announces the level start and
// ends the level once, won or lost.
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"
#include "engine/routine/Event.h"
#include "game/core/ShotList.h"

namespace game {

class GameManager : public engine::Script {
public:
    // The callback type of onPeopleTeamed: one argument, the absorbed character's entity.
    using OnPeopleTeamed = engine::Event<engine::Entity*>;

    // By reference: a caller that only tests or calls it copies no liveness token.
    static const engine::Ref<GameManager>& Instance() { return instance_; }
    static void SetInstance(engine::Ref<GameManager> manager) { instance_ = manager; }

    OnPeopleTeamed onPeopleTeamed;
    engine::Ref<engine::Entity> bulletSpawnParent;
    ShotList shootedTargets;
    int collectablesHealth = 3;
    int teamMastersHealth = 3;

    void onCreate() override;
    // Sends the game-started event with the stored "level".
    void onBegin() override;

    // The level is won: the level-complete sequence (controls hidden and "level" raised at once,
    // the panel 1.0 s later), the stars of the LevelStars script on this entity if it has one,
    // and the game-finished event, which carries the raised level. Only the first Win() or
    // Lose() of a level counts; later calls are ignored with an info line.
    void Win();
    // The level is lost: a negative feedback word, the level-failed sequence and the
    // game-finished event with the level unchanged. Only the first Win() or Lose() counts.
    void Lose();
    // Whether Win() or Lose() has ended this level.
    bool LevelEnded() const { return levelEnded_; }

    // Raises onPeopleTeamed with the absorbed member's entity (called by a team's base).
    void PeopleTeamed(engine::Entity* people);
    // Appends an entry of `target` to shootedTargets (a gun's shot at it), then prunes.
    void AddShootedTarget(const engine::Ref<engine::Entity>& target);
    // Removes one entry of `target` from shootedTargets (the first found); false when none.
    bool RemoveShootedTarget(const engine::Entity* target);
    bool IsShootedTarget(const engine::Entity* target) const;
    // Drops the entries of targets that are gone, once they may make up half of shootedTargets.
    // Every shot adds an entry and only a hit takes one out, so the shots at characters who die
    // first would pile up for the whole match; such an entry can never match a live target
    // again (every caller asks about one), and the live entries keep their order.
    void PruneShootedTargets();

private:
    // Marks the level ended; false (with an info line naming `call`) when it already was.
    bool EndLevel(const char* call);
    // The place of the first entry of shootedTargets equal to `target`, or ShotList::kNone.
    size_t FindShootedTarget(const engine::Entity* target) const;

    static inline engine::Ref<GameManager> instance_;
    bool levelEnded_ = false;
    // shootedTargets is pruned when it reaches this size.
    static constexpr size_t kMinPruneSize = 256;
    size_t pruneAt_ = kMinPruneSize;
};

}  // namespace game
