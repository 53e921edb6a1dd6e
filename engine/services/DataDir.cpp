#include "engine/services/DataDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace engine {

std::filesystem::path DefaultDataDir() {
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG base directory rules say.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && std::filesystem::path(xdg).is_absolute()) {
        return std::filesystem::path(xdg) / "throng";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "throng";
    }
    return std::filesystem::path(".") / "throng-data";
}

std::filesystem::path DataDirOrDefault(const std::filesystem::path& given) {
    return given.empty() ? DefaultDataDir() : given;
}

bool PrepareDataDir(const std::filesystem::path& dir, std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(dir, ec);
    if (status.type() == fs::file_type::not_found) {
        fs::create_directories(dir, ec);
        if (ec) {
            why = "cannot create it: " + ec.message();
            return false;
        }
    } else if (ec) {
        why = "cannot check it: " + ec.message();
        return false;
    } else if (status.type() != fs::file_type::directory) {
        why = "it is not a folder";
        return false;
    }
    // Permissions alone do not tell (a read-only or full file system, an administrator's
    // account): a real write does. The probe has a name of its own, made exclusively.
    static constexpr char kProbe[] = "throng write check\n";
    const std::string base = ".throng-write-check-" + std::to_string(::getpid()) + "-";
    for (int n = 0;; ++n) {
        const fs::path probe = dir / (base + std::to_string(n));
        int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST && n < 100) {
                continue;
            }
            why = std::string("cannot write in it: ") + std::strerror(errno);
            return false;
        }
        ssize_t written = ::write(fd, kProbe, sizeof kProbe - 1);
        int err = written < 0 ? errno : ENOSPC;  // A short write of a few bytes: no room.
        bool ok = written == static_cast<ssize_t>(sizeof kProbe - 1);
        if (::close(fd) != 0 && ok) {
            ok = false;
            err = errno;
        }
        ::unlink(probe.c_str());
        if (!ok) {
            why = std::string("cannot write in it: ") + std::strerror(err);
        }
        return ok;
    }
}

}  // namespace engine
