// The animator component's parameter ids against its named calls: the same values, writes and
// warnings, for parameters that exist, names that are not bools, and an animator without a
// controller.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/TypeRegistry.h"
#include "support/TempDir.h"

using engine::Animator;
using engine::AnimatorParameterId;
using engine::AnimatorParameterType;

namespace {

class AnimatorTest : public ::testing::Test {
protected:
    AnimatorTest() {
        engine::Log::SetEcho(false);
        engine::RegisterEngineTypes();
        dir.Write("anim/walker.json", R"({
          "parameters": [ {"name":"Moving","type":"bool"}, {"name":"Die","type":"trigger"} ],
          "layers": [ { "name":"Base", "initial":"Idle",
                        "states": [ {"name":"Idle"}, {"name":"Run"} ],
                        "transitions": [ {"from":"Idle","to":"Run",
                                          "conditions":[{"param":"Moving","mode":"true"}]} ] } ] })");
        engine::EngineConfig config;
        config.assetsRoot = dir.Path();
        eng = std::make_unique<engine::Engine>(config);
        nlohmann::json walker = {{"type", "Animator"}, {"controller", {{"asset", "anim/walker"}}}};
        nlohmann::json statue = {{"type", "Animator"}};
        nlohmann::json doc = {{"name", "Anim"}, {"entities", nlohmann::json::array()}};
        for (const char* name : {"WalkerA", "WalkerB", "WalkerC"}) {
            doc["entities"].push_back({{"name", name}, {"components", {walker}}});
        }
        for (const char* name : {"StatueA", "StatueB"}) {
            doc["entities"].push_back({{"name", name}, {"components", {statue}}});
        }
        engine::LoadError error;
        EXPECT_TRUE(engine::SceneLoader::BuildScene(eng->ActiveScene(), doc, "anim.json", error))
            << error.Message();
        eng->Frame(1.0f / 60.0f);
    }
    ~AnimatorTest() override {
        eng.reset();
        engine::Log::SetEcho(true);
    }

    Animator& Get(const std::string& entity) {
        engine::Entity* e = eng->ActiveScene().FindEntity(entity);
        EXPECT_NE(e, nullptr) << entity;
        return *e->GetComponent<Animator>();
    }
    // The warnings logged since the last call, with `entity` written as "<entity>".
    std::vector<std::string> Warnings(const std::string& entity) {
        std::vector<std::string> out;
        for (const engine::LogEntry& e : log.Entries()) {
            std::string text = e.text;
            for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity)) {
                text.replace(at, entity.size(), "<entity>");
            }
            out.push_back(text);
        }
        log.Clear();
        return out;
    }

    testing_support::TempDir dir;
    std::unique_ptr<engine::Engine> eng;
    engine::LogCapture log;
};

TEST_F(AnimatorTest, IdCallsWriteAndWarnAsTheNamedCalls) {
    struct Case {
        const char* parameter;
        const char* byName;  // the animator driven by name
        const char* byId;    // its twin driven by id
        bool written;
        const char* warning;  // a part of the one warning, or "" for none
    };
    const std::vector<Case> cases = {
        {"Moving", "WalkerA", "WalkerB", true, ""},
        {"Flying", "WalkerA", "WalkerB", false, "unknown parameter \"Flying\" ignored"},
        {"Die", "WalkerA", "WalkerB", false, "\"Die\" is a trigger, not a bool"},
        {"Moving", "StatueA", "StatueB", false, "has no controller; parameters ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parameter) + " on " + c.byName);
        Animator& named = Get(c.byName);
        for (int i = 0; i < 2; ++i) {
            named.SetBool(c.parameter, true);
        }
        const bool namedValue = named.GetBool(c.parameter);
        const std::vector<std::string> namedWarnings = Warnings(c.byName);

        Animator& twin = Get(c.byId);
        const AnimatorParameterId id = twin.ParameterId(c.parameter, AnimatorParameterType::Bool);
        for (int i = 0; i < 2; ++i) {
            twin.SetBool(id, true);
        }
        EXPECT_EQ(twin.GetBool(id), namedValue);
        EXPECT_EQ(twin.GetBool(c.parameter), namedValue);
        EXPECT_EQ(twin.WriteCount(c.parameter), named.WriteCount(c.parameter));
        EXPECT_EQ(Warnings(c.byId), namedWarnings);

        EXPECT_EQ(id.IsNone(), !c.written);
        EXPECT_EQ(namedValue, c.written);
        EXPECT_EQ(named.WriteCount(c.parameter), c.written ? 2 : 0);
        ASSERT_EQ(namedWarnings.size(), c.warning[0] == '\0' ? 0u : 1u);
        if (!namedWarnings.empty()) {
            EXPECT_NE(namedWarnings[0].find(c.warning), std::string::npos) << namedWarnings[0];
        }
    }
}

TEST_F(AnimatorTest, AnIdFromOneAnimatorDrivesAnotherOfTheSameControllerThroughItsUpdate) {
    const AnimatorParameterId moving =
        Get("WalkerA").ParameterId("Moving", AnimatorParameterType::Bool);
    Animator& other = Get("WalkerC");
    other.SetBool(moving, true);
    eng->Frame(1.0f / 60.0f);
    EXPECT_EQ(other.CurrentStateName(0), "Run");
    EXPECT_EQ(Get("WalkerA").CurrentStateName(0), "Idle");
}

}  // namespace
