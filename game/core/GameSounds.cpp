/*
 * Passes the game's sound calls on to the engine's audio service and keeps no state of its own.
 */
#include "game/core/GameSounds.h"

#include "engine/core/Engine.h"
#include "engine/services/Audio.h"

namespace game {

namespace {
// Looked up on every call, so a sound goes to whichever engine is current then.
engine::Audio& Service() {
    return engine::Engine::Current().GetAudio();
}
}  // namespace

void GameSounds::Play(const char* name) {
    Service().Play(name);
}

void GameSounds::PlayAt(const char* name, const engine::Vec3& where) {
    Service().PlayAt(name, where);
}

void GameSounds::StartMusic() {
    Service().StartMusic(kMusic);
}

void GameSounds::StopMusic() {
    Service().StopMusic();
}

void GameSounds::SetListener(const engine::Vec3& position, const engine::Vec3& right) {
    Service().SetListener(position, right);
}

}  // namespace game
