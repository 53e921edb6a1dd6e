// Team assets: the input is a team file (teams/NAME.json), loaded by the game's team asset kind
// (game/core/TeamInfoes.cpp) through the asset store, with the project's materials beside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/anim/Material.h"
#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"
#include "fuzz/FuzzSupport.h"
#include "game/core/TeamInfoes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::AssetsMirror mirror({"teams"});
    mirror.Write("teams/fuzz.json", data, size);
    std::unique_ptr<engine::Engine> engine = fuzz::MakeEngine(mirror.Root());
    std::string why;
    game::TeamInfoes* team = engine->Assets().Get<game::TeamInfoes>("teams/fuzz", why);
    if (team == nullptr) {
        FUZZ_CHECK(!why.empty(), "a refused team asset says why");
        return 0;
    }
    FUZZ_CHECK(team->Name() == "fuzz", "a team asset is named after its file");
    FUZZ_CHECK(engine->Assets().Get<game::TeamInfoes>("teams/fuzz", why) == team,
               "an asset is loaded once");
    if (engine::Material* m = team->TeamMaterial()) {
        FUZZ_CHECK(!engine->Assets().PathOf(m).empty(), "the material is a loaded asset");
    }
    return 0;
}
