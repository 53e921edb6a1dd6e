#pragma once
// Decides which sound effects a device plays, so that a volley of a hundred shots is a few
// clean shots and not a wall of noise. Pure bookkeeping over a fixed number of voices (the
// device's sources), with the time passed in: no device, no clock.
//
// Each sound has a rule: at most `maxVoices` of it sound at once, a new one starts no sooner
// than `minInterval` seconds after the last one that started, and its `priority` says what it
// may take from others. A request is refused when the sound is at its voice limit or inside its
// interval (the new one is dropped: cutting a playing voice short would click). When every voice
// is busy, the request takes a voice of the lowest priority below its own (of those, the one
// that has played longest), and is refused when there is none. A voice is free again once its
// sound's length has passed.
#include <vector>

namespace engine {

struct VoiceRule {
    int maxVoices = 3;
    double minInterval = 0.05;  // seconds
    int priority = 0;           // higher takes voices from lower
};

class VoiceLimiter {
public:
    struct Admission {
        bool admitted = false;
        int voice = -1;         // the voice to play on
        int stoppedSound = -1;  // the sound that voice was still playing (stop it first), or -1
    };

    explicit VoiceLimiter(int voices);

    // Adds a sound with its rule; returns its id (0, 1, ...).
    int AddSound(const VoiceRule& rule);
    int SoundCount() const { return static_cast<int>(rules_.size()); }
    int VoiceCount() const { return static_cast<int>(voices_.size()); }

    // Asks to start sound `sound`, `length` seconds long, at time `now` (seconds, never going
    // back). An unknown sound is refused.
    Admission Admit(int sound, double now, double length);
    // Voices of `sound` still sounding at `now`.
    int Playing(int sound, double now) const;
    // Every voice is free (everything was stopped).
    void StopAll();

private:
    struct Voice {
        int sound = -1;
        double start = 0.0;
        double end = 0.0;
    };
    struct SoundState {
        bool started = false;
        double lastStart = 0.0;
    };

    std::vector<VoiceRule> rules_;
    std::vector<SoundState> sounds_;
    std::vector<Voice> voices_;
};

}  // namespace engine
