/*
 * Keeps a burst as a start time and a length rather than a countdown: Play records both, and
 * IsPlaying and PlayTime compare them with the game clock when asked, so no per-frame update is
 * needed.
 */
#include "engine/anim/ParticleEffect.h"

#include <cmath>

#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {
namespace {
// Absorbs the rounding of summed frame lengths: 60 frames of 1/60 s end a 1 s burst.
constexpr double kTimeTolerance = 1e-6;
}  // namespace

void ParticleEffect::Play() {
    if (!IsActive()) {
        Log::Warning("ParticleEffect of '" + GetEntity().Path() +
                     "' asked to play while inactive; it does not play");
        return;
    }
    // A copy, so changing `duration` during a burst does not move its end.
    playDuration_ = duration;
    if (!std::isfinite(playDuration_) || playDuration_ < 0.0f) {
        Log::Error("ParticleEffect of '" + GetEntity().Path() + "': duration " +
                   std::to_string(duration) + " is not a number of 0 or more; playing it as 0");
        playDuration_ = 0.0f;
    }
    startTime_ = Time::timeAsDouble();
    playing_ = true;
    ++playCount_;
}

void ParticleEffect::Stop() {
    playing_ = false;
}

bool ParticleEffect::IsPlaying() const {
    // `playing_` stays true when a burst runs out; the clock ends it. Started at 2.0 with length
    // 1, it is over from 2.999999 on.
    return playing_ && Time::timeAsDouble() + kTimeTolerance < startTime_ + playDuration_;
}

float ParticleEffect::PlayTime() const {
    if (!IsPlaying()) {
        return 0.0f;
    }
    return static_cast<float>(Time::timeAsDouble() - startTime_);
}

void ParticleEffect::onActivate() {
    if (playOnActivate) {
        Play();
    }
}

}  // namespace engine
