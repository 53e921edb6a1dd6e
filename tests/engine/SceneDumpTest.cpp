// Scene dumps: the loadable round trip, ids, references to destroyed objects, runtime state.
#include <gtest/gtest.h>

#include <set>

#include "engine/anim/MeshRenderer.h"
#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/scene/SceneDump.h"
#include "engine/scene/SceneLoader.h"
#include "support/TempDir.h"

using engine::Entity;
using engine::Json;
using engine::Ref;

namespace {

// The names and numbers are repeated in RegisterDumpTypes; a new value has to be added there too.
enum class Stance { Idle = 0, Charge = 1, Flee = 2 };

// A plain record, not a script. Held in a list, it puts a reference and an enum two levels below
// the component that a dump writes.
struct Waypoint {
    Ref<Entity> at;
    float wait = 0.0f;
    Stance stance = Stance::Idle;
};

// One field of every kind a dump writes, and one of the running game's state.
struct DumpProbe : engine::Script {
    float speed = 0.0f;
    int count = 0;
    bool flag = false;
    std::string label;
    engine::Vec3 offset{0.0f};
    engine::Color tint{1.0f};
    Stance stance = Stance::Idle;
    Ref<Entity> target;
    // References to a script or a collider are written with the id of an entity, like those to
    // entities; the field's type says which component on it is meant.
    Ref<DumpProbe> peer;
    Ref<engine::SphereCollider> volume;
    std::vector<Ref<Entity>> crowd;
    std::vector<Waypoint> route;
    const engine::Template* spawn = nullptr;
    int hits = 0;  // runtime only
};

// A script the registry does not know.
struct Unlisted : engine::Script {};

// The fixture's constructor calls this for each test, so registering the same types again in one
// process has to work.
void RegisterDumpTypes() {
    engine::RegisterEngineTypes();
    engine::RegisterEnum<Stance>({{"Idle", 0}, {"Charge", 1}, {"Flee", 2}});
    engine::RegisterRecord<Waypoint>("Waypoint")
        .Field("at", &Waypoint::at)
        .Field("wait", &Waypoint::wait, engine::kNonNegative)
        .Field("stance", &Waypoint::stance);
    // A field that is not listed here is unknown to the registry. The kRuntime mark on hits keeps
    // it out of authored dumps.
    engine::TypeRegistry::Instance()
        .Register<DumpProbe>("DumpProbe")
        .Field("speed", &DumpProbe::speed)
        .Field("count", &DumpProbe::count)
        .Field("flag", &DumpProbe::flag)
        .Field("label", &DumpProbe::label)
        .Field("offset", &DumpProbe::offset)
        .Field("tint", &DumpProbe::tint)
        .Field("stance", &DumpProbe::stance)
        .Field("target", &DumpProbe::target)
        .Field("peer", &DumpProbe::peer)
        .Field("volume", &DumpProbe::volume)
        .Field("crowd", &DumpProbe::crowd)
        .Field("route", &DumpProbe::route)
        .Field("spawn", &DumpProbe::spawn)
        .Field("hits", &DumpProbe::hits, engine::kRuntime);
}

// Every entity of a dump, depth first.
void CollectEntities(const Json& list, std::vector<const Json*>& out) {
    // Indexing a const Json expects the key to exist, so this walk relies on "children" being
    // written for entities without children too.
    for (const Json& e : list) {
        // The pointers lead into the dump itself and hold only while it lives unchanged.
        out.push_back(&e);
        CollectEntities(e["children"], out);
    }
}

// Returns a pointer into the dump, or null when no entity has the id. Callers that dereference the
// result directly count on the id being there.
const Json* FindById(const Json& dump, const std::string& id) {
    std::vector<const Json*> all;
    CollectEntities(dump["entities"], all);
    for (const Json* e : all) {
        if ((*e)["id"] == id) {
            return e;
        }
    }
    return nullptr;
}

// Returns the first DumpProbe of the entity. A missing one is reported without stopping the test,
// because a fatal assertion cannot be used in a function that returns a value.
const Json& ProbeOf(const Json& entity) {
    for (const Json& c : entity["components"]) {
        if (c["type"] == "DumpProbe") {
            return c;
        }
    }
    // Static, so that the reference returned after a failure still refers to a live object.
    static const Json none;
    ADD_FAILURE() << "no DumpProbe on " << entity["id"];
    return none;
}

// Runs a real engine on a temporary asset folder, so templates, materials and scene files go
// through the same loading as any others.
class SceneDumpTest : public ::testing::Test {
protected:
    SceneDumpTest() {
        engine::Log::SetEcho(false);
        RegisterDumpTypes();
        // The reference to "lid" uses an id local to the template, so each copy has to resolve it
        // to its own child.
        dir.Write("templates/crate.json", R"({
            "name": "Crate", "tag": "Box",
            "components": [{"type": "DumpProbe", "label": "crate", "target": {"ref": "lid"}}],
            "children": [{"id": "lid", "name": "Lid",
                          "components": [{"type": "SphereCollider", "radius": 2}]}]
        })");
        dir.Write("materials/Grey.json", R"({"color": [0.5, 0.5, 0.5, 1]})");
        engine::EngineConfig cfg;
        cfg.assetsRoot = dir.Path();
        eng = std::make_unique<engine::Engine>(cfg);
    }
    ~SceneDumpTest() override {
        // Shut down first, so that whatever the engine logs on its way out is not echoed either.
        eng.reset();
        engine::Log::SetEcho(true);
    }

    // Writes the text to a file and loads it from there. Each call overwrites the same file. A
    // failed load is reported here but does not end the test, so callers still have to check the
    // returned scene for null.
    std::unique_ptr<engine::Scene> Load(const std::string& text) {
        dir.Write("scenes/test.json", text);
        engine::LoadError err;
        auto scene = engine::SceneLoader::LoadScene(*eng, "scenes/test.json", err);
        EXPECT_TRUE(scene) << err.Message();
        return scene;
    }

    // The dump read back into a fresh scene; null (with a test failure) when it does not load.
    std::unique_ptr<engine::Scene> Reload(const Json& dump) {
        // Named by the document, as a scene file's load does.
        auto scene = std::make_unique<engine::Scene>(*eng, dump.value("name", "dump"));
        engine::LoadError err;
        if (!engine::SceneLoader::BuildScene(*scene, dump, "dump", err)) {
            ADD_FAILURE() << "the dump does not load: " << err.Message();
            return nullptr;
        }
        return scene;
    }

    // Leaves runtime state out, which is the form that can be loaded back.
    static constexpr engine::SceneDumpOptions kAuthored{false};

    testing_support::TempDir dir;
    // Declared after dir, so it is destroyed before the folder it reads from.
    std::unique_ptr<engine::Engine> eng;
};

// Compares in three stages: the first dump against the authored values, a second dump against the
// first, and then the loaded objects themselves. The last is needed because two dumps could agree
// while both lose the same thing.
TEST_F(SceneDumpTest, AnAuthoredDumpLoadsBackToTheSameDump) {
    auto scene = Load(R"({"name": "Yard", "entities": [
        {"id": "hero", "name": "Hero", "tag": "Player", "layer": "Leaders",
         "position": [1.5, 0.25, -3], "rotation": [10, 45, 30], "scale": [2, 2, 2],
         "components": [
           {"type": "DumpProbe", "speed": 0.1, "count": -7, "flag": true, "label": "lead \"1\"",
            "offset": [0.3, 0, -1], "tint": [1, 0.2, 0], "stance": "Charge",
            "target": {"ref": "pack/Runner"}, "peer": {"ref": "pack"},
            "volume": {"ref": "hero/Reach"},
            "crowd": [{"ref": "pack"}, null, {"ref": "hero"}],
            "route": [{"at": {"ref": "pack"}, "wait": 1.25, "stance": "Flee"}, {"at": null}],
            "spawn": {"template": "templates/crate"}},
           {"type": "MeshRenderer", "mesh": "sphere", "material": {"asset": "materials/Grey"}}],
         "children": [{"name": "Reach", "position": [0, 1, 0],
                       "components": [{"type": "SphereCollider", "radius": 3, "isTrigger": true}]}]},
        {"id": "pack", "name": "Pack", "active": false, "rotation": [0, 90, 0],
         "components": [{"type": "DumpProbe", "peer": {"ref": "hero"}}],
         "children": [{"name": "Runner"}, {"name": "Runner", "position": [2, 0, 0]}]},
        {"template": "templates/crate", "positions": [[4, 0, 0], [6, 0, 0]]}
    ]})");
    ASSERT_TRUE(scene);
    Json first = engine::DumpScene(*scene, kAuthored);

    // The dump says what the scene holds, with references by the dump's own ids.
    EXPECT_EQ(first["name"], "Yard");
    const Json* hero = FindById(first, "Hero");
    ASSERT_NE(hero, nullptr) << first.dump(2);
    EXPECT_EQ((*hero)["layer"], "Leaders");
    // Compared exactly: the angles must come out as they were written, with no rounding residue.
    EXPECT_EQ((*hero)["rotation"], Json::array({10.0, 45.0, 30.0}));
    const Json& probe = ProbeOf(*hero);
    EXPECT_EQ(probe["stance"], "Charge");
    // The ids in the file are replaced by ids made from entity names joined with dots.
    // "pack/Runner" names the first of two Runners under the entity called Pack, so it turns into
    // "Pack.Runner".
    EXPECT_EQ(probe["target"], Json({{"ref", "Pack.Runner"}}));
    EXPECT_EQ(probe["peer"], Json({{"ref", "Pack"}}));
    EXPECT_EQ(probe["volume"], Json({{"ref", "Hero.Reach"}}));
    EXPECT_EQ(probe["crowd"], Json::parse(R"([{"ref": "Pack"}, null, {"ref": "Hero"}])"));
    EXPECT_EQ(probe["route"][0]["stance"], "Flee");
    // The scene names this with "template" and the dump writes "asset"; the reload below shows
    // that the loader takes both.
    EXPECT_EQ(probe["spawn"], Json({{"asset", "templates/crate"}}));
    EXPECT_EQ((*hero)["components"][1]["material"], Json({{"asset", "materials/Grey"}}));
    EXPECT_FALSE(probe.contains("hits"));
    // The template entry has two positions and so makes two crates of the same name, told apart by
    // a number in the id.
    ASSERT_NE(FindById(first, "Crate#1.Lid"), nullptr);
    EXPECT_EQ(ProbeOf(*FindById(first, "Crate#1"))["target"], Json({{"ref", "Crate#1.Lid"}}))
        << "a copy's inner reference points inside that copy";

    auto again = Reload(first);
    ASSERT_TRUE(again);
    Json second = engine::DumpScene(*again, kAuthored);
    // Comparing the printed text also covers the order of entities and the form of numbers, and a
    // failure shows the lines that differ.
    EXPECT_EQ(second.dump(2), first.dump(2));

    // The loaded-back scene is wired like the original.
    Entity* hero2 = again->FindEntity("Hero");
    ASSERT_NE(hero2, nullptr);
    const DumpProbe& p = *hero2->GetComponent<DumpProbe>();
    Entity* pack2 = again->FindEntity("Pack");
    // Both children of Pack are named Runner, so only the comparison of pointers shows that the
    // first one was meant.
    EXPECT_EQ(p.target.Get(), pack2->Children()[0]);
    EXPECT_EQ(p.peer, pack2->GetComponent<DumpProbe>());
    EXPECT_EQ(p.volume.Get(),
              hero2->FindChild("Reach")->GetComponent<engine::SphereCollider>().Get());
    EXPECT_FLOAT_EQ(p.speed, 0.1f);
    // Position() takes the parent into account: Hero is moved, turned and scaled by 2, so equal
    // heights show that its transform came back too.
    EXPECT_FLOAT_EQ(hero2->FindChild("Reach")->Position().y,
                    scene->FindEntity("Hero")->FindChild("Reach")->Position().y);
}

// Builds names that collide with each other, with the generated ids and with the path separator,
// then checks that the ids stay distinct and the references still reach the right objects.
TEST_F(SceneDumpTest, SameNamedSiblingsGetUniqueIdsThatReferencesTell) {
    engine::Scene& s = eng->ActiveScene();
    Entity& a = s.CreateEntity("A");
    Entity& a2 = s.CreateEntity("A");
    s.CreateEntity("A#1");  // takes the shape of a generated id
    s.CreateEntity("A/B");  // a name with the path separator
    Entity& b1 = s.CreateEntity("B", &a);
    Entity& b2 = s.CreateEntity("B", &a);
    s.CreateEntity("B", &a2);
    // An empty name must still give an id that is not empty.
    s.CreateEntity("", &b2);
    auto probe = a.AddComponent<DumpProbe>();
    // Both the target and the second crowd entry point at the later of two entities with the same
    // name, which a reference by name alone could not express.
    probe->target = &b2;
    probe->crowd = {&b1, &a2};

    Json dump = engine::DumpScene(s, kAuthored);
    std::vector<const Json*> all;
    CollectEntities(dump["entities"], all);
    ASSERT_EQ(all.size(), 8u);
    std::set<std::string> ids;
    for (const Json* e : all) {
        std::string id = (*e)["id"];
        EXPECT_FALSE(id.empty());
        // References may be written as paths such as "pack/Runner", so a slash inside an id would
        // be ambiguous.
        EXPECT_EQ(id.find('/'), std::string::npos) << id;
        EXPECT_TRUE(ids.insert(id).second) << "duplicate id " << id;
    }
    EXPECT_EQ(engine::DumpScene(s, kAuthored).dump(2), dump.dump(2))
        << "the same state, the same bytes";

    auto again = Reload(dump);
    ASSERT_TRUE(again);
    // The checks below rely on this finding the first root named A, the one that carries the
    // probe.
    Entity* ra = again->FindEntity("A");
    ASSERT_NE(ra, nullptr);
    const DumpProbe& p = *ra->GetComponent<DumpProbe>();
    ASSERT_EQ(ra->Children().size(), 2u);
    EXPECT_EQ(p.target.Get(), ra->Children()[1]) << "the second of two same-named children";
    ASSERT_EQ(p.crowd.size(), 2u);
    EXPECT_EQ(p.crowd[0].Get(), ra->Children()[0]);
    // Only two entities are named A, so one that has this name and is not ra must be the second.
    EXPECT_NE(p.crowd[1].Get(), ra) << "the second root named A, not the first";
    EXPECT_EQ(p.crowd[1]->Name(), "A");
    EXPECT_EQ(engine::DumpScene(*again, kAuthored).dump(2), dump.dump(2));
}

// Covers a reference in a plain field, in a list and in a record within a list, both to a
// destroyed entity and to a destroyed script whose entity lives on.
TEST_F(SceneDumpTest, ReferencesToDestroyedObjectsAreNull) {
    engine::Scene& s = eng->ActiveScene();
    Entity& keeper = s.CreateEntity("Keeper");
    Entity& doomed = s.CreateEntity("Doomed");
    Entity& other = s.CreateEntity("Other");
    auto doomedProbe = doomed.AddComponent<DumpProbe>();
    auto otherProbe = other.AddComponent<DumpProbe>();
    auto probe = keeper.AddComponent<DumpProbe>();
    probe->target = &doomed;
    probe->crowd = {&doomed, &other};
    probe->route = {Waypoint{&doomed, 1.0f, Stance::Idle}};
    probe->peer = doomedProbe;
    // A second DumpProbe on the same entity, found below as components[1].
    keeper.AddComponent<DumpProbe>()->peer = otherProbe;
    s.Destroy(doomed);
    s.Destroy(*otherProbe);
    // Destroy on its own does not finish the removal; the pass does, and the dump has to come
    // after it.
    s.DestroyPass();

    Json dump = engine::DumpScene(s, kAuthored);
    ASSERT_EQ(dump["entities"].size(), 2u) << "the destroyed entity is gone";
    const Json& keeperJson = dump["entities"][0];
    const Json& p = keeperJson["components"][0];
    EXPECT_TRUE(p["target"].is_null());
    EXPECT_TRUE(p["peer"].is_null());
    // A dead entry becomes null and keeps its place, so the entries after it do not shift.
    EXPECT_EQ(p["crowd"], Json::parse(R"([null, {"ref": "Other"}])"));
    EXPECT_TRUE(p["route"][0]["at"].is_null());
    EXPECT_TRUE(keeperJson["components"][1]["peer"].is_null()) << "a destroyed script";
    // Other itself stays in the scene, with its only script gone.
    EXPECT_EQ(dump["entities"][1]["components"].size(), 0u);
    EXPECT_TRUE(Reload(dump));
}

// Dumps one scene both ways. The child has a registered script with a runtime field and a script
// the registry does not know, so each kind of extra output shows up in one dump and is absent from
// the other.
TEST_F(SceneDumpTest, RuntimeStateOnlyWhenAskedFor) {
    engine::Scene& s = eng->ActiveScene();
    Entity& parent = s.CreateEntity("Parent");
    parent.SetLocalPosition({10.0f, 0.0f, 0.0f});
    Entity& child = s.CreateEntity("Child", &parent);
    child.SetLocalPosition({1.0f, 2.0f, 3.0f});
    child.AddComponent<DumpProbe>()->hits = 4;
    child.AddComponent<Unlisted>();

    struct Case {
        bool includeRuntime;
        bool hasRuntime;
    };
    for (Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.includeRuntime ? "with runtime state" : "authored only");
        engine::SceneDumpOptions options;
        options.includeRuntime = c.includeRuntime;
        Json dump = engine::DumpScene(s, options);
        const Json& childJson = dump["entities"][0]["children"][0];
        // The parent is at x = 10 and the child at local x = 1: the position stays 1 in both
        // dumps, and the world position is 11.
        EXPECT_EQ(childJson["position"], Json::array({1.0, 2.0, 3.0})) << "local, as authored";
        EXPECT_EQ(childJson.contains("worldPosition"), c.hasRuntime);
        const Json& comps = childJson["components"];
        // Unlisted is written only with runtime state. An authored dump leaves it out, since the
        // loader could not create a type that is not registered.
        ASSERT_EQ(comps.size(), c.hasRuntime ? 2u : 1u);
        EXPECT_EQ(comps[0].contains("hits"), c.hasRuntime);
        if (c.hasRuntime) {
            EXPECT_EQ(childJson["worldPosition"], Json::array({11.0, 2.0, 3.0}));
            EXPECT_EQ(comps[0]["hits"], 4);
            EXPECT_EQ(comps[1]["unregistered"], true);
            // Searched for as a part of the text, because the type name of an unregistered script
            // may carry more than the bare class name.
            EXPECT_NE(comps[1]["type"].get<std::string>().find("Unlisted"), std::string::npos);
        } else {
            EXPECT_TRUE(Reload(dump)) << "an authored dump is a scene file";
        }
    }
}

// The dump must write an entity's own flag and not the combined state. Otherwise Under would load
// back switched off and stay so even after Off was activated again.
TEST_F(SceneDumpTest, InactiveEntitiesKeepTheirOwnFlag) {
    engine::Scene& s = eng->ActiveScene();
    Entity& off = s.CreateEntity("Off");
    Entity& under = s.CreateEntity("Under", &off);
    Entity& on = s.CreateEntity("On");
    Entity& offChild = s.CreateEntity("OffChild", &on);
    off.SetActive(false);
    offChild.SetActive(false);
    // Makes sure that the two states really differ for Under before the dump is checked.
    ASSERT_FALSE(under.ActiveInHierarchy());

    Json dump = engine::DumpScene(s);
    EXPECT_EQ(dump["entities"][0]["active"], false);
    EXPECT_EQ(dump["entities"][0]["children"][0]["active"], true)
        << "inactive only through its parent";
    // The opposite case: a child that is off leaves its parent's flag alone.
    EXPECT_EQ(dump["entities"][1]["active"], true);
    EXPECT_EQ(dump["entities"][1]["children"][0]["active"], false);
}

}  // namespace
