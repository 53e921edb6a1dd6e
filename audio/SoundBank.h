#pragma once
// The game's sounds as the device plays them: for each name of game/core/GameSounds.h, the
// recipe the synthesiser renders at start-up, the voice rule that keeps a volley clean, and the
// gain it is mixed at. docs/audio.md describes each sound.
#include <vector>

#include "audio/Synth.h"
#include "engine/services/VoiceLimiter.h"

namespace audio {

struct BankedSound {
    SoundRecipe recipe;  // recipe.name is the sound's name
    engine::VoiceRule rule;
    float gain = 0.5f;  // mixing gain of one voice, before the master gain
};

class SoundBank {
public:
    // Effect voices the device mixes at most at once (its sources, besides the music's).
    static constexpr int kVoices = 12;
    // The gain of the whole mix: below one, for headroom over many voices.
    static constexpr float kMasterGain = 0.8f;
    // The music loop's gain under the effects.
    static constexpr float kMusicGain = 0.28f;

    // Every sound effect, in a fixed order.
    static const std::vector<BankedSound>& Effects();
    // The level's music loop: its end meets its start without a step.
    static const SoundRecipe& Music();
};

}  // namespace audio
