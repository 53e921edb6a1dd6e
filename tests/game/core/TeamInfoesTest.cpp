// Team assets: loading (name, team, the colour copied into the material), bad files, and the
// claim of an asset by the first live leader, across a level reload too.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/anim/Material.h"
#include "engine/assets/AssetStore.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/registry.h"
#include "support/GameFixture.h"
#include "support/TempDir.h"

using engine::Entity;
using engine::Ref;
using game::TeamInfoes;
using game::TeamMaster;
using Json = nlohmann::json;

namespace {

class TeamInfoesTest : public testing_support::GameFixture {
protected:
    // The game's asset kinds are registered in the constructor, so they are in place before a
    // test's first Get of a TeamInfoes.
    TeamInfoesTest() { game::RegisterGameAssetKinds(eng().Assets()); }

    TeamInfoes* Red() {
        std::string err;
        // Repeated calls reach the same asset, so a claim set through one Red() is read back
        // through the next. A failed load is reported with its reason, but EXPECT does not stop
        // the test: the null still goes to the caller, since gtest's fatal assertions need a
        // function that returns void.
        TeamInfoes* t = eng().Assets().Get<TeamInfoes>("teams/Red", err);
        EXPECT_NE(t, nullptr) << err;
        return t;
    }
    TeamMaster& Leader(const std::string& name) {
        Entity& e = scene().CreateEntity(name);
        Ref<TeamMaster> m = e.AddComponent<TeamMaster>();
        // The team is set before any Frame(), because the leader claims its asset in onBegin.
        m->teamInfo = Red();
        return *m;
    }
    // A level with one leader of team Red, loaded as the active scene; its onBegins have run.
    TeamMaster& LoadLevel() {
        auto level = std::make_unique<engine::Scene>(eng(), "Level");
        // nlohmann reads a brace list of pairs that start with a string as an object and other
        // lists as an array. The additional braces around the entity and around the component
        // therefore make arrays of one object each, while {{"asset", ...}} is an object with one
        // field.
        Json doc = {{"name", "Level"},
                    {"entities",
                     {{{"name", "Leader"},
                       {"components",
                        {{{"type", "TeamMaster"}, {"teamInfo", {{"asset", "teams/Red"}}}}}}}}}};
        engine::LoadError error;
        EXPECT_TRUE(engine::SceneLoader::BuildScene(*level, doc, "level.json", error))
            << error.Message();
        // The engine takes ownership of the level. After a second call the previous level's leader
        // no longer exists, so a reference returned earlier must not be used again; a Ref can
        // still be tested.
        eng().SetActiveScene(std::move(level));
        Frame();
        return *scene().FindEntity("Leader")->GetComponent<TeamMaster>();
    }
};

TEST_F(TeamInfoesTest, AnAssetIsNamedByItsFileAndColoursItsMaterial) {
    testing_support::TempDir root;
    // The file's black differs from teamColor in red, green and blue, so the colour checked at the
    // end can only have come from the team asset.
    root.Write("materials/Blue.json", R"({"color": [0, 0, 0, 1]})");
    root.Write("teams/Sky.json", R"({"team": "Player", "teamMaterial": {"asset": "materials/Blue"},
                                     "teamColor": [0.1, 0.2, 0.9, 1]})");
    // This store reads from the temporary root, apart from the fixture's own, so it needs both
    // registrations: the engine's for the Material and the game's for the TeamInfoes.
    engine::AssetStore store(root.Path());
    engine::RegisterEngineAssetKinds(store);
    game::RegisterGameAssetKinds(store);
    std::string err;
    TeamInfoes* sky = store.Get<TeamInfoes>("teams/Sky", err);
    ASSERT_NE(sky, nullptr) << err;
    EXPECT_EQ(sky->Name(), "Sky");
    EXPECT_EQ(sky->team, game::Teams::Player);
    engine::Material* blue = store.Get<engine::Material>("materials/Blue", err);
    // Equal pointers show that the colour went into the shared material, which any other user of
    // materials/Blue sees too, and not into a private copy.
    EXPECT_EQ(sky->TeamMaterial(), blue);
    EXPECT_EQ(blue->Color(), engine::Color(0.1f, 0.2f, 0.9f, 1.0f));
    EXPECT_FALSE(sky->TeamManager());
}

TEST_F(TeamInfoesTest, ABadTeamFileIsRefusedWithItsReason) {
    struct Case {
        const char* content;
        const char* reason;
    };
    // The rows break one rule each: syntax, a required field, a team value, an unknown key, an
    // absent reference, a reference of the wrong kind and a malformed colour. The second row's
    // material is absent from the root as well, yet the missing team is the reason expected.
    const Case cases[] = {
        {"{", "not valid JSON"},
        {R"({"teamMaterial": {"asset": "materials/Red"}})", "/team: missing"},
        {R"({"team": "Blue"})", "/team: unknown value \"Blue\""},
        {R"({"team": "Red", "colour": [1, 0, 0, 1]})", "/colour: unknown field"},
        {R"({"team": "Red", "teamMaterial": {"asset": "materials/Nowhere"}})",
         "missing file \"materials/Nowhere.json\""},
        {R"({"team": "Red", "teamMaterial": {"asset": "text/names"}})", "text asset"},
        {R"({"team": "Red", "teamColor": [1, "x", 0]})", "/teamColor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        testing_support::TempDir root;
        root.Write("teams/Bad.json", c.content);
        // Present for each case, so the row that points a material at text/names fails over the
        // asset's kind and not over an absent file.
        root.Write("text/names.txt", "a,b");
        engine::AssetStore store(root.Path());
        engine::RegisterEngineAssetKinds(store);
        game::RegisterGameAssetKinds(store);
        std::string err;
        EXPECT_EQ(store.Get<TeamInfoes>("teams/Bad", err), nullptr);
        EXPECT_NE(err.find("teams/Bad.json"), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
}

TEST_F(TeamInfoesTest, TheFirstLiveLeaderHoldsTheAsset) {
    TeamMaster& first = Leader("First");
    TeamMaster& second = Leader("Second");
    Frame();  // both onBegins claim in turn
    EXPECT_EQ(Red()->TeamManager(), Ref<TeamMaster>(&first));
    // A claim made while the holder lives is ignored without an error, so the next line still
    // finds the first leader.
    Red()->SetTeamManager(Ref<TeamMaster>(&second));
    EXPECT_EQ(Red()->TeamManager(), Ref<TeamMaster>(&first));

    // A destroyed entity exists until the frame ends, so the Frame() has to come before the new
    // claim or the old one would still hold.
    scene().Destroy(first.GetEntity());
    Frame();
    Red()->SetTeamManager(Ref<TeamMaster>(&second));
    EXPECT_EQ(Red()->TeamManager(), Ref<TeamMaster>(&second));

    // Unloading the asset ends the claim of a leader that still exists.
    Red()->OnUnload();
    EXPECT_FALSE(Red()->TeamManager());
}

TEST_F(TeamInfoesTest, AReloadedLevelsLeaderClaimsTheAssetAgain) {
    TeamMaster& before = LoadLevel();
    // Taken before the second load, because the plain reference is no longer usable after it.
    Ref<TeamMaster> old(&before);
    EXPECT_EQ(Red()->TeamManager(), old);
    TeamMaster& after = LoadLevel();
    // The asset outlived the first level; its claim named the destroyed leader, which counts as
    // none, so the new leader took it.
    EXPECT_FALSE(old);
    EXPECT_EQ(Red()->TeamManager(), Ref<TeamMaster>(&after));
}

}  // namespace
