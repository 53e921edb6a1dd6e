/*
 * Keeps at most one clip playing and measures its time. Play(name) copies the chosen entry into
 * playing_, resets time_ and records the frame; onFrame then adds frame time and calls Stop once a
 * clip that does not loop reaches its duration. A null playing_ means that nothing plays, and
 * starting a clip replaces the current one without queueing or blending.
 */
#include "engine/ui/SimpleAnimation.h"

#include <cmath>

#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/core/Quote.h"
#include "engine/core/Time.h"

namespace engine {

const SimpleAnimationClip* SimpleAnimation::FindClip(const std::string& name) const {
    for (const SimpleAnimationClip& c : clips) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

bool SimpleAnimation::Play() {
    if (clip.empty()) {
        Log::Warning("SimpleAnimation of '" + GetEntity().Path() +
                     "': Play() without a default clip; nothing plays");
        return false;
    }
    return Play(clip);
}

bool SimpleAnimation::Play(const std::string& name) {
    const SimpleAnimationClip* found = FindClip(name);
    if (found == nullptr) {
        std::string known;
        for (const SimpleAnimationClip& c : clips) {
            known += (known.empty() ? "" : ", ") + c.name;
        }
        Log::Warning("SimpleAnimation of '" + GetEntity().Path() + "': no clip named " +
                     Quote(name) + " (clips: " + (known.empty() ? "none" : known) +
                     "); nothing plays");
        return false;
    }
    if (!IsActive()) {
        Log::Warning("SimpleAnimation of '" + GetEntity().Path() + "': clip " + Quote(name) +
                     " asked to play while the widget is inactive; nothing plays");
        return false;
    }
    // Replaced only after the name and active checks have passed, which is why a refused call
    // leaves the current clip running. The duration is corrected on this copy, so the entry in
    // clips keeps its value.
    playing_ = std::make_unique<SimpleAnimationClip>(*found);
    if (!std::isfinite(playing_->duration) || playing_->duration < 0.0f) {
        Log::Error("SimpleAnimation of '" + GetEntity().Path() + "': clip " + Quote(name) +
                   " has duration " + std::to_string(playing_->duration) + "; playing it as 0");
        // At 0, Phase() returns 0 instead of dividing, a clip that does not loop ends at its first
        // counted frame, and a looping one stays on until stopped.
        playing_->duration = 0.0f;
    }
    time_ = 0.0f;
    startFrame_ = Time::frameCount();
    return true;
}

void SimpleAnimation::Stop() {
    playing_.reset();
    time_ = 0.0f;
}

bool SimpleAnimation::IsPlaying(const std::string& name) const {
    return playing_ && playing_->name == name;
}

std::string SimpleAnimation::CurrentClip() const {
    return playing_ ? playing_->name : "";
}

float SimpleAnimation::Phase() const {
    if (!playing_ || playing_->duration <= 0.0f) {
        return 0.0f;
    }
    float p = time_ / playing_->duration;
    if (playing_->loop) {
        // Only the phase wraps, while time_ keeps growing across loops: at 1.25 s into a 0.5 s
        // clip, p is 2.5 and the phase 0.5.
        return p - std::floor(p);
    }
    return p > 1.0f ? 1.0f : p;
}

void SimpleAnimation::onActivate() {
    if (playOnActivate) {
        Play();
    }
}

void SimpleAnimation::onFrame() {
    // Started during this frame's hooks: its time counts from the next frame on.
    if (!playing_ || startFrame_ == Time::frameCount()) {
        return;
    }
    time_ += Time::deltaTime();
    // The tolerance absorbs the rounding of summed frame lengths (30 × 1/60 s ends 0.5 s).
    if (!playing_->loop && time_ + 1e-5f >= playing_->duration) {
        Stop();
    }
}

}  // namespace engine
