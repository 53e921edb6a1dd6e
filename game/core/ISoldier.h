#pragma once
// The damage interface of everything that takes hits: crowd characters and both kinds of leader.

namespace game {

class ISoldier {
public:
    virtual ~ISoldier() = default;
    // Hit points (the myHealth property).
    virtual int MyHealth() const = 0;
    virtual void SetMyHealth(int value) = 0;
    // One hit: one point off; the implementer runs its own death at zero.
    virtual void GetDamage() = 0;
    // True while the hit points are above zero.
    virtual bool IsAlive() const = 0;
};

}  // namespace game
