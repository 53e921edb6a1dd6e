#pragma once
// One short vibration through the browser's Vibration API (navigator.vibrate), where the browser
// has it: phones' Chrome and Firefox do; desktops and Safari have none, and nothing happens
// there. Browsers also refuse it before the player's first tap on the page.
#include "engine/services/Haptics.h"

namespace web {

class BrowserHaptics : public engine::Haptics {
public:
    static constexpr int kVibrationMs = 40;

protected:
    void Buzz() override;
};

}  // namespace web
