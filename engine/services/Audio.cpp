/*
 * Filters the game's sound requests by settings, pause and distance, then hands what is left to
 * the device hooks a subclass supplies. An effect is sized, reported through Observe and started
 * only if no reason against it was found. Music is kept as a wanted name plus a flag for whether a
 * loop was handed to the device, so pause and the music switch can act on the loop without losing
 * the name. The recording subclass logs those hook calls for tests.
 */
#include "engine/services/Audio.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Height is ignored throughout. At distance 23 the fade is 1 - 13/26 = 0.5, squared to a volume of
// 0.25; a sound 8 units to the right pans 8/16 * 0.6 = 0.3.
AudioPlacement AudioPlacement::Place(const Vec3& listener, const Vec3& right,
                                     const Vec3& position) {
    AudioPlacement placed;
    const float dx = position.x - listener.x;
    const float dz = position.z - listener.z;
    const float distance = std::sqrt(dx * dx + dz * dz);
    // The finite test comes first because NaN fails both distance comparisons and would otherwise
    // leave the volume at 1.
    if (!std::isfinite(distance) || distance >= kFarDistance) {
        placed.volume = 0.0f;
        return placed;
    }
    if (distance > kNearDistance) {
        // A squared fade: it falls fast enough past the near ring that the far battles are a
        // murmur, and reaches zero at the far distance without a step.
        const float t = 1.0f - (distance - kNearDistance) / (kFarDistance - kNearDistance);
        placed.volume = t * t;
    }
    const float rx = right.x;
    const float rz = right.z;
    const float length = std::sqrt(rx * rx + rz * rz);
    // Dividing by the length lets `right` be of any size; a near-zero one keeps the pan at 0
    // instead of dividing by nothing.
    if (length > 1e-5f) {
        const float side = (dx * rx + dz * rz) / length;
        placed.pan = std::clamp(side / kPanDistance, -1.0f, 1.0f) * kMaxPan;
    }
    return placed;
}

Audio::~Audio() = default;

// The request only borrows its text, so an observer that keeps it must copy the name.
bool Audio::Observe(SoundRequest::Kind kind, std::string_view name, float volume,
                    std::string_view unheard) const {
    if (observer_) {
        observer_(SoundRequest{kind, name, volume, unheard});
    }
    return unheard.empty();
}

namespace {

// Why an effect asked for is not played before its placement; empty when it may be.
std::string_view EffectUnheard(bool soundOn, bool paused) {
    return !soundOn ? "sound off" : paused ? "paused" : "";
}

}  // namespace

void Audio::Play(std::string_view name, float volume) {
    // Written as a negation so that NaN is rejected too; the observer is not told of these calls.
    if (name.empty() || !(volume > 0.0f)) {
        return;
    }
    const float clamped = std::min(volume, 1.0f);
    if (Observe(SoundRequest::Kind::Effect, name, clamped, EffectUnheard(soundOn_, paused_))) {
        StartSound(SoundCue{std::string(name), clamped, 0.0f});
    }
}

void Audio::PlayAt(std::string_view name, const Vec3& position, float volume) {
    if (name.empty() || !(volume > 0.0f)) {
        return;
    }
    if (!hasListener_) {
        Play(name, volume);
        return;
    }
    const AudioPlacement placed = AudioPlacement::Place(listener_, right_, position);
    // The cap comes before the fade, so a volume above 1 does not carry further. The audibility
    // test below uses this product: 0.05 asked at distance 23 gives 0.0125 and is dropped.
    const float heard = std::min(volume, 1.0f) * placed.volume;
    std::string_view unheard = EffectUnheard(soundOn_, paused_);
    if (unheard.empty() && heard < AudioPlacement::kInaudible) {
        unheard = "too far";
    }
    if (Observe(SoundRequest::Kind::Effect, name, heard, unheard)) {
        StartSound(SoundCue{std::string(name), heard, placed.pan});
    }
}

void Audio::SetListener(const Vec3& position, const Vec3& right) {
    // Bad input keeps the last good listener, or none if there was none yet.
    if (!IsFinite(position) || !IsFinite(right)) {
        return;
    }
    hasListener_ = true;
    listener_ = position;
    right_ = right;
}

void Audio::StartMusic(std::string_view name) {
    if (name.empty()) {
        StopMusic();
        return;
    }
    if (music_ == name && loopPlaying_) {
        return;
    }
    music_ = std::string(name);
    Observe(SoundRequest::Kind::Music, music_, musicVolume_,
            !musicOn_ ? "music off"
            : paused_ ? "paused"
                      : "");
    if (LoopAudible()) {
        StartLoop(music_);
        loopPlaying_ = true;
    }
}

void Audio::StopMusic() {
    // Reported before the clear, while the name still exists.
    if (!music_.empty()) {
        Observe(SoundRequest::Kind::StopMusic, music_, 0.0f, "");
    }
    music_.clear();
    if (loopPlaying_) {
        StopLoop();
        loopPlaying_ = false;
    }
}

void Audio::SetMusicVolume(float share) {
    // A share that is not finite counts as full volume.
    const float clamped = std::isfinite(share) ? std::clamp(share, 0.0f, 1.0f) : 1.0f;
    if (clamped == musicVolume_) {
        return;
    }
    musicVolume_ = clamped;
    LoopVolume(clamped);
}

void Audio::PauseAll() {
    if (paused_) {
        return;
    }
    // loopPlaying_ stays set through a pause, so resuming releases the held loop rather than
    // restarting it.
    paused_ = true;
    Hold(true);
}

void Audio::ResumeAll() {
    if (!paused_) {
        return;
    }
    paused_ = false;
    Hold(false);
    // A loop asked for during the pause starts now.
    if (LoopAudible() && !loopPlaying_) {
        StartLoop(music_);
        loopPlaying_ = true;
    }
}

void Audio::SetSoundOn(bool on) {
    if (soundOn_ == on) {
        return;
    }
    // Switching back on replays nothing; dropped effects are gone.
    soundOn_ = on;
    if (!on) {
        StopSounds();
    }
}

void Audio::SetMusicOn(bool on) {
    if (musicOn_ == on) {
        return;
    }
    musicOn_ = on;
    // music_ is kept, so switching on can start the loop again; during a pause that is left to
    // ResumeAll.
    if (!on && loopPlaying_) {
        StopLoop();
        loopPlaying_ = false;
    } else if (LoopAudible() && !loopPlaying_) {
        StartLoop(music_);
        loopPlaying_ = true;
    }
}

std::vector<std::string> RecordingAudio::Sounds() const {
    std::vector<std::string> names;
    for (const Entry& e : entries) {
        if (e.kind == Entry::Kind::Sound) {
            names.push_back(e.cue.name);
        }
    }
    return names;
}

int RecordingAudio::Count(std::string_view name) const {
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [name](const Entry& e) {
        return e.kind == Entry::Kind::Sound && e.cue.name == name;
    }));
}

void RecordingAudio::StartSound(const SoundCue& cue) {
    entries.push_back({Entry::Kind::Sound, cue});
}

void RecordingAudio::StartLoop(const std::string& name) {
    // Replacing the name follows the StartLoop contract that another loop stops first, so no
    // StopLoop entry is logged for it.
    loop_ = name;
    entries.push_back({Entry::Kind::Loop, SoundCue{name}});
}

void RecordingAudio::StopLoop() {
    loop_.clear();
    entries.push_back({Entry::Kind::StopLoop, {}});
}

void RecordingAudio::Hold(bool held) {
    held_ = held;
    entries.push_back({held ? Entry::Kind::Hold : Entry::Kind::Release, {}});
}

void RecordingAudio::StopSounds() {
    entries.push_back({Entry::Kind::StopSounds, {}});
}

void RecordingAudio::LoopVolume(float share) {
    loopShare_ = share;
    entries.push_back({Entry::Kind::LoopVolume, SoundCue{"", share}});
}

}  // namespace engine
