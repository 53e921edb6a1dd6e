#include "web/WebGame.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>

#include <sstream>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/services/Audio.h"
#include "engine/store/Prefs.h"
#include "render/PlayLoop.h"
#include "web/BrowserHaptics.h"
#include "web/BrowserStorage.h"

namespace {

// The page's side of the conversation (web/shell.html defines Module.throngPage).
// clang-format off
EM_JS(void, throng_page_first_frame, (), { Module.throngPage.firstFrame(); });
EM_JS(void, throng_page_failed, (const char* message),
      { Module.throngPage.failed(UTF8ToString(message)); });
// clang-format on

std::unique_ptr<web::WebGame>& Instance() {
    static std::unique_ptr<web::WebGame> game;
    return game;
}

void OnAnimationFrame(void* game) {
    static_cast<web::WebGame*>(game)->Frame();
}

}  // namespace

namespace web {

WebGame* WebGame::Current() {
    return Instance().get();
}

bool WebGame::Start(const app::PageOptions& options) {
    app::PlayOptions play;
    play.assets = "/assets";
    play.dataDir = BrowserStorage::kDataDir;
    play.seed = options.seed;
    play.autopilot = options.autopilot;
    std::unique_ptr<WebGame> game(new WebGame());
    std::ostringstream err;
    const int code = game->session_.Open(
        play,
        [](engine::Engine& engine) {
            engine.SetHaptics(std::make_unique<BrowserHaptics>());
            engine.Store().SetAfterSave([] { BrowserStorage::Flush(); });
        },
        err);
    if (code != 0) {
        game->Fail(err.str());
        return false;
    }
    game->session_.Loop().Begin();
    Instance() = std::move(game);
    // Called on each of the page's animation frames; main returns and the page keeps running.
    emscripten_set_main_loop_arg(&OnAnimationFrame, Instance().get(), 0, EM_FALSE);
    return true;
}

int WebGame::Frames() {
    return session_.Loop().Stats().frames;
}

void WebGame::Frame() {
    render::PlayLoop& loop = session_.Loop();
    const int fps = session_.Engine().TargetFrameRate();
    const double now = emscripten_get_now();
    if (fps > 0) {
        // Due times a period apart, met up to a quarter period early, so that a frame cap equal
        // to the screen's rate never skips a frame and a faster screen skips the extra ones.
        const double period = 1000.0 / fps;
        if (now < nextDueMs_ - period * 0.25) {
            return;
        }
        nextDueMs_ = nextDueMs_ + period < now - period ? now : nextDueMs_ + period;
    }
    std::string error;
    const render::PlayLoop::StepResult step = loop.Step(error);
    if (step == render::PlayLoop::StepResult::Failed ||
        step == render::PlayLoop::StepResult::Finished) {
        emscripten_cancel_main_loop();
        Fail(error.empty() ? "the game ended" : error);
        return;
    }
    if (!firstFrameShown_ && step == render::PlayLoop::StepResult::Frame) {
        firstFrameShown_ = true;
        throng_page_first_frame();
    }
}

void WebGame::PageHidden() {
    render::PlayLoop& loop = session_.Loop();
    loop.Pause("the page was hidden");
    StepSoundFades();
    // Saved (a write whose save failed is tried again) and flushed: the page may never come back.
    engine::Engine& engine = session_.Engine();
    if (engine.HasStore() && engine.Store().Dirty()) {
        engine.Store().Save();
    }
    BrowserStorage::Flush();
}

void WebGame::StepSoundFades() {
    if (fadeTimer_ != 0) {
        return;
    }
    constexpr double kStepMs = 16.0;
    fadeTimer_ = emscripten_set_interval(
        [](void* self) {
            WebGame& game = *static_cast<WebGame*>(self);
            if (!game.session_.Engine().GetAudio().Update()) {
                emscripten_clear_interval(game.fadeTimer_);
                game.fadeTimer_ = 0;
            }
        },
        kStepMs, this);
}

void WebGame::Fail(const std::string& message) {
    if (fadeTimer_ != 0) {
        emscripten_clear_interval(fadeTimer_);
        fadeTimer_ = 0;
    }
    engine::Log::Error(message);
    throng_page_failed(message.c_str());
    if (Instance().get() == this) {
        // Gone after this frame's callback: the page keeps the message.
        emscripten_async_call([](void*) { Instance().reset(); }, nullptr, 0);
    }
}

}  // namespace web
