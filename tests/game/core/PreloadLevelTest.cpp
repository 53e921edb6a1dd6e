// The boot scene's script: the first launch, later launches, and the scene choice rule.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/store/Prefs.h"
#include "game/core/PreloadLevel.h"
#include "support/GameFixture.h"

using engine::LogLevel;

namespace {

class PreloadLevelTest : public testing_support::GameFixture {
protected:
    // A build of `n` scenes; each scene the engine loads is an empty one.
    void InstallBuild(int n) {
        eng().SetSceneFactory(
            [](engine::Engine& e, int index) {
                return std::make_unique<engine::Scene>(e, "scene " + std::to_string(index));
            },
            n);
    }
    // A boot scene holding the script, as build index 0.
    void MakeBootScene() {
        eng().NewScene("Boot").SetBuildIndex(0);
        scene().CreateEntity("Preload").AddComponent<game::PreloadLevel>();
    }
    // Boots and returns the build index of the scene the boot loaded.
    int Boot() {
        MakeBootScene();
        Frame();
        return eng().ActiveSceneIndex();
    }
    void StoreLevel(int level) { eng().Store().SetInt("level", level); }
    std::filesystem::path PrefsFile() const { return data.Path() / "prefs.json"; }
};

TEST_F(PreloadLevelTest, FirstLaunchLogsZeroCreatesLevelOneSavesItAndLoadsSceneOne) {
    InstallBuild(6);
    MakeBootScene();
    scene().FlushBegins();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Current: 0"));
    // Saved at once, before any scene load would save it.
    EXPECT_TRUE(std::filesystem::exists(PrefsFile()));
    EXPECT_EQ(engine::Prefs(PrefsFile()).GetInt("level", -1), 1);
    EXPECT_EQ(eng().PendingSceneLoad(), 1);
    Frame();
    EXPECT_EQ(eng().ActiveSceneIndex(), 1);
}

TEST_F(PreloadLevelTest, LaterLaunchLogsTheStoredLevelAndLeavesItAsItIs) {
    InstallBuild(6);
    StoreLevel(4);
    EXPECT_EQ(Boot(), 4);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Current: 4"));
    EXPECT_EQ(eng().Store().GetInt("level"), 4);
}

struct ChoiceCase {
    int scenes;
    int level;
    std::set<int> allowed;  // one scene, or every scene a draw may give
};

TEST_F(PreloadLevelTest, SceneChoiceRuleTakesTheLevelsOwnSceneAndDrawsPastTheLast) {
    const std::vector<ChoiceCase> cases = {
        {6, 1, {1}},
        {6, 5, {5}},
        // Past the last level scene: drawn from 1 to n - 2, never the last one.
        {6, 6, {1, 2, 3, 4}},
        {6, 250, {1, 2, 3, 4}},
        {2, 1, {1}},
        {2, 2, {1}},
        {2, 77, {1}},
        {3, 2, {2}},
        {3, 3, {1}},
    };
    for (const ChoiceCase& c : cases) {
        InstallBuild(c.scenes);
        StoreLevel(c.level);
        std::set<int> seen;
        for (int i = 0; i < 200; ++i) {
            seen.insert(game::PreloadLevel::ChooseLevelScene());
        }
        EXPECT_EQ(seen, c.allowed) << c.scenes << " scenes, level " << c.level;
    }
}

TEST_F(PreloadLevelTest, BootPastTheLastLevelLoadsADrawnSceneAndKeepsTheLevel) {
    InstallBuild(6);
    StoreLevel(6);
    std::set<int> loaded;
    for (int i = 0; i < 60; ++i) {
        loaded.insert(Boot());
    }
    EXPECT_EQ(loaded, (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(eng().Store().GetInt("level"), 6);
}

TEST_F(PreloadLevelTest, StoredLevelBelowOnePlaysLevelOneInsteadOfTheBootScene) {
    InstallBuild(4);
    for (int level : {0, -3}) {
        log.Clear();
        StoreLevel(level);
        EXPECT_EQ(Boot(), 1) << level;
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "the stored level " + std::to_string(level) +
                                                        " is below 1; level 1 is played"));
        EXPECT_EQ(eng().Store().GetInt("level"), level) << "the store is not rewritten";
    }
}

TEST_F(PreloadLevelTest, BuildWithoutALevelSceneLoadsNothingAndSaysWhy) {
    InstallBuild(1);
    EXPECT_EQ(game::PreloadLevel::ChooseLevelScene(), -1);
    EXPECT_EQ(Boot(), 0);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "the build lists 1 scene(s) and no level scene; no level can be "
                             "loaded"));
}

}  // namespace
