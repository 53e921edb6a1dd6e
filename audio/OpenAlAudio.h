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
// No device (no sound card, a CI machine, Xvfb) is not a failure: Open logs a warning naming
// the reason and returns a service that is silent.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/services/Audio.h"
#include "engine/services/VoiceLimiter.h"

namespace audio {

class OpenAlAudio : public engine::Audio {
public:
    // Seconds on a clock that never goes back (the limiter's time).
    using Clock = std::function<double()>;

    // The device named `device` (empty: the system's default). Never null: a silent service
    // when no device can be opened.
    static std::unique_ptr<engine::Audio> Open(const std::string& device = "");
    // Like Open, but null (and `error` says why) when there is no device.
    static std::unique_ptr<OpenAlAudio> TryOpen(const std::string& device, std::string& error);

    ~OpenAlAudio() override;
    OpenAlAudio(const OpenAlAudio&) = delete;
    OpenAlAudio& operator=(const OpenAlAudio&) = delete;

    // For tests: the limiter's clock (steady wall-clock seconds by default).
    void SetClock(Clock clock) { clock_ = std::move(clock); }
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

private:
    OpenAlAudio() = default;
    bool Init(const std::string& device, std::string& error);
    double Now() const;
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
    unsigned musicBuffer_ = 0;
    unsigned musicSource_ = 0;
    std::string musicName_;
    engine::VoiceLimiter limiter_{0};
    Clock clock_;
    // Time stands still while held, so the limiter's voices end when their sounds really do.
    double heldAt_ = 0.0;
    double heldTotal_ = 0.0;
    bool held_ = false;
    int started_ = 0;
    int refused_ = 0;
};

}  // namespace audio
