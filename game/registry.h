#pragma once

namespace game {

// Registers the engine's components and every game script, with their authored fields and
// bindable methods. Safe to call more than once.
void RegisterGameTypes();

}  // namespace game
