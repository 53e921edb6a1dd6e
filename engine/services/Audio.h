#pragma once
// The audio service: named sound effects, one music loop, pause and resume, and the two
// settings (sound effects on/off, music on/off). The interface decides what is heard; an
// implementation turns what passes into sound. The default is silent (headless runs); the
// windowed game puts in a device backend (audio/OpenAlAudio.h); tests put in RecordingAudio.
//
// Placement: a sound asked for at a world position is placed against the listener (the point
// the game hears from, with its right-hand direction): full volume near it, fading with the
// distance across the floor, dropped past AudioPlacement::kFarDistance, and panned gently
// toward the side it is on. A sound asked for without a position plays centred at its volume.
//
// Settings: the store keys kSoundOnKey and kMusicOnKey (a missing key, or any value but 0,
// means on). The engine applies them when the store opens and whenever either key changes
// (engine/core/Engine.h). Sound effects off drops every effect asked for; music off stops the
// loop, and music on starts the wanted loop again.
//
// Pause: while paused, what plays is held where it is and new effects are dropped; resuming
// carries on from there. A music loop asked for while paused starts on resume.
//
// Fades: a device may fade the music and the pause in and out over a short time rather than cut
// them (a cut clicks); Update, called once per window frame whether the game plays or not, moves
// those fades on. The music volume is a share of the loop's own gain (1 in play; a front end may
// keep it low under a title), which a device reaches by a ramp too.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

// Where a placed sound sits for the ears: its volume factor and its pan (-1 left .. 1 right).
struct AudioPlacement {
    // Full volume up to this distance across the floor from the listener, in world units.
    static constexpr float kNearDistance = 10.0f;
    // Silent (and dropped) from this distance on.
    static constexpr float kFarDistance = 36.0f;
    // The distance to one side at which the pan is largest, and that largest pan: gentle, so
    // nothing ever sounds from one ear only.
    static constexpr float kPanDistance = 16.0f;
    static constexpr float kMaxPan = 0.6f;
    // Below this volume factor a placed sound is not played at all.
    static constexpr float kInaudible = 0.02f;

    float volume = 1.0f;
    float pan = 0.0f;

    // The placement of a sound at `position` heard from `listener` facing so that `right` points
    // to its right (only the floor components count; a zero `right` means no pan).
    static AudioPlacement Place(const Vec3& listener, const Vec3& right, const Vec3& position);
};

// One sound effect that passed the settings, the pause and the placement.
struct SoundCue {
    std::string name;
    float volume = 1.0f;  // 0..1, the caller's volume times the placement's
    float pan = 0.0f;     // -1 left .. 1 right
};

// One request the game made of the service, as it came: an effect (with the volume it was
// placed at), the music started, or the music stopped. `unheard` says why it is not played
// ("sound off", "music off", "paused", "too far"), empty when it went to the device.
struct SoundRequest {
    enum class Kind { Effect, Music, StopMusic };
    Kind kind = Kind::Effect;
    std::string_view name;
    float volume = 0.0f;
    std::string_view unheard;
};

class Audio {
public:
    static constexpr const char* kSoundOnKey = "SoundOn";
    static constexpr const char* kMusicOnKey = "MusicOn";

    virtual ~Audio();

    // A sound effect heard centred, at `volume` (0..1).
    void Play(std::string_view name, float volume = 1.0f);
    // A sound effect from a world position, placed against the listener.
    void PlayAt(std::string_view name, const Vec3& position, float volume = 1.0f);
    // Where the game hears from; until it is set, placed sounds play centred at full volume.
    void SetListener(const Vec3& position, const Vec3& right);

    // Starts the named music loop (a loop already playing under that name carries on);
    // StopMusic stops it and forgets it.
    void StartMusic(std::string_view name);
    void StopMusic();
    // The loop the game wants (empty: none), whether or not music is on.
    const std::string& WantedMusic() const { return music_; }
    // The share (0..1) of the loop's gain it plays at; kept for loops started later.
    void SetMusicVolume(float share);
    float MusicVolume() const { return musicVolume_; }

    void PauseAll();
    void ResumeAll();
    bool Paused() const { return paused_; }

    void SetSoundOn(bool on);
    void SetMusicOn(bool on);
    bool SoundOn() const { return soundOn_; }
    bool MusicOn() const { return musicOn_; }

    // Moves the device's fades on; true while one is under way (the caller should come back
    // soon, even while paused, so that it ends on time).
    virtual bool Update() { return false; }

    // Called with every request as it is made, heard or not (a front end's log of what the game
    // asked for and when); none by default.
    using RequestObserver = std::function<void(const SoundRequest&)>;
    void ObserveRequests(RequestObserver observer) { observer_ = std::move(observer); }

protected:
    // An effect to start now.
    virtual void StartSound(const SoundCue& cue) = 0;
    // The loop to play from its start (any other loop stops first).
    virtual void StartLoop(const std::string& name) = 0;
    virtual void StopLoop() = 0;
    // Holds (true) or releases (false) everything that is playing.
    virtual void Hold(bool held) = 0;
    // Every effect playing stops now (sound effects were switched off).
    virtual void StopSounds() = 0;
    // The loop's volume share changed (it applies to the loop playing and to later ones).
    virtual void LoopVolume(float share) = 0;

private:
    bool LoopAudible() const { return musicOn_ && !paused_ && !music_.empty(); }
    // Tells the observer, if any, of a request; returns whether it is heard (`unheard` empty).
    bool Observe(SoundRequest::Kind kind, std::string_view name, float volume,
                 std::string_view unheard) const;

    bool soundOn_ = true;
    bool musicOn_ = true;
    bool paused_ = false;
    bool loopPlaying_ = false;
    bool hasListener_ = false;
    float musicVolume_ = 1.0f;
    Vec3 listener_{0.0f};
    Vec3 right_{1.0f, 0.0f, 0.0f};
    std::string music_;
    RequestObserver observer_;
};

// Hears nothing: the headless runs' service.
class SilentAudio : public Audio {
protected:
    void StartSound(const SoundCue&) override {}
    void StartLoop(const std::string&) override {}
    void StopLoop() override {}
    void Hold(bool) override {}
    void StopSounds() override {}
    void LoopVolume(float) override {}
};

// Keeps, in order, everything the service passed on to a device, for tests.
class RecordingAudio : public Audio {
public:
    struct Entry {
        enum class Kind { Sound, Loop, StopLoop, Hold, Release, StopSounds, LoopVolume };
        Kind kind = Kind::Sound;
        // Sound: the effect; Loop: the loop's name in cue.name; LoopVolume: the share in
        // cue.volume.
        SoundCue cue;
    };

    std::vector<Entry> entries;

    // The names of the effects started, in order.
    std::vector<std::string> Sounds() const;
    // How many effects named `name` were started.
    int Count(std::string_view name) const;
    // The loop playing now (empty: none).
    const std::string& Loop() const { return loop_; }
    bool Held() const { return held_; }
    // The loop's volume share as last passed on.
    float LoopShare() const { return loopShare_; }

protected:
    void StartSound(const SoundCue& cue) override;
    void StartLoop(const std::string& name) override;
    void StopLoop() override;
    void Hold(bool held) override;
    void StopSounds() override;
    void LoopVolume(float share) override;

private:
    std::string loop_;
    bool held_ = false;
    float loopShare_ = 1.0f;
};

}  // namespace engine
