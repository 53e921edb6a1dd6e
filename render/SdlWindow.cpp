// The desktop's window: SDL2 with an OpenGL ES 3.0 context (render/Window.h).
#include <GLES3/gl3.h>
#include <SDL.h>

#include <cmath>

#include "render/Window.h"

namespace render {

// Runs one SDL window with its OpenGL ES context and turns SDL's event queue into the engine's
// input. Window's public methods mostly forward to Impl, which owns the SDL handles and the state
// kept between frames. Open starts SDL, the window and the context; Close undoes them and is also
// Open's first step and its way out of a failure once SDL runs. Each frame Pump drains the queue
// through Translate, which fills a WindowEvents and updates minimized_ and mouseDown_, and then
// samples the held keys. Pointer positions leave here in drawable pixels, whether they came from a
// finger or the mouse.
struct Window::Impl {
    bool Open(const WindowOptions& options, std::string& error);
    void Close();
    // Whether the current context's GL_RENDERER is a software rasteriser.
    static bool SoftwareRenderer();
    WindowEvents Pump(int waitMs);
    int DrawableWidth() const;
    int DrawableHeight() const;
    void Translate(const SDL_Event& event, WindowEvents& out);
    // Window points (the mouse) to drawable pixels.
    engine::Vec2 PointsToPixels(float x, float y) const;

    // Null means closed: IsOpen, Swap, Pump and the drawable sizes all test this pointer.
    // PointsToPixels does not, because it is only reached from Pump, after Pump's own test.
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    // Set only after SDL_Init succeeded, so Close calls SDL_Quit once for each successful start.
    bool sdlStarted_ = false;
    bool minimized_ = false;
    // What the driver granted, read back after opening, which can differ from what was asked for.
    int samples_ = 0;
    // Whether the left button is held as far as this window knows. Mouse motion is passed on only
    // while it is true.
    bool mouseDown_ = false;
    // A snapshot replaced by each Pump on an open window and cleared by Close, so Keys() between
    // two Pumps gives the same answer.
    HeldKeys keys_;
};

// Impl exists for the window's whole life, open or not, so the forwarding methods need no null
// check on impl_.
Window::Window() : impl_(std::make_unique<Impl>()) {}

// Defined here, where Impl is a complete type, because the unique_ptr must be able to delete it.
Window::~Window() {
    Close();
}

bool Window::Open(const WindowOptions& options, std::string& error) {
    return impl_->Open(options, error);
}

void Window::Close() {
    impl_->Close();
}

bool Window::IsOpen() const {
    return impl_->window_ != nullptr;
}

WindowEvents Window::Pump(int waitMs) {
    return impl_->Pump(waitMs);
}

HeldKeys Window::Keys() const {
    return impl_->keys_;
}

bool Window::Minimized() const {
    return impl_->minimized_;
}

int Window::Multisamples() const {
    return impl_->samples_;
}

int Window::DrawableWidth() const {
    return impl_->DrawableWidth();
}

int Window::DrawableHeight() const {
    return impl_->DrawableHeight();
}

void Window::Swap() {
    if (impl_->window_ != nullptr) {
        SDL_GL_SwapWindow(impl_->window_);
    }
}

bool Window::Impl::Open(const WindowOptions& options, std::string& error) {
    // Opening again starts from nothing: an earlier window, context and SDL session are gone
    // before the new options are even checked.
    Close();
    if (options.width <= 0 || options.height <= 0) {
        error = "the window size " + std::to_string(options.width) + " x " +
                std::to_string(options.height) + " must be positive";
        return false;
    }
    // Touches come as finger events only and the mouse as mouse events only, so one finger is
    // never seen twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Losing focus must not minimise a full-screen window behind the player's back.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("SDL could not start its video: ") + SDL_GetError();
        return false;
    }
    sdlStarted_ = true;
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // after SDL_Init and before the loop below.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

    // 4x multisampling smooths the edges where a GPU offers it; without it the window opens as
    // before. A software rasteriser offers it too, but there it costs more than the rest of the
    // frame together (every sample is depth-tested, blended and resolved on the CPU), so the
    // window is opened again without. The window stays hidden until that is settled. (The
    // browser's window asks for none, render/Html5Window.cpp.)
    for (const int samples : {kMultisamples, 0}) {
        // The sample count is part of the window's pixel format, so each pass sets it before
        // creating a new window. On llvmpipe, for example, the pass with 4 gets a context, is
        // turned down and torn down, and the pass with 0 is kept.
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
        window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, options.width, options.height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE |
                                       SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
        if (window_ == nullptr) {
            error = std::string("SDL could not open the window: ") + SDL_GetError();
            // A failure with 4 samples is not final, as the pass with 0 may still succeed. If both
            // fail, the caller gets the message of the last one.
            continue;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (context_ != nullptr) {
            // The pass without multisampling takes any renderer, so a machine with only a software
            // rasteriser still gets its window. SoftwareRenderer can ask GL here because
            // SDL_GL_CreateContext leaves the new context current.
            if (samples == 0 || !SoftwareRenderer()) {
                break;
            }
            SDL_GL_DeleteContext(context_);
            context_ = nullptr;
        } else {
            error = std::string("SDL could not make an OpenGL ES 3.0 context: ") + SDL_GetError();
        }
        // Reached when the context failed or was turned down. Clearing both pointers means that
        // the loop ends with a complete pair or with neither.
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (window_ == nullptr || context_ == nullptr) {
        Close();
        return false;
    }
    SDL_ShowWindow(window_);
    // A failed first pass may have left its message here although the second one succeeded.
    error.clear();
    if (SDL_GL_MakeCurrent(window_, context_) != 0) {
        error = std::string("SDL could not make the OpenGL ES context current: ") + SDL_GetError();
        Close();
        return false;
    }
    minimized_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
    samples_ = 0;
    // Asks for the value of the current context, so it has to follow SDL_GL_MakeCurrent. If the
    // query fails, the window counts as not multisampled.
    if (SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples_) != 0) {
        samples_ = 0;
    }
    return true;
}

// Needs a current context. Without one glGetString may give null, which counts as not software.
bool Window::Impl::SoftwareRenderer() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name != nullptr && Window::IsSoftwareRenderer(name);
}

// Goes in the reverse order of Open: the context before the window it was made for, and SDL last.
// Each step has its own guard and resets it, so this also works after an Open that stopped halfway
// and does nothing the second time.
void Window::Impl::Close() {
    if (context_ != nullptr) {
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (sdlStarted_) {
        SDL_Quit();
        sdlStarted_ = false;
    }
    minimized_ = false;
    mouseDown_ = false;
    keys_ = {};
}

// SDL gives null while its video is not started, which reads as "none" here.
std::string Window::VideoDriver() {
    const char* name = SDL_GetCurrentVideoDriver();
    return name != nullptr ? name : "none";
}

// Asks SDL on every call, so a resize needs no bookkeeping here. 0 when no window is open.
int Window::Impl::DrawableWidth() const {
    int w = 0;
    int h = 0;
    if (window_ != nullptr) {
        SDL_GL_GetDrawableSize(window_, &w, &h);
    }
    return w;
}

int Window::Impl::DrawableHeight() const {
    int w = 0;
    int h = 0;
    if (window_ != nullptr) {
        SDL_GL_GetDrawableSize(window_, &w, &h);
    }
    return h;
}

// The swap interval belongs to the current GL context, so call this after Open.
bool Window::SetVsync(bool on) {
    return SDL_GL_SetSwapInterval(on ? 1 : 0) == 0;
}

void Window::SleepSeconds(double seconds) {
    if (seconds > 0.0) {
        // The fraction of a millisecond is cut off: 0.0167 s asks for 16 ms. Zero, negative and
        // NaN values never get here.
        SDL_Delay(static_cast<Uint32>(seconds * 1000.0));
    }
}

// The ratio is taken afresh each time, since moving to another screen can change it. With a window
// 540 points wide and a drawable of 1080 pixels, x = 100 becomes 200. A zero window size gives a
// scale of 1 instead of a division by zero.
engine::Vec2 Window::Impl::PointsToPixels(float x, float y) const {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    int pw = 0;
    int ph = 0;
    SDL_GL_GetDrawableSize(window_, &pw, &ph);
    const float sx = w > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.0f;
    const float sy = h > 0 ? static_cast<float>(ph) / static_cast<float>(h) : 1.0f;
    return engine::Vec2(x * sx, y * sy);
}

WindowEvents Window::Impl::Pump(int waitMs) {
    WindowEvents out;
    if (window_ == nullptr) {
        return out;
    }
    SDL_Event event;
    // Only the first event may be waited for. The loop then polls without waiting until the queue
    // is empty, so one Pump returns everything that has gathered.
    bool have = waitMs > 0 ? SDL_WaitEventTimeout(&event, waitMs) != 0 : SDL_PollEvent(&event) != 0;
    while (have) {
        Translate(event, out);
        have = SDL_PollEvent(&event) != 0;
    }
    // Read after the queue is drained, because SDL updates this array as it handles events. The
    // array belongs to SDL and is not freed. Scancodes name key positions, so WASD stays the same
    // block of keys on other keyboard layouts.
    const Uint8* state = SDL_GetKeyboardState(nullptr);
    keys_.left = state[SDL_SCANCODE_LEFT] || state[SDL_SCANCODE_A];
    keys_.right = state[SDL_SCANCODE_RIGHT] || state[SDL_SCANCODE_D];
    keys_.up = state[SDL_SCANCODE_UP] || state[SDL_SCANCODE_W];
    keys_.down = state[SDL_SCANCODE_DOWN] || state[SDL_SCANCODE_S];
    return out;
}

// Only ever sets flags in `out`, so several events in one Pump add up. focusLost and focusGained
// can both be true after it, and their order is not kept; the pointers do keep theirs.
void Window::Impl::Translate(const SDL_Event& event, WindowEvents& out) {
    using engine::PointerEvent;
    using engine::PointerPhase;
    switch (event.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            out.quit = true;
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            out.focusLost = true;
            break;
        case SDL_KEYDOWN:
            // A held key sends repeated key-downs; without this a held F12 would ask for a
            // screenshot again and again.
            if (event.key.repeat != 0) {
                break;
            }
            if (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_AC_BACK) {
                out.quit = true;
            } else if (event.key.keysym.sym == SDLK_F12) {
                out.screenshot = true;
            }
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_HIDDEN:
                    // The mouse button may come up while another window has it.
                    mouseDown_ = false;
                    out.focusLost = true;
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    minimized_ = true;
                    mouseDown_ = false;
                    out.focusLost = true;
                    break;
                // Only these two clear minimized_. Gaining focus or being shown reports
                // focusGained but leaves it as it is.
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    minimized_ = false;
                    out.focusGained = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_SHOWN:
                    out.focusGained = true;
                    break;
                // SDL sends this for every change of size, whether the user or the program made
                // it.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    out.resized = true;
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    out.quit = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions are 0..1 across the window; the drawable spans the same area.
            const PointerPhase phase = event.type == SDL_FINGERDOWN ? PointerPhase::Down
                                       : event.type == SDL_FINGERUP ? PointerPhase::Up
                                                                    : PointerPhase::Move;
            const engine::Vec2 at(event.tfinger.x * static_cast<float>(DrawableWidth()),
                                  event.tfinger.y * static_cast<float>(DrawableHeight()));
            // The mouse has kMouseId; a finger id that happens to equal it is moved aside.
            int64_t id = static_cast<int64_t>(event.tfinger.fingerId);
            if (id == PointerEvent::kMouseId) {
                id = PointerEvent::kMouseId - 1;
            }
            out.pointers.push_back(PointerEvent{id, phase, at});
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Skips mouse events that SDL made from touches, which would double a finger, even if
            // the hint set in Open had no effect.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) {
                break;
            }
            mouseDown_ = event.type == SDL_MOUSEBUTTONDOWN;
            out.pointers.push_back(PointerEvent{
                PointerEvent::kMouseId, mouseDown_ ? PointerPhase::Down : PointerPhase::Up,
                PointsToPixels(static_cast<float>(event.button.x),
                               static_cast<float>(event.button.y))});
            break;
        case SDL_MOUSEMOTION:
            // Hovering without the button gives no pointer events, so a Move from the mouse always
            // belongs to a press.
            if (event.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) {
                break;
            }
            out.pointers.push_back(
                PointerEvent{PointerEvent::kMouseId, PointerPhase::Move,
                             PointsToPixels(static_cast<float>(event.motion.x),
                                            static_cast<float>(event.motion.y))});
            break;
        default:
            break;
    }
}

}  // namespace render
