/*
 * Books sounds onto a fixed set of voices by comparing stored end times with the caller's clock,
 * so nobody reports when a sound finishes. AddSound grows the rules and the per-sound states
 * together, so one id indexes both. Admit changes state only once every check has passed, so a
 * refusal leaves no trace.
 */
#include "engine/services/VoiceLimiter.h"

#include <algorithm>

namespace engine {

// A negative count becomes zero voices, and Admit then refuses every request.
VoiceLimiter::VoiceLimiter(int voices) : voices_(static_cast<size_t>(std::max(voices, 0))) {}

int VoiceLimiter::AddSound(const VoiceRule& rule) {
    rules_.push_back(rule);
    sounds_.push_back({});
    return static_cast<int>(rules_.size()) - 1;
}

int VoiceLimiter::Playing(int sound, double now) const {
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [&](const Voice& v) {
        return v.sound == sound && v.end > now;
    }));
}

VoiceLimiter::Admission VoiceLimiter::Admit(int sound, double now, double length) {
    Admission refused;
    if (sound < 0 || sound >= SoundCount()) {
        return refused;
    }
    const VoiceRule& rule = rules_[static_cast<size_t>(sound)];
    SoundState& state = sounds_[static_cast<size_t>(sound)];
    // Without `started`, a first request at time 0 would fall inside the interval of a start that
    // never happened.
    if (state.started && now - state.lastStart < rule.minInterval) {
        return refused;
    }
    if (Playing(sound, now) >= rule.maxVoices) {
        return refused;
    }
    int chosen = -1;
    for (size_t i = 0; i < voices_.size(); ++i) {
        if (voices_[i].end <= now) {
            chosen = static_cast<int>(i);
            break;
        }
    }
    Admission admitted;
    if (chosen < 0) {
        // Every voice is busy: a voice of the lowest priority below this sound's gives way, the
        // oldest of them.
        int chosenPriority = rule.priority;
        for (size_t i = 0; i < voices_.size(); ++i) {
            const Voice& v = voices_[i];
            // A busy voice holds a real id: the -1 from StopAll comes with an end that already
            // counts as free.
            const int priority = rules_[static_cast<size_t>(v.sound)].priority;
            // For a request of priority 2 over voices of priority 1, 0 and 0 started at 5, 7 and
            // 6, the choice moves from the first to the second to the third.
            if (priority > chosenPriority || (priority == chosenPriority && chosen < 0)) {
                continue;
            }
            if (chosen < 0 || priority < chosenPriority ||
                v.start < voices_[static_cast<size_t>(chosen)].start) {
                chosen = static_cast<int>(i);
                chosenPriority = priority;
            }
        }
        if (chosen < 0) {
            return refused;
        }
        admitted.stoppedSound = voices_[static_cast<size_t>(chosen)].sound;
    }
    voices_[static_cast<size_t>(chosen)] = Voice{sound, now, now + std::max(length, 0.0)};
    state.started = true;
    state.lastStart = now;
    admitted.admitted = true;
    admitted.voice = chosen;
    return admitted;
}

void VoiceLimiter::StopAll() {
    for (Voice& v : voices_) {
        // The last start times stay, so a sound's minimum interval still holds after this.
        v.end = v.start;
        v.sound = -1;
    }
}

}  // namespace engine
