#pragma once
// The on-screen stick as data. Whatever feeds it (touch or mouse in the window, the autopilot or
// an input file in headless runs) calls SetInput with the raw stick vector, x right and y up, 1
// at the rim. The stored input is that vector with the other axis zeroed when `axisOptions` is
// "Horizontal" or "Vertical", then zero while its length is up to `deadZone`, and otherwise
// clamped to the unit circle (not rescaled past the dead zone). Horizontal() and Vertical() read
// it; a snapped axis reads -1, 0 or +1 by the sign of its value. Input() keeps the unsnapped
// vector, where a renderer draws the knob.
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Script.h"

namespace engine {

enum class JoystickAxes { Both, Horizontal, Vertical };

class Joystick : public Script {
public:
    float deadZone = 0.0f;
    bool snapX = false;
    bool snapY = false;
    std::string axisOptions = "Both";  // "Both", "Horizontal" or "Vertical"

    // A vector with a non-finite part is refused with an error and the input stays as it was.
    void SetInput(const Vec2& raw);
    // Lets go of the stick: the input is zero.
    void Release() { input_ = Vec2(0.0f); }

    float Horizontal() const;
    float Vertical() const;
    Vec2 Direction() const { return Vec2(Horizontal(), Vertical()); }
    Vec2 Input() const { return input_; }

    // The axes in use; Both when `axisOptions` holds an unknown name.
    JoystickAxes Axes() const;

    // Checks the authored fields: a negative or non-finite dead zone becomes 0 and an unknown
    // axis option "Both", each with an error naming the joystick.
    void onCreate() override;
    // A joystick that goes away lets go of its input.
    void onDeactivate() override { Release(); }

private:
    Vec2 input_{0.0f};
};

}  // namespace engine
