#pragma once
// The windowed game's frame loop around a booted engine: each frame it takes the window's
// events (a tap that lands on a button taps it, other touches and the mouse drive the floating
// joystick, held arrows/WASD are its fallback), feeds the scene's joystick (from the floating
// stick, or from a pilot such as the autopilot), runs one engine frame of the real elapsed time
// (at most the engine's maxStepTimePerFrame, the most one frame's physics steps cover), draws
// the 3D pass then the HUD, and swaps, paced to the engine's target frame rate.
//
// It pauses (no engine frames, the last frame stays drawn under a "Paused" notice) when the
// window loses focus or is minimised, dropping the touches under way; the next tap or click
// resumes it and does nothing else. While the level's help panel is open the game holds too
// (its buttons still take taps, other touches do not steer), unless a pilot steers: a pilot
// reads no help. The close button and Escape end Run; F12 saves a screenshot into the data folder
// (render/Screenshot.h).
//
// The front end's own screens (render/FrontScreens.h) hold the game the same way: the title at
// the start until a tap, and the settings panel (the gear button, on the title or during play)
// while it is open. Their taps go to them alone and never steer.
//
// For tests and recordings, `frames` above zero plays exactly that many frames of a fixed
// 1/60 s each, as fast as it can (no pacing, no pause for focus; frames held by the help panel
// count), and saves the last one to `screenshotFile` when that is given.
//
// Run is the desktop's loop: Begin, then Step and a pacing wait until the run ends, then End. A
// host that owns the frame loop itself (the browser, which calls back once per animation frame
// and cannot block) calls Begin, then Step once per frame while it returns Frame or Idle.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/ui/FloatingJoystick.h"
#include "render/FrontEnd.h"
#include "render/HudRenderer.h"
#include "render/JoystickOverlay.h"
#include "render/SceneRenderer.h"
#include "render/Window.h"

namespace engine {
class Engine;
class Scene;
}  // namespace engine

namespace render {

struct PlayLoopOptions {
    int width = 540;  // window size in screen units
    int height = 960;
    int frames = 0;  // 0: until quit
    std::filesystem::path screenshotFile;
    std::filesystem::path fontFile;
    // Opens on the title screen (render/FrontScreens.h), which holds the level until a tap; a
    // pilot passes it at once.
    bool title = false;
};

// What a run of the loop measured: frames played, and the average wall-clock cost of one
// (events, engine frame, drawing, swap; not the pacing wait).
struct PlayStats {
    int frames = 0;
    double averageFrameMs = 0.0;
    double averageEngineMs = 0.0;
    double averageDrawMs = 0.0;
};

class PlayLoop {
public:
    // The stick vector for the frame about to run, given the scene.
    using Pilot = std::function<engine::Vec2(engine::Scene&)>;
    // Called after every engine frame; returning false ends the run as failed (a scene load
    // that failed, say).
    using FrameCheck = std::function<bool()>;

    // The radius of the floating stick, as a share of the drawable's shorter side.
    static constexpr float kStickRadiusShare = 0.12f;
    static constexpr float kFixedFrame = 1.0f / 60.0f;
    // The longest wait for events while the sound fades.
    static constexpr int kFadeWaitMs = 10;

    explicit PlayLoop(engine::Engine& engine);
    ~PlayLoop();
    PlayLoop(const PlayLoop&) = delete;
    PlayLoop& operator=(const PlayLoop&) = delete;

    // Opens the window and readies both passes. False with `error` when there is no window or
    // GL context, or a pass cannot start (its shaders, the font). A game played until quit
    // refuses SDL's invisible fallback drivers (offscreen, dummy) unless SDL_VIDEODRIVER names
    // them.
    bool Open(const PlayLoopOptions& options, std::string& error);
    // With a pilot the player's touches no longer steer (buttons still take taps).
    void SetPilot(Pilot pilot) { pilot_ = std::move(pilot); }
    void SetFrameCheck(FrameCheck check) { check_ = std::move(check); }
    // Called after every frame shown, played or held (a recording of the sound takes its
    // frame's samples there).
    void SetAfterFrame(std::function<void()> after) { afterFrame_ = std::move(after); }

    // Pauses at once, as a window that lost focus does: the touches under way are dropped and
    // the next tap or click resumes (a fixed-frame run never pauses). For a host that hears of
    // the loss between frames and may get no frame until it is undone (a hidden page).
    // `why` ends the log line "paused: <why>; tap or click to go on".
    void Pause(std::string_view why);

    // Plays until quit or the frame count. False with `error` when the frame check failed or
    // the screenshot could not be saved.
    bool Run(std::string& error);

    // What one Step did.
    enum class StepResult {
        Frame,     // took the events and drew a frame (an engine frame too unless paused)
        Idle,      // nothing to draw on (minimised, no size): no frame, no pacing wait
        Finished,  // quit, or the last of the fixed frames was played
        Failed,    // the frame check failed or the screenshot could not be saved: `error`
    };
    // Readies a run: the swap interval, the stats and the clocks.
    void Begin();
    // One pass of the loop: events, at most one engine frame, drawing and the swap; never waits
    // for pacing (Run does that between steps).
    StepResult Step(std::string& error);
    // Ends a run: the stats' averages (kept current after each frame of play as well).
    void End();

    const PlayStats& Stats() const { return stats_; }
    bool Paused() const { return paused_; }
    // The front end's screen showing (None while the level plays).
    bool FrontHolds() const { return front_.Holds(); }
    FrontEnd& Front() { return front_; }
    engine::Engine& GetEngine() { return engine_; }
    int DrawableWidth() const { return window_.DrawableWidth(); }
    int DrawableHeight() const { return window_.DrawableHeight(); }

    // Frees the passes' GL objects, then closes the window and SDL. Call after the engine's
    // orderly shutdown; the destructor does it too.
    void Close();

private:
    void HandleEvents(const WindowEvents& events, int widthPx, int heightPx);
    void TapOrSteer(const engine::PointerEvent& event, int widthPx, int heightPx);
    void FeedJoystick();
    JoystickOverlay Overlay() const;
    void Draw(int widthPx, int heightPx);
    void SaveDeveloperScreenshot(int widthPx, int heightPx);
    // Sleeps until the next frame is due at the target frame rate.
    void Pace();

    engine::Engine& engine_;
    PlayLoopOptions options_;
    Window window_;
    std::unique_ptr<SceneRenderer> world_;
    std::unique_ptr<HudRenderer> hud_;
    engine::FloatingJoystick stick_;
    Pilot pilot_;
    FrameCheck check_;
    std::function<void()> afterFrame_;
    bool paused_ = false;
    bool fading_ = false;
    bool quit_ = false;
    bool sceneHasStick_ = false;
    FrontEnd front_;
    PlayStats stats_;
    // The run's clocks and the sums behind the stats' averages.
    std::chrono::steady_clock::time_point last_;
    std::chrono::steady_clock::time_point deadline_;
    double frameMs_ = 0.0;
    double engineMs_ = 0.0;
    double drawMs_ = 0.0;
    // Frames drawn, played or held (a recording of N frames ends after N whatever holds it).
    int shown_ = 0;
};

}  // namespace render
