#pragma once
// An OpenGL ES 3.0 context for the render tests and benchmarks, with no display needed: SDL's
// offscreen video driver (Mesa EGL, llvmpipe) unless SDL_VIDEODRIVER says otherwise (a hidden
// window under Xvfb works too). One context serves the whole process; Shared() is null, with the
// reason in Error(), when none can be made, and tests then skip. RenderTarget is a framebuffer
// of a given size to draw into and read back.
#include <GLES3/gl3.h>
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace render_testing {

class GlContext {
public:
    static GlContext* Shared() {
        GlContext& c = Instance();
        return c.context_ != nullptr ? &c : nullptr;
    }
    static const std::string& Error() { return Instance().error_; }

    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    void MakeCurrent() { SDL_GL_MakeCurrent(window_, context_); }

private:
    // Made once and kept to the end of the process, never torn down: unloading the driver at
    // exit would leave the leak checker unable to tell which library its allocations are from
    // (tests/render/lsan.supp names the driver's libraries).
    static GlContext& Instance() {
        static GlContext* context = new GlContext();
        return *context;
    }

    GlContext() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error_ = std::string("SDL_Init failed: ") + SDL_GetError();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window_ =
            SDL_CreateWindow("render test", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_ == nullptr) {
            error_ = std::string("no GL window: ") + SDL_GetError();
            return;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (context_ == nullptr) {
            error_ = std::string("no OpenGL ES 3.0 context: ") + SDL_GetError();
        }
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::string error_;
};

// A colour (RGBA8) and depth framebuffer, multisampled with `samples` above 0 (then it cannot be
// read back with At); bound while it lives.
class RenderTarget {
public:
    RenderTarget(int width, int height, int samples = 0) : width_(width), height_(height) {
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(2, buffers_);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers_[0]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers_[1]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width,
                                         height);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  buffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  buffers_[1]);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~RenderTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(2, buffers_);
        glDeleteFramebuffers(1, &framebuffer_);
    }
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    bool Complete() const { return complete_; }
    void Bind() const { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_); }
    int Width() const { return width_; }
    int Height() const { return height_; }

    struct Pixel {
        int r = 0, g = 0, b = 0, a = 0;
    };
    // The pixel at (x, y) counted from the top left, like CameraView::WorldToScreen.
    Pixel At(int x, int y) const {
        uint8_t rgba[4] = {0, 0, 0, 0};
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return Pixel{rgba[0], rgba[1], rgba[2], rgba[3]};
    }

private:
    int width_;
    int height_;
    GLuint framebuffer_ = 0;
    GLuint buffers_[2] = {0, 0};
    bool complete_ = false;
};

}  // namespace render_testing
