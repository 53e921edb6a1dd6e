// Authored numbers of the game's scripts that cannot be meant (a gate every frame without end,
// bullets that never land, immortal leaders, rings of a million slots) are refused at load,
// wherever they are written: a scene's component, a template, a "set" override.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "support/GameFixture.h"

using Json = nlohmann::json;

namespace {

class AuthoredRangesTest : public testing_support::GameFixture {
protected:
    // Builds `doc` into the active scene; the message on failure, empty on success.
    std::string Build(const Json& doc, engine::LoadError& error) {
        error = {};
        if (engine::SceneLoader::BuildScene(scene(), doc, "scenes/test.json", error)) {
            return "";
        }
        return error.Message();
    }
};

TEST_F(AuthoredRangesTest, NumbersThatCannotBeMeantAreRefusedWithTheirPlace) {
    struct Case {
        const char* type;
        const char* field;
        Json value;
        const char* reason;
    };
    const Case cases[] = {
        // Gate spawners: an interval, counts and an area.
        {"MultiplierSpawner", "spawnTime", 0, "must be between 0.05 and 3600, got 0"},
        {"MultiplierSpawner", "totalCountToSpawn", 1000000000,
         "must be between 0 and 1000, got 1e+09"},
        {"MultiplierSpawner", "maxNumberOfMultiplier", 1000000,
         "must be between 0 and 100, got 1e+06"},
        {"MultiplierSpawner", "sizeX", 1e30, "must be between 0 and 1000, got 1e+30"},
        {"MultiplierSpawner", "sizeZ", -1, "must be between 0 and 1000, got -1"},
        {"Multiplier", "multiplyWith", 0, "must be between 1 and 100, got 0"},
        {"Multiplier", "multiplyWith", 2000000000, "must be between 1 and 100, got 2e+09"},
        // Guns and bullets: a shot every step, a bullet that never arrives or never lands.
        {"Shoot", "shootFrequency", 0, "must be between 0.05 and 3600, got 0"},
        {"Bullet", "moveSpeed", 0, "must be between 0.1 and 1000, got 0"},
        {"Bullet", "reachDistance", 0, "must be between 0.01 and 100, got 0"},
        {"AimTargetFollower", "followSpeed", 1e9, "must be between 0 and 1000, got 1e+09"},
        // Leaders and crowds: speeds, radii, ring sizes.
        {"AIMovement", "moveSpeed", 1e6, "must be between 0 and 100, got 1e+06"},
        {"AIMovement", "rotateSpeed", -5, "must be between 0 and 1000, got -5"},
        {"AIManager", "radiusForAggression", 1e9, "must be between 0 and 10000, got 1e+09"},
        {"AIManager", "attackRange", -1, "must be between 0 and 1000, got -1"},
        {"CircleFormationManager", "characterRadiuses", 0.001,
         "must be between 0.1 and 100, got 0.001"},
        {"CircleManager", "radiusIncreaseAmount", -1, "must be between 0 and 100, got -1"},
        {"CircleManager", "defaultCircleSize", 1e9, "must be between 0 and 100, got 1e+09"},
        {"CharacterMovement", "moveSpeed", -1, "must be between 0 and 100, got -1"},
        {"CharacterMovement", "rotateSpeed", 1e9, "must be between 0 and 1000, got 1e+09"},
        {"PlayerMovement", "moveSpeed", 1e9, "must be between 0 and 100, got 1e+09"},
        {"PlayerMovement", "rotateSpeed", -1, "must be between 0 and 1000, got -1"},
        {"CameraFollow", "followSpeed", -1, "must be between 0 and 1000, got -1"},
        // Hit points of 0 make immortal leaders and characters; a refresh every frame.
        {"GameManager", "collectablesHealth", 0, "must be above 0, got 0"},
        {"GameManager", "teamMastersHealth", -3, "must be above 0, got -3"},
        {"ScoreboardManager", "updateDelay", 0, "must be between 0.05 and 3600, got 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.field + " = " + c.value.dump());
        Json doc = {{"entities", {{{"components", {{{"type", c.type}, {c.field, c.value}}}}}}}};
        engine::LoadError error;
        EXPECT_NE(Build(doc, error), "");
        EXPECT_EQ(error.path, std::string("/entities/0/components/0/") + c.field);
        EXPECT_EQ(error.reason, c.reason);
        EXPECT_EQ(scene().EntityCount(), 0u) << "a refused file leaves nothing behind";
    }
}

TEST_F(AuthoredRangesTest, AGateSpawnerWithoutEndIsRefusedInASetOverrideAndInATemplate) {
    engine::LoadError error;
    // The shipped spawner template, told to spawn every frame without end.
    Json doc = {
        {"entities",
         {{{"template", "templates/spawner"},
           {"set",
            {{"MultiplierSpawner", {{"totalCountToSpawn", 1000000000}, {"spawnTime", 0}}}}}}}}};
    EXPECT_NE(Build(doc, error), "");
    EXPECT_EQ(error.path, "/entities/0/set/MultiplierSpawner/spawnTime");
    EXPECT_EQ(error.reason, "must be between 0.05 and 3600, got 0");

    // The same values written into a template of its own.
    testing_support::TempDir assets;
    assets.Write("templates/frantic.json",
                 R"({"components": [{"type": "MultiplierSpawner", "spawnTime": 0.01}]})");
    StartEngine(assets.Path());
    EXPECT_NE(Build({{"entities", {{{"template", "templates/frantic"}}}}}, error), "");
    EXPECT_EQ(error.path, "/entities/0");
    EXPECT_EQ(error.reason,
              "in template \"templates/frantic\" at /components/0/spawnTime: must be between 0.05 "
              "and 3600, got 0.01");
}

TEST_F(AuthoredRangesTest, TheEndsOfEachRangeLoad) {
    // Floats read a hair off their decimal (0.01, 0.05, 0.1) still meet a range that names them.
    Json doc = {{"entities",
                 {{{"components",
                    {{{"type", "MultiplierSpawner"},
                      {"spawnTime", 0.05},
                      {"totalCountToSpawn", 1000},
                      {"maxNumberOfMultiplier", 0},
                      {"sizeX", 1000},
                      {"sizeZ", 0}},
                     {{"type", "Bullet"}, {"moveSpeed", 0.1}, {"reachDistance", 0.01}},
                     {{"type", "Shoot"}, {"shootFrequency", 3600}},
                     {{"type", "CircleFormationManager"}, {"characterRadiuses", 0.1}},
                     {{"type", "AIMovement"}, {"moveSpeed", 0}, {"rotateSpeed", 1000}},
                     {{"type", "Multiplier"}, {"multiplyWith", 100}},
                     {{"type", "GameManager"},
                      {"collectablesHealth", 1},
                      {"teamMastersHealth", 1000000}}}}}}}};
    engine::LoadError error;
    EXPECT_EQ(Build(doc, error), "");
}

}  // namespace
