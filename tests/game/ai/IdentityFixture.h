#pragma once
// A running game engine with a rival leader built the way authored leaders are: the formation,
// the count label, the off-screen indicator, the leader script and the indicator script on one
// entity, with its alternative models as children, all hooks run after every field is set.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Material.h"
#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/services/Analytics.h"
#include "engine/services/Haptics.h"
#include "engine/ui/OffscreenIndicator.h"
#include "engine/ui/RichLabel.h"
#include "game/ai/AITeamManager.h"
#include "game/ai/AI_IndicatorManager.h"
#include "game/core/HeadsUpText.h"
#include "game/core/TeamInfoes.h"
#include "game/crowd/CircleFormationManager.h"
#include "support/GameFixture.h"

namespace testing_support {

// How a test rival differs from the usual one: RivalOptions().Named("B").Models({"Red"}).
struct RivalOptions {
    std::string name = "Rival";
    std::string myName = "You";
    bool withTeam = true;
    bool withIndicator = true;
    std::vector<std::string> models;

    RivalOptions& Named(std::string n) {
        name = std::move(n);
        return *this;
    }
    RivalOptions& Authored(std::string n) {
        myName = std::move(n);
        return *this;
    }
    RivalOptions& WithTeam(bool on) {
        withTeam = on;
        return *this;
    }
    RivalOptions& WithIndicator(bool on) {
        withIndicator = on;
        return *this;
    }
    RivalOptions& Models(std::vector<std::string> names) {
        models = std::move(names);
        return *this;
    }
};

class IdentityFixture : public GameFixture {
protected:
    IdentityFixture() {
        purple.team = game::Teams::Purple;
        purple.SetName("Purple");
        purple.teamMaterial = &purpleMaterial;
    }
    ~IdentityFixture() override {
        // The scene goes before the team asset and material it points to.
        engine_.reset();
    }

    // Starts a fresh engine on another assets folder; assets are loaded once per engine, so a
    // new text resource needs a new engine.
    void RestartWithAssets(const std::filesystem::path& root) { StartEngine(root); }

    // Restarts on a fresh assets folder whose bot-name resource holds exactly `text`.
    void RestartWithBotNames(const std::string& text) {
        assets = std::make_unique<TempDir>();
        assets->Write("text/botNames.txt", text);
        RestartWithAssets(assets->Path());
    }

    game::AITeamManager& Rival(const RivalOptions& o = RivalOptions()) {
        engine::Scene& s = scene();
        engine::Entity& root = s.CreateEntityForBuild(o.name, nullptr);
        std::vector<engine::Entity*> order{&root};
        engine::Entity& label = s.CreateEntityForBuild("Label", &root);
        label.AddComponent<engine::RichLabel>();
        order.push_back(&label);
        root.AddComponent<game::CircleFormationManager>();
        root.AddComponent<game::HeadsUpText>();
        if (o.withIndicator) {
            root.AddComponent<engine::OffscreenIndicator>();
        }
        engine::Ref<game::AITeamManager> leader = root.AddComponent<game::AITeamManager>();
        leader->myName = o.myName;
        leader->teamInfo = o.withTeam ? &purple : nullptr;
        for (const std::string& modelName : o.models) {
            engine::Entity& model = s.CreateEntityForBuild(modelName, &root);
            leader->teamCharacters.emplace_back(&model);
            order.push_back(&model);
        }
        root.AddComponent<game::AI_IndicatorManager>();
        s.FinishBuild(order);
        return *leader;
    }

    // A plain body standing in for a crowd character.
    engine::Entity& Body(const std::string& name) { return scene().CreateEntity(name); }

    static const engine::IndicatorPanel& PanelOf(game::AITeamManager& leader) {
        const engine::IndicatorPanel* panel =
            leader.GetComponent<engine::OffscreenIndicator>()->Panel();
        EXPECT_NE(panel, nullptr);
        static const engine::IndicatorPanel none;
        return panel ? *panel : none;
    }
    static std::string IndicatorCount(game::AITeamManager& leader) {
        return PanelOf(leader).offScreenText->Text();
    }
    static std::string CountLabel(game::AITeamManager& leader) {
        return leader.TextManager()->textMesh->Text();
    }

    engine::Material purpleMaterial{"Purple", engine::Color(0.25f, 0.5f, 0.75f, 0.5f)};
    game::TeamInfoes purple;
    std::unique_ptr<TempDir> assets;
};

}  // namespace testing_support
