#pragma once
// The windowed game's audio device: the engine's audio service played through OpenAL, using the
// OpenAL 1.1 core API only (AL/al.h, AL/alc.h), which OpenAL Soft on the desktop and the
// browser build's built-in OpenAL both offer.
//
// At start-up it opens the device, renders the sound bank (audio/SoundBank.h) into buffers, and
// makes SoundBank::kVoices effect sources and one music source. An effect asked for goes through
// the voice limiter (engine/services/VoiceLimiter.h) and plays on the source it was given, at the
// sound's gain times its cue's volume, panned by its position on a half circle in front of the
// listener (no distance model: the engine's placement has set the volume). The music loops on its
// own source. The listener's gain is the master gain.
//
// Fades: nothing is cut while it sounds, since a cut clicks. Stopping the music fades it out
// over kFadeOutSeconds, a pause fades the whole mix out (the listener's gain) before it holds
// the sources, a resume fades it back in over kFadeInSeconds, effects switched off fade out over
// kEffectsOffSeconds, and a change of the music's volume share moves over kVolumeSeconds. OpenAL
// 1.1 has no ramps of its own: Update steps the gains once per frame on the device's clock, and
// a change of gain between two frames is smoothed by the mixer within its own update.
//
// Recording: OpenAL Soft's loopback device (the ALC_SOFT_loopback extension) mixes into memory
// instead of a sound card; TryOpenRecording opens one, and Mix mixes the next samples, mono
// 16-bit at kRecordRate. The clock is then the recording's (SetClock), so the fades fall on the
// recorded time. The browser's OpenAL has no loopback: recording is the desktop's.
//
// No device (no sound card, a CI machine, Xvfb) is not a failure: Open logs a warning naming
// the reason and returns a service that is silent.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/GainRamp.h"
#include "engine/services/Audio.h"
#include "engine/services/VoiceLimiter.h"

namespace audio {

class OpenAlAudio : public engine::Audio {
public:
    // Seconds on a clock that never goes back (the limiter's and the fades' time).
    using Clock = std::function<double()>;

    // A full swing of each fade (0 to 1 or back), in seconds.
    static constexpr double kFadeOutSeconds = 0.25;
    static constexpr double kFadeInSeconds = 0.2;
    static constexpr double kEffectsOffSeconds = 0.08;
    static constexpr double kVolumeSeconds = 0.8;
    // The rate of a recording's samples (the sound bank's own).
    static constexpr int kRecordRate = 22050;

    // The device named `device` (empty: the system's default). Never null: a silent service
    // when no device can be opened.
    static std::unique_ptr<engine::Audio> Open(const std::string& device = "");
    // Like Open, but null (and `error` says why) when there is no device.
    static std::unique_ptr<OpenAlAudio> TryOpen(const std::string& device, std::string& error);
    // A loopback device that mixes into memory (Mix); null (and `error` says why) when this
    // OpenAL has none.
    static std::unique_ptr<OpenAlAudio> TryOpenRecording(std::string& error);

    ~OpenAlAudio() override;
    OpenAlAudio(const OpenAlAudio&) = delete;
    OpenAlAudio& operator=(const OpenAlAudio&) = delete;

    // The limiter's and the fades' clock (steady wall-clock seconds by default): a test's, or a
    // recording's.
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    bool Update() override;
    // A recording device mixes the next `count` samples into `samples` (mono, kRecordRate).
    // False on a device that plays to a sound card.
    bool Mix(int16_t* samples, int count);
    // Effects started and refused by the limiter since the device opened.
    int Started() const { return started_; }
    int Refused() const { return refused_; }
    // Sources playing now (effects and music), as the device reports them.
    int SourcesPlaying() const;
    bool MusicPlaying() const;
    const std::string& DeviceName() const { return deviceName_; }

protected:
    void StartSound(const engine::SoundCue& cue) override;
    void StartLoop(const std::string& name) override;
    void StopLoop() override;
    void Hold(bool held) override;
    void StopSounds() override;
    void LoopVolume(float share) override;

private:
    OpenAlAudio() = default;
    bool Init(const std::string& device, std::string& error);
    bool InitRecording(std::string& error);
    // The buffers and sources, once the device and its context are open.
    bool MakeSounds(std::string& error);
    // The limiter's time (standing still while held) and the clock's own.
    double Now() const;
    double Raw() const;
    int SoundIndex(const std::string& name) const;

    struct Effect {
        std::string name;
        unsigned buffer = 0;
        double seconds = 0.0;
        float gain = 1.0f;
    };

    void* device_ = nullptr;   // ALCdevice*
    void* context_ = nullptr;  // ALCcontext*
    std::string deviceName_;
    std::vector<Effect> effects_;
    std::vector<unsigned> sources_;
    // Per effect source: the gain it was started at, and whether it is fading out to stop.
    std::vector<float> voiceGain_;
    std::vector<bool> voiceStopping_;
    unsigned musicBuffer_ = 0;
    unsigned musicSource_ = 0;
    std::string musicName_;
    engine::VoiceLimiter limiter_{0};
    Clock clock_;
    // Time stands still while held, so the limiter's voices end when their sounds really do.
    double heldAt_ = 0.0;
    double heldTotal_ = 0.0;
    bool held_ = false;
    // The fades: the whole mix (the pause), the music's own (start and stop) and its volume
    // share, and the effects switched off.
    GainRamp mix_{1.0f};
    GainRamp musicFade_{0.0f};
    GainRamp musicShare_{1.0f};
    GainRamp effectsFade_{1.0f};
    bool sourcesHeld_ = false;  // the pause's fade is over and the sources are paused
    bool musicStopping_ = false;
    bool effectsStopping_ = false;
    bool recording_ = false;
    void* render_ = nullptr;  // alcRenderSamplesSOFT of a recording device
    int started_ = 0;
    int refused_ = 0;
};

}  // namespace audio
