// The browser's window: the page's canvas (`#canvas`) through emscripten's html5.h, with a
// WebGL 2 context (render/Window.h). The page's style sheet makes the canvas fill the screen;
// each Pump sizes its drawing buffer to the canvas's CSS size times the device's pixel ratio,
// capped at kMaxPixelRatio (a DPR-3 phone would otherwise shade 2.25 times the pixels of DPR 2
// for little to see), so resizes and rotations follow on the next frame.
//
// Input arrives through callbacks between animation frames and is queued for the next Pump:
// touches on the canvas (each finger by its identifier; the browser's own scrolling, zooming and
// mouse emulation are cancelled), the left mouse button pressed on the canvas and followed
// across the whole window until it comes up, the arrow and WASD keys, and the page's visibility
// (hidden: another tab, another app, a locked phone). A hidden page reports focusLost and counts
// as minimised; visible again, focusGained. Losing the focus while in sight (another window on a
// desktop) lets go of the keys held but does not pause.
#include <GLES3/gl3.h>
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/Window.h"

namespace {

// The canvas's CSS box and the device's pixel ratio, in one call: out = {left, top, width,
// height, devicePixelRatio}.
// clang-format off
EM_JS(void, throng_canvas_box, (double* out), {
    const canvas = document.getElementById("canvas");
    const r = canvas ? canvas.getBoundingClientRect() : {left: 0, top: 0, width: 0, height: 0};
    HEAPF64[(out >> 3) + 0] = r.left;
    HEAPF64[(out >> 3) + 1] = r.top;
    HEAPF64[(out >> 3) + 2] = r.width;
    HEAPF64[(out >> 3) + 3] = r.height;
    HEAPF64[(out >> 3) + 4] = window.devicePixelRatio || 1;
});
// clang-format on

constexpr const char* kCanvas = "#canvas";

}  // namespace

namespace render {

struct Window::Impl {
    // Drawing-buffer pixels per CSS pixel at most.
    static constexpr double kMaxPixelRatio = 2.0;

    bool Open(std::string& error);
    void Close();
    void FitCanvas(WindowEvents& out);
    engine::Vec2 ToPixels(long clientX, long clientY) const;
    void Key(const char* code, bool down);

    static EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* event, void* self);
    static EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* event, void* self);
    static EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* event, void* self);
    static EM_BOOL OnVisibility(int type, const EmscriptenVisibilityChangeEvent* event, void* self);
    static EM_BOOL OnBlur(int type, const EmscriptenFocusEvent* event, void* self);
    void RemoveCallbacks();

    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
    WindowEvents pending;  // gathered by the callbacks since the last Pump
    HeldKeys keys;
    bool hidden = false;
    bool mouseDown = false;
    int width = 0;  // the drawing buffer, in pixels
    int height = 0;
    // The canvas's CSS box at the last fit, for turning page coordinates into pixels.
    double left = 0.0;
    double top = 0.0;
    double scale = 1.0;  // pixels per CSS pixel
};

Window::Window() : impl_(std::make_unique<Impl>()) {}

Window::~Window() {
    Close();
}

bool Window::Open(const WindowOptions&, std::string& error) {
    return impl_->Open(error);
}

void Window::Close() {
    impl_->Close();
}

bool Window::IsOpen() const {
    return impl_->context != 0;
}

bool Window::Impl::Open(std::string& error) {
    Close();
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    // No multisampling: a phone's pixel ratio smooths the edges already, and its fill rate goes
    // to the crowd (Window::Multisamples).
    attributes.antialias = EM_FALSE;
    attributes.enableExtensionsByDefault = EM_FALSE;
    context = emscripten_webgl_create_context(kCanvas, &attributes);
    if (context <= 0) {
        error = "the browser could not make a WebGL 2 context on the page's canvas (error " +
                std::to_string(static_cast<long>(context)) + ")";
        context = 0;
        return false;
    }
    if (emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        error = "the WebGL 2 context could not be made current";
        Close();
        return false;
    }
    emscripten_set_touchstart_callback(kCanvas, this, EM_TRUE, &Impl::OnTouch);
    emscripten_set_touchmove_callback(kCanvas, this, EM_TRUE, &Impl::OnTouch);
    emscripten_set_touchend_callback(kCanvas, this, EM_TRUE, &Impl::OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, this, EM_TRUE, &Impl::OnTouch);
    emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, &Impl::OnMouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE,
                                      &Impl::OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &Impl::OnMouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &Impl::OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &Impl::OnKey);
    emscripten_set_visibilitychange_callback(this, EM_TRUE, &Impl::OnVisibility);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &Impl::OnBlur);
    EmscriptenVisibilityChangeEvent visibility;
    if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS) {
        hidden = visibility.hidden;
    }
    pending = {};
    FitCanvas(pending);
    return true;
}

void Window::Impl::RemoveCallbacks() {
    emscripten_set_touchstart_callback(kCanvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_touchmove_callback(kCanvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_touchend_callback(kCanvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
}

void Window::Impl::Close() {
    if (context != 0) {
        RemoveCallbacks();
        emscripten_webgl_destroy_context(context);
        context = 0;
    }
    pending = {};
    keys = {};
    mouseDown = false;
    width = 0;
    height = 0;
}

void Window::Impl::FitCanvas(WindowEvents& out) {
    double box[5] = {0.0, 0.0, 0.0, 0.0, 1.0};
    throng_canvas_box(box);
    left = box[0];
    top = box[1];
    scale = std::clamp(box[4], 0.5, kMaxPixelRatio);
    const int w = std::max(0, static_cast<int>(std::lround(box[2] * scale)));
    const int h = std::max(0, static_cast<int>(std::lround(box[3] * scale)));
    if (w != width || h != height) {
        width = w;
        height = h;
        emscripten_set_canvas_element_size(kCanvas, w, h);
        out.resized = true;
    }
}

engine::Vec2 Window::Impl::ToPixels(long clientX, long clientY) const {
    return engine::Vec2(static_cast<float>((static_cast<double>(clientX) - left) * scale),
                        static_cast<float>((static_cast<double>(clientY) - top) * scale));
}

EM_BOOL Window::Impl::OnTouch(int type, const EmscriptenTouchEvent* event, void* self) {
    Impl& impl = *static_cast<Impl*>(self);
    using engine::PointerEvent;
    using engine::PointerPhase;
    const PointerPhase phase = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? PointerPhase::Down
                               : type == EMSCRIPTEN_EVENT_TOUCHEND  ? PointerPhase::Up
                               : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? PointerPhase::Move
                                                                    : PointerPhase::Cancel;
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& touch = event->touches[i];
        if (!touch.isChanged) {
            continue;
        }
        // The mouse has kMouseId; a touch identifier that happens to equal it is moved aside.
        int64_t id = static_cast<int64_t>(touch.identifier);
        if (id == PointerEvent::kMouseId) {
            id = PointerEvent::kMouseId - 1;
        }
        impl.pending.pointers.push_back(
            PointerEvent{id, phase, impl.ToPixels(touch.clientX, touch.clientY)});
    }
    // Handled: no scrolling, no zoom, no emulated mouse events after it.
    return EM_TRUE;
}

EM_BOOL Window::Impl::OnMouse(int type, const EmscriptenMouseEvent* event, void* self) {
    Impl& impl = *static_cast<Impl*>(self);
    using engine::PointerEvent;
    using engine::PointerPhase;
    const engine::Vec2 at = impl.ToPixels(event->clientX, event->clientY);
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN:
            if (event->button != 0) {
                return EM_FALSE;
            }
            impl.mouseDown = true;
            impl.pending.pointers.push_back(
                PointerEvent{PointerEvent::kMouseId, PointerPhase::Down, at});
            return EM_TRUE;
        case EMSCRIPTEN_EVENT_MOUSEMOVE:
            if (!impl.mouseDown) {
                return EM_FALSE;
            }
            impl.pending.pointers.push_back(
                PointerEvent{PointerEvent::kMouseId, PointerPhase::Move, at});
            return EM_TRUE;
        case EMSCRIPTEN_EVENT_MOUSEUP:
            if (!impl.mouseDown || event->button != 0) {
                return EM_FALSE;
            }
            impl.mouseDown = false;
            impl.pending.pointers.push_back(
                PointerEvent{PointerEvent::kMouseId, PointerPhase::Up, at});
            return EM_TRUE;
        default:
            return EM_FALSE;
    }
}

void Window::Impl::Key(const char* code, bool down) {
    if (std::strcmp(code, "ArrowLeft") == 0 || std::strcmp(code, "KeyA") == 0) {
        keys.left = down;
    } else if (std::strcmp(code, "ArrowRight") == 0 || std::strcmp(code, "KeyD") == 0) {
        keys.right = down;
    } else if (std::strcmp(code, "ArrowUp") == 0 || std::strcmp(code, "KeyW") == 0) {
        keys.up = down;
    } else if (std::strcmp(code, "ArrowDown") == 0 || std::strcmp(code, "KeyS") == 0) {
        keys.down = down;
    }
}

EM_BOOL Window::Impl::OnKey(int type, const EmscriptenKeyboardEvent* event, void* self) {
    Impl& impl = *static_cast<Impl*>(self);
    const HeldKeys before = impl.keys;
    impl.Key(event->code, type == EMSCRIPTEN_EVENT_KEYDOWN);
    const HeldKeys& after = impl.keys;
    const bool steering = before.left != after.left || before.right != after.right ||
                          before.up != after.up || before.down != after.down ||
                          (type == EMSCRIPTEN_EVENT_KEYDOWN && event->repeat);
    // The steering keys are the game's (the arrows would scroll the page); the others stay the
    // browser's.
    return steering ? EM_TRUE : EM_FALSE;
}

EM_BOOL Window::Impl::OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void* self) {
    Impl& impl = *static_cast<Impl*>(self);
    impl.hidden = event->hidden;
    if (event->hidden) {
        // The fingers and the button down now will never report their end to this page.
        impl.mouseDown = false;
        impl.keys = {};
        impl.pending.focusLost = true;
    } else {
        impl.pending.focusGained = true;
    }
    return EM_FALSE;
}

EM_BOOL Window::Impl::OnBlur(int, const EmscriptenFocusEvent*, void* self) {
    // Keys held now come up where this page does not hear them. The game goes on: a page that
    // stays in sight keeps playing (a hidden one pauses, above).
    static_cast<Impl*>(self)->keys = {};
    return EM_FALSE;
}

WindowEvents Window::Pump(int) {
    WindowEvents out = std::move(impl_->pending);
    impl_->pending = {};
    if (impl_->context != 0) {
        impl_->FitCanvas(out);
    }
    return out;
}

HeldKeys Window::Keys() const {
    return impl_->keys;
}

bool Window::Minimized() const {
    return impl_->hidden;
}

int Window::Multisamples() const {
    // The context is made without `antialias` (Impl::Open).
    return 0;
}

std::string Window::VideoDriver() {
    return "html5";
}

int Window::DrawableWidth() const {
    return impl_->width;
}

int Window::DrawableHeight() const {
    return impl_->height;
}

bool Window::SetVsync(bool) {
    // Animation frames follow the display's refresh already.
    return false;
}

void Window::Swap() {
    // The browser shows what was drawn when the animation frame's callback returns.
}

void Window::SleepSeconds(double) {}

}  // namespace render
