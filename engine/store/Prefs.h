#pragma once
// The persistent integer store: named 32-bit integers kept in one JSON file.
//
// File format (see docs/store.md):
//   {"format": "throng-prefs", "version": 1, "ints": {"level": 3, "coins": 120}}
// `format` and `version` are required and exact, `ints` maps keys (see IsValidKey) to
// integers in the 32-bit range; no other members are allowed.
//
// Loading happens in the constructor. A missing file is an empty store. A file that cannot be
// read or does not have that shape is renamed aside to `NAME.corrupt-<unix time>` (never
// replacing an existing file), a warning names it and the reason, and the store starts empty.
// Save() replaces the file atomically: a crash at any moment leaves either the previous
// complete file or the new complete file.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Prefs {
public:
    explicit Prefs(std::filesystem::path file);

    bool HasKey(const std::string& key) const;
    // The stored value, or 0 (or `defaultValue`) when the key is absent.
    int GetInt(const std::string& key) const;
    int GetInt(const std::string& key, int defaultValue) const;
    // Stores in memory only; Save() writes the file. An invalid key logs an error and
    // changes nothing.
    void SetInt(const std::string& key, int value);
    // True when the key was present.
    bool DeleteKey(const std::string& key);
    // Every key and value, sorted by key.
    std::vector<std::pair<std::string, int>> Entries() const;

    // Writes every value to the file (creating its folder if missing). On failure logs an
    // error naming the file and the reason and returns false; the values stay in memory and
    // the store stays dirty.
    bool Save();
    // True while the values differ from what was last loaded or saved.
    bool Dirty() const { return dirty_; }
    const std::filesystem::path& File() const { return file_; }

    // A key is 1 to 128 bytes of printable ASCII (space to tilde).
    static bool IsValidKey(std::string_view key);
    static constexpr std::size_t kMaxKeyLength = 128;

private:
    void Load();
    // Renames an unusable file out of the way under a name not yet taken. `message` receives
    // the new name, or the reason when it failed (false).
    bool KeepAside(std::string& message);

    std::filesystem::path file_;
    std::map<std::string, int> values_;
    bool dirty_ = false;
    // An unusable file could not be renamed aside at load: Save() must not replace it
    // until it has been.
    bool asidePending_ = false;
};

}  // namespace engine
