/*
 * Plays the sound effects and one music loop through OpenAL, on an output device or on a loopback
 * device that Mix reads from. Opening renders the sounds into buffers and makes a fixed set of
 * sources, one per voice of the limiter. The play and stop calls mostly set targets on four gain
 * ramps; Update turns those ramps into OpenAL gains and does the stopping or pausing due at the
 * end of a fade. It therefore has to be called again for as long as it returns true. Fades run on
 * Raw(), voices on Now(), which leaves out time spent on hold.
 */
#include "audio/OpenAlAudio.h"

#include <AL/al.h>
#include <AL/alc.h>
#ifndef __EMSCRIPTEN__
#include <AL/alext.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdio>

#include "audio/SoundBank.h"
#include "audio/Synth.h"
#include "engine/core/Log.h"

namespace audio {

namespace {

ALCdevice* AsDevice(void* p) {
    return static_cast<ALCdevice*>(p);
}
ALCcontext* AsContext(void* p) {
    return static_cast<ALCcontext*>(p);
}

// A buffer holding the rendered samples; 0 when OpenAL refused it.
ALuint MakeBuffer(const Pcm& pcm) {
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        return 0;
    }
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.samples.data(),
                 static_cast<ALsizei>(pcm.samples.size() * sizeof(int16_t)), pcm.rate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    return buffer;
}

bool IsPlaying(ALuint source) {
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::unique_ptr<engine::Audio> OpenAlAudio::Open(const std::string& device) {
    std::string error;
    std::unique_ptr<OpenAlAudio> audio = TryOpen(device, error);
    if (!audio) {
        engine::Log::Warning("audio: " + error + "; the game plays without sound");
        return std::make_unique<engine::SilentAudio>();
    }
    return audio;
}

std::unique_ptr<OpenAlAudio> OpenAlAudio::TryOpen(const std::string& device, std::string& error) {
    std::unique_ptr<OpenAlAudio> audio(new OpenAlAudio());
    // On failure the half-made object is destroyed here, and its destructor releases whatever Init
    // had stored by then.
    if (!audio->Init(device, error)) {
        return nullptr;
    }
    return audio;
}

bool OpenAlAudio::Init(const std::string& device, std::string& error) {
    ALCdevice* dev = alcOpenDevice(device.empty() ? nullptr : device.c_str());
    if (dev == nullptr) {
        error = device.empty() ? "no audio device could be opened"
                               : "the audio device \"" + device + "\" could not be opened";
        return false;
    }
    device_ = dev;
    const ALCchar* name = alcGetString(dev, ALC_DEVICE_SPECIFIER);
    deviceName_ = name != nullptr ? name : "";
    ALCcontext* ctx = alcCreateContext(dev, nullptr);
    if (ctx == nullptr || alcMakeContextCurrent(ctx) != ALC_TRUE) {
        error = "the audio device \"" + deviceName_ + "\" gave no context";
        // context_ is not set yet, so the destructor would not know about this one.
        if (ctx != nullptr) {
            alcDestroyContext(ctx);
        }
        return false;  // the destructor closes the device
    }
    context_ = ctx;
    return MakeSounds(error);
}

std::unique_ptr<OpenAlAudio> OpenAlAudio::TryOpenRecording(std::string& error) {
    std::unique_ptr<OpenAlAudio> audio(new OpenAlAudio());
    if (!audio->InitRecording(error)) {
        return nullptr;
    }
    return audio;
}

bool OpenAlAudio::InitRecording(std::string& error) {
#ifdef __EMSCRIPTEN__
    error = "this build's OpenAL cannot record (it has no loopback device)";
    return false;
#else
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
        error = "this OpenAL cannot record (it has no ALC_SOFT_loopback device)";
        return false;
    }
    const auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    const auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    render_ = reinterpret_cast<void*>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* dev = open != nullptr ? open(nullptr) : nullptr;
    if (dev == nullptr || supported == nullptr || render_ == nullptr) {
        error = "this OpenAL's loopback device could not be opened";
        // The device may have opened even though one of the functions is missing, so it is kept
        // for the destructor to close.
        device_ = dev;
        return false;
    }
    device_ = dev;
    deviceName_ = "loopback";
    if (supported(dev, kRecordRate, ALC_MONO_SOFT, ALC_SHORT_SOFT) != ALC_TRUE) {
        error = "this OpenAL's loopback device cannot mix mono 16-bit samples at " +
                std::to_string(kRecordRate) + " Hz";
        return false;
    }
    // Name and value pairs, ended by 0. They must match the format tested above and the one Mix
    // relies on: one channel of 16-bit samples.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_MONO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,
                                 kRecordRate,
                                 0};
    ALCcontext* ctx = alcCreateContext(dev, attributes);
    if (ctx == nullptr || alcMakeContextCurrent(ctx) != ALC_TRUE) {
        error = "this OpenAL's loopback device gave no context";
        if (ctx != nullptr) {
            alcDestroyContext(ctx);
        }
        return false;
    }
    context_ = ctx;
    recording_ = true;
    return MakeSounds(error);
#endif
}

bool OpenAlAudio::Mix(int16_t* samples, int count) {
    if (!recording_ || render_ == nullptr || count < 0) {
        return false;
    }
#ifdef __EMSCRIPTEN__
    (void)samples;
    return false;
#else
    // The mix is mono, so `count` frames are `count` values and `samples` must have room for that
    // many.
    reinterpret_cast<LPALCRENDERSAMPLESSOFT>(render_)(AsDevice(device_), samples, count);
    return true;
#endif
}

bool OpenAlAudio::MakeSounds(std::string& error) {
    const auto begin = std::chrono::steady_clock::now();
    // Reading the error also clears it. One left from before would make the first MakeBuffer look
    // refused.
    alGetError();
    // Volumes come from the engine's placement, not from OpenAL's distance model.
    alDistanceModel(AL_NONE);
    alListenerf(AL_GAIN, SoundBank::kMasterGain);

    engine::VoiceLimiter limiter(SoundBank::kVoices);
    // effects_ and the limiter grow together, so one index names the same sound in both;
    // StartSound relies on that when it passes SoundIndex's result to Admit.
    for (const BankedSound& sound : SoundBank::Effects()) {
        const Pcm pcm = Render(sound.recipe);
        const ALuint buffer = MakeBuffer(pcm);
        if (buffer == 0) {
            error = "the audio device refused the sound \"" + sound.recipe.name + "\"";
            return false;
        }
        effects_.push_back({sound.recipe.name, buffer, pcm.Seconds(), sound.gain});
        limiter.AddSound(sound.rule);
    }
    limiter_ = std::move(limiter);
    // As many sources as the limiter has voices: the voice it hands out is used directly as an
    // index into these three arrays.
    sources_.resize(SoundBank::kVoices);
    voiceGain_.assign(sources_.size(), 0.0f);
    voiceStopping_.assign(sources_.size(), false);
    alGenSources(static_cast<ALsizei>(sources_.size()), sources_.data());
    if (alGetError() != AL_NO_ERROR) {
        sources_.clear();
        error = "the audio device gave no " + std::to_string(SoundBank::kVoices) + " sources";
        return false;
    }
    for (ALuint source : sources_) {
        // Positions are taken relative to the listener, which lets StartSound place a sound by its
        // pan alone.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    }
    const Pcm music = Render(SoundBank::Music());
    musicBuffer_ = MakeBuffer(music);
    alGenSources(1, &musicSource_);
    if (musicBuffer_ == 0 || alGetError() != AL_NO_ERROR) {
        error = "the audio device refused the music loop";
        return false;
    }
    musicName_ = SoundBank::Music().name;
    alSourcei(musicSource_, AL_BUFFER, static_cast<ALint>(musicBuffer_));
    alSourcei(musicSource_, AL_LOOPING, AL_TRUE);
    alSourcei(musicSource_, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(musicSource_, AL_GAIN, 0.0f);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", ms);
    engine::Log::Info("audio: device \"" + deviceName_ + "\", " + std::to_string(effects_.size()) +
                      " sounds and the music loop made in " + took + " ms");
    return true;
}

OpenAlAudio::~OpenAlAudio() {
    if (context_ != nullptr) {
        // The al calls below act on the current context. Sources go before buffers, since OpenAL
        // will not delete a buffer that a source still uses, and the context goes before its
        // device.
        alcMakeContextCurrent(AsContext(context_));
        if (!sources_.empty()) {
            alSourceStopv(static_cast<ALsizei>(sources_.size()), sources_.data());
            alDeleteSources(static_cast<ALsizei>(sources_.size()), sources_.data());
        }
        if (musicSource_ != 0) {
            alSourceStop(musicSource_);
            alDeleteSources(1, &musicSource_);
        }
        for (const Effect& e : effects_) {
            alDeleteBuffers(1, &e.buffer);
        }
        if (musicBuffer_ != 0) {
            alDeleteBuffers(1, &musicBuffer_);
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(AsContext(context_));
    }
    if (device_ != nullptr) {
        alcCloseDevice(AsDevice(device_));
    }
}

// Goes on running during a hold, which the fades need: on Now() the fade into a pause would stand
// still and not reach silence.
double OpenAlAudio::Raw() const {
    return clock_ ? clock_() : SteadySeconds();
}

double OpenAlAudio::Now() const {
    // Stands still at the moment of the hold. Held at 10 s and released at 14 s, it gives 10
    // throughout and 12 once Raw() reaches 16.
    if (held_) {
        return heldAt_ - heldTotal_;
    }
    return Raw() - heldTotal_;
}

int OpenAlAudio::SoundIndex(const std::string& name) const {
    for (size_t i = 0; i < effects_.size(); ++i) {
        if (effects_[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void OpenAlAudio::StartSound(const engine::SoundCue& cue) {
    const int index = SoundIndex(cue.name);
    if (index < 0) {
        engine::Log::Warning("audio: no sound named \"" + cue.name + "\"");
        return;
    }
    const Effect& effect = effects_[static_cast<size_t>(index)];
    // Given in Now() time, so a pause does not use up a sound's length.
    const engine::VoiceLimiter::Admission admission = limiter_.Admit(index, Now(), effect.seconds);
    if (!admission.admitted) {
        ++refused_;
        return;
    }
    ++started_;
    const size_t voice = static_cast<size_t>(admission.voice);
    const ALuint source = sources_[voice];
    // A source may take another buffer only while it is neither playing nor paused, and an
    // admitted voice may still be sounding.
    alSourceStop(source);
    voiceGain_[voice] = effect.gain * cue.volume;
    // Takes the voice out of a running StopSounds fade; otherwise Update would fade the new sound
    // and stop it with the old ones.
    voiceStopping_[voice] = false;
    alSourcei(source, AL_BUFFER, static_cast<ALint>(effect.buffer));
    alSourcef(source, AL_GAIN, voiceGain_[voice]);
    // On a half circle in front of the listener: the pan is the sideways share.
    const float pan = std::fmax(-1.0f, std::fmin(1.0f, cue.pan));
    // Pan and depth together keep the distance at 1: a pan of 0.6 gives a depth of -0.8. The clamp
    // above keeps the value under the root from going negative.
    alSource3f(source, AL_POSITION, pan, 0.0f, -std::sqrt(1.0f - pan * pan));
    alSourcePlay(source);
}

void OpenAlAudio::StartLoop(const std::string& name) {
    if (name != musicName_) {
        engine::Log::Warning("audio: no music loop named \"" + name + "\"");
        return;
    }
    const double now = Raw();
    // A loop that plays without fading out, or that a hold has paused, takes the other branch and
    // starts again from its beginning.
    if (musicStopping_ && IsPlaying(musicSource_)) {
        // Asked for again while it fades out: it turns back and carries on.
        musicStopping_ = false;
        musicFade_.To(1.0f, kFadeInSeconds, now);
    } else {
        alSourceStop(musicSource_);
        alSourceRewind(musicSource_);
        musicStopping_ = false;
        // To starts from the present gain, so that has to be put to 0 first for a full fade in.
        musicFade_.Set(0.0f);
        musicFade_.To(1.0f, kFadeInSeconds, now);
        alSourcef(musicSource_, AL_GAIN, 0.0f);
        alSourcePlay(musicSource_);
    }
    Update();
}

void OpenAlAudio::StopLoop() {
    if (!IsPlaying(musicSource_)) {
        // Not heard (stopped, or held by a pause whose fade is over): nothing to fade.
        alSourceStop(musicSource_);
        musicStopping_ = false;
        musicFade_.Set(0.0f);
        return;
    }
    // The source plays on until Update finds the fade at its end and stops it.
    musicStopping_ = true;
    musicFade_.To(0.0f, kFadeOutSeconds, Raw());
    Update();
}

void OpenAlAudio::LoopVolume(float share) {
    // Ramped while the loop is heard, to avoid a jump; otherwise there is nothing to smooth. This
    // share is multiplied with the music's fade, so neither disturbs the other.
    if (IsPlaying(musicSource_)) {
        musicShare_.To(share, kVolumeSeconds, Raw());
    } else {
        musicShare_.Set(share);
    }
    Update();
}

void OpenAlAudio::Hold(bool held) {
    const double raw = Raw();
    if (held && !held_) {
        held_ = true;
        heldAt_ = raw;
        // The mix fades out; the sources are paused when it is silent (Update).
        mix_.To(0.0f, kFadeOutSeconds, raw);
    } else if (!held && held_) {
        held_ = false;
        heldTotal_ += raw - heldAt_;
        // False when the release came before the fade out had ended: the sources were then not
        // paused and only the mix has to rise again.
        if (sourcesHeld_) {
            sourcesHeld_ = false;
            // Only what the pause held goes on; finished sources stay stopped.
            for (ALuint source : sources_) {
                ALint state = AL_STOPPED;
                alGetSourcei(source, AL_SOURCE_STATE, &state);
                if (state == AL_PAUSED) {
                    alSourcePlay(source);
                }
            }
            ALint state = AL_STOPPED;
            alGetSourcei(musicSource_, AL_SOURCE_STATE, &state);
            if (state == AL_PAUSED) {
                alSourcePlay(musicSource_);
            }
        }
        // From silence, or from wherever the fade out had come to.
        mix_.To(1.0f, kFadeInSeconds, raw);
    }
    Update();
}

void OpenAlAudio::StopSounds() {
    // The voices are free at once; what they play fades out and then stops (Update).
    limiter_.StopAll();
    bool any = false;
    for (size_t i = 0; i < sources_.size(); ++i) {
        const bool sounding = IsPlaying(sources_[i]);
        // Also catches sources paused by a hold, which would otherwise be started again when it is
        // released.
        if (!sounding) {
            alSourceStop(sources_[i]);
        }
        voiceStopping_[i] = sounding;
        any = any || sounding;
    }
    if (any) {
        effectsStopping_ = true;
        effectsFade_.Set(1.0f);
        effectsFade_.To(0.0f, kEffectsOffSeconds, Raw());
    }
    Update();
}

// Brings gains and source states in line with the ramps at one moment, and returns whether a fade
// or a pending stop still needs more calls.
bool OpenAlAudio::Update() {
    if (context_ == nullptr) {
        return false;
    }
    const double now = Raw();
    alListenerf(AL_GAIN, SoundBank::kMasterGain * mix_.At(now));
    // Pausing waits for silence, so the cut is not heard. sourcesHeld_ makes it happen once per
    // hold and tells Hold whether there is anything to resume.
    if (held_ && !sourcesHeld_ && mix_.Arrived(now)) {
        sourcesHeld_ = true;
        alSourcePausev(static_cast<ALsizei>(sources_.size()), sources_.data());
        alSourcePause(musicSource_);
    }
    alSourcef(musicSource_, AL_GAIN,
              SoundBank::kMusicGain * musicFade_.At(now) * musicShare_.At(now));
    if (musicStopping_ && musicFade_.Arrived(now)) {
        musicStopping_ = false;
        alSourceStop(musicSource_);
    }
    if (effectsStopping_) {
        const float fade = effectsFade_.At(now);
        const bool done = effectsFade_.Arrived(now);
        // Each voice keeps its own gain, scaled by the shared fade: at 0.5 a voice of gain 0.8
        // plays at 0.4. Voices reused since StopSounds are unmarked and skipped.
        for (size_t i = 0; i < sources_.size(); ++i) {
            if (!voiceStopping_[i]) {
                continue;
            }
            if (done) {
                alSourceStop(sources_[i]);
                voiceStopping_[i] = false;
            } else {
                alSourcef(sources_[i], AL_GAIN, voiceGain_[i] * fade);
            }
        }
        effectsStopping_ = !done;
    }
    return !mix_.Arrived(now) || (held_ && !sourcesHeld_) || musicStopping_ ||
           !musicFade_.Arrived(now) || !musicShare_.Arrived(now) || effectsStopping_;
}

int OpenAlAudio::SourcesPlaying() const {
    int playing = 0;
    for (ALuint source : sources_) {
        // Sources paused by a hold do not count as playing.
        playing += IsPlaying(source) ? 1 : 0;
    }
    return playing + (MusicPlaying() ? 1 : 0);
}

bool OpenAlAudio::MusicPlaying() const {
    // A name of 0 stands for no source, so OpenAL is not asked about it.
    return musicSource_ != 0 && IsPlaying(musicSource_);
}

}  // namespace audio
