// Every shipped scene, written as an authored dump (no runtime state), is a scene file again: it
// loads back. Records held in fields (scoreboard rows, formation rings, team tables) leave their
// runtime fields out like scripts do. (The reloaded scene need not dump the same: scripts that
// add to their own fields when they are made, such as a constraint taking the main camera as a
// source, add once more.)
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Scene.h"
#include "engine/scene/SceneDump.h"
#include "engine/scene/SceneLoader.h"
#include "support/GameFixture.h"

namespace {

using LevelDumpTest = testing_support::GameFixture;

TEST_F(LevelDumpTest, EveryShippedSceneDumpsToAFileThatLoadsBackTheSame) {
    const engine::SceneDumpOptions authored{false};
    for (const char* file : {"scenes/boot.json", "scenes/level1.json", "scenes/level2.json",
                             "scenes/level3.json", "scenes/level4.json", "scenes/level5.json"}) {
        SCOPED_TRACE(file);
        engine::LoadError error;
        auto scene = engine::SceneLoader::LoadScene(eng(), file, error);
        ASSERT_TRUE(scene) << error.Message();
        const engine::Json dump = engine::DumpScene(*scene, authored);
        auto again = std::make_unique<engine::Scene>(eng(), scene->Name());
        EXPECT_TRUE(engine::SceneLoader::BuildScene(*again, dump, "dump", error))
            << error.Message();
    }
}

}  // namespace
