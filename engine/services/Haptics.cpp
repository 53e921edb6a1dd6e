/*
 * Vibrate checks the setting first; a subclass supplies the vibration itself.
 */
#include "engine/services/Haptics.h"

namespace engine {

Haptics::~Haptics() = default;

void Haptics::Vibrate() {
    if (on_) {
        Buzz();
    }
}

void CountingHaptics::Buzz() {
    ++count;
}

}  // namespace engine
