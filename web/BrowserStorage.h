#pragma once
// The game's data folder in the browser: emscripten's IDBFS keeps it in the page's IndexedDB.
// The page mounts it at kDataDir and reads it in before the game starts (web/pre.js); from then
// on the game reads and writes the in-memory copy, and Flush copies it back out. A browser never
// quits cleanly, so the game flushes after every save of the store and when the page is hidden.
//
// Flushes never overlap (IDBFS refuses a second sync while one runs): one asked for during
// another runs once that one ends, and any number asked for meanwhile run as one. A failure
// (private browsing without IndexedDB, a full quota) logs a warning, once until a flush works
// again; the game plays on with its in-memory copy.
namespace web {

class BrowserStorage {
public:
    static constexpr const char* kDataDir = "/data";

    static void Flush();
};

}  // namespace web
