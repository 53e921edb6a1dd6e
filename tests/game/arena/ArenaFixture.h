#pragma once
// Shared set-up of the arena tests: the crowd tests' engine, match script, characters and
// leaders, plus the project's gate and base templates and a probe on the match events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "game/arena/Multiplier.h"
#include "game/arena/Tower.h"
#include "game/core/GameManager.h"
#include "game/core/TeamInfoes.h"
#include "tests/game/crowd/CrowdFixture.h"

namespace arena_testing {

// Records every character a base announces through GameManager.onPeopleTeamed.
class PeopleTeamedProbe : public engine::Script {
public:
    engine::Ref<game::GameManager> match;
    std::vector<engine::Entity*> teamed;

    void Listen(const engine::Ref<game::GameManager>& m) {
        match = m;
        match->onPeopleTeamed.Add(this, &PeopleTeamedProbe::OnTeamed);
    }
    void OnTeamed(engine::Entity* people) { teamed.push_back(people); }
    void onDeactivate() override {
        if (match) {
            match->onPeopleTeamed.Remove(this, &PeopleTeamedProbe::OnTeamed);
        }
    }
};

class ArenaFixture : public crowd_testing::CrowdFixture {
protected:
    ArenaFixture() {
        probe = scene().CreateEntity("Probe").AddComponent<PeopleTeamedProbe>();
        probe->Listen(match);
    }

    game::Multiplier& Gate(const engine::Vec3& at, int factor = 2) {
        engine::Ref<engine::Entity> e = engine::Instantiate(Template("templates/gate"), at,
                                                            engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
        EXPECT_TRUE(e);
        engine::Ref<game::Multiplier> gate = e->GetComponent<game::Multiplier>();
        gate->multiplyWith = factor;
        return *gate;
    }
    game::Tower& Base(const std::string& team, const engine::Vec3& at) {
        engine::Ref<engine::Entity> e = engine::Instantiate(Template("templates/base"), at,
                                                            engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
        EXPECT_TRUE(e);
        engine::Ref<game::Tower> base = e->GetComponent<game::Tower>();
        base->teamInfo = team.empty() ? nullptr : Team(team);
        return *base;
    }
    // `n` stand-in armed members, listed by the leader at once.
    void GiveMembers(game::TeamMaster& leader, int n) {
        for (int i = 0; i < n; ++i) {
            engine::Entity& m = scene().CreateEntity("Member");
            m.SetPosition(engine::Vec3(-30.0f, 0.0f, -30.0f));
            leader.AddNewTeamMember(engine::Ref<engine::Entity>(&m));
        }
    }
    size_t Tagged(const std::string& tag) { return scene().FindEntitiesWithTag(tag).size(); }

    engine::Ref<PeopleTeamedProbe> probe;
};

}  // namespace arena_testing
