#pragma once
// The options the game's web page takes from its address (`?autopilot=1&seed=7`). They only
// choose among the game's own modes: `autopilot` (0 or 1: the bot steers the joystick, as
// `throng play --autopilot`) and `seed` (the random seed, 0 to 18446744073709551615, as
// `--seed`). Nothing in the address can name a file, a folder or a scene. An unknown name, a
// value that is not exactly one of those, or a name given twice is ignored with a warning, and
// the page plays with the defaults for it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct PageOptions {
    bool autopilot = false;
    uint64_t seed = 1;
};

// `query` is the address's search part, with or without its leading '?'. Each warning names
// the parameter and what was wrong with it.
PageOptions ParsePageQuery(std::string_view query, std::vector<std::string>& warnings);

}  // namespace app
