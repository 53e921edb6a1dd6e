#pragma once
// Reading a file the game takes in (a scene, a template, an asset, build.json, physics.json, the
// --input file, the font): regular files only, never more than the limit for that kind of file.
// A folder, a FIFO, a device or a socket is refused without blocking on it, and the read stops
// as soon as the file turns out longer than its limit (a file that grows while it is read, a
// /proc file that claims no size), so no file can make a load wait or fill the memory.
//
// The limits, documented in docs/scene-format.md, stand far above real content: the largest
// scene or template of the project is about 15 KB, the font about 750 KB.
#include <cstddef>
#include <filesystem>
#include <string>

namespace engine {

struct FileLimit {
    const char* kind;      // "scene file", named in messages
    std::size_t maxBytes;  // the most the file may hold
};

inline constexpr std::size_t kMiB = std::size_t{1} << 20;

// Scene files (under the assets folder or the CLI's --scene).
inline constexpr FileLimit kSceneFileLimit{"scene file", 8 * kMiB};
// Templates and every other JSON asset under the assets folder (teams, materials, animator
// controllers), and build.json and physics.json.
inline constexpr FileLimit kAssetFileLimit{"asset file", 8 * kMiB};
// Text resources (assets/text/NAME.txt).
inline constexpr FileLimit kTextFileLimit{"text file", 1 * kMiB};
// The CLI's --input file (timed joystick values).
inline constexpr FileLimit kInputFileLimit{"input file", 8 * kMiB};
// TrueType font files.
inline constexpr FileLimit kFontFileLimit{"font file", 32 * kMiB};

// Why a read failed, for a caller that treats the cases apart (the store keeps an unreadable
// file aside but leaves a pipe alone, and a missing file is no error to it).
enum class FileReadFault {
    None,
    Missing,     // no file there
    NotRegular,  // a folder, a FIFO, a device, a socket
    TooLarge,    // more than the limit's bytes, found before or while reading
    Unreadable,  // it could not be opened or read
};

// Reads the whole of `file` into `content`. False, with `why` (the reason, without the file's
// name: the caller names the file) when it cannot be opened, is not a regular file, holds more
// than `limit.maxBytes` bytes or cannot be read; `fault`, when given, says which.
bool ReadRegularFile(const std::filesystem::path& file, const FileLimit& limit,
                     std::string& content, std::string& why, FileReadFault* fault = nullptr);

// "8 MiB", "512 KiB", "100 bytes": a limit for a message.
std::string ByteSize(std::size_t bytes);

}  // namespace engine
