// The template loader: the input is a template file (templates/NAME.json), loaded by the asset
// store's template kind and instantiated in play as the game's scripts do (engine::Instantiate
// into the active scene, at a position and a rotation), next to the project's own templates,
// which the input may name. The copy's hooks run inside the call. Lines "---" split the input:
// the first part is the template instantiated, the others templates it may name,
// "templates/fuzz1" ... (fuzz/FuzzSupport.h, SplitParts).
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"
#include "engine/scene/SceneLoader.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::AssetsMirror mirror({"templates"});
    fuzz::WriteParts(mirror, "templates/fuzz.json", data, size);
    std::unique_ptr<engine::Engine> engine = fuzz::MakeEngine(mirror.Root());
    std::string why;
    const engine::Template* tmpl = engine->Assets().Get<engine::Template>("templates/fuzz", why);
    if (tmpl == nullptr) {
        FUZZ_CHECK(!why.empty(), "a refused template says why");
        return 0;
    }
    engine::Ref<engine::Entity> copy =
        engine::Instantiate(tmpl, engine::Vec3(1.0f, 0.0f, 2.0f), engine::Euler(0.0f, 90.0f, 0.0f));
    (void)copy;
    return 0;
}
