#pragma once
// The game's sounds by name, and the calls its scripts make to the engine's audio service. The
// windowed game's sound bank (audio/SoundBank.cpp) makes a sound for each name.
//
// Who hears what: the listener is the player's leader (CameraFollow sets it each step). Sounds
// of the player's own progress (a recruit, an arming at the base, a gate) are heard only for
// the player's team, centred. Fights (shots, hits, deaths) are heard from where they happen,
// for every team: the player's crowd is close and loud, a rival fight across the arena is
// faint, and one past the far distance (engine::AudioPlacement) is not played at all. Nothing
// here reads or changes the state of the match.
#include "engine/core/Math.h"

namespace game {

class GameSounds {
public:
    static constexpr const char* kRecruit = "recruit";
    static constexpr const char* kArm = "arm";
    static constexpr const char* kGate = "gate";
    static constexpr const char* kShot = "shot";
    static constexpr const char* kHit = "hit";
    static constexpr const char* kDeath = "death";
    static constexpr const char* kWin = "win";
    static constexpr const char* kLose = "lose";
    static constexpr const char* kTap = "tap";
    static constexpr const char* kMusic = "music";

    // Heard centred (the player's own events, the panels).
    static void Play(const char* name);
    // Heard from `where` in the arena.
    static void PlayAt(const char* name, const engine::Vec3& where);
    // The level's music loop: from the level's start to its end.
    static void StartMusic();
    static void StopMusic();
    // Where the game hears from, with the camera's right-hand direction.
    static void SetListener(const engine::Vec3& position, const engine::Vec3& right);
};

}  // namespace game
