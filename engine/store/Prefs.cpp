#include "engine/store/Prefs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "engine/core/FileRead.h"
#include "engine/core/JsonParse.h"
#include "engine/core/Log.h"
#include "engine/core/Quote.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kFormatName = "throng-prefs";
constexpr int kFormatVersion = 1;

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// Checks the document's shape and collects its values; on failure `reason` says what is wrong.
bool ReadDocument(const json& doc, std::map<std::string, int>& values, std::string& reason) {
    if (!doc.is_object()) {
        reason = std::string("the top level is ") + doc.type_name() + ", not an object";
        return false;
    }
    for (const auto& [name, member] : doc.items()) {
        if (name != "format" && name != "version" && name != "ints") {
            reason = "unexpected member " + Quote(name);
            return false;
        }
    }
    auto format = doc.find("format");
    if (format == doc.end() || !format->is_string() ||
        format->get_ref<const std::string&>() != kFormatName) {
        reason = std::string("\"format\" is missing or is not \"") + kFormatName + "\"";
        return false;
    }
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer()) {
        reason = "\"version\" is missing or is not an integer";
        return false;
    }
    if (version->get<std::int64_t>() != kFormatVersion) {
        reason = "unsupported version " + version->dump();
        return false;
    }
    auto ints = doc.find("ints");
    if (ints == doc.end() || !ints->is_object()) {
        reason = "\"ints\" is missing or is not an object";
        return false;
    }
    for (const auto& [key, value] : ints->items()) {
        if (!Prefs::IsValidKey(key)) {
            reason = "key " + Quote(key) + " is not a valid key";
            return false;
        }
        if (!value.is_number_integer()) {
            reason = "the value of " + Quote(key) + " is " + value.type_name() + ", not an integer";
            return false;
        }
        bool inRange = value.is_number_unsigned()
                           ? value.get<std::uint64_t>() <=
                                 static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                           : value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                 value.get<std::int64_t>() <= std::numeric_limits<int>::max();
        if (!inRange) {
            reason = "the value of " + Quote(key) + " (" + value.dump() +
                     ") is outside the 32-bit range";
            return false;
        }
        values[key] = value.get<int>();
    }
    return true;
}

bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

const char* KindOf(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory:
            return "a folder";
        case fs::file_type::fifo:
            return "a named pipe (FIFO)";
        case fs::file_type::socket:
            return "a socket";
        case fs::file_type::block:
        case fs::file_type::character:
            return "a device";
        default:
            return "a file of another kind";
    }
}

enum class FileState {
    Missing,
    Valid,
    Unusable,    // A regular file that cannot be read or is not a store; `reason` says why.
    NotRegular,  // A folder, a pipe, a device...: never opened, never moved.
};

// The store file as it is now. Never blocks: a pipe or a device is reported by its type
// without being read, and a regular file is opened without waiting and checked again.
FileState ReadStoreFile(const fs::path& file, std::map<std::string, int>& values,
                        std::string& reason) {
    std::error_code ec;
    fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) {
        return FileState::Missing;
    }
    if (ec) {
        reason = "cannot check it: " + ec.message();
        return FileState::Unusable;
    }
    if (status.type() != fs::file_type::regular) {
        reason = KindOf(status.type());
        return FileState::NotRegular;
    }
    // Read as every file the game takes in is: opened without waiting, checked again once open,
    // never more than one byte past the limit (a file that grew since it was looked at too).
    static constexpr FileLimit kStoreFileLimit{"store file", Prefs::kMaxFileBytes};
    std::string text;
    FileReadFault fault = FileReadFault::None;
    if (!ReadRegularFile(file, kStoreFileLimit, text, reason, &fault)) {
        switch (fault) {
            case FileReadFault::Missing:  // gone since the look above
                return FileState::Missing;
            case FileReadFault::NotRegular:  // put there since the look above
                reason = "a file of another kind";
                return FileState::NotRegular;
            case FileReadFault::TooLarge:
                reason = "the file is larger than the limit of " +
                         std::to_string(Prefs::kMaxFileBytes) + " bytes";
                return FileState::Unusable;
            default:
                return FileState::Unusable;
        }
    }
    if (text.empty()) {
        reason = "the file is empty";
        return FileState::Unusable;
    }
    json doc;
    if (!ParseJson(text, doc, reason)) {
        return FileState::Unusable;
    }
    return ReadDocument(doc, values, reason) ? FileState::Valid : FileState::Unusable;
}

// The advisory lock that savers of one store take: an exclusive flock on `NAME.lock` beside
// the file, held for one save. The lock file is never removed (a writer that removed it
// could lock a file that a newer writer no longer sees). Waits while another saver holds it, but
// never longer than `Prefs::kLockWait`: a saver takes it for a few milliseconds, so a lock held
// longer while the store's file does not change belongs to a program that hangs (or a user's
// `flock` in a shell), and the game must not freeze behind it. The save then fails as any failed
// save does: the values stay in memory and the next save tries again.
class SaveLock {
public:
    SaveLock() = default;
    ~SaveLock() {
        if (fd_ >= 0) {
            ::close(fd_);  // Releases the lock.
        }
    }
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    bool Take(const fs::path& file, std::string& error) {
        fs::path lock = file;
        lock += ".lock";
        // Never through a symbolic link, never waiting on a pipe.
        fd_ = ::open(lock.c_str(),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            error = "cannot open the lock file " + lock.string() + ": " + ErrnoText(errno);
            return false;
        }
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            error = "the lock file " + lock.string() + " is not a regular file";
            return false;
        }
        auto deadline = std::chrono::steady_clock::now() + Prefs::kLockWait;
        auto pause = std::chrono::milliseconds(1);
        FileMark seen = Mark(file);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EWOULDBLOCK) {
                error = "cannot lock " + lock.string() + ": " + ErrnoText(errno);
                return false;
            }
            // Savers taking turns replace the file each time: while it changes, the lock is
            // passing between live savers and the wait goes on.
            const auto now = std::chrono::steady_clock::now();
            if (const FileMark mark = Mark(file); mark != seen) {
                seen = mark;
                deadline = now + Prefs::kLockWait;
            } else if (now >= deadline) {
                error = "another program has held the lock " + lock.string() + " for more than " +
                        std::to_string(Prefs::kLockWait.count()) + " ms";
                return false;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    // What tells one version of the store's file from the next: a save renames a new file over it.
    struct FileMark {
        ino_t inode = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const FileMark&) const = default;
    };
    static FileMark Mark(const fs::path& file) {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) {
            return {};
        }
        return {info.st_ino, std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
    }

    int fd_ = -1;
};

// Temporary files are `NAME.tmp-<process id>-<count>`, made only by a saver holding the lock:
// one found while holding it was left by a saver that was killed.
constexpr const char* kTemporaryMark = ".tmp-";

void RemoveStaleTemporaries(const fs::path& file) {
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const std::string prefix = file.filename().string() + kTemporaryMark;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind(prefix, 0) == 0) {
            // Removes the name only: a link planted there is not followed.
            ::unlink(it->path().c_str());
        }
    }
}

// Replaces `file` with `data` so that a crash at any point leaves either the old or the new
// complete file: write a temporary file of a new name beside it (created exclusively, never
// through a symbolic link), flush it to disk, rename it over the old one, then flush the folder
// so the rename itself is durable. The caller holds the lock.
bool WriteAtomically(const fs::path& file, const std::string& data, std::string& error) {
    static std::atomic<unsigned> counter{0};
    const fs::path folder = file.parent_path();
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = file;
        temp += kTemporaryMark + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                    0666);
        if (fd < 0 && (errno != EEXIST || attempt == 100)) {
            error = "cannot create " + temp.string() + ": " + ErrnoText(errno);
            return false;
        }
    }
    if (!WriteAll(fd, data)) {
        error = "cannot write " + temp.string() + ": " + ErrnoText(errno);
    } else if (::fsync(fd) != 0) {
        error = "cannot flush " + temp.string() + " to disk: " + ErrnoText(errno);
    }
    if (::close(fd) != 0 && error.empty()) {
        error = "cannot close " + temp.string() + ": " + ErrnoText(errno);
    }
    if (!error.empty()) {
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        error = "cannot rename " + temp.string() + " over it: " + ErrnoText(errno);
        ::unlink(temp.c_str());
        return false;
    }
    fs::path syncFolder = folder.empty() ? fs::path(".") : folder;
    int dirFd = ::open(syncFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        error = "saved, but cannot open the folder to flush it: " + ErrnoText(errno);
        return false;
    }
    // Some file systems cannot flush a folder and say so with EINVAL; the rename then stands
    // as durable as that file system makes it.
    int syncResult = ::fsync(dirFd);
    int syncErr = errno;
    ::close(dirFd);
    if (syncResult != 0 && syncErr != EINVAL && syncErr != ENOTSUP) {
        error = "saved, but cannot flush the folder to disk: " + ErrnoText(syncErr);
        return false;
    }
    return true;
}

}  // namespace

Prefs::Prefs(std::filesystem::path file) : file_(std::move(file)) {
    Load();
}

bool Prefs::IsValidKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxKeyLength) {
        return false;
    }
    for (char c : key) {
        if (c < 0x20 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

bool Prefs::HasKey(const std::string& key) const {
    return values_.count(key) != 0;
}

int Prefs::GetInt(const std::string& key) const {
    return GetInt(key, 0);
}

int Prefs::GetInt(const std::string& key, int defaultValue) const {
    auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

void Prefs::SetInt(const std::string& key, int value) {
    if (!IsValidKey(key)) {
        Log::Error("Prefs: invalid key " + Quote(key) +
                   " (a key is 1 to 128 printable ASCII characters); value not stored");
        return;
    }
    auto [it, inserted] = values_.try_emplace(key, value);
    if (inserted || it->second != value) {
        it->second = value;
        Changed(key, value);
        Notify(key);
    }
}

bool Prefs::DeleteKey(const std::string& key) {
    if (values_.erase(key) == 0) {
        return false;
    }
    Changed(key, std::nullopt);
    Notify(key);
    return true;
}

void Prefs::Changed(const std::string& key, std::optional<int> value) {
    changes_[key] = value;
    if (saveOnWrite_) {
        Save();
    }
}

std::vector<std::pair<std::string, int>> Prefs::Entries() const {
    return {values_.begin(), values_.end()};
}

bool Prefs::Save() {
    if (changes_.empty()) {
        return true;
    }
    std::string error;
    // The save takes in what other processes wrote meanwhile: those keys change here too.
    std::map<std::string, int> before;
    if (observer_) {
        before = values_;
    }
    if (!Write(error)) {
        if (failure_.empty()) {
            Log::Error("Prefs: could not save " + file_.string() + ": " + error);
        }
        failure_ = error;
        return false;
    }
    if (!failure_.empty()) {
        Log::Info("Prefs: saved " + file_.string() + " again");
        failure_.clear();
    }
    if (observer_) {
        NotifyDifferences(before);
    }
    if (afterSave_) {
        afterSave_();
    }
    return true;
}

void Prefs::Notify(const std::string& key) {
    if (observer_) {
        observer_(key);
    }
}

void Prefs::NotifyDifferences(const std::map<std::string, int>& before) {
    std::vector<std::string> changed;
    for (const auto& [key, value] : values_) {
        auto it = before.find(key);
        if (it == before.end() || it->second != value) {
            changed.push_back(key);
        }
    }
    for (const auto& [key, value] : before) {
        if (!values_.contains(key)) {
            changed.push_back(key);
        }
    }
    for (const std::string& key : changed) {
        Notify(key);
    }
}

bool Prefs::Write(std::string& error) {
    fs::path folder = file_.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            error = "cannot create the folder " + folder.string() + ": " + ec.message();
            return false;
        }
    }
    SaveLock lock;
    std::map<std::string, int> values;
    if (!lock.Take(file_, error) ||
        !TakeCurrent(values, values_, "; writing this store's values in its place", error)) {
        return false;
    }
    for (const auto& [key, value] : changes_) {
        if (value) {
            values[key] = *value;
        } else {
            values.erase(key);
        }
    }
    json ints = json::object();
    for (const auto& [key, value] : values) {
        ints[key] = value;
    }
    json doc = {{"format", kFormatName}, {"version", kFormatVersion}, {"ints", std::move(ints)}};
    std::string text = doc.dump(2) + "\n";
    if (text.size() > kMaxFileBytes) {
        error = "the store would take " + std::to_string(text.size()) +
                " bytes, more than the limit of " + std::to_string(kMaxFileBytes);
        return false;
    }
    RemoveStaleTemporaries(file_);
    if (!WriteAtomically(file_, text, error)) {
        return false;
    }
    values_ = std::move(values);
    changes_.clear();
    return true;
}

bool Prefs::TakeCurrent(std::map<std::string, int>& values,
                        const std::map<std::string, int>& instead, const std::string& after,
                        std::string& error) {
    std::string reason;
    switch (ReadStoreFile(file_, values, reason)) {
        case FileState::Missing:
        case FileState::Valid:
            return true;
        case FileState::NotRegular:
            error = "it is " + std::string(reason) + ", not a regular file; it is left alone";
            return false;
        case FileState::Unusable:
            break;
    }
    values = instead;
    std::string message;
    if (!KeepAside(message)) {
        error = "it is unusable (" + reason + ") and could not be kept aside (" + message +
                "), so it is not replaced";
        return false;
    }
    Log::Warning("Prefs: " + file_.string() + " is unusable (" + reason + "); kept it as " +
                 message + after);
    return true;
}

void Prefs::Load() {
    // Read without the lock: savers replace the file in one step, so it is always whole.
    std::string reason;
    switch (ReadStoreFile(file_, values_, reason)) {
        case FileState::Missing:
        case FileState::Valid:
            return;
        case FileState::NotRegular:
            // Not ours to move (a folder, a pipe); saving fails and says so while it is there.
            Log::Warning("Prefs: " + file_.string() + " is " + reason +
                         ", not a regular file; it is left alone and the store starts empty");
            return;
        case FileState::Unusable:
            break;
    }
    // Kept aside under the lock, after a second look: a saver may have just replaced it.
    values_.clear();
    SaveLock lock;
    std::string error;
    if (!lock.Take(file_, error)) {
        Log::Warning("Prefs: " + file_.string() + " is unusable (" + reason +
                     "); could not keep it aside (" + error +
                     "), so it will not be overwritten; starting empty");
    } else if (!TakeCurrent(values_, {}, " and starting empty", error)) {
        values_.clear();
        Log::Warning("Prefs: " + file_.string() + ": " + error + "; starting empty");
    }
}

bool Prefs::KeepAside(std::string& message) {
    fs::path base = file_;
    base += ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    fs::path target = base;
    for (int n = 2;; ++n) {
        std::error_code ec;
        fs::file_status status = fs::symlink_status(target, ec);
        if (status.type() == fs::file_type::not_found) {
            break;
        }
        if (ec) {
            message = "cannot check " + target.string() + ": " + ec.message();
            return false;
        }
        // Built in two appends: GCC 12 warns falsely on "-" + std::string at -O3.
        target = base;
        target += "-";
        target += std::to_string(n);
    }
    std::error_code ec;
    fs::rename(file_, target, ec);
    if (ec) {
        message = "cannot rename it to " + target.string() + ": " + ec.message();
        return false;
    }
    message = target.string();
    return true;
}

}  // namespace engine
