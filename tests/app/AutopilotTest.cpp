// The autopilot plays through the joystick only: small scenes from the project's templates, the
// bot's stick fed to the scene's joystick before every frame, and what the game then does.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/Autopilot.h"
#include "engine/assets/AssetStore.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Joystick.h"
#include "game/arena/Multiplier.h"
#include "game/core/GameManager.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/core/Utility.h"
#include "game/crowd/CharacterStateController.h"
#include "game/player/PlayerAttackManager.h"
#include "game/player/PlayerManager.h"
#include "game/registry.h"
#include "support/GameFixture.h"

using engine::Entity;
using engine::Vec2;
using engine::Vec3;
using Json = nlohmann::json;

namespace {

class AutopilotTest : public testing_support::GameFixture {
protected:
    AutopilotTest() { game::RegisterGameAssetKinds(eng().Assets()); }

    static Json At(const Vec3& p) { return {p.x, p.y, p.z}; }
    static Json Character(const Vec3& at) {
        return {{"template", "templates/character"}, {"position", At(at)}};
    }
    static Json Rival(const std::string& team, const Vec3& at) {
        return {{"template", "templates/leader"},
                {"name", team + "Leader"},
                {"position", At(at)},
                {"set", {{"TeamMaster", {{"teamInfo", {{"asset", "teams/" + team}}}}}}}};
    }
    // A rival leader from the project's rival template, with its own base.
    static void AiRival(Json& entities, const std::string& team, const Vec3& at,
                        const Vec3& baseAt) {
        entities.push_back({{"template", "templates/base"},
                            {"id", team + "Base"},
                            {"name", team + "Base"},
                            {"position", At(baseAt)},
                            {"set", {{"Tower", {{"teamInfo", {{"asset", "teams/" + team}}}}}}}});
        entities.push_back({{"template", "templates/rival"},
                            {"name", team + "Leader"},
                            {"position", At(at)},
                            {"set",
                             {{"AITeamManager", {{"teamInfo", {{"asset", "teams/" + team}}}}},
                              {"AIManager", {{"myBase", {{"ref", team + "Base"}}}}}}}});
    }
    static Json Gate(const Vec3& at) {
        return {{"template", "templates/gate"}, {"name", "Gate"}, {"position", At(at)}};
    }

    // The match, a camera turned `cameraYaw` about the vertical axis, the joystick, the
    // player's base at `base`, the player's leader at `playerAt`, then `extra`.
    void Load(const Vec3& base, Json extra = Json::array(), float cameraYaw = 0.0f,
              const Vec3& playerAt = Vec3(0.0f)) {
        Json entities = {
            {{"id", "bullets"}, {"name", "Bullets"}},
            {{"name", "Match"},
             {"components",
              {{{"type", "GameManager"}, {"bulletSpawnParent", {{"ref", "bullets"}}}}}}},
            {{"name", "Camera"}, {"tag", "MainCamera"}, {"rotation", {50, cameraYaw, 0}}},
            {{"name", "Joystick"}, {"components", {{{"type", "Joystick"}}}}},
            {{"template", "templates/base"}, {"name", "Base"}, {"position", At(base)}},
            {{"template", "templates/player"}, {"id", "player"}, {"position", At(playerAt)}}};
        for (Json& e : extra) {
            entities.push_back(e);
        }
        Json doc = {{"name", "AutopilotTest"}, {"entities", entities}};
        engine::LoadError error;
        ASSERT_TRUE(engine::SceneLoader::BuildScene(scene(), doc, "autopilot.json", error))
            << error.Message();
        player = scene().FindEntity("Player");
        ASSERT_NE(player, nullptr);
        leader = player->GetComponent<game::TeamMaster>();
        manager = player->GetComponent<game::PlayerManager>();
        stick = scene().FindObjectOfType<engine::Joystick>();
        ASSERT_TRUE(leader && manager && stick);
        team = leader->TeamInfo();
    }

    // `n` stand-in armed members of `master`, listed at once, standing far off.
    void GiveMembers(game::TeamMaster& master, int n) {
        for (int i = 0; i < n; ++i) {
            Entity& m = scene().CreateEntity("Member");
            m.SetPosition(Vec3(-60.0f, 0.0f, -60.0f));
            master.AddNewTeamMember(engine::Ref<Entity>(&m));
        }
    }
    game::TeamMaster& Master(const std::string& name) {
        Entity* e = scene().FindEntity(name);
        EXPECT_NE(e, nullptr);
        return *e->GetComponent<game::TeamMaster>();
    }

    // Frames of 1/60 s with the bot on the stick, until `done` holds or `seconds` pass; true
    // when `done` held. Records every intent the bot announced.
    template <class F>
    bool Play(float seconds, F done) {
        const int frames = static_cast<int>(seconds * 60.0f);
        for (int i = 0; i < frames; ++i) {
            Vec2 v = bot.Steer(scene());
            EXPECT_LE(glm::length(v), 1.0001f);
            stick->SetInput(v);
            intents.push_back(bot.Intent());
            Frame();
            if (done()) {
                return true;
            }
        }
        return false;
    }
    bool Announced(const std::string& intent) const {
        for (const std::string& s : intents) {
            if (s == intent) {
                return true;
            }
        }
        return false;
    }
    float DistanceTo(const Entity& e) const {
        Vec3 d = e.Position() - player->Position();
        return std::sqrt(d.x * d.x + d.z * d.z);
    }
    // The player's followers: recruited, not armed yet.
    int Followers() {
        int n = 0;
        for (Entity* e : scene().FindEntitiesWithTag("CollectableCharacter")) {
            auto s = e->GetComponent<game::CharacterStateController>();
            n += (s && s->teamInfo == team) ? 1 : 0;
        }
        return n;
    }
    int Armed() const {
        int n = 0;
        for (const engine::Ref<Entity>& m : leader->CharacterList()) {
            n += m ? 1 : 0;
        }
        return n;
    }

    app::Autopilot bot{7};
    std::vector<std::string> intents;
    Entity* player = nullptr;
    engine::Ref<game::TeamMaster> leader;
    engine::Ref<game::PlayerManager> manager;
    engine::Ref<engine::Joystick> stick;
    game::TeamInfoes* team = nullptr;
};

TEST_F(AutopilotTest, WalksToANeutralCharacterAndRecruitsIt) {
    Load(Vec3(-30, 0, -30), {Character(Vec3(9, 0, 7))});
    Entity* neutral = scene().FindEntity("Character");
    auto state = neutral->GetComponent<game::CharacterStateController>();
    // A second bot with the same seed, fed the same scene, steers the same way.
    app::Autopilot twin(7);
    bool recruited = false;
    for (int i = 0; i < 240 && !recruited; ++i) {
        Vec2 v = bot.Steer(scene());
        ASSERT_EQ(twin.Steer(scene()), v) << "frame " << i;
        stick->SetInput(v);
        intents.push_back(bot.Intent());
        Frame();
        recruited = state->teamInfo == team;
    }
    EXPECT_TRUE(recruited);
    EXPECT_EQ(intents.front(), "collect");
}

// A character inside our recruiting volume that has not joined never will while it stays there
// (a character joins when it enters the volume). Here nobody can join at all: our leader is on
// the shot-at list, as while it is under fire. The bot walks up to the near character, finds it
// does not join, and goes on to the other one instead of standing on it for ever.
TEST_F(AutopilotTest, LeavesACharacterThatDoesNotJoinForAnother) {
    Json nearOne = Character(Vec3(5, 0, 0));
    nearOne["name"] = "Near";
    Json farOne = Character(Vec3(-20, 0, 6));
    farOne["name"] = "Far";
    Load(Vec3(0, 0, -30), {nearOne, farOne});
    Frame();
    engine::Ref<game::GameManager> match = game::GameManager::Instance();
    ASSERT_TRUE(match);
    match->shootedTargets.push_back(engine::Ref<Entity>(player));
    Entity* near = scene().FindEntity("Near");
    Entity* far = scene().FindEntity("Far");
    ASSERT_TRUE(near && far);
    ASSERT_TRUE(Play(3.0f, [&] { return DistanceTo(*near) < 2.6f; })) << "it went for the near one";
    EXPECT_TRUE(Play(6.0f, [&] { return DistanceTo(*far) < 3.0f; }))
        << "it stood by the near one, " << DistanceTo(*near) << " away";
    EXPECT_EQ(Followers(), 0);

    // A neutral standing inside our volume from the start is never a target.
    scene().Unload();
    bot = app::Autopilot(7);
    Json inside = Character(Vec3(1, 0, 0));
    inside["name"] = "Inside";
    Load(Vec3(0, 0, -30), {inside, farOne});
    match = game::GameManager::Instance();
    match->shootedTargets.push_back(engine::Ref<Entity>(player));
    Frames(3);
    far = scene().FindEntity("Far");
    const Vec3 start = player->Position();
    EXPECT_TRUE(Play(4.0f, [&] { return DistanceTo(*far) < 3.0f; }));
    EXPECT_GT(glm::length(player->Position() - start), 10.0f);
}

TEST_F(AutopilotTest, PrefersACrowdOverANearerLoneCharacter) {
    Json extra = {Character(Vec3(-7, 0, 0))};
    for (int i = 0; i < 5; ++i) {
        extra.push_back(
            Character(Vec3(10.0f + static_cast<float>(i % 2), 0, static_cast<float>(i) - 2.0f)));
    }
    Load(Vec3(0, 0, -30), extra);
    Entity* lone = scene().FindEntity("Character");
    auto loneState = lone->GetComponent<game::CharacterStateController>();
    ASSERT_TRUE(Play(4.0f, [&] { return Followers() > 0; }));
    EXPECT_EQ(loneState->teamInfo, nullptr) << "the lone character was taken first";
}

struct HomeCase {
    const char* name;
    int carried;
};

TEST_F(AutopilotTest, BringsFollowersHomeAndTheyGetArmed) {
    // Up to eight followers fill the first ring; more stand on the second, which only reaches
    // the base volume while the leader runs round it.
    const HomeCase cases[] = {{"three followers", 3}, {"two rings of followers", 14}};
    for (const HomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        scene().Unload();
        bot = app::Autopilot(7);
        intents.clear();
        Json extra = Json::array();
        for (int i = 0; i < c.carried; ++i) {
            const float a = static_cast<float>(i) * 6.2831853f / static_cast<float>(c.carried);
            extra.push_back(Character(Vec3(1.5f * std::cos(a), 0, 1.5f * std::sin(a))));
        }
        Load(Vec3(18, 0, 6), extra);
        Frames(3);  // the crowd circle recruits the characters around the leader
        ASSERT_EQ(Followers(), c.carried);
        EXPECT_TRUE(Play(15.0f, [&] { return Armed() == c.carried; }))
            << "armed " << Armed() << " followers " << Followers();
        EXPECT_TRUE(Announced("home"));
    }
}

struct FleeCase {
    const char* name;
    float cameraYaw;
    Vec3 rival;
};

TEST_F(AutopilotTest, RunsFromAMuchStrongerRival) {
    const FleeCase cases[] = {
        {"rival east", 0.0f, Vec3(8, 0, 0)},
        {"rival north, camera turned 90", 90.0f, Vec3(0, 0, 8)},
        {"rival south-west, camera turned -135", -135.0f, Vec3(-6, 0, -6)},
    };
    for (const FleeCase& c : cases) {
        SCOPED_TRACE(c.name);
        scene().Unload();
        bot = app::Autopilot(7);
        intents.clear();
        Load(Vec3(0, 0, 0), {Rival("Red", c.rival)}, c.cameraYaw);
        game::TeamMaster& red = Master("RedLeader");
        GiveMembers(red, 10);
        const float start = DistanceTo(red.GetEntity());
        Play(1.0f, [] { return false; });
        EXPECT_GT(DistanceTo(red.GetEntity()), start + 6.0f);
        EXPECT_EQ(intents.back(), "flee");
    }
}

struct AttackCase {
    const char* name;
    int rivalArmed;
    bool attacks;
};

TEST_F(AutopilotTest, GoesForAClearlyWeakerRivalOnlyWhenArmed) {
    const AttackCase cases[] = {
        {"rival with no members", 0, true},
        {"rival nearly as strong", 5, false},
    };
    for (const AttackCase& c : cases) {
        SCOPED_TRACE(c.name);
        scene().Unload();
        bot = app::Autopilot(7);
        intents.clear();
        // A neutral far behind: something else to do than attack.
        Load(Vec3(-20, 0, 0), {Rival("Red", Vec3(16, 0, 4)), Character(Vec3(-25, 0, 10))});
        game::TeamMaster& red = Master("RedLeader");
        engine::Ref<game::TeamMaster> redRef = red.GetEntity().GetComponent<game::TeamMaster>();
        GiveMembers(*leader, 6);
        GiveMembers(red, c.rivalArmed);
        auto attack = player->GetComponentInChildren<game::PlayerAttackManager>();
        const bool engaged = Play(3.0f, [&] { return attack->currentTarget == redRef; });
        EXPECT_EQ(engaged, c.attacks);
        EXPECT_EQ(Announced("attack"), c.attacks);
        if (c.attacks) {
            // Engaged, the leader keeps moving: a released stick would end its attack.
            Play(1.0f, [] { return false; });
            EXPECT_EQ(manager->currentState, game::PlayerState::Attack);
            EXPECT_LT(DistanceTo(red.GetEntity()), 5.0f);
        }
    }
}

TEST_F(AutopilotTest, TakesANearGateBeforeCollecting) {
    Load(Vec3(-30, 0, -30), {Character(Vec3(-9, 0, 0)), Gate(Vec3(7, 0, 6))});
    GiveMembers(*leader, 2);
    Entity* gate = scene().FindEntity("Gate");
    engine::Ref<Entity> gateRef(gate);
    auto neutral = scene().FindEntity("Character")->GetComponent<game::CharacterStateController>();
    ASSERT_TRUE(Play(3.0f, [&] { return !gateRef; }));
    EXPECT_EQ(neutral->teamInfo, nullptr);
    EXPECT_EQ(intents.front(), "gate");
    Frames(20);  // the gate's soldiers enter the member list 0.2 s after arming
    EXPECT_EQ(Armed(), 2 + 3);
}

TEST_F(AutopilotTest, LetsGoOfTheStickWhenTheLeaderIsDeadOrTheLevelIsOver) {
    Load(Vec3(-30, 0, -30), {Character(Vec3(9, 0, 7))});
    Frame();
    EXPECT_NE(bot.Steer(scene()), Vec2(0.0f));

    game::GameManager::Instance()->Win();
    EXPECT_EQ(bot.Steer(scene()), Vec2(0.0f));
    EXPECT_STREQ(bot.Intent(), "idle");

    scene().Unload();
    bot = app::Autopilot(7);
    Load(Vec3(-30, 0, -30), {Character(Vec3(9, 0, 7))});
    Frame();
    manager->currentState = game::PlayerState::Die;
    EXPECT_EQ(bot.Steer(scene()), Vec2(0.0f));

    scene().Unload();
    app::Autopilot empty;
    EXPECT_EQ(empty.Steer(scene()), Vec2(0.0f));
    EXPECT_STREQ(empty.Intent(), "idle");
}

struct LevelCase {
    const char* name;
    uint32_t seed;
    int rivals;
};

TEST_F(AutopilotTest, WinsASmallLevelAgainstRivalLeaders) {
    // Four rivals are won most of the time too, but a close fight there can go either way.
    const LevelCase cases[] = {
        {"one rival", 11, 1},
        {"one rival, another seed", 12, 1},
        {"two rivals", 14, 2},
        {"three rivals", 17, 3},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        scene().Unload();
        bot = app::Autopilot(c.seed);
        engine::Random::Seed(c.seed);
        intents.clear();
        // The arena's walls stand 40 units from its middle; the rivals start near the corners,
        // the characters stand in loose clusters, and a spawner drops a gate now and then.
        Json extra = {{{"template", "templates/arena"}}};
        const char* teams[] = {"Red", "Green", "Orange", "Purple"};
        const Vec3 starts[] = {Vec3(-25, 0, 22), Vec3(25, 0, 22), Vec3(-25, 0, -10),
                               Vec3(25, 0, -10)};
        const Vec3 bases[] = {Vec3(-32, 0, 32), Vec3(32, 0, 32), Vec3(-33, 0, -5), Vec3(33, 0, -5)};
        for (int i = 0; i < c.rivals; ++i) {
            AiRival(extra, teams[i], starts[i], bases[i]);
        }
        const Vec3 clusters[] = {Vec3(-20, 0, -15), Vec3(20, 0, -15), Vec3(0, 0, 5),
                                 Vec3(-22, 0, 8),   Vec3(22, 0, 8),   Vec3(0, 0, 28)};
        for (const Vec3& center : clusters) {
            for (int i = 0; i < 7; ++i) {
                extra.push_back(Character(center + Vec3(static_cast<float>(i % 3) * 2.0f, 0,
                                                        static_cast<float>(i / 3) * 2.0f)));
            }
        }
        extra.push_back({{"template", "templates/spawner"},
                         {"position", {0, 0, -5}},
                         {"set", {{"MultiplierSpawner", {{"spawnTime", 10}, {"sizeX", 30}}}}}});
        Load(Vec3(0, 0, -32), extra, 0.0f, Vec3(0, 0, -26));
        auto match = game::GameManager::Instance();
        Play(180.0f, [&] { return match->LevelEnded(); });
        EXPECT_TRUE(match->LevelEnded()) << "still playing after 180 s";
        EXPECT_NE(manager->currentState, game::PlayerState::Die) << "the player's leader died";
        EXPECT_TRUE(game::Utility::GetMasters(leader).empty()) << "a rival leader is left";
        EXPECT_TRUE(Announced("home"));
        EXPECT_TRUE(Announced("attack"));
    }
}

}  // namespace
