// What a test of the page reads of the game, through functions the page exports as
// window.throngTest (web/shell.html). They only read: a test plays through the page's own
// touches and taps like a player.
#include <emscripten/emscripten.h>

#include <cstring>
#include <string_view>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "game/player/PlayerManager.h"
#include "render/CanvasLayout.h"
#include "render/FrontEnd.h"
#include "render/FrontScreens.h"
#include "render/PlayLoop.h"
#include "web/WebGame.h"

namespace {

// The rectangle, in drawing-buffer pixels (out = {left, top, right, bottom}), of the first
// entity drawn on an active canvas that `match` accepts; false when none shows.
template <class Match>
bool UiRect(const Match& match, double* out) {
    web::WebGame* game = web::WebGame::Current();
    if (game == nullptr) {
        return false;
    }
    render::PlayLoop& loop = game->Session().Loop();
    const engine::Scene& scene = game->Session().Engine().ActiveScene();
    for (engine::Canvas* canvas : render::ActiveCanvases(scene)) {
        const render::CanvasMapping mapping =
            render::MapCanvas(canvas, loop.DrawableWidth(), loop.DrawableHeight());
        for (engine::Entity* entity : render::CanvasDrawOrder(*canvas)) {
            engine::Ref<engine::RectTransform> rect = entity->GetComponent<engine::RectTransform>();
            if (!rect || !match(*entity)) {
                continue;
            }
            const render::PixelRect pixels = mapping.ToPixels(rect->WorldRect());
            out[0] = pixels.min.x;
            out[1] = pixels.min.y;
            out[2] = pixels.max.x;
            out[3] = pixels.max.y;
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

// Frames of play drawn so far; -1 before the game runs.
EMSCRIPTEN_KEEPALIVE int throng_test_frames() {
    web::WebGame* game = web::WebGame::Current();
    return game != nullptr ? game->Frames() : -1;
}

// The average wall-clock cost of a frame of play in milliseconds: out = {whole frame, engine
// frame, drawing}; 0 before the first frame.
EMSCRIPTEN_KEEPALIVE int throng_test_frame_costs(double* out) {
    web::WebGame* game = web::WebGame::Current();
    if (game == nullptr || game->Frames() == 0) {
        return 0;
    }
    const render::PlayStats& stats = game->Session().Loop().Stats();
    out[0] = stats.averageFrameMs;
    out[1] = stats.averageEngineMs;
    out[2] = stats.averageDrawMs;
    return 1;
}

EMSCRIPTEN_KEEPALIVE int throng_test_paused() {
    web::WebGame* game = web::WebGame::Current();
    return game != nullptr && game->Session().Loop().Paused() ? 1 : 0;
}

// 1 while the front end's title or settings hold the level (render/FrontEnd.h).
EMSCRIPTEN_KEEPALIVE int throng_test_front_holds() {
    web::WebGame* game = web::WebGame::Current();
    return game != nullptr && game->Session().Loop().FrontHolds() ? 1 : 0;
}

// The stored "level" (the level to play next), 0 when absent or before the game runs.
EMSCRIPTEN_KEEPALIVE int throng_test_stored_level() {
    web::WebGame* game = web::WebGame::Current();
    return game != nullptr ? game->Session().Engine().Store().GetInt("level") : 0;
}

// The build index of the scene being played; -1 before the game runs.
EMSCRIPTEN_KEEPALIVE int throng_test_scene_index() {
    web::WebGame* game = web::WebGame::Current();
    return game != nullptr ? game->Session().Engine().ActiveSceneIndex() : -1;
}

// The player's leader's world position in out[0..2]; 0 when there is none.
EMSCRIPTEN_KEEPALIVE int throng_test_leader(double* out) {
    web::WebGame* game = web::WebGame::Current();
    if (game == nullptr) {
        return 0;
    }
    engine::Ref<game::PlayerManager> leader =
        game->Session().Engine().ActiveScene().FindObjectOfType<game::PlayerManager>();
    if (!leader) {
        return 0;
    }
    const engine::Vec3 p = leader->GetEntity().Position();
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    return 1;
}

// The first active, interactable button whose binding calls `method` ("OnTapToContinue",
// "OnTapToRetry", ...).
EMSCRIPTEN_KEEPALIVE int throng_test_button(const char* method, double* out) {
    return UiRect(
               [method](const engine::Entity& entity) {
                   engine::Ref<engine::Button> button = entity.GetComponent<engine::Button>();
                   return button && button->IsActive() && button->Interactable() &&
                          button->method == method;
               },
               out)
               ? 1
               : 0;
}

// The first UI entity of that name drawn on an active canvas ("Scoreboard", "LevelLabel", ...).
EMSCRIPTEN_KEEPALIVE int throng_test_ui_rect(const char* name, double* out) {
    return UiRect([name](const engine::Entity& entity) { return entity.Name() == name; }, out) ? 1
                                                                                               : 0;
}

// The front end's button for `action` ("Play", "OpenSettings", "ToggleSound", "ToggleMusic",
// "ToggleVibration", "AskReset", "ConfirmReset", "CancelReset", "CloseSettings") on the screen
// showing.
EMSCRIPTEN_KEEPALIVE int throng_test_front_button(const char* action, double* out) {
    web::WebGame* game = web::WebGame::Current();
    if (game == nullptr) {
        return 0;
    }
    using render::FrontAction;
    static constexpr std::pair<std::string_view, FrontAction> kActions[] = {
        {"Play", FrontAction::Play},
        {"OpenSettings", FrontAction::OpenSettings},
        {"ToggleSound", FrontAction::ToggleSound},
        {"ToggleMusic", FrontAction::ToggleMusic},
        {"ToggleVibration", FrontAction::ToggleVibration},
        {"AskReset", FrontAction::AskReset},
        {"ConfirmReset", FrontAction::ConfirmReset},
        {"CancelReset", FrontAction::CancelReset},
        {"CloseSettings", FrontAction::CloseSettings},
    };
    render::PlayLoop& loop = game->Session().Loop();
    for (const auto& [name, wanted] : kActions) {
        if (name != action) {
            continue;
        }
        for (const render::FrontButton& b : render::FrontButtons(
                 loop.Front().State(), loop.DrawableWidth(), loop.DrawableHeight())) {
            if (b.action == wanted) {
                out[0] = b.rect.min.x;
                out[1] = b.rect.min.y;
                out[2] = b.rect.max.x;
                out[3] = b.rect.max.y;
                return 1;
            }
        }
    }
    return 0;
}

// Where the front end's screens are laid out: their 1080 x 1920 canvas in drawing-buffer
// pixels, out = {scale, left, top}.
EMSCRIPTEN_KEEPALIVE int throng_test_front_canvas(double* out) {
    web::WebGame* game = web::WebGame::Current();
    if (game == nullptr) {
        return 0;
    }
    render::PlayLoop& loop = game->Session().Loop();
    const render::FrontMapping m =
        render::FrontMapping::For(loop.DrawableWidth(), loop.DrawableHeight());
    out[0] = m.scale;
    out[1] = m.offset.x;
    out[2] = m.offset.y;
    return 1;
}

// The stored integer `key`: 1 with its value in out[0]; 0 when it is absent.
EMSCRIPTEN_KEEPALIVE int throng_test_stored_int(const char* key, double* out) {
    web::WebGame* game = web::WebGame::Current();
    if (game == nullptr || !game->Session().Engine().Store().HasKey(key)) {
        return 0;
    }
    out[0] = game->Session().Engine().Store().GetInt(key);
    return 1;
}

}  // extern "C"
