/*
 * Keeps a fade as two values and two times, and works out the gain between them only when asked.
 */
#include "audio/GainRamp.h"

#include <cmath>

namespace audio {

void GainRamp::To(float target, double fullSeconds, double now) {
    const float from = At(now);
    from_ = from;
    to_ = target;
    start_ = now;
    // Going from 1 to 0.25 with 0.4 s for a full swing takes 0.3 s.
    end_ = now + std::fabs(static_cast<double>(target - from)) * std::fmax(fullSeconds, 0.0);
}

void GainRamp::Set(float value) {
    from_ = value;
    to_ = value;
    start_ = 0.0;
    end_ = 0.0;
}

float GainRamp::At(double now) const {
    // Tested first, so a ramp of no length gives its target and never divides by zero.
    if (now >= end_) {
        return to_;
    }
    if (now <= start_) {
        return from_;
    }
    const double t = (now - start_) / (end_ - start_);
    return static_cast<float>(from_ + (to_ - from_) * t);
}

}  // namespace audio
