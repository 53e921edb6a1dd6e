/*
 * Checks the typed key, value and action, then opens prefs.json in the data folder and carries out
 * the one action. The two reading actions return early, while set and delete change the store in
 * memory and share one save at the end. Results go to `out` and reasons for failure to `err`.
 */
#include "app/PrefsCommand.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <ostream>

#include "engine/core/Quote.h"
#include "engine/services/DataDir.h"
#include "engine/store/Prefs.h"

namespace app {

namespace {

bool CheckKey(const PrefsOptions& o, std::ostream& err) {
    if (engine::Prefs::IsValidKey(o.key)) {
        return true;
    }
    err << "throng prefs " << o.action << ": invalid key " << engine::Quote(o.key)
        << ": a key is 1 to " << engine::Prefs::kMaxKeyLength
        << " printable ASCII characters (space to tilde); nothing was changed\n";
    return false;
}

}  // namespace

// Collects the digits as a positive number in 64 bits and applies the sign last. `out` is written
// only on success.
bool ParseInt32(std::string_view text, int& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Empty text and a lone sign both end here, since no digit is left to read.
    if (i == text.size()) {
        return false;
    }
    int64_t value = 0;
    // The negative range reaches one further: "-2147483648" passes with a limit of 2147483648,
    // while "2147483648" is over its limit of 2147483647.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int>::min())
                                   : std::numeric_limits<int>::max();
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
        // Tested after each digit, so `value` is at most 2147483648 before the next multiplication
        // by ten and cannot overflow 64 bits, however long the text is.
        if (value > limit) {
            return false;
        }
    }
    out = static_cast<int>(negative ? -value : value);
    return true;
}

int RunPrefs(const PrefsOptions& options, std::ostream& out, std::ostream& err) {
    const std::string& action = options.action;
    int value = 0;
    // Everything the user typed is checked before the store is opened: opening it may keep an
    // unusable file aside, and a refused command must leave the file as it was.
    if (action != "list" && !CheckKey(options, err)) {
        return kPrefsBadInput;
    }
    if (action == "set" && !ParseInt32(options.value, value)) {
        err << "throng prefs set: the value " << engine::Quote(options.value)
            << " is not a whole number from " << std::numeric_limits<int>::min() << " to "
            << std::numeric_limits<int>::max() << "; nothing was changed\n";
        return kPrefsBadInput;
    }
    // The actions must be limited to these four before the store is opened, because the code
    // further down treats whatever is not list, get or set as a delete.
    if (action != "list" && action != "get" && action != "set" && action != "delete") {
        err << "throng prefs: unknown action " << engine::Quote(action)
            << " (expected list, get, set or delete)\n";
        return kPrefsBadInput;
    }

    const std::filesystem::path dataDir = engine::DataDirOrDefault(options.dataDir);
    engine::Prefs store(dataDir / "prefs.json");

    if (action == "list") {
        for (const auto& [key, stored] : store.Entries()) {
            out << key << "=" << stored << "\n";
        }
        return kPrefsDone;
    }
    if (action == "get") {
        // An absent key is reported as such, so a script can tell it from a stored number by the
        // exit code and the empty output.
        if (!store.HasKey(options.key)) {
            err << "throng prefs get: no key " << engine::Quote(options.key) << " in "
                << store.File().string() << "\n";
            return kPrefsNotDone;
        }
        out << store.GetInt(options.key) << "\n";
        return kPrefsDone;
    }
    if (action == "set") {
        store.SetInt(options.key, value);
    } else if (!store.DeleteKey(options.key)) {
        err << "throng prefs delete: no key " << engine::Quote(options.key) << " in "
            << store.File().string() << "; nothing to delete\n";
        return kPrefsNotDone;
    }
    if (store.Dirty() && !store.Save()) {
        // Save has logged the file and the reason.
        err << "throng prefs " << action << ": the store could not be saved to "
            << store.File().string() << "\n";
        return kPrefsNotDone;
    }
    // The confirmation comes after the save, so a failed save never prints it.
    if (action == "set") {
        out << options.key << "=" << value << "\n";
    } else {
        out << "deleted " << options.key << "\n";
    }
    return kPrefsDone;
}

}  // namespace app
