// The novice bot sees only the screen and reacts late: a camera view test, a scene where the
// nearest character is off screen, and the stick held still until the reaction delay has passed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/NoviceAutopilot.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Joystick.h"
#include "game/registry.h"
#include "support/GameFixture.h"

using app::NoviceAutopilot;
using engine::Vec2;
using engine::Vec3;
using Json = nlohmann::json;

namespace {

class NoviceAutopilotTest : public testing_support::GameFixture {
protected:
    NoviceAutopilotTest() { game::RegisterGameAssetKinds(eng().Assets()); }

    // The player's leader at the origin with its base behind it, the levels' follow camera, the
    // match and the joystick, then `extra`.
    void Load(Json extra) {
        Json entities = {
            {{"id", "bullets"}, {"name", "Bullets"}},
            {{"name", "Match"},
             {"components",
              {{{"type", "GameManager"}, {"bulletSpawnParent", {{"ref", "bullets"}}}}}}},
            {{"template", "templates/camera"},
             {"position", {0, 14, -12}},
             {"set", {{"CameraFollow", {{"target", {{"ref", "player"}}}}}}}},
            {{"name", "Joystick"}, {"components", {{{"type", "Joystick"}}}}},
            {{"template", "templates/base"}, {"name", "Base"}, {"position", {0, 0, -7}}},
            {{"template", "templates/player"}, {"id", "player"}, {"position", {0, 0, 0}}}};
        for (Json& e : extra) {
            entities.push_back(e);
        }
        engine::LoadError error;
        ASSERT_TRUE(engine::SceneLoader::BuildScene(
            scene(), {{"name", "Novice"}, {"entities", entities}}, "novice.json", error))
            << error.Message();
        player = scene().FindEntity("Player");
        stick = scene().FindObjectOfType<engine::Joystick>();
        ASSERT_TRUE(player != nullptr && stick);
    }
    static Json Character(const std::string& name, const Vec3& at) {
        return {
            {"template", "templates/character"}, {"name", name}, {"position", {at.x, at.y, at.z}}};
    }
    // One frame with the bot on the stick; returns the stick it gave.
    Vec2 Step() {
        const Vec2 v = bot.Steer(scene());
        stick->SetInput(v);
        Frame();
        return v;
    }

    NoviceAutopilot bot{1};
    engine::Entity* player = nullptr;
    engine::Ref<engine::Joystick> stick;
};

TEST_F(NoviceAutopilotTest, TheScreenShowsTheGroundAheadOfTheLeaderNotBesideOrBehindIt) {
    // The levels' camera: 14 above and 12 behind the leader, pitched down 50 degrees.
    const Vec3 camera(0.0f, 14.0f, -12.0f);
    const engine::Quat pitch = engine::Euler(50.0f, 0.0f, 0.0f);
    struct Case {
        Vec3 point;
        bool seen;
    };
    const Case cases[] = {
        {{0, 1, 0}, true},    {{0, 1, 20}, true},  {{4, 1, 0}, true},   {{-4, 1, -6}, true},
        {{0, 1, -12}, false}, {{0, 1, 40}, false}, {{9, 1, 0}, false},  {{-9, 1, 0}, false},
        {{15, 1, 25}, false}, {{7, 1, 20}, true},  {{0, 20, 0}, false}, {{0, 1, -30}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NoviceAutopilot::OnScreen(c.point, camera, pitch), c.seen)
            << c.point.x << ", " << c.point.y << ", " << c.point.z;
    }
}

TEST_F(NoviceAutopilotTest, ItWalksToTheCharacterOnScreenNotToANearerOneOffIt) {
    Load({Character("Beside", Vec3(-9.0f, 0.0f, 1.0f)),
          Character("Ahead", Vec3(0.0f, 0.0f, 14.0f))});
    for (int i = 0; i < 60; ++i) {
        Step();
    }
    EXPECT_GT(player->Position().z, 4.0f) << "it went for the character ahead";
    EXPECT_GT(player->Position().x, -1.5f) << "not for the one beside it, off screen";
    EXPECT_STREQ(bot.Intent(), "collect");
}

TEST_F(NoviceAutopilotTest, TheStickMovesOnlyAfterTheReactionDelay) {
    Load({Character("Ahead", Vec3(0.0f, 0.0f, 14.0f))});
    const float start = engine::Time::time();
    bool moved = false;
    for (int i = 0; i < 60 && !moved; ++i) {
        const float now = engine::Time::time();
        const Vec2 v = Step();
        moved = glm::length(v) > 0.5f;
        if (now - start < NoviceAutopilot::kReactionDelay - 0.001f) {
            EXPECT_FALSE(moved) << "at " << now - start << " s";
        }
    }
    EXPECT_TRUE(moved);
    EXPECT_LT(engine::Time::time() - start, NoviceAutopilot::kReactionDelay + 0.05f);
}

}  // namespace
