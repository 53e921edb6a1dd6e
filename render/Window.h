#pragma once
// The game's window and its input (no GL drawing here), the same for every platform: a surface
// with an OpenGL ES 3.0 (or WebGL 2) context and a depth buffer, its drawable size in pixels,
// buffer swaps, and the events of a frame turned into the engine's terms: touches and the left
// mouse button as pointer events in drawable pixels (a touch's finger id, the mouse as
// engine::PointerEvent::kMouseId), the held arrow/WASD keys, focus and visibility changes, and
// quit.
//
// Two implementations, one per build: render/SdlWindow.cpp (the desktop: an SDL2 window, high-DPI
// aware and resizable; works under Xvfb and with SDL_VIDEODRIVER=offscreen) and
// render/Html5Window.cpp (the browser: the page's canvas through emscripten's html5.h, a WebGL 2
// context, touch, mouse, key and visibility callbacks).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/PointerEvents.h"

namespace render {

struct WindowOptions {
    std::string title = "Throng";
    int width = 540;   // window size in screen units; portrait by default (the desktop only: the
    int height = 960;  // browser's canvas takes the size the page gives it)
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
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens the window (the desktop) or takes the page's canvas (the browser) and makes its GL
    // context current. False with `error` (the platform's own message included) when there is
    // no display or no OpenGL ES 3.0 / WebGL 2; nothing is left open then.
    bool Open(const WindowOptions& options, std::string& error);
    // Deletes the context and closes the window. Safe to call twice.
    void Close();
    bool IsOpen() const;

    // Takes every waiting event. With `waitMs` above zero and nothing waiting, waits up to that
    // long for one where the platform can wait (a minimised desktop window sleeps instead of
    // spinning; the browser never blocks and ignores it).
    WindowEvents Pump(int waitMs = 0);
    HeldKeys Keys() const;
    // Minimised, or (the browser) the page is hidden.
    bool Minimized() const;
    // Samples per pixel of the window's framebuffer: kMultisamples, or 0 where the driver
    // offered no multisampling (the browser asks for none: a phone's pixel ratio smooths the
    // edges, and its fill rate goes to the crowd).
    int Multisamples() const;
    static constexpr int kMultisamples = 4;
    // Whether a GL_RENDERER string names a software rasteriser (Mesa's llvmpipe or softpipe,
    // SwiftShader): the desktop window then opens without multisampling (render/SdlWindow.cpp).
    static bool IsSoftwareRenderer(std::string_view renderer) {
        for (const std::string_view software : {"llvmpipe", "softpipe", "SwiftShader"}) {
            if (renderer.find(software) != std::string_view::npos) {
                return true;
            }
        }
        return false;
    }
    // The name of the video driver in use ("x11", "wayland", "offscreen", ..., "html5").
    static std::string VideoDriver();

    // The size of the GL drawable in pixels (larger than the window size on high-DPI screens).
    int DrawableWidth() const;
    int DrawableHeight() const;
    // Asks for the swap to wait for the display's refresh; false when the driver has no say.
    bool SetVsync(bool on);
    // Shows the frame drawn (the browser shows it when the animation frame returns).
    void Swap();

    // Sleeps the thread (whole milliseconds), for pacing frames. The browser cannot sleep its
    // one thread; its frames are paced by the page's animation frames instead.
    static void SleepSeconds(double seconds);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace render
