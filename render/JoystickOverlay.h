#pragma once
// Where the floating stick is drawn this frame, in pixels of the drawable (origin top left): the
// ring around `center` of `radius`, and the knob at `knob`. Filled from the input side's floating
// joystick; the HUD draws it only when `visible`.
#include "engine/core/Math.h"

namespace render {

struct JoystickOverlay {
    bool visible = false;
    engine::Vec2 center{0};
    engine::Vec2 knob{0};
    float radius = 0;
};

}  // namespace render
