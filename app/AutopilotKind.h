#pragma once
// The bots that can steer the joystick in `throng run --autopilot[=KIND]` and
// `throng play --autopilot[=KIND]`: "strong" (app/Autopilot.h, the default), which sees the whole
// arena and plays to win, and "novice" (app/NoviceAutopilot.h), which plays like somebody who
// has never seen the game.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/Pilot.h"

namespace app {

enum class AutopilotKind { Strong, Novice };

// "strong" or "novice".
const char* AutopilotKindName(AutopilotKind kind);
// Reads a kind's name; false (and `kind` untouched) for any other text.
bool ParseAutopilotKind(std::string_view name, AutopilotKind& kind);
// The names, for messages: "strong or novice".
std::string AutopilotKindNames();

// A bot of `kind` drawing from its own generator, seeded from the run's seed (the same seed
// steers the same way in `throng run` and `throng play`).
std::unique_ptr<Pilot> MakeAutopilot(AutopilotKind kind, uint64_t runSeed);

}  // namespace app
