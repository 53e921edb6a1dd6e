#pragma once
// Where the game keeps its store and its analytics file when no --data-dir is given, and the
// check that it can keep them there.
#include <filesystem>
#include <string>

namespace engine {

// `$XDG_DATA_HOME/throng` when that variable is set to an absolute path, else
// `$HOME/.local/share/throng` when HOME is set, else `./throng-data`.
std::filesystem::path DefaultDataDir();

// The folder given, or DefaultDataDir() when none is given (empty).
std::filesystem::path DataDirOrDefault(const std::filesystem::path& given);

// Makes sure files can be written in `dir`: creates it (and its parents) when missing, then
// writes a few bytes to a new file in it and removes that file again. False with `why` (for
// example "it is not a folder" or "cannot write in it: No space left on device") when not.
bool PrepareDataDir(const std::filesystem::path& dir, std::string& why);

}  // namespace engine
