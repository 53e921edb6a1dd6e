#include "web/BrowserHaptics.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

namespace {

// clang-format off
EM_JS(void, throng_vibrate, (int ms), {
    if (typeof navigator === "undefined" || typeof navigator.vibrate !== "function") {
        return;
    }
    // Before the player's first tap the browser refuses (with a complaint in its console).
    if (navigator.userActivation && !navigator.userActivation.hasBeenActive) {
        return;
    }
    try {
        navigator.vibrate(ms);
    } catch (e) {
        // A browser that refuses says so by throwing in some versions: no vibration, no harm.
    }
});
// clang-format on

}  // namespace

namespace web {

void BrowserHaptics::Buzz() {
    throng_vibrate(kVibrationMs);
}

}  // namespace web
