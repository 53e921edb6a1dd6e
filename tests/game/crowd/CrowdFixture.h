#pragma once
// Shared set-up of the crowd tests: a running engine with the team assets, a match script with
// its bullet parent, and the project's character and leader templates placed in code.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/AssetStore.h"
#include "engine/core/Entity.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/SceneLoader.h"
#include "game/core/GameManager.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/crowd/CharacterMovement.h"
#include "game/crowd/CharacterStateController.h"
#include "game/crowd/CharacterTeamManager.h"
#include "game/crowd/CircleFormationManager.h"
#include "game/registry.h"
#include "support/GameFixture.h"

namespace crowd_testing {

class CrowdFixture : public testing_support::GameFixture {
protected:
    CrowdFixture() {
        game::RegisterGameAssetKinds(eng().Assets());
        engine::Entity& m = scene().CreateEntity("Match");
        bullets = &scene().CreateEntity("Bullets");
        match = m.AddComponent<game::GameManager>();
        match->bulletSpawnParent = engine::Ref<engine::Entity>(bullets);
    }

    const engine::Template* Template(const std::string& path) {
        std::string err;
        const engine::Template* t = eng().Assets().Get<engine::Template>(path, err);
        EXPECT_NE(t, nullptr) << err;
        return t;
    }
    game::TeamInfoes* Team(const std::string& name) {
        std::string err;
        game::TeamInfoes* t = eng().Assets().Get<game::TeamInfoes>("teams/" + name, err);
        EXPECT_NE(t, nullptr) << err;
        return t;
    }

    // A neutral character from the project's template.
    engine::Entity& Character(const engine::Vec3& at) {
        engine::Ref<engine::Entity> e = engine::Instantiate(Template("templates/character"), at,
                                                            engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
        EXPECT_TRUE(e);
        return *e;
    }
    // The project's leader (with the player's crowd circle) for the team asset `team`.
    game::TeamMaster& PlayerLeader(const std::string& team, const engine::Vec3& at) {
        engine::Ref<engine::Entity> e = engine::Instantiate(Template("templates/leader"), at,
                                                            engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
        EXPECT_TRUE(e);
        engine::Ref<game::TeamMaster> leader = e->GetComponent<game::TeamMaster>();
        leader->teamInfo = Team(team);  // before its onBegin claims the asset
        return *leader;
    }
    // The same leader without the player's circle: a rival leader as the crowd sees it, which
    // recruits with its own collider (tagged "TeamMaster").
    game::TeamMaster& RivalLeader(const std::string& team, const engine::Vec3& at) {
        game::TeamMaster& leader = PlayerLeader(team, at);
        leader.GetEntity().FindChild("AttackVolume")->SetActive(false);
        return leader;
    }
    // A rival leader's collect volume: a trigger tagged "CollectManager" under the leader.
    engine::Entity& CollectVolume(game::TeamMaster& leader, float radius) {
        engine::Entity& v = scene().CreateEntity("Collect", &leader.GetEntity());
        v.SetLocalPosition(engine::Vec3(0.0f));
        v.SetTag("CollectManager");
        engine::Ref<engine::SphereCollider> c = v.AddComponent<engine::SphereCollider>();
        c->isTrigger = true;
        c->radius = radius;
        return v;
    }

    static game::CharacterStateController& State(engine::Entity& character) {
        return *character.GetComponent<game::CharacterStateController>();
    }
    static game::CharacterTeamManager& Arming(engine::Entity& character) {
        return *character.GetComponent<game::CharacterTeamManager>();
    }
    static engine::Ref<engine::Entity> SlotOf(engine::Entity& character) {
        return character.GetComponent<game::CharacterMovement>()->target;
    }
    static game::CircleFormationManager& Formation(game::TeamMaster& leader) {
        return *leader.formationManager;
    }

    // One frame holding exactly one physics step.
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            Frame(kStep);
        }
    }

    static constexpr float kStep = 0.02f;
    engine::Ref<game::GameManager> match;
    engine::Entity* bullets = nullptr;
};

}  // namespace crowd_testing
