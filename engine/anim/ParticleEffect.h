#pragma once
// A burst of particles as data: Play() starts (or restarts) it, and it plays for `duration`
// seconds of game time; the renderer draws `burstCount` particles in `color` flying out from the
// entity over PlayTime() / Duration(). PlayCount() counts the plays so far, so a renderer (or a
// test) can tell a restart from a burst that is still going.
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/core/Script.h"

namespace engine {

class ParticleEffect : public Script {
public:
    float duration = 1.0f;
    engine::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    int burstCount = 12;
    bool playOnActivate = false;  // plays each time the entity becomes active

    // Starts the burst from its beginning, also when it is already playing. An effect that is not
    // active logs a warning and does not play. A duration that is negative or not finite plays as
    // 0 (over at once) with an error.
    void Play();
    void Stop();
    // True from Play for `duration` seconds of game time, until Stop or deactivation.
    bool IsPlaying() const;
    float Duration() const { return duration; }
    int PlayCount() const { return playCount_; }
    // Game seconds since the latest Play while it plays; 0 otherwise.
    float PlayTime() const;
    engine::Color Color() const { return color; }
    void SetColor(const engine::Color& c) { color = c; }

    void onActivate() override;
    void onDeactivate() override { Stop(); }

private:
    double startTime_ = 0.0;
    float playDuration_ = 0.0f;  // `duration` as it was at Play
    int playCount_ = 0;
    bool playing_ = false;
};

}  // namespace engine
