/*
 * Ties the bot kinds to their names and builds the matching bot; parsing compares against the very
 * names that are printed, so both directions stay in step.
 */
#include "app/AutopilotKind.h"

#include "app/Autopilot.h"
#include "app/NoviceAutopilot.h"

namespace app {

const char* AutopilotKindName(AutopilotKind kind) {
    return kind == AutopilotKind::Novice ? "novice" : "strong";
}

bool ParseAutopilotKind(std::string_view name, AutopilotKind& kind) {
    for (AutopilotKind k : {AutopilotKind::Strong, AutopilotKind::Novice}) {
        if (name == AutopilotKindName(k)) {
            kind = k;
            return true;
        }
    }
    return false;
}

std::string AutopilotKindNames() {
    return std::string(AutopilotKindName(AutopilotKind::Strong)) + " or " +
           AutopilotKindName(AutopilotKind::Novice);
}

std::unique_ptr<Pilot> MakeAutopilot(AutopilotKind kind, uint64_t runSeed) {
    // Folds the high half into the low one, so the upper bits still count; a run seed below 2^32
    // passes through unchanged.
    const uint32_t seed = static_cast<uint32_t>(runSeed ^ (runSeed >> 32));
    if (kind == AutopilotKind::Novice) {
        return std::make_unique<NoviceAutopilot>(seed);
    }
    return std::make_unique<Autopilot>(seed);
}

}  // namespace app
