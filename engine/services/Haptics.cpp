#include "engine/services/Haptics.h"

namespace engine {

Haptics::~Haptics() = default;

void CountingHaptics::Vibrate() {
    ++count;
}

}  // namespace engine
