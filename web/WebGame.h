#pragma once
// The game in the browser's page: the same session as `throng play` (app/PlaySession.h) on the
// preloaded assets (/assets) and the IndexedDB-backed data folder (web/BrowserStorage.h), with
// the browser's vibration for haptics, driven one loop step per animation frame.
//
// Frames: the page calls Frame on every animation frame; a step runs when the game's frame cap
// (60 a second) has one due, so a 90 or 120 Hz screen still plays 60 frames a second. Saves:
// every save of the store is flushed to IndexedDB at once, and a hidden page pauses the game and
// saves and flushes the store (a hidden page may be killed without another word). The page
// hears of the game through a few calls (web/shell.html): the first frame drawn and a failure that
// ends the game. The game draws its own "Paused" notice.
//
// Sound: the pause of a hidden page fades the sound out as every pause does, but a hidden page
// gets no animation frames to step the fade; a timer steps it until it is over (a page playing
// sound keeps its timers running at full rate).
#include <memory>

#include "app/PageOptions.h"
#include "app/PlaySession.h"

namespace web {

class WebGame {
public:
    // The running game, or nullptr before Start and after a failure.
    static WebGame* Current();

    // Boots the game and opens the canvas. False when it could not (the message is on the page
    // and in the console).
    static bool Start(const app::PageOptions& options);

    void Frame();
    // The page was hidden (another tab, another app, a locked phone).
    void PageHidden();

    app::PlaySession& Session() { return session_; }
    // Steps that drew a frame of play (the loop's own count; a paused frame does not count).
    int Frames();

private:
    WebGame() = default;
    void Fail(const std::string& message);
    // Steps the sound's fades from a timer until they are over.
    void StepSoundFades();

    app::PlaySession session_;
    bool firstFrameShown_ = false;
    double nextDueMs_ = 0.0;
    long fadeTimer_ = 0;  // the interval stepping the fades, 0 when none
};

}  // namespace web
