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
// A folder, a pipe or another file that is not a regular file is left alone (and never opened
// in a way that could block). Save() replaces the file atomically: a crash at any moment
// leaves either the previous complete file or the new complete file. Savers in several
// processes exclude each other with a lock file beside the store (`NAME.lock`), and each
// save writes this store's own changes on top of the file as it then is, so the keys another
// process wrote stay.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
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
    // Stores in memory; Save() writes the file (at once with SetSaveOnWrite). An invalid key
    // logs an error and changes nothing.
    void SetInt(const std::string& key, int value);
    // True when the key was present.
    bool DeleteKey(const std::string& key);
    // Every key and value, sorted by key.
    std::vector<std::pair<std::string, int>> Entries() const;

    // Writes this store's changes (the keys set or deleted since it was loaded or last saved)
    // to the file, on top of what the file holds by then; creates the folder if missing. The
    // values in memory become the file's. With no changes it does nothing and returns true.
    // On failure returns false, the values stay in memory and the store stays dirty; the first
    // of a run of failures logs an error naming the file and the reason, the next ones do not
    // (a save that works again logs that it did).
    bool Save();
    // True while there are changes that no save has written.
    bool Dirty() const { return !changes_.empty(); }
    // Why the last save failed; empty when it worked (or before any save).
    const std::string& SaveFailure() const { return failure_; }
    // On: every SetInt or DeleteKey that changes the store saves it at once (the game's store,
    // so that a killed process loses nothing). Off (the default): memory only until Save().
    void SetSaveOnWrite(bool on) { saveOnWrite_ = on; }
    // Called after each save that wrote the file, once the file is in place (the browser copies
    // its data folder into the page's persistent storage there). Not called for a failed save
    // nor for one with nothing to write. An empty function removes it.
    void SetAfterSave(std::function<void()> hook) { afterSave_ = std::move(hook); }
    const std::filesystem::path& File() const { return file_; }
    // Called with the key after every change of a value in memory: a SetInt or DeleteKey that
    // changed it, or a save that took in another process's write. It must not write to the
    // store. An empty function removes it.
    using ChangeObserver = std::function<void(const std::string& key)>;
    void SetChangeObserver(ChangeObserver observer) { observer_ = std::move(observer); }

    // A key is 1 to 128 bytes of printable ASCII (space to tilde).
    static bool IsValidKey(std::string_view key);
    static constexpr std::size_t kMaxKeyLength = 128;
    // A larger file is not read (it is kept aside as unusable), and a save that would write
    // a larger one fails.
    static constexpr std::size_t kMaxFileBytes = 1 << 20;
    // The longest a save waits for another saver's lock before it fails (a save holds it for
    // milliseconds; longer means a program that hangs holding it).
    static constexpr std::chrono::milliseconds kLockWait{2000};

private:
    void Load();
    void Changed(const std::string& key, std::optional<int> value);
    // Under the lock: the values of the file as it is now, in `values`. An unusable file is
    // kept aside (with a warning ending in `after`) and `values` become `instead`; false with
    // `error` when that fails or the file is not a regular file.
    bool TakeCurrent(std::map<std::string, int>& values, const std::map<std::string, int>& instead,
                     const std::string& after, std::string& error);
    bool Write(std::string& error);
    // Renames an unusable file out of the way under a name not yet taken. `message` receives
    // the new name, or the reason when it failed (false).
    bool KeepAside(std::string& message);
    void Notify(const std::string& key);
    void NotifyDifferences(const std::map<std::string, int>& before);

    std::filesystem::path file_;
    std::map<std::string, int> values_;
    // Keys set (a value) or deleted (none) since the last load or save.
    std::map<std::string, std::optional<int>> changes_;
    bool saveOnWrite_ = false;
    std::function<void()> afterSave_;
    // Why the last save failed (it was logged; the next failures are not logged again).
    std::string failure_;
    ChangeObserver observer_;
};

}  // namespace engine
