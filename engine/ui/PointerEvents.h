#pragma once
// A finger or the mouse on the screen, as the window reports it to the input logic: which
// pointer (a finger's id, or kMouseId for the mouse), what happened to it, and where, in pixels
// of the drawable with the origin at the top left (y grows downward).
#include <cstdint>

#include "engine/core/Math.h"

namespace engine {

enum class PointerPhase {
    Down,    // the finger touches, or the left mouse button goes down
    Move,    // a pointer that is down moves
    Up,      // it lifts
    Cancel,  // the system took it away (a gesture, a call): it counts as gone, not as lifted
};

struct PointerEvent {
    static constexpr int64_t kMouseId = -1;

    int64_t id = kMouseId;
    PointerPhase phase = PointerPhase::Down;
    Vec2 position{0.0f};
};

}  // namespace engine
