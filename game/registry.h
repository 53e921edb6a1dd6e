#pragma once

namespace engine {
class AssetStore;
}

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

// Registers the game's own asset kinds with an engine's asset store: team assets
// (teams/NAME.json). Call it once per engine, before any scene that names a team is loaded.
void RegisterGameAssetKinds(engine::AssetStore& assets);

}  // namespace game
