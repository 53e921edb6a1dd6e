// throng_web: the game in a web page. The page (web/shell.html, web/pre.js) has downloaded the
// assets and read the data folder in from IndexedDB before this runs; main reads the page's
// address options, boots the game and hands the frames to the page's animation frames.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "app/PageOptions.h"
#include "engine/core/Log.h"
#include "game/registry.h"
#include "web/WebGame.h"

namespace {

// The address's search part ("?autopilot=1"), cut to the buffer's size.
// clang-format off
EM_JS(void, throng_page_query, (char* out, int size),
      { stringToUTF8(location.search || "", out, size); });
// clang-format on

}  // namespace

int main() {
    game::RegisterGameTypes();
    char query[2048] = {};
    throng_page_query(query, sizeof query);
    std::vector<std::string> warnings;
    const app::PageOptions options = app::ParsePageQuery(query, warnings);
    for (const std::string& warning : warnings) {
        engine::Log::Warning(warning);
    }
    web::WebGame::Start(options);
    return 0;
}

// The page was hidden (web/shell.html): pause, save and flush at once.
extern "C" EMSCRIPTEN_KEEPALIVE void throng_page_hidden() {
    if (web::WebGame* game = web::WebGame::Current()) {
        game->PageHidden();
    }
}
