#include "web/BrowserStorage.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

namespace {

// The flush itself lives in web/pre.js (Module.throngStorage), beside the mount it pairs with.
// clang-format off
EM_JS(void, throng_storage_flush, (), { Module.throngStorage.flush(); });
// clang-format on

}  // namespace

namespace web {

void BrowserStorage::Flush() {
    throng_storage_flush();
}

}  // namespace web
