// What the build's levels tell a new player from their content: level 1 opens with the help
// panel (and only level 1), whose close button shuts it the way a tap does; the help shows the
// loop of a level in pictures; the failed panel says why the level was lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/scene/BuildList.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/hud/HelpPanel.h"
#include "game/hud/UIManager.h"
#include "game/registry.h"
#include "support/GameFixture.h"

namespace {

class HelpPanelTest : public testing_support::GameFixture {
protected:
    HelpPanelTest() {
        game::RegisterGameAssetKinds(eng().Assets());
        std::string why;
        EXPECT_TRUE(engine::BuildList::Load(eng().Assets(), build, why)) << why;
    }
    // Makes level `index` of the build the running scene of a fresh engine, through its first
    // frame.
    bool Start(size_t index) {
        StartEngine(ProjectAssets());
        game::RegisterGameAssetKinds(eng().Assets());
        engine::LoadError error;
        auto level = engine::SceneLoader::LoadScene(eng(), build.scenes[index], error);
        EXPECT_TRUE(level) << error.Message();
        if (!level) {
            return false;
        }
        eng().SetActiveScene(std::move(level));
        Frame();
        return static_cast<bool>(game::UIManager::instance);
    }
    std::vector<std::string> Texts(const engine::Entity& panel) {
        std::vector<std::string> texts;
        for (const auto& label : panel.GetComponentsInChildren<engine::Label>(true)) {
            texts.push_back(label->Text());
        }
        return texts;
    }

    engine::BuildList build;
};

TEST_F(HelpPanelTest, OnlyLevelOneOpensWithTheHelpAndItsCloseButtonShutsIt) {
    ASSERT_GE(build.scenes.size(), 3u);
    for (size_t i = 1; i < build.scenes.size(); ++i) {
        SCOPED_TRACE(build.scenes[i]);
        ASSERT_TRUE(Start(i));
        EXPECT_EQ(game::HelpPanelOpen(), i == 1);
        if (i != 1) {
            EXPECT_FALSE(game::HelpPanelCloseButton()) << "no button of a closed panel";
            EXPECT_FALSE(game::CloseHelpPanelByTap());
            continue;
        }
        const engine::Ref<engine::Button> close = game::HelpPanelCloseButton();
        ASSERT_TRUE(close);
        EXPECT_EQ(close->Binding(), "UIManager.CloseTutorialPanel");
        EXPECT_TRUE(game::CloseHelpPanelByTap());
        EXPECT_FALSE(game::HelpPanelOpen());
        Frames(30);
        EXPECT_FALSE(game::HelpPanelOpen()) << "closed for good";
        // The help button opens it again, and it closes again.
        game::UIManager::instance->OpenTutorialPanel();
        EXPECT_TRUE(game::HelpPanelOpen());
        EXPECT_TRUE(game::CloseHelpPanelByTap());
    }
}

TEST_F(HelpPanelTest, TheHelpShowsTheLoopInPicturesAndTheFailedPanelSaysWhy) {
    ASSERT_TRUE(Start(1));
    const engine::Entity& help = *game::UIManager::instance->tutorialPanel;
    std::vector<std::string> pictures;
    for (const auto& image : help.GetComponentsInChildren<engine::Image>(true)) {
        if (image->Sprite().rfind("tutorial_", 0) == 0) {
            pictures.push_back(image->Sprite());
        }
    }
    EXPECT_EQ(pictures,
              (std::vector<std::string>{"tutorial_gather", "tutorial_arm", "tutorial_gate",
                                        "tutorial_fight", "tutorial_leader"}));
    EXPECT_GE(Texts(help).size(), 6u) << "a title and a line for each picture";

    const engine::Entity& failed = *game::UIManager::instance->levelFailedPanel;
    const std::vector<std::string> texts = Texts(failed);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Your leader fell"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Level Failed"), texts.end());
}

}  // namespace
