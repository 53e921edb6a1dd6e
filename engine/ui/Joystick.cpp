/*
 * Filters a raw stick vector into the stored input and reads it back per axis. onCreate repairs
 * the authored fields, SetInput drops the unused axis, applies the dead zone and limits the
 * length, and snapping happens only on reading. The axis name is parsed again on each SetInput, so
 * an edit to the field takes effect with the next input.
 */
#include "engine/ui/Joystick.h"

#include <cmath>

#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/core/Quote.h"

namespace engine {
namespace {

bool ParseAxes(const std::string& name, JoystickAxes& out) {
    if (name == "Both") {
        out = JoystickAxes::Both;
    } else if (name == "Horizontal") {
        out = JoystickAxes::Horizontal;
    } else if (name == "Vertical") {
        out = JoystickAxes::Vertical;
    } else {
        return false;
    }
    return true;
}

// Even 0.01 becomes 1, so it is the dead zone in SetInput that keeps a slight tilt at zero.
float Snap(float v) {
    if (v > 0.0f) {
        return 1.0f;
    }
    if (v < 0.0f) {
        return -1.0f;
    }
    return 0.0f;
}

}  // namespace

void Joystick::onCreate() {
    if (!std::isfinite(deadZone) || deadZone < 0.0f) {
        Log::Error("Joystick of '" + GetEntity().Path() + "': dead zone " +
                   std::to_string(deadZone) + " is not a number of 0 or more; using 0");
        deadZone = 0.0f;
    }
    JoystickAxes axes;
    if (!ParseAxes(axisOptions, axes)) {
        Log::Error("Joystick of '" + GetEntity().Path() + "': unknown axis option " +
                   Quote(axisOptions) + " (known: Both, Horizontal, Vertical); using Both");
        axisOptions = "Both";
    }
}

JoystickAxes Joystick::Axes() const {
    JoystickAxes axes = JoystickAxes::Both;
    // ParseAxes leaves its output alone for an unknown name, so the initial Both stands.
    ParseAxes(axisOptions, axes);
    return axes;
}

void Joystick::SetInput(const Vec2& raw) {
    if (!std::isfinite(raw.x) || !std::isfinite(raw.y)) {
        Log::Error("Joystick of '" + GetEntity().Path() + "': input (" + std::to_string(raw.x) +
                   ", " + std::to_string(raw.y) + ") refused; both axes must be finite");
        return;
    }
    // The other axis goes first, so that the dead zone and the rim apply to the axis in use.
    Vec2 v = raw;
    switch (Axes()) {
        case JoystickAxes::Horizontal:
            v.y = 0.0f;
            break;
        case JoystickAxes::Vertical:
            v.x = 0.0f;
            break;
        case JoystickAxes::Both:
            break;
    }
    // In double: the square of a huge finite float does not overflow there.
    double length = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y);
    // With a dead zone of 0.2 on the horizontal axis, (0.1, 0.9) is already (0.1, 0) here and
    // becomes zero, although the raw vector was long enough.
    if (length <= deadZone) {
        v = Vec2(0.0f);
    } else if (length > 1.0) {
        // For example, (3, 4) has length 5 and becomes (0.6, 0.8), keeping its direction.
        v = Vec2(static_cast<float>(v.x / length), static_cast<float>(v.y / length));
    }
    input_ = v;
}

float Joystick::Horizontal() const {
    return snapX ? Snap(input_.x) : input_.x;
}

float Joystick::Vertical() const {
    return snapY ? Snap(input_.y) : input_.y;
}

}  // namespace engine
