#pragma once
// The floating virtual stick of the windowed game, on pointer events only (the window turns
// touches and the mouse into them). It appears where the thumb lands: the first pointer to go
// down (that no button took) becomes its finger and the stick's centre; while that finger moves
// the knob follows it, clamped to the ring of `Radius()` pixels; every other finger is ignored
// until it lifts. The stick vector is the knob's offset over the radius, x right and y up (screen
// y grows downward, so it is flipped), zero within the radial dead zone of kDeadZone of the
// radius (not rescaled past it, like engine::Joystick). The stick lets go (zero, hidden) when its
// finger lifts or is cancelled, and on ReleaseAll (focus lost: the touches under way are stale).
//
// With no finger on it, held keys (arrows or WASD, from the window) steer it: each held
// direction counts 1 on its axis, opposite keys cancel out, and a diagonal is scaled to length 1.
// A finger on the stick wins over the keys.
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/ui/PointerEvents.h"

namespace engine {

class Joystick;

class FloatingJoystick {
public:
    static constexpr float kDeadZone = 0.15f;
    static constexpr float kDefaultRadius = 96.0f;

    // A radius that is not a finite number above zero keeps the one in use.
    void SetRadius(float pixels);
    float Radius() const { return radius_; }

    // Returns true when the stick took the event (its own finger, or the one it starts with).
    bool Handle(const PointerEvent& event);
    // Forgets the finger under way: the stick is zero and hidden.
    void ReleaseAll();
    void SetKeys(bool left, bool right, bool up, bool down);

    // The stick vector: x right, y up, length 0 or in (kDeadZone, 1].
    Vec2 Value() const;
    // Sets `stick` to Value().
    void Feed(Joystick& stick) const;

    // What the HUD draws, in pixels: shown while a finger holds the stick.
    bool Visible() const { return tracking_; }
    Vec2 Center() const { return center_; }
    Vec2 Knob() const;
    bool Tracks(int64_t pointerId) const { return tracking_ && finger_ == pointerId; }

private:
    float radius_ = kDefaultRadius;
    bool tracking_ = false;
    int64_t finger_ = 0;
    Vec2 center_{0.0f};
    Vec2 fingerAt_{0.0f};
    Vec2 keys_{0.0f};
};

}  // namespace engine
