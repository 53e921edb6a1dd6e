/*
 * Turns the events of one pointer into a stick vector. Handle records where the finger landed and
 * where it is now, Knob limits that offset to the ring, Value divides it by the radius, and Feed
 * passes the result to a Joystick. Held keys are stored apart from the finger, so they steer again
 * as soon as it lifts.
 */
#include "engine/ui/FloatingJoystick.h"

#include <cmath>

#include "engine/ui/Joystick.h"

namespace engine {

void FloatingJoystick::SetRadius(float pixels) {
    if (std::isfinite(pixels) && pixels > 0.0f) {
        radius_ = pixels;
    }
}

bool FloatingJoystick::Handle(const PointerEvent& event) {
    if (!std::isfinite(event.position.x) || !std::isfinite(event.position.y)) {
        return false;
    }
    switch (event.phase) {
        case PointerPhase::Down:
            if (tracking_ && event.id != finger_) {
                return false;
            }
            // A Down of the finger already held (a lost Up) starts the stick over where it is.
            tracking_ = true;
            finger_ = event.id;
            center_ = event.position;
            fingerAt_ = event.position;
            return true;
        case PointerPhase::Move:
            if (!Tracks(event.id)) {
                return false;
            }
            fingerAt_ = event.position;
            return true;
        case PointerPhase::Up:
        case PointerPhase::Cancel:
            if (!Tracks(event.id)) {
                return false;
            }
            ReleaseAll();
            return true;
    }
    return false;
}

void FloatingJoystick::ReleaseAll() {
    tracking_ = false;
    // The held keys stay as they are, and finger_ may keep its old id because Tracks tests
    // tracking_ first.
    center_ = Vec2(0.0f);
    fingerAt_ = Vec2(0.0f);
}

void FloatingJoystick::SetKeys(bool left, bool right, bool up, bool down) {
    Vec2 v(static_cast<float>(right) - static_cast<float>(left),
           static_cast<float>(up) - static_cast<float>(down));
    // Right and up together give (1, 1), about 1.41 long, which becomes about (0.71, 0.71).
    if (v.x != 0.0f && v.y != 0.0f) {
        v *= 1.0f / std::sqrt(2.0f);
    }
    keys_ = v;
}

Vec2 FloatingJoystick::Knob() const {
    if (!tracking_) {
        return center_;
    }
    Vec2 offset = fingerAt_ - center_;
    const float length = std::sqrt(offset.x * offset.x + offset.y * offset.y);
    // With a radius of 96 and an offset of (192, 0), the factor is 0.5 and the knob stops 96
    // pixels from the centre.
    if (length > radius_) {
        offset *= radius_ / length;
    }
    return center_ + offset;
}

Vec2 FloatingJoystick::Value() const {
    if (!tracking_) {
        return keys_;
    }
    const Vec2 offset = (Knob() - center_) / radius_;
    const float length = std::sqrt(offset.x * offset.x + offset.y * offset.y);
    // At a radius of 96 this covers the first 14.4 pixels.
    if (length <= kDeadZone) {
        return Vec2(0.0f);
    }
    // The knob is clamped to the ring; rounding may leave it a hair past length 1.
    const float scale = length > 1.0f ? 1.0f / length : 1.0f;
    return Vec2(offset.x * scale, -offset.y * scale);
}

void FloatingJoystick::Feed(Joystick& stick) const {
    stick.SetInput(Value());
}

}  // namespace engine
