#pragma once
// `throng prefs`: reads and changes the saved progress (the store's prefs.json in the data
// folder) without knowing the file format. A bad key or value is refused before the store is
// opened, so the file is left as it was.
#include <iosfwd>
#include <string>
#include <string_view>

namespace app {

struct PrefsOptions {
    std::string dataDir;  // empty: the user's data folder
    std::string action;   // "list", "get", "set" or "delete"
    std::string key;
    std::string value;  // for "set"
};

// Exit codes of the prefs command.
constexpr int kPrefsDone = 0;
constexpr int kPrefsNotDone = 1;  // get or delete of an absent key, or the store not saved
constexpr int kPrefsBadInput = 2;

// list: every `key=value` line, sorted by key. get: the value. set: stores the value and saves.
// delete: removes the key and saves.
int RunPrefs(const PrefsOptions& options, std::ostream& out, std::ostream& err);

// A whole decimal number in the 32-bit signed range: an optional sign, then digits only.
bool ParseInt32(std::string_view text, int& out);

}  // namespace app
