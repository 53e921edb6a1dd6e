#pragma once
// Shared set-up of the rival leader tests: the arena tests' match, characters, gates and bases,
// plus rival leaders built from the project's rival template with their team and base.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "game/ai/AICollectManager.h"
#include "game/ai/AIManager.h"
#include "game/ai/AIMovement.h"
#include "game/ai/EnemyAttackRadiusControl.h"
#include "game/ai/EnemyCombatState.h"
#include "game/ai/EnemyInfo.h"
#include "game/core/TeamMaster.h"
#include "tests/game/arena/ArenaFixture.h"

namespace ai_testing {

using Json = nlohmann::json;

class AiFixture : public arena_testing::ArenaFixture {
protected:
    // A rival leader of `team` at `at` named "<team>Leader", with its base "<team>Base" at
    // `baseAt` (none without). `set` adds field overrides for the leader's scripts.
    game::AIManager& Rival(const std::string& team, const engine::Vec3& at,
                           std::optional<engine::Vec3> baseAt = std::nullopt, Json set = {}) {
        Json entities = Json::array();
        Json leaderSet = {{"AITeamManager", {{"teamInfo", {{"asset", "teams/" + team}}}}}};
        if (baseAt) {
            entities.push_back(
                {{"template", "templates/base"},
                 {"id", team + "Base"},
                 {"name", team + "Base"},
                 {"position", {baseAt->x, baseAt->y, baseAt->z}},
                 {"set", {{"Tower", {{"teamInfo", {{"asset", "teams/" + team}}}}}}}});
            leaderSet["AIManager"]["myBase"] = {{"ref", team + "Base"}};
        }
        for (auto& [type, fields] : set.items()) {
            for (auto& [field, value] : fields.items()) {
                leaderSet[type][field] = value;
            }
        }
        entities.push_back({{"template", "templates/rival"},
                            {"name", team + "Leader"},
                            {"position", {at.x, at.y, at.z}},
                            {"set", leaderSet}});
        Json doc = {{"name", "AiTest"}, {"entities", entities}};
        engine::LoadError error;
        EXPECT_TRUE(engine::SceneLoader::BuildScene(scene(), doc, "ai.json", error))
            << error.Message();
        engine::Entity* e = scene().FindEntity(team + "Leader");
        EXPECT_NE(e, nullptr);
        return *e->GetComponent<game::AIManager>();
    }

    static game::TeamMaster& MasterOf(game::AIManager& ai) { return *ai.myMaster; }
    static game::AIMovement& MovementOf(game::AIManager& ai) { return *ai.movement; }
    static game::AICollectManager& CollectOf(game::AIManager& ai) { return *ai.collectManager; }
    static game::EnemyCombatState& CombatOf(game::AIManager& ai) { return *ai.combatStateScript; }
    static game::EnemyAttackRadiusControl& SenseOf(game::AIManager& ai) {
        return *ai.GetComponentInChildren<game::EnemyAttackRadiusControl>();
    }
    static engine::Entity* Target(game::AIManager& ai) {
        return ai.movement->CurrentTarget().Get();
    }
    // `n` stand-in entries in what the leader's collect volume carries (and its decision loop
    // has collected), placed far away.
    void Carry(game::AIManager& ai, int n) {
        for (int i = 0; i < n; ++i) {
            engine::Entity& c = scene().CreateEntity("Carried");
            c.SetPosition(engine::Vec3(-80.0f, 0.0f, -80.0f));
            ai.collectManager->colllectedList.push_back(engine::Ref<engine::Entity>(&c));
            ai.collectedCharacters.push_back(engine::Ref<engine::Entity>(&c));
        }
    }
};

}  // namespace ai_testing
