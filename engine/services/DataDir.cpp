#include "engine/services/DataDir.h"

#include <cstdlib>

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

}  // namespace engine
