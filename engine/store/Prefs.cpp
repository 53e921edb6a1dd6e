#include "engine/store/Prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/core/Log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kFormatName = "throng-prefs";
constexpr int kFormatVersion = 1;

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// A short, printable rendering of untrusted text for log lines.
std::string Quoted(std::string_view text) {
    constexpr std::size_t kMaxShown = 40;
    std::string shown(text.substr(0, kMaxShown));
    std::string quoted = json(shown).dump(-1, ' ', true, json::error_handler_t::replace);
    if (text.size() > kMaxShown) {
        quoted += "...";
    }
    return quoted;
}

bool ReadWholeFile(const fs::path& path, std::string& out, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open it: " + ErrnoText(errno);
        return false;
    }
    out.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = "cannot read it: " + ErrnoText(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// Checks the document's shape and collects its values; on failure `reason` says what is wrong.
bool ReadDocument(const json& doc, std::map<std::string, int>& values, std::string& reason) {
    if (!doc.is_object()) {
        reason = std::string("the top level is ") + doc.type_name() + ", not an object";
        return false;
    }
    for (const auto& [name, member] : doc.items()) {
        if (name != "format" && name != "version" && name != "ints") {
            reason = "unexpected member " + Quoted(name);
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
            reason = "key " + Quoted(key) + " is not a valid key";
            return false;
        }
        if (!value.is_number_integer()) {
            reason =
                "the value of " + Quoted(key) + " is " + value.type_name() + ", not an integer";
            return false;
        }
        bool inRange = value.is_number_unsigned()
                           ? value.get<std::uint64_t>() <=
                                 static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                           : value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                 value.get<std::int64_t>() <= std::numeric_limits<int>::max();
        if (!inRange) {
            reason = "the value of " + Quoted(key) + " (" + value.dump() +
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

// Replaces `file` with `data` so that a crash at any point leaves either the old or the new
// complete file: write a temporary file beside it, flush it to disk, rename it over the old one,
// then flush the folder so the rename itself is durable.
bool WriteAtomically(const fs::path& file, const std::string& data, std::string& error) {
    fs::path folder = file.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            error = "cannot create the folder " + folder.string() + ": " + ec.message();
            return false;
        }
    }
    fs::path temp = file;
    temp += ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot create " + temp.string() + ": " + ErrnoText(errno);
        return false;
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
        Log::Error("Prefs: invalid key " + Quoted(key) +
                   " (a key is 1 to 128 printable ASCII characters); value not stored");
        return;
    }
    auto [it, inserted] = values_.try_emplace(key, value);
    if (inserted || it->second != value) {
        it->second = value;
        dirty_ = true;
    }
}

bool Prefs::DeleteKey(const std::string& key) {
    if (values_.erase(key) == 0) {
        return false;
    }
    dirty_ = true;
    return true;
}

std::vector<std::pair<std::string, int>> Prefs::Entries() const {
    return {values_.begin(), values_.end()};
}

bool Prefs::Save() {
    std::string error;
    if (asidePending_) {
        if (!KeepAside(error)) {
            Log::Error("Prefs: not saving " + file_.string() +
                       ": the unusable file there could not be kept aside: " + error);
            return false;
        }
        Log::Warning("Prefs: kept the unusable " + file_.string() + " as " + error);
        error.clear();
    }
    json ints = json::object();
    for (const auto& [key, value] : values_) {
        ints[key] = value;
    }
    json doc = {{"format", kFormatName}, {"version", kFormatVersion}, {"ints", std::move(ints)}};
    std::string text = doc.dump(2) + "\n";
    if (!WriteAtomically(file_, text, error)) {
        Log::Error("Prefs: could not save " + file_.string() + ": " + error);
        return false;
    }
    dirty_ = false;
    return true;
}

void Prefs::Load() {
    std::error_code ec;
    fs::file_status status = fs::status(file_, ec);
    if (status.type() == fs::file_type::not_found) {
        return;
    }
    if (ec) {
        Log::Warning("Prefs: cannot read " + file_.string() + ": " + ec.message() +
                     "; starting empty");
        asidePending_ = true;
        return;
    }
    if (status.type() != fs::file_type::regular) {
        // Not ours to move (a folder, a pipe); saving will fail and say so.
        Log::Warning("Prefs: " + file_.string() + " is not a regular file; starting empty");
        return;
    }

    std::string reason;
    std::string text;
    std::map<std::string, int> values;
    if (ReadWholeFile(file_, text, reason)) {
        if (text.empty()) {
            reason = "the file is empty";
        } else {
            try {
                json doc = json::parse(text);
                ReadDocument(doc, values, reason);
            } catch (const json::exception& e) {
                // Drop the library's "[json.exception...] " prefix; keep the position and cause.
                std::string what = e.what();
                std::size_t close = what.find("] ");
                reason = "not valid JSON: " +
                         (close == std::string::npos ? what : what.substr(close + 2));
            }
        }
    }
    if (reason.empty()) {
        values_ = std::move(values);
        return;
    }

    std::string message;
    if (KeepAside(message)) {
        Log::Warning("Prefs: " + file_.string() + " is unusable (" + reason + "); kept it as " +
                     message + " and starting empty");
    } else {
        asidePending_ = true;
        Log::Warning("Prefs: " + file_.string() + " is unusable (" + reason +
                     "); could not keep it aside (" + message +
                     "), so it will not be overwritten; starting empty");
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
    asidePending_ = false;
    message = target.string();
    return true;
}

}  // namespace engine
