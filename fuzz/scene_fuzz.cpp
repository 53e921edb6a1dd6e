// The scene loader: the input is a scene file (docs/scene-format.md), loaded as the game loads
// every scene of its build, by SceneLoader::LoadScene through the asset store, with the game's
// registered types and the project's templates, materials, teams and animators beside it. A
// load builds every entity and runs onCreate and onActivate; bad input must fail with a message
// and leave nothing behind. Lines "---" split the input: the first part is the scene, the others
// templates it may name, "templates/fuzz1" ... (fuzz/FuzzSupport.h, SplitParts).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneDump.h"
#include "engine/scene/SceneLoader.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::AssetsMirror mirror({"scenes", "templates"});
    fuzz::WriteParts(mirror, "scenes/fuzz.json", data, size);
    std::unique_ptr<engine::Engine> engine = fuzz::MakeEngine(mirror.Root());
    engine::LoadError error;
    std::unique_ptr<engine::Scene> scene =
        engine::SceneLoader::LoadScene(*engine, "scenes/fuzz.json", error);
    if (!scene) {
        FUZZ_CHECK(!error.reason.empty(), "a failed load says why");
        return 0;
    }
    // What `throng run --dump` does with a scene: write it out (no input may make that fail).
    const engine::SceneDumpOptions authored{false};
    const engine::Json first = engine::DumpScene(*scene, authored);
    (void)engine::DumpScene(*scene).dump();
    if (std::getenv("THRONG_FUZZ_ROUNDTRIP") == nullptr) {
        return 0;
    }
    // docs/scene-format.md, "Dumps": an authored dump is a scene file that the loader reads back,
    // and dumping the result gives the same document again. Off unless asked for: the project's
    // own levels do not pass it yet (fuzz/README.md).
    auto again = std::make_unique<engine::Scene>(*engine, first.value("name", "dump"));
    engine::LoadError reload;
    const bool reloaded = engine::SceneLoader::BuildScene(*again, first, "dump", reload);
    if (!reloaded) {
        std::fprintf(stderr, "the dump does not load: %s\n", reload.Message().c_str());
    }
    FUZZ_CHECK(reloaded, "an authored dump loads back");
    const std::string second = engine::DumpScene(*again, authored).dump(2);
    if (second != first.dump(2)) {
        std::fprintf(stderr, "first dump:\n%s\nsecond dump:\n%s\n", first.dump(2).c_str(),
                     second.c_str());
    }
    FUZZ_CHECK(second == first.dump(2), "dumping the loaded dump gives the same document");
    return 0;
}
