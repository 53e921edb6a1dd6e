#pragma once
// Where the game keeps its store and its analytics file when no --data-dir is given.
#include <filesystem>

namespace engine {

// `$XDG_DATA_HOME/throng` when that variable is set to an absolute path, else
// `$HOME/.local/share/throng` when HOME is set, else `./throng-data`.
std::filesystem::path DefaultDataDir();

}  // namespace engine
