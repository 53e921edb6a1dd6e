#include "web/BrowserStorage.h"

#include <emscripten/em_js.h>

namespace {

// The flush itself lives in web/pre.js (Module.throngStorage), beside the mount it pairs with.
EM_JS(void, throng_storage_flush, (), { Module.throngStorage.flush(); });

}  // namespace

namespace web {

void BrowserStorage::Flush() {
    throng_storage_flush();
}

}  // namespace web
