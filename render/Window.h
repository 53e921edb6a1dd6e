#pragma once
// The game's window and its input, on SDL2 only (no GL drawing here): a resizable, high-DPI
// aware window with an OpenGL ES 3.0 context (depth 24), its drawable size in pixels, buffer
// swaps, and the events of a frame turned into the engine's terms: touches and the left mouse
// button as pointer events in drawable pixels (a touch's finger id, the mouse as
// engine::PointerEvent::kMouseId), the held arrow/WASD keys, focus and minimise changes, and
// quit (the close button or Escape). It works under Xvfb and with SDL_VIDEODRIVER=offscreen.
#include <string>
#include <vector>

#include "engine/ui/PointerEvents.h"

struct SDL_Window;
union SDL_Event;

namespace render {

struct WindowOptions {
    std::string title = "Throng";
    int width = 540;  // window size in screen units; portrait by default
    int height = 960;
};

// What one Pump collected.
struct WindowEvents {
    std::vector<engine::PointerEvent> pointers;  // in the order they happened
    bool quit = false;         // the close button, Escape, or the system asking to quit
    bool screenshot = false;   // F12 went down
    bool focusLost = false;    // focus lost, hidden or minimised: touches under way are stale
    bool focusGained = false;  // focus back, or restored
    bool resized = false;
};

// The arrow keys or WASD held at the last Pump.
struct HeldKeys {
    bool left = false;
    bool right = false;
    bool up = false;
    bool down = false;
};

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Starts SDL video, opens the window and makes its GL context current. False with `error`
    // (SDL's own message included) when there is no display or no OpenGL ES 3.0; nothing is
    // left open then.
    bool Open(const WindowOptions& options, std::string& error);
    // Deletes the context, closes the window and quits SDL. Safe to call twice.
    void Close();
    bool IsOpen() const { return window_ != nullptr; }

    // Takes every waiting event. With `waitMs` above zero and nothing waiting, waits up to that
    // long for one (a minimised window sleeps instead of spinning).
    WindowEvents Pump(int waitMs = 0);
    HeldKeys Keys() const { return keys_; }
    bool Minimized() const { return minimized_; }
    // Samples per pixel of the window's framebuffer: kMultisamples, or 0 where the driver
    // offered no multisampling.
    int Multisamples() const { return samples_; }
    static constexpr int kMultisamples = 4;
    // The name of the SDL video driver in use ("x11", "wayland", "offscreen", ...).
    static std::string VideoDriver();

    // The size of the GL drawable in pixels (larger than the window size on high-DPI screens).
    int DrawableWidth() const;
    int DrawableHeight() const;
    // Asks for the swap to wait for the display's refresh; false when the driver has no say.
    bool SetVsync(bool on);
    void Swap();

    // Sleeps the thread (whole milliseconds), for pacing frames.
    static void SleepSeconds(double seconds);

private:
    void Translate(const SDL_Event& event, WindowEvents& out);
    // Window points (the mouse) to drawable pixels.
    engine::Vec2 PointsToPixels(float x, float y) const;

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool sdlStarted_ = false;
    bool minimized_ = false;
    int samples_ = 0;
    bool mouseDown_ = false;
    HeldKeys keys_;
};

}  // namespace render
