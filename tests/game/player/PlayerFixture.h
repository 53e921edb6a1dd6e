#pragma once
// Shared set-up of the player tests: the match script with its bullet parent, the player's leader
// from its template, and rival leaders from the leader template with hit points and a decision
// loop that records its end.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/assets/AssetStore.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "game/ai/EnemyInfo.h"
#include "game/ai/IDecisionLoopDeath.h"
#include "game/core/GameManager.h"
#include "game/core/TeamMaster.h"
#include "game/player/PlayerAttackManager.h"
#include "game/player/PlayerManager.h"
#include "support/GameFixture.h"

namespace player_testing {

using Json = nlohmann::json;

// The end of a rival's decision loop, as the leader's death reaches it.
class RecordingDecisionLoop : public engine::Script, public game::IDecisionLoopDeath {
public:
    void AIDied() override { ++diedCalls; }
    int diedCalls = 0;
};

class PlayerFixture : public testing_support::GameFixture {
protected:
    PlayerFixture() { game::RegisterGameAssetKinds(eng().Assets()); }

    // Builds the match, the player's leader at the origin and `extra` entities from JSON.
    void Load(Json extra = Json::array()) {
        // The other entities come first: the player's scripts find the joystick and the camera
        // when they are created.
        Json entities = {
            {{"id", "bullets"}, {"name", "Bullets"}},
            {{"name", "Match"},
             {"components",
              {{{"type", "GameManager"}, {"bulletSpawnParent", {{"ref", "bullets"}}}}}}}};
        for (Json& e : extra) {
            entities.push_back(e);
        }
        entities.push_back({{"template", "templates/player"}, {"id", "player"}});
        Json doc = {{"name", "PlayerTest"}, {"entities", entities}};
        engine::LoadError error;
        ASSERT_TRUE(engine::SceneLoader::BuildScene(scene(), doc, "player.json", error))
            << error.Message();
        player = scene().FindEntity("Player");
        ASSERT_NE(player, nullptr);
        manager = player->GetComponent<game::PlayerManager>();
        attack = player->GetComponentInChildren<game::PlayerAttackManager>();
        match = game::GameManager::Instance();
        ASSERT_TRUE(manager && attack && match);
    }

    // The scene entry of a rival leader of `team` at `at`, from the leader template.
    static Json RivalEntry(const std::string& team, const engine::Vec3& at) {
        return {{"template", "templates/leader"},
                {"name", team + "Leader"},
                {"position", {at.x, at.y, at.z}},
                {"set", {{"TeamMaster", {{"teamInfo", {{"asset", "teams/" + team}}}}}}}};
    }
    // Gives a loaded rival leader its hit points and a decision loop that records its end.
    engine::Entity& Rival(const std::string& team) {
        engine::Entity* e = scene().FindEntity(team + "Leader");
        EXPECT_NE(e, nullptr);
        e->AddComponent<game::EnemyInfo>();
        e->AddComponent<RecordingDecisionLoop>();
        return *e;
    }
    static engine::Ref<game::TeamMaster> MasterOf(engine::Entity& e) {
        return e.GetComponent<game::TeamMaster>();
    }
    static engine::Entity& AttackVolumeOf(engine::Entity& leader) {
        engine::Entity* v = leader.FindChild("AttackVolume");
        EXPECT_NE(v, nullptr);
        return *v;
    }
    int Finished(bool won) const {
        int n = 0;
        for (const engine::AnalyticsEvent& ev : analyticsLog->events) {
            if (ev.name == engine::AnalyticsEvent::kGameFinished && ev.levelComplete == won) {
                ++n;
            }
        }
        return n;
    }

    engine::Entity* player = nullptr;
    engine::Ref<game::PlayerManager> manager;
    engine::Ref<game::PlayerAttackManager> attack;
    engine::Ref<game::GameManager> match;
};

}  // namespace player_testing
