#pragma once
// A game fixture over the build's level scenes: each one loaded on its own (no boot, no play)
// and handed to a check, with the scene's file named in the check's failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/Scene.h"
#include "engine/scene/BuildList.h"
#include "engine/scene/SceneLoader.h"
#include "game/registry.h"
#include "support/GameFixture.h"

namespace testing_support {

class ShippedLevelsFixture : public GameFixture {
protected:
    ShippedLevelsFixture() {
        game::RegisterGameAssetKinds(eng().Assets());
        std::string why;
        EXPECT_TRUE(engine::BuildList::Load(eng().Assets(), build, why)) << why;
    }
    // Loads each level scene of the build (every scene after the boot scene) and hands it to
    // `check`.
    void ForEachLevel(const std::function<void(const engine::Scene&)>& check) {
        ASSERT_GE(build.scenes.size(), 3u) << "the boot scene and at least two levels";
        for (size_t i = 1; i < build.scenes.size(); ++i) {
            SCOPED_TRACE(build.scenes[i]);
            engine::LoadError error;
            auto level = engine::SceneLoader::LoadScene(eng(), build.scenes[i], error);
            ASSERT_TRUE(level) << error.Message();
            check(*level);
        }
    }

    engine::BuildList build;
};

}  // namespace testing_support
