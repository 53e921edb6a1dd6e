// The build list: the input is assets/build.json, read by BuildList::Load as the game's boot
// reads it, among the project's real scene files. When the list is accepted the game boots from
// it (app::GameBoot, as `throng run` does): the boot scene loads and loads the stored level.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/GameBoot.h"
#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"
#include "engine/scene/BuildList.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::AssetsMirror mirror({}, {"build.json"});
    mirror.Write("build.json", data, size);
    std::unique_ptr<engine::Engine> engine = fuzz::MakeEngine(mirror.Root());
    engine::BuildList build;
    std::string why;
    if (!engine::BuildList::Load(engine->Assets(), build, why)) {
        FUZZ_CHECK(!why.empty(), "a refused build list says why");
        return 0;
    }
    FUZZ_CHECK(!build.scenes.empty(), "an accepted build lists a scene");
    for (const std::string& scene : build.scenes) {
        FUZZ_CHECK(engine->Assets().Exists(scene), "every listed scene file exists");
    }
    app::GameBoot boot;
    std::ostringstream err;
    if (!boot.Boot(*engine, "", err)) {
        FUZZ_CHECK(!err.str().empty(), "a failed boot says why");
    }
    return 0;
}
