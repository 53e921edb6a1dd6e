#pragma once

namespace game {

// Registers the engine's components and every game script, with their authored fields and
// bindable methods. Safe to call more than once.
void RegisterGameTypes();

// One per subsystem folder, called by RegisterGameTypes in this order.
void RegisterCoreTypes();
void RegisterCrowdTypes();
void RegisterCombatTypes();
void RegisterPlayerTypes();
void RegisterAiTypes();
void RegisterArenaTypes();
void RegisterHudTypes();

}  // namespace game
