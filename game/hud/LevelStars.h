#pragma once
// The stars of a won level, by the level's own rule: the crowd the player's team holds at the win
// (its armed members, the count its scoreboard row shows) against the level's `targetCrowd`.
// A win earns the first star; half the target (divided as whole numbers) earns the second, the
// whole target the third. It sits next to the level's GameManager, which calls Award() when the
// level is won; the stars show on the level-complete panel through the display's SetStars.
#include "engine/core/Script.h"

namespace game {

class LevelStars : public engine::Script {
public:
    static constexpr int kStars = 3;
    // Below this a third and a half of the target are the same whole number, and a bare win
    // would light two stars on the display.
    static constexpr int kMinTargetCrowd = 4;

    // Armed members for all three stars.
    int targetCrowd = 30;

    // The stars (1 to 3) a win with `crowd` armed members earns against `target`.
    static int StarsFor(int crowd, int target);
    // The value handed to the display's SetStars(value, target) so that it lights exactly the
    // stars StarsFor gives: the display earns its stars at a third, a half and all of the
    // target, and a win always holds at least the third.
    static int DisplayValueFor(int crowd, int target);

    // Lights the stars for a win now, from the crowd of the player's team; logs a warning and
    // lights none without a player's leader or a display.
    void Award();
    // The stars of the last Award(); 0 before any.
    int Awarded() const { return awarded_; }

private:
    int awarded_ = 0;
};

}  // namespace game
