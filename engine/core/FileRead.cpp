/*
 * Reads a whole regular file into memory under a size limit, and explains a failure with both a
 * fault kind and a message. The path is checked before opening, and the opened descriptor is
 * checked again, since the file may be swapped in between. The reading loop then enforces the
 * limit on the bytes that really arrive. The helpers at the top word the messages and own the
 * descriptor.
 */
#include "engine/core/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

namespace {

// The kind of a file that is not a regular one, for a message.
std::string NotRegular(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "is a folder, not a file";
    }
    if (S_ISFIFO(mode)) {
        return "is a FIFO (a named pipe), not a regular file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "is a device, not a regular file";
    }
    if (S_ISSOCK(mode)) {
        return "is a socket, not a regular file";
    }
    return "is not a regular file";
}

// "a scene file", "an input file".
std::string WithArticle(const char* kind) {
    // Decided by the first lowercase letter, not by sound.
    const char c = kind[0];
    const bool vowel = c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
    return std::string(vowel ? "an " : "a ") + kind;
}

std::string TooBig(std::size_t size, const FileLimit& limit) {
    return "is " + std::to_string(size) + " bytes, more than the " + ByteSize(limit.maxBytes) +
           " " + WithArticle(limit.kind) + " may hold";
}

// Owns one descriptor and closes it on every return path. A negative value from a failed open is
// held but not closed; copying is barred because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string ByteSize(std::size_t bytes) {
    // Only exact multiples are shortened, so no message rounds: 2048 gives "2 KiB", 1536 stays
    // "1536 bytes".
    if (bytes >= kMiB && bytes % kMiB == 0) {
        return std::to_string(bytes / kMiB) + " MiB";
    }
    if (bytes >= 1024 && bytes % 1024 == 0) {
        return std::to_string(bytes / 1024) + " KiB";
    }
    return std::to_string(bytes) + " bytes";
}

// On success only content is replaced; on failure only why is set and content keeps its old value.
// The fault is optional and is reset to None at the start.
bool ReadRegularFile(const std::filesystem::path& file, const FileLimit& limit,
                     std::string& content, std::string& why, FileReadFault* fault) {
    FileReadFault ignored = FileReadFault::None;
    FileReadFault& failed = fault != nullptr ? *fault : ignored;
    failed = FileReadFault::None;
    const auto fail = [&](FileReadFault kind, std::string reason) {
        failed = kind;
        why = std::move(reason);
        return false;
    };
    const auto cannot = [&](const char* what) {
        // Saved first, because building the message may overwrite errno. For the same reason this
        // must run right after the failing call.
        const int err = errno;
        return fail(
            err == ENOENT ? FileReadFault::Missing : FileReadFault::Unreadable,
            std::string("cannot ") + what + " the " + limit.kind + ": " + std::strerror(err));
    };
    // Look first, so that a device or a FIFO is not even opened...
    struct stat st {};
    // Follows symbolic links, so a link to a regular file is accepted.
    if (::stat(file.c_str(), &st) != 0) {
        return cannot("open");
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(FileReadFault::NotRegular, NotRegular(st.st_mode));
    }
    // ... then open without blocking (a FIFO put there since would otherwise wait for a writer)
    // and look again at what was opened.
    Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) {
        return cannot("open");
    }
    if (::fstat(fd.Get(), &st) != 0) {
        return cannot("read");
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(FileReadFault::NotRegular, NotRegular(st.st_mode));
    }
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    // Non-blocking mode was needed only for the open; the other flags are kept.
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return cannot("read");
    }
    // The sign is tested before the cast, which would turn a negative size into a huge one.
    // Passing this check also bounds the reservation below.
    if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) > limit.maxBytes) {
        return fail(FileReadFault::TooLarge, TooBig(static_cast<std::size_t>(st.st_size), limit));
    }
    // The size is a hint only: read at most one byte past the limit, whatever the file claims.
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        // At least 1 here, so a read of 0 bytes can only mean the end of the file. With a limit of
        // 100 and 100 bytes held, room is 1, and one more byte proves the file too large.
        const std::size_t room = limit.maxBytes + 1 - text.size();
        const ssize_t n = ::read(fd.Get(), buffer, room < sizeof buffer ? room : sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any data came, so it is simply repeated.
            if (errno == EINTR) {
                continue;
            }
            return cannot("read");
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > limit.maxBytes) {
            return fail(FileReadFault::TooLarge, "grew past the " + ByteSize(limit.maxBytes) + " " +
                                                     WithArticle(limit.kind) +
                                                     " may hold while it was read");
        }
    }
    content = std::move(text);
    return true;
}

}  // namespace engine
