// The scene and template loader: building, references, templates, and every kind of bad input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>

#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/scene/SceneLoader.h"
#include "support/EngineFixture.h"
#include "support/HeapCount.h"
#include "support/NestedEntities.h"
#include "support/Probe.h"
#include "support/TempDir.h"

using engine::Entity;
using engine::Ref;
using testing_support::ChildPath;
using testing_support::NestedChildren;

namespace {

// Registered with the names "Calm" and "Angry", so JSON gives a Mood as a string. A name outside
// the two, such as "Sad", fails the load.
enum class Mood { Calm = 0, Angry = 1 };

// A plain record, not a script. Holder keeps a vector of these, so the loader has to resolve
// references and check ranges inside nested list elements too, with paths such as slots/0/weight.
struct Slot {
    Ref<Entity> where;
    // The default when the JSON leaves the key out. A value read from a file must lie between 0
    // and 10, so 10.5 is refused.
    float weight = 1.0f;
};

// A script with a field of every kind the loader reads.
struct Holder : engine::Script {
    float speed = 0.0f;
    // The default of 0 would break the field's own kPositive rule. The rule is applied to values
    // read from JSON, so a Holder that leaves out "count" still loads, while "count": 0 is
    // refused.
    int count = 0;
    bool flag = false;
    std::string label;
    engine::Vec3 offset{0.0f};
    // One number fills the whole colour, so an untouched tint is opaque white. JSON may give three
    // numbers, and then w stays 1.
    engine::Color tint{1.0f};
    Mood mood = Mood::Calm;
    Ref<Entity> other;
    // A script field may refer to its own type, even to the very script that holds it, as the
    // pointer template does further down.
    Ref<Holder> peer;
    // The field's type picks the component: {"ref": "b/Ball"} names an entity, and the loader
    // looks for a SphereCollider on it. If that entity has none, the load fails with "no
    // component".
    Ref<engine::SphereCollider> volume;
    std::vector<Ref<Entity>> list;
    std::vector<Slot> slots;
    // A plain pointer that Holder does not free. It stays null unless the JSON names a template.
    const engine::Template* spawn = nullptr;
    std::vector<std::string>* journal = nullptr;
    // Records what the hook could see when it ran, so a test can tell afterwards whether the
    // references were ready by then.
    void onCreate() override {
        // Every reference is resolved before any onCreate.
        created = static_cast<bool>(other) || other.IsSet() || !list.empty();
    }
    // Not registered as a field, so scene text cannot set it. It turns true through onCreate, and
    // just when a reference or a list had been filled in.
    bool created = false;
    int taps = 0;
    // Registered as a method, so it can be called by name. The counter lets a test tell a real
    // call from a lookup that merely reported success.
    void Tap() { ++taps; }
};

// Engine types come first because the scenes use SphereCollider, then Mood and Slot ahead of
// Holder, whose fields use both. The fixture's constructor calls this for each test, so in one
// process the registry meets the same names again.
void RegisterTestTypes() {
    engine::RegisterEngineTypes();
    engine::RegisterEnum<Mood>({{"Calm", 0}, {"Angry", 1}});
    // Between(0, 10) is tied to the record's field, so the check applies wherever a Slot is read,
    // here inside Holder's list.
    engine::RegisterRecord<Slot>("Slot")
        .Field("where", &Slot::where)
        .Field("weight", &Slot::weight, engine::kNoFlags, engine::Between(0, 10));
    // The flags set the limits the bad-input cases rely on: kNonNegative lets 0 through for
    // "speed", while kPositive refuses 0 for "count". Names given here are the JSON keys and
    // appear in error messages.
    engine::TypeRegistry::Instance()
        .Register<Holder>("Holder")
        .Field("speed", &Holder::speed, engine::kNonNegative)
        .Field("count", &Holder::count, engine::kPositive)
        .Field("flag", &Holder::flag)
        .Field("label", &Holder::label)
        .Field("offset", &Holder::offset)
        .Field("tint", &Holder::tint)
        .Field("mood", &Holder::mood)
        .Field("other", &Holder::other)
        .Field("peer", &Holder::peer)
        .Field("volume", &Holder::volume)
        .Field("list", &Holder::list)
        .Field("slots", &Holder::slots)
        .Field("spawn", &Holder::spawn)
        .Method("Tap", &Holder::Tap);
}

// The test's assets folder, made before the engine that reads it (a base of the fixture, so
// that it is made first and removed last).
struct AssetsFolder {
    testing_support::TempDir dir;
};

class SceneLoaderTest : public AssetsFolder, public testing_support::EngineFixture {
protected:
    // The engine is configured with the folder's path, so the folder must exist by then, which the
    // order of the base classes guarantees. Types and files are added in the body, before a test
    // can load anything.
    SceneLoaderTest() : EngineFixture(MakeConfig(dir.Path())) {
        RegisterTestTypes();
        // The crate's "other" refers to the id "lid" in the same file. Copies must each point at
        // their own Lid, so the id has to be resolved per copy and not once for the template.
        dir.Write("templates/crate.json", R"({
            "name": "Crate", "tag": "Box",
            "components": [{"type": "Holder", "label": "crate", "other": {"ref": "lid"}}],
            "children": [{"id": "lid", "name": "Lid", "components": [{"type": "SphereCollider", "radius": 2}]}]
        })");
        // A template that contains itself. Its presence does not disturb the other tests, since
        // the cycle is reported when a load uses the template.
        dir.Write("templates/loop.json", R"({"children": [{"template": "templates/loop"}]})");
        // A file of another asset kind, used to check that a template field refuses it.
        dir.Write("text/hello.txt", "a, b,,c\n");
    }

    // Writes the text to a file and loads it by the real route, so reading, parsing and building
    // are all covered. Returns null and fills err on failure. The scene belongs to the caller and
    // is not the active one until handed to SetActiveScene.
    std::unique_ptr<engine::Scene> Load(const std::string& text, engine::LoadError& err) {
        // The same file name is used again for each call, so a later Load in one test replaces the
        // earlier text. Error checks can therefore expect "scenes/test.json" as the file.
        dir.Write("scenes/test.json", text);
        return engine::SceneLoader::LoadScene(engine_, "scenes/test.json", err);
    }
};

TEST_F(SceneLoaderTest, BuildsEntitiesFieldsAndReferencesBeforeAnyHook) {
    engine::LoadError err;
    // Entity "a" refers to "b", which comes later in the text, so references can be resolved only
    // after the entities exist. "b/Ball" is an id followed by a child's name, which lets a
    // reference reach an entity that has no id of its own.
    auto scene = Load(R"({"entities": [
        {"id": "a", "name": "A", "tag": "T", "layer": "L", "position": [1, 2, 3], "rotation": [0, 90, 0],
         "components": [{"type": "Holder", "speed": 2.5, "count": 3, "flag": true, "label": "hi",
                         "offset": [1, 0, 0], "tint": [1, 0, 0], "mood": "Angry",
                         "other": {"ref": "b"}, "peer": {"ref": "b", "component": "Holder"},
                         "volume": {"ref": "b/Ball"}, "list": [{"ref": "b"}, {"ref": "a"}],
                         "slots": [{"where": {"ref": "b/Ball"}, "weight": 0.5}],
                         "spawn": {"template": "templates/crate"}}]},
        {"id": "b", "name": "B", "active": false,
         "components": [{"type": "Holder"}],
         "children": [{"name": "Ball", "components": [{"type": "SphereCollider", "radius": 1.5, "isTrigger": true}]}]}
    ]})",
                      err);
    // The pointers below are used unchecked, so a failed load has to stop the test here. The
    // message carries the loader's reason.
    ASSERT_TRUE(scene) << err.Message();
    Entity* a = scene->FindEntity("A");
    Entity* b = scene->FindEntity("B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Tag(), "T");
    EXPECT_EQ(a->Layer(), "L");
    EXPECT_FALSE(b->ActiveSelf());
    EXPECT_FLOAT_EQ(a->Position().y, 2.0f);
    // The rotation is given as angles in degrees but stored in another form, so the yaw comes back
    // with rounding error and is compared with a tolerance.
    EXPECT_NEAR(engine::Yaw(a->Rotation()), 90.0f, 1e-3);
    Holder& h = *a->GetComponent<Holder>();
    EXPECT_TRUE(h.created) << "references are resolved before onCreate";
    EXPECT_FLOAT_EQ(h.speed, 2.5f);
    EXPECT_EQ(h.count, 3);
    EXPECT_TRUE(h.flag);
    EXPECT_EQ(h.label, "hi");
    EXPECT_FLOAT_EQ(h.tint.w, 1.0f) << "a three-number colour is opaque";
    EXPECT_EQ(h.mood, Mood::Angry);
    EXPECT_EQ(h.other.Get(), b);
    // The reference was written with an explicit "component" key, unlike "volume", where the
    // field's type was enough.
    EXPECT_EQ(h.peer, b->GetComponent<Holder>());
    EXPECT_FLOAT_EQ(h.volume->radius, 1.5f);
    ASSERT_EQ(h.list.size(), 2u);
    // The second list entry points back at the entity that owns the script, so a reference to
    // oneself is allowed and list order is kept.
    EXPECT_EQ(h.list[1].Get(), a);
    EXPECT_FLOAT_EQ(h.slots[0].weight, 0.5f);
    EXPECT_EQ(h.slots[0].where->Name(), "Ball");
    ASSERT_NE(h.spawn, nullptr);
    // The stored path has the folder but no ".json"; the loader adds the extension when it looks
    // for the file.
    EXPECT_EQ(h.spawn->path, "templates/crate");
}

TEST_F(SceneLoaderTest, TemplatesMakeManyCopiesWithOverridesAndInstantiateInPlay) {
    engine::LoadError err;
    // One entry with three positions makes three copies, whose ids are the entry's id plus an
    // index from zero: c.0, c.1 and c.2. In "set", a bare type name means the copy's root, and
    // "Lid:SphereCollider" means that component on the child called Lid.
    auto scene = Load(R"({"entities": [
        {"id": "target", "name": "Target"},
        {"template": "templates/crate", "id": "c", "positions": [[0, 0, 0], [5, 0, 0], [9, 0, 0]],
         "set": {"Holder": {"count": 7, "peer": {"ref": "c.0", "component": "Holder"}},
                 "Lid:SphereCollider": {"radius": 4}}}
    ]})",
                      err);
    ASSERT_TRUE(scene) << err.Message();
    // The tag comes from the template file, so finding three shows that the copies inherit it. The
    // entity named Target has no such tag and is not counted.
    std::vector<Entity*> crates = scene->FindEntitiesWithTag("Box");
    ASSERT_EQ(crates.size(), 3u);
    EXPECT_FLOAT_EQ(crates[2]->Position().x, 9.0f);
    for (Entity* c : crates) {
        Holder& h = *c->GetComponent<Holder>();
        EXPECT_EQ(h.count, 7);
        EXPECT_EQ(h.label, "crate");
        EXPECT_EQ(h.other->Name(), "Lid") << "template references resolve inside each copy";
        EXPECT_EQ(h.other->Parent(), c);
        // The override names c.0 outright, so the Holders of all three copies refer to the first
        // one, at x = 0. This differs from "other", which leads to a different Lid in each copy.
        EXPECT_EQ(h.peer->GetEntity().Position().x, 0.0f);
        EXPECT_FLOAT_EQ(c->FindChild("Lid")->GetComponent<engine::SphereCollider>()->radius, 4.0f);
    }

    // Instantiate takes no scene argument and works on the engine's active scene, so the loaded
    // scene must be handed over first. After the move, the local pointer is empty.
    engine_.SetActiveScene(std::move(scene));
    std::string why;
    const engine::Template* t = engine_.Assets().Get<engine::Template>("templates/crate", why);
    ASSERT_NE(t, nullptr) << why;
    testing_support::Journal journal;
    // The position given here is that of the copy's root. The returned reference is false if
    // instantiation fails, so it is tested before use.
    Ref<Entity> made = engine::Instantiate(t, {3, 0, 0}, engine::Euler(0, 0, 0));
    ASSERT_TRUE(made);
    EXPECT_FLOAT_EQ(made->Position().x, 3.0f);
    EXPECT_TRUE(made->GetComponent<Holder>()->IsActive()) << "hooks run inside Instantiate";
    // A script's start is put off: it is active when Instantiate returns but has not begun until a
    // frame has run.
    EXPECT_FALSE(made->GetComponent<Holder>()->HasBegun());
    engine_.Frame(1.0f / 60.0f);
    EXPECT_TRUE(made->GetComponent<Holder>()->HasBegun());
}

TEST_F(SceneLoaderTest, ACopysEntitiesAreSetByTheEntityKeysOfSet) {
    // Help is inactive in the file and Body sits below it, so the test can switch a child on,
    // leave one off, and reach a grandchild by path.
    dir.Write("templates/panel.json", R"({
        "name": "Panel", "children": [{"name": "Help", "active": false,
                                      "children": [{"name": "Body"}]}]
    })");
    engine::LoadError err;
    // The part before ":Entity" is a path of child names from the copy's root, and a bare "Entity"
    // means the root itself. The third copy has no "set" and shows what the template gives on its
    // own.
    auto scene = Load(R"({"entities": [
        {"template": "templates/panel", "id": "shown",
         "set": {"Help:Entity": {"active": true, "position": [1, 2, 3]}}},
        {"template": "templates/panel", "id": "hidden",
         "set": {"Entity": {"active": false}, "Help/Body:Entity": {"scale": [2, 2, 2]}}},
        {"template": "templates/panel", "id": "plain"}
    ]})",
                      err);
    ASSERT_TRUE(scene) << err.Message();
    std::vector<Entity*> panels;
    // The three roots share the name Panel, so a name lookup could not tell them apart. The roots
    // are collected in scene order, and the indexes below rely on that being the order in the
    // file.
    for (Entity* e : scene->Entities()) {
        if (e->Parent() == nullptr) {
            panels.push_back(e);
        }
    }
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_TRUE(panels[0]->FindChild("Help")->ActiveSelf());
    // The override's position is relative to the parent, so the local value is compared.
    EXPECT_FLOAT_EQ(panels[0]->FindChild("Help")->LocalPosition().y, 2.0f);
    EXPECT_FALSE(panels[1]->ActiveSelf());
    EXPECT_FALSE(panels[1]->FindChild("Help")->ActiveSelf()) << "only the keys given change";
    EXPECT_FLOAT_EQ(panels[1]->FindChild("Help/Body")->LocalScale().x, 2.0f);
    EXPECT_FALSE(panels[2]->FindChild("Help")->ActiveSelf()) << "each copy has its own set";

    // Each "set" text is spliced into a scene with one entry, which is why the expected paths
    // start with /entities/0/set.
    struct Bad {
        const char* set;
        const char* path;
        const char* reason;
    };
    const Bad bad[] = {
        {R"({"Help:Entity": {"name": "Other"}})", "/entities/0/set/Help:Entity/name",
         "not an entity key"},
        {R"({"Help:Entity": {"active": "yes"}})", "/entities/0/set/Help:Entity/active", "expected"},
        {R"({"Nope:Entity": {"active": true}})", "/entities/0/set/Nope:Entity",
         "no child \"Nope\""},
        {R"({"Help:Entity": true})", "/entities/0/set/Help:Entity", "expected an object"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.set);
        engine::LoadError e;
        EXPECT_FALSE(Load(
            std::string(R"({"entities": [{"template": "templates/panel", "set": )") + b.set + "}]}",
            e));
        EXPECT_EQ(e.path, b.path);
        // The path must match exactly, but the reason is checked for a part of it, so its wording
        // around that part may change.
        EXPECT_NE(e.reason.find(b.reason), std::string::npos) << e.reason;
    }
}

// A "set" value replaces the template's, references included: an override to none, or a list of
// another length, stands over the template's own references, at the file's level (copies of the
// compiled template), inside a template and in a copy made by the loader alone. A template whose
// reference dangles still fails the load where it did: after the build's other errors.
TEST_F(SceneLoaderTest, AnOverrideOfAReferenceFieldStandsOverTheTemplates) {
    // The root has an id so that its own script can refer to it and to Tip below it. The file
    // fills a plain reference, a component reference, a list and a record's reference, which the
    // overrides then have to beat.
    dir.Write("templates/pointer.json", R"({
        "id": "root", "name": "Pointer",
        "components": [{"type": "Holder", "other": {"ref": "root/Tip"},
                        "peer": {"ref": "root", "component": "Holder"},
                        "list": [{"ref": "root/Tip"}], "slots": [{"where": {"ref": "root/Tip"}}]}],
        "children": [{"name": "Tip"}]
    })");
    // Nine entries: the list's storage is made anew, away from the template's one element.
    const std::string cleared =
        R"({"Holder": {"other": null, "peer": null, "slots": [],
                       "list": [null, null, null, null, null, null, null, null, null]}})";
    // The id "far" does not exist in the pointer template. It is looked up where the override is
    // written, so the same text leads to the scene's Far in one place and to the pair's own Far in
    // the other.
    const std::string redirected =
        R"({"Holder": {"list": [{"ref": "far"}, {"ref": "far"}, {"ref": "far"}, {"ref": "far"},
                                {"ref": "far"}, {"ref": "far"}, {"ref": "far"}, {"ref": "far"},
                                {"ref": "far"}]}})";
    // Holds the same three copies as the scene below, one template level further down, with a Far
    // of its own. That allows one check to serve both levels.
    dir.Write("templates/pair.json",
              R"({"name": "Pair", "children": [
                    {"id": "far", "name": "Far"},
                    {"template": "templates/pointer", "name": "Cleared", "set": )" +
                  cleared + R"(},
                    {"template": "templates/pointer", "name": "Redirected", "set": )" +
                  redirected + R"(},
                    {"template": "templates/pointer", "name": "Kept"}]})");
    engine::LoadError err;
    auto scene = Load(R"({"entities": [
        {"id": "far", "name": "Far"},
        {"template": "templates/pointer", "name": "Cleared", "set": )" +
                          cleared + R"(},
        {"template": "templates/pointer", "name": "Redirected", "set": )" +
                          redirected + R"(},
        {"template": "templates/pointer", "name": "Kept"},
        {"template": "templates/pair"}
    ]})",
                      err);
    ASSERT_TRUE(scene) << err.Message();
    std::string why;
    const engine::Template* pair = engine_.Assets().Get<engine::Template>("templates/pair", why);
    ASSERT_NE(pair, nullptr) << why;
    // Makes a second copy of the pair through the loader itself, in a scene that is already built.
    // The last null before err is the parent, so the copy becomes a root.
    Entity* loaded =
        engine::SceneLoader::Instantiate(*scene, *pair, nullptr, nullptr, nullptr, err);
    ASSERT_NE(loaded, nullptr) << err.Message();

    // The three copies under `root` (the scene's roots, or a copy of the pair), `far` beside them.
    const auto check = [](Entity* cleared, Entity* redirected, Entity* kept, Entity* far) {
        ASSERT_TRUE(cleared && redirected && kept && far);
        const Holder& c = *cleared->GetComponent<Holder>();
        // IsSet is asked instead of testing for an entity, because a reference that was set but
        // leads nowhere would also look empty.
        EXPECT_FALSE(c.other.IsSet());
        EXPECT_FALSE(c.peer.IsSet());
        EXPECT_TRUE(c.slots.empty());
        ASSERT_EQ(c.list.size(), 9u);
        for (const Ref<Entity>& r : c.list) {
            EXPECT_FALSE(r.IsSet());
        }
        const Holder& r = *redirected->GetComponent<Holder>();
        // Redirected overrides "list" alone. Its "other" must still lead to its own Tip, not to
        // the Tip of the template or of another copy.
        EXPECT_EQ(r.other.Get(), redirected->FindChild("Tip")) << "what is not set stays";
        ASSERT_EQ(r.list.size(), 9u);
        for (const Ref<Entity>& to : r.list) {
            EXPECT_EQ(to.Get(), far);
        }
        const Holder& k = *kept->GetComponent<Holder>();
        EXPECT_EQ(k.other.Get(), kept->FindChild("Tip"));
        // The template's root refers to its own Holder, so in a copy the reference must lead to
        // that copy's Holder.
        EXPECT_EQ(k.peer.Get(), &k);
        ASSERT_EQ(k.list.size(), 1u);
        EXPECT_EQ(k.list[0].Get(), kept->FindChild("Tip"));
        ASSERT_EQ(k.slots.size(), 1u);
        EXPECT_EQ(k.slots[0].where.Get(), kept->FindChild("Tip"));
    };
    {
        SCOPED_TRACE("at the file's level");
        // By now three entities are called Cleared: the scene's own, the one in the loaded pair
        // and the one in the extra copy. The scene's own entries were made first.
        check(scene->FindEntity("Cleared"), scene->FindEntity("Redirected"),
              scene->FindEntity("Kept"), scene->FindEntity("Far"));
    }
    const std::vector<Entity*> pairs = {scene->FindEntity("Pair"), loaded};
    for (Entity* p : pairs) {
        SCOPED_TRACE(p == loaded ? "in a copy made by the loader" : "inside a template");
        ASSERT_NE(p, nullptr);
        // Children are looked up from the pair, and Far with them. A reference that had resolved
        // to the scene's Far would fail here.
        check(p->FindChild("Cleared"), p->FindChild("Redirected"), p->FindChild("Kept"),
              p->FindChild("Far"));
    }

    // The reference cannot be resolved inside the template or outside it, so a load that uses this
    // template must fail.
    dir.Write("templates/dangling.json",
              R"({"components": [{"type": "Holder", "other": {"ref": "nowhere"}}]})");
    struct Case {
        const char* entities;
        const char* path;
        const char* reason;
    };
    // Overriding "other" with null does not help, because the template's own reference still has
    // to resolve. In the third case the bad name in entry 1 is reported first, since dangling
    // references are reported after building. In the last case two references dangle and the
    // template's comes first. Paths like /components/0/other are places within the template's
    // file, not the scene's.
    const Case cases[] = {
        {R"({"template": "templates/dangling"})", "/components/0/other",
         "dangling reference \"nowhere\""},
        {R"({"template": "templates/dangling", "set": {"Holder": {"other": null}}})",
         "/components/0/other", "dangling reference \"nowhere\""},
        {R"({"template": "templates/dangling"}, {"name": 5})", "/entities/1/name", "expected"},
        {R"({"name": "Holder", "children": [{"template": "templates/dangling"}]},
            {"components": [{"type": "Holder", "other": {"ref": "gone"}}]})",
         "/components/0/other", "dangling reference \"nowhere\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entities);
        engine::LoadError e;
        // The entries are joined without an outer array so that a case can hold more than one.
        EXPECT_FALSE(Load(std::string(R"({"entities": [)") + c.entities + "]}", e));
        EXPECT_EQ(e.path, c.path);
        EXPECT_NE(e.reason.find(c.reason), std::string::npos) << e.reason;
    }
}

TEST_F(SceneLoaderTest, ButtonsFindMethodsByName) {
    engine::LoadError err;
    auto scene = Load(R"({"entities": [{"name": "A", "components": [{"type": "Holder"}]}]})", err);
    ASSERT_TRUE(scene) << err.Message();
    Holder& h = *scene->FindEntity("A")->GetComponent<Holder>();
    // Invoke returns whether the method was found. The count of 1 afterwards shows that "Tap"
    // really ran, and that the unknown name called nothing.
    EXPECT_TRUE(engine::TypeRegistry::Instance().Invoke(h, "Tap"));
    EXPECT_FALSE(engine::TypeRegistry::Instance().Invoke(h, "Nope"));
    EXPECT_EQ(h.taps, 1);
}

// Each kind of bad input fails the load with the file, the JSON path and the reason.
TEST_F(SceneLoaderTest, EveryKindOfBadInputFailsCleanlyWithItsPlace) {
    struct Case {
        const char* what;
        const char* scene;
        const char* path;
        const char* reason;  // a part of the reason
    };
    // Text that does not parse has no JSON place, so its path is empty, while "/" stands for the
    // whole document. Other paths give keys and zero-based indexes, as in
    // /components/0/slots/0/weight. Paths with '..' and absolute paths are refused for their form,
    // before it matters whether such a file exists.
    const Case cases[] = {
        {"bad JSON", R"({"entities": [)", "", "not valid JSON"},
        {"not an object", R"([1, 2])", "/", "JSON object"},
        {"unknown top key", R"({"entities": [], "extra": 1})", "/extra", "unknown key"},
        {"unknown entity key", R"({"entities": [{"nmae": "x"}]})", "/entities/0/nmae",
         "unknown key"},
        {"unknown type", R"({"entities": [{"components": [{"type": "Nope"}]}]})",
         "/entities/0/components/0/type", "unknown component type \"Nope\""},
        {"unknown field", R"({"entities": [{"components": [{"type": "Holder", "sped": 1}]}]})",
         "/entities/0/components/0/sped", "unknown field \"sped\" of Holder"},
        {"wrong value type",
         R"({"entities": [{"components": [{"type": "Holder", "speed": "fast"}]}]})",
         "/entities/0/components/0/speed", "expected a number"},
        {"negative radius",
         R"({"entities": [{"components": [{"type": "SphereCollider", "radius": -1}]}]})",
         "/entities/0/components/0/radius", "may not be negative"},
        {"number above its range in a record",
         R"({"entities": [{"components": [{"type": "Holder", "slots": [{"weight": 10.5}]}]}]})",
         "/entities/0/components/0/slots/0/weight", "must be between 0 and 10, got 10.5"},
        {"number that must be positive",
         R"({"entities": [{"components": [{"type": "Holder", "count": 0}]}]})",
         "/entities/0/components/0/count", "must be above 0, got 0"},
        {"range checked in a set override",
         R"({"entities": [{"template": "templates/crate", "set": {"Holder": {"count": -2}}}]})",
         "/entities/0/set/Holder/count", "must be above 0, got -2"},
        {"whole number expected",
         R"({"entities": [{"components": [{"type": "Holder", "count": 1.5}]}]})",
         "/entities/0/components/0/count", "whole number"},
        {"bad enum", R"({"entities": [{"components": [{"type": "Holder", "mood": "Sad"}]}]})",
         "/entities/0/components/0/mood", "unknown value \"Sad\""},
        {"short vector", R"({"entities": [{"position": [1, 2]}]})", "/entities/0/position",
         "array of 3 numbers"},
        {"dangling reference",
         R"({"entities": [{"components": [{"type": "Holder", "other": {"ref": "ghost"}}]}]})",
         "/entities/0/components/0/other", "dangling reference \"ghost\""},
        {"missing component",
         R"({"entities": [{"id": "a", "components": [{"type": "Holder", "volume": {"ref": "a"}}]}]})",
         "/entities/0/components/0/volume", "no component"},
        {"duplicate id", R"({"entities": [{"id": "a"}, {"id": "a"}]})", "/entities/1/id",
         "duplicate id"},
        {"missing template", R"({"entities": [{"template": "templates/ghost"}]})",
         "/entities/0/template", "missing file \"templates/ghost.json\""},
        {"path leaving the assets", R"({"entities": [{"template": "templates/../../etc/passwd"}]})",
         "/entities/0/template", "'..'"},
        {"absolute path", R"({"entities": [{"template": "/etc/passwd"}]})", "/entities/0/template",
         "relative"},
        {"asset of the wrong kind",
         R"({"entities": [{"components": [{"type": "Holder", "spawn": {"asset": "text/hello"}}]}]})",
         "/entities/0/components/0/spawn/asset", "not the kind"},
        {"template holding itself", R"({"entities": [{"template": "templates/loop"}]})",
         "/entities/0/template",
         "templates form a cycle: \"templates/loop\" -> \"templates/loop\""},
        {"bad override",
         R"({"entities": [{"template": "templates/crate", "set": {"Holder": {"x": 1}}}]})",
         "/entities/0/set/Holder/x", "unknown field \"x\""},
    };
    // A failure here does not stop the loop, so one run shows all the cases that are wrong,
    // labelled by "what".
    for (const Case& c : cases) {
        engine::LoadError err;
        auto scene = Load(c.scene, err);
        EXPECT_FALSE(scene) << c.what;
        EXPECT_EQ(err.file, "scenes/test.json") << c.what;
        EXPECT_EQ(err.path, c.path) << c.what << ": " << err.Message();
        EXPECT_NE(err.reason.find(c.reason), std::string::npos) << c.what << ": " << err.Message();
    }
    engine::LoadError err;
    // Calls the loader directly because the Load helper would write the file first, and this case
    // needs a name with no file behind it.
    EXPECT_FALSE(engine::SceneLoader::LoadScene(engine_, "scenes/none.json", err));
    EXPECT_NE(err.reason.find("missing file"), std::string::npos) << err.Message();
}

TEST_F(SceneLoaderTest, AFailedInstantiationLeavesNothingBehind) {
    // The tree has a child as well as the broken reference, so entities could be left over if the
    // failure were not undone.
    dir.Write(
        "templates/broken.json",
        R"({"name": "Broken", "children": [{"name": "Kid"}], "components": [{"type": "Holder", "other": {"ref": "nobody"}}]})");
    std::string why;
    // Getting the template succeeds, because its dangling reference is reported when the template
    // is used. That makes Instantiate the step under test.
    const engine::Template* t = engine_.Assets().Get<engine::Template>("templates/broken", why);
    ASSERT_NE(t, nullptr);
    // Instantiate has no error argument and reports through the log, so the capture must be in
    // place before the call.
    engine::LogCapture log;
    Ref<Entity> made = engine::Instantiate(t);
    EXPECT_FALSE(made);
    // The active scene had no entities before the call, so a count of 0 means neither the root nor
    // Kid was left behind.
    EXPECT_EQ(engine_.ActiveScene().EntityCount(), 0u);
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_NE(log.Entries().back().text.find("templates/broken"), std::string::npos);
}

// Counts the scripts of its type ever made, to tell whether a refused load built anything.
struct Made : engine::Script {
    // Shared by all instances and never lowered, so a test sets it to 0 before the part it wants
    // to measure.
    static inline int constructed = 0;
    // Counts at construction, before any hook, so even objects that were built and then thrown
    // away are noticed.
    Made() { ++constructed; }
};

// Writes templates/bomb0 .. bomb{levels-1}: each holds `copies` copies of the next, the last
// one entity with a Made script.
void WriteBomb(testing_support::TempDir& dir, int levels, int copies) {
    for (int i = 0; i < levels; ++i) {
        std::string text;
        // The last level must not name a further template, or the chain would end in a missing
        // file instead of a leaf.
        if (i == levels - 1) {
            text = R"({"name": "Leaf", "components": [{"type": "Made"}]})";
        } else {
            std::string positions;
            // Builds the inside of the positions array. For 2 copies it gives "[0, 0, 0], [1, 0,
            // 0]", with the comma left out before the first.
            for (int k = 0; k < copies; ++k) {
                positions += std::string(k == 0 ? "" : ", ") + "[" + std::to_string(k) + ", 0, 0]";
            }
            text =
                R"({"name": "Level", "components": [{"type": "Made"}], "children": [{"template": "templates/bomb)" +
                std::to_string(i + 1) + R"(", "positions": [)" + positions + "]}]}";
        }
        dir.Write("templates/bomb" + std::to_string(i) + ".json", text);
    }
}

TEST_F(SceneLoaderTest, ALoadThatWouldMakeTooManyEntitiesIsRefusedBeforeAnythingIsBuilt) {
    // Must come before the loads below, since the templates name "Made" as a component type.
    engine::TypeRegistry::Instance().Register<Made>("Made");
    // A template of 1,001 entities; 250 copies of it are just over the limit.
    std::string kids;
    // An empty object is a valid entity with default values, so 1000 of them plus the root make
    // 1,001.
    for (int i = 0; i < 1000; ++i) {
        kids += std::string(i == 0 ? "" : ", ") + "{}";
    }
    dir.Write("templates/wide.json",
              R"({"components": [{"type": "Made"}], "children": [)" + kids + "]}");
    engine::Json wide = engine::Json::array();
    for (int i = 0; i < 250; ++i) {
        wide.push_back({i, 0, 0});
    }
    // 16 small templates, each holding 4 copies of the next: about 1.4e9 entities. Counting
    // each template once (not each copy) refuses it at once.
    WriteBomb(dir, 16, 4);
    const std::string limit = std::to_string(engine::SceneLoader::kMaxEntitiesPerLoad);
    struct Case {
        std::string what;
        std::string scene;
        std::string path;
        std::string reason;
    };
    // The counts can be followed by hand. 250 copies of 1,001 make 250250. bomb0 has 16 levels, so
    // 1 + 4 + 16 and so on up to 4^15 gives 1431655765, and Floor adds 1. bomb6 has 10 levels and
    // makes 349525; four copies make 1398100, and the Holder entity above them adds 1. The path
    // names the entry that goes over the limit.
    const Case cases[] = {
        {"positions just over the limit",
         engine::Json{{"entities", {{{"template", "templates/wide"}, {"positions", wide}}}}}.dump(),
         "/entities/0",
         "this entry (250 copies of \"templates/wide\") would make 250250 entities; one load may "
         "make at "
         "most " +
             limit},
        {"nested fan-out after another entity",
         R"({"entities": [{"name": "Floor"}, {"template": "templates/bomb0"}]})", "/entities/1",
         "this entry (1 copy of \"templates/bomb0\") would make 1431655765 entities, 1431655766 "
         "with "
         "the 1 made before it; one load may make at most " +
             limit},
        {"fan-out through positions inside children",
         R"({"entities": [{"name": "Holder", "children": [
            {"template": "templates/bomb6", "positions": [[0, 0, 0], [1, 0, 0], [2, 0, 0], [3, 0, 0]]}]}]})",
         "/entities/0/children/0",
         "this entry (4 copies of \"templates/bomb6\") would make 1398100 entities, 1398101 with "
         "the 1 made before it; one load may make at most " +
             limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Made::constructed = 0;
        engine::LoadError err;
        auto scene = Load(c.scene, err);
        ASSERT_FALSE(scene);
        // Zero also rules out the template's compiled form, which would run the same constructor.
        // The count must therefore be worked out before any template is compiled.
        EXPECT_EQ(Made::constructed, 0) << "nothing of the expansion was built";
        EXPECT_EQ(err.file, "scenes/test.json");
        EXPECT_EQ(err.path, c.path);
        // Compared in full, unlike in most other tests here, because the numbers and the singular
        // "1 copy" are part of what is checked.
        EXPECT_EQ(err.reason, c.reason) << err.Message();
    }

    // Instantiating such a template in play is refused the same way, and leaves nothing.
    std::string why;
    // Getting bomb0 is allowed; its size is refused when a copy is asked for.
    const engine::Template* t = engine_.Assets().Get<engine::Template>("templates/bomb0", why);
    ASSERT_NE(t, nullptr) << why;
    engine::LogCapture log;
    Made::constructed = 0;
    EXPECT_FALSE(engine::Instantiate(t));
    EXPECT_EQ(Made::constructed, 0);
    EXPECT_EQ(engine_.ActiveScene().EntityCount(), 0u);
    ASSERT_FALSE(log.Entries().empty());
    // With no scene file involved, the log names the template as the file and "/" as the place,
    // meaning the template as a whole.
    EXPECT_NE(log.Entries().back().text.find(
                  "templates/bomb0: /: the template would make 1431655765 entities"),
              std::string::npos)
        << log.Entries().back().text;

    // A small one loads whole: 1 + 4 + 16 + 64 entities.
    engine::LoadError err;
    // bomb12 is the fourth level from the end of 16, so the earlier files can be used again for a
    // case well within the limit.
    auto scene = Load(R"({"entities": [{"template": "templates/bomb12"}]})", err);
    ASSERT_TRUE(scene) << err.Message();
    EXPECT_EQ(scene->EntityCount(), 85u);
    // The copy and the template's compiled form, which the engine keeps for the next copies.
    EXPECT_EQ(Made::constructed, 2 * 85);
    Made::constructed = 0;
    // The second load finds the compiled form from the first, so just the copy's 85 scripts are
    // constructed. A higher count would mean the template was compiled again.
    scene = Load(R"({"entities": [{"template": "templates/bomb12"}]})", err);
    ASSERT_TRUE(scene) << err.Message();
    EXPECT_EQ(scene->EntityCount(), 85u);
    EXPECT_EQ(Made::constructed, 85);
}

TEST_F(SceneLoaderTest, ATemplateCycleIsNamedOnceByItsPath) {
    // Each file looks harmless alone; the cycle shows when templates are followed from one to the
    // next. x is not part of the cycle and merely leads into it.
    dir.Write("templates/a.json", R"({"name": "A", "children": [{"template": "templates/b"}]})");
    dir.Write("templates/b.json",
              R"({"name": "B", "children": [{"name": "Kid"}, {"template": "templates/a"}]})");
    dir.Write("templates/x.json", R"({"name": "X", "children": [{"template": "templates/a"}]})");
    engine::LoadError err;
    // Floor takes index 0, so the expected path shows that the entry is reported by its place in
    // the array.
    auto scene = Load(R"({"entities": [{"name": "Floor"}, {"template": "templates/a"}]})", err);
    EXPECT_FALSE(scene);
    EXPECT_EQ(err.path, "/entities/1/template");
    EXPECT_EQ(err.reason,
              "templates form a cycle: \"templates/a\" -> \"templates/b\" -> \"templates/a\"");

    // The same err is used for several loads, so it is emptied to keep an old message from passing
    // for a new one.
    err = {};
    scene = Load(R"({"entities": [{"children": [{"template": "templates/x"}]}]})", err);
    EXPECT_FALSE(scene);
    EXPECT_EQ(err.path, "/entities/0/children/0/template");
    // The cycle starts at the first template that comes round again, which is a. x is named apart,
    // as the way in, so the reader sees which files need changing.
    EXPECT_EQ(err.reason,
              "templates form a cycle: \"templates/a\" -> \"templates/b\" -> \"templates/a\" "
              "(reached through \"templates/x\")");

    // Instantiated in play, the template is named as the file.
    std::string why;
    const engine::Template* t = engine_.Assets().Get<engine::Template>("templates/b", why);
    ASSERT_NE(t, nullptr) << why;
    engine::LogCapture log;
    EXPECT_FALSE(engine::Instantiate(t));
    EXPECT_EQ(engine_.ActiveScene().EntityCount(), 0u);
    ASSERT_FALSE(log.Entries().empty());
    // The walk starts at b here, so the same loop is written as b, a, b. The place is "/" because
    // no scene entry asked for it.
    EXPECT_NE(log.Entries().back().text.find(
                  "templates/b: /: templates form a cycle: \"templates/b\" -> \"templates/a\" -> "
                  "\"templates/b\""),
              std::string::npos)
        << log.Entries().back().text;
}

TEST_F(SceneLoaderTest, TemplatesNestSixteenDeepAndNoDeeper) {
    engine::TypeRegistry::Instance().Register<Made>("Made");
    // One copy per level makes a plain chain with one entity in each template, so the depth grows
    // without coming near the entity limit.
    WriteBomb(dir, 17, 1);  // bomb0 holds bomb1 ... holds bomb16: 17 levels
    engine::LoadError err;
    // Starting at bomb1 gives bomb1 to bomb16, which is 16 levels and exactly the limit. Starting
    // at bomb0 below adds the one level too many.
    auto scene = Load(R"({"entities": [{"template": "templates/bomb1"}]})", err);
    ASSERT_TRUE(scene) << err.Message();
    EXPECT_EQ(scene->EntityCount(), 16u);

    err = {};
    scene = Load(R"({"entities": [{"template": "templates/bomb0"}]})", err);
    EXPECT_FALSE(scene);
    EXPECT_EQ(err.path, "/entities/0/template");
    // Checked at its start and its end, so the names in between need not be listed. The last name
    // shows that the chain is written out to the deepest template.
    EXPECT_NE(err.reason.find("templates nest deeper than 16 (17 levels: \"templates/bomb0\" -> "),
              std::string::npos)
        << err.Message();
    EXPECT_NE(err.reason.find("\"templates/bomb16\")"), std::string::npos) << err.Message();
}

TEST_F(SceneLoaderTest, AnErrorInsideNestedTemplatesNamesEachTemplateOnce) {
    // The fault sits two templates down, so the message has to lead from the scene through outer
    // to inner.
    dir.Write("templates/inner.json",
              R"({"components": [{"type": "SphereCollider", "radius": -1}]})");
    dir.Write("templates/outer.json",
              R"({"children": [{"name": "Kid"}, {"template": "templates/inner"}]})");
    engine::LoadError err;
    auto scene = Load(R"({"entities": [{"template": "templates/outer"}]})", err);
    EXPECT_FALSE(scene);
    // err.path stays within the scene file and names the entry. The places inside the templates go
    // into the reason, from the outside in: inner is at /children/1 of outer, because Kid takes
    // index 0.
    EXPECT_EQ(err.path, "/entities/0");
    EXPECT_EQ(err.reason,
              "in template \"templates/outer\" at /children/1: in template \"templates/inner\" at "
              "/components/0/radius: may not be negative");
}

TEST_F(SceneLoaderTest, ALongPositionsListLoadsWithTheSameWorkPerCopy) {
    dir.Write(
        "templates/dot.json",
        R"({"name": "Dot", "tag": "Box", "components": [{"type": "SphereCollider", "radius": 1}]})");
    // The heap allocations of loading one entry of n copies (file, parse and build), and the
    // bytes they ask for. Copying the entry (and so its whole list) for each copy made the
    // allocations grow with n * n; so did the bytes when the load's list of entities was moved
    // whole at each copy.
    struct Work {
        std::uint64_t allocations;
        std::uint64_t bytes;
    };
    // The scene is passed out by reference so that its unloading happens in the caller, outside
    // the counted part.
    auto load = [&](int n, std::unique_ptr<engine::Scene>& scene) {
        engine::Json positions = engine::Json::array();
        for (int i = 0; i < n; ++i) {
            positions.push_back({i, 0, -i});
        }
        // Under one parent: the scene's unload walks its roots in a way that is slow with many.
        engine::Json entry = {{"template", "templates/dot"},
                              {"id", "dot"},
                              {"name", "Spot"},
                              {"positions", positions},
                              {"set", {{"SphereCollider", {{"radius", 0.5}}}}}};
        // Probe refers to the last copy by id, "dot.3999" for n = 4000. That works only if each
        // copy got its own index and the references are resolved after the whole list is made.
        engine::Json doc = {
            {"entities",
             {{{"name", "Dots"}, {"children", {entry}}},
              {{"id", "probe"},
               {"name", "Probe"},
               {"components",
                {{{"type", "Holder"}, {"other", {{"ref", "dot." + std::to_string(n - 1)}}}}}}}}}};
        dir.Write("scenes/test.json", doc.dump());
        engine::LoadError err;
        // Read after the document is built and written, so just the loader's own work falls
        // between the two readings.
        const std::uint64_t before = testing_support::HeapAllocations();
        const std::uint64_t bytesBefore = testing_support::HeapBytesAllocated();
        scene = engine::SceneLoader::LoadScene(engine_, "scenes/test.json", err);
        const Work made{testing_support::HeapAllocations() - before,
                        testing_support::HeapBytesAllocated() - bytesBefore};
        EXPECT_TRUE(scene) << err.Message();
        return made;
    };
    std::unique_ptr<engine::Scene> scene;
    load(10, scene);  // the template's first use in the engine builds its compiled form
    // Unloads the scene before the next measurement, so that two scenes do not exist side by side.
    scene.reset();
    const Work small = load(500, scene);
    scene.reset();
    const int n = 4000;
    const Work large = load(n, scene);
    // 4000 copies against 500 is 8 times as many. Work that grows with n gives a ratio near 8, and
    // work that grows with n * n gives 64, so the limit of 10 tells them apart and leaves some
    // room.
    EXPECT_LE(large.allocations, small.allocations * 10)
        << "8 times the copies may cost about 8 times the work, not 64";
    EXPECT_LE(large.bytes, small.bytes * 10) << "and about 8 times the memory asked for";
    ASSERT_TRUE(scene);
    // The n copies plus their parent Dots and the entity Probe.
    EXPECT_EQ(scene->EntityCount(), static_cast<size_t>(n + 2));
    EXPECT_EQ(scene->FindEntitiesWithTag("Box").size(), static_cast<size_t>(n));
    Entity* probe = scene->FindEntity("Probe");
    ASSERT_NE(probe, nullptr);
    Ref<Holder> h = probe->GetComponent<Holder>();
    ASSERT_TRUE(h);
    ASSERT_TRUE(h->other) << "the last copy has the id dot.3999";
    EXPECT_EQ(h->other->Name(), "Spot");
    // The last position written was {i, 0, -i} with i = 3999. The local value is the one to
    // compare, since the copies lie under a parent.
    EXPECT_EQ(h->other->LocalPosition(), engine::Vec3(n - 1, 0, -(n - 1)));
    Ref<engine::SphereCollider> sphere = h->other->GetComponent<engine::SphereCollider>();
    ASSERT_TRUE(sphere);
    // The override of 0.5 must replace the template's 1 in the last copy too. 0.5 has an exact
    // float form, so plain equality is fine.
    EXPECT_EQ(sphere->radius, 0.5f);
}

// Text the JSON reader refuses, files that are not files, and entity trees deeper than the
// limit all fail the load with the usual message, and leave nothing behind.
TEST_F(SceneLoaderTest, BadTextFilesThatAreNotFilesAndDeepTreesFailWithTheirPlace) {
    const int limit = Entity::kMaxDepth;
    // 40 levels fit within the limit alone, so the template is valid and fails only through where
    // it is placed.
    dir.Write("templates/tower.json", NestedChildren(40));
    // Also creates the "scenes" folder, which must exist before the FIFO can be made in it.
    std::filesystem::create_directories(dir.Path() / "scenes" / "folder.json");
    // Opening a FIFO for reading normally waits for a writer, and there is none here. The loader
    // has to look at the kind of file before opening it, or this test would hang.
    ASSERT_EQ(::mkfifo((dir.Path() / "scenes" / "pipe.json").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string scene;  // written to scenes/test.json, or a scene file's name
        std::string path;
        std::string reason;
    };
    // Column 33 is the last character of 1e400. The NUL case gives its length, 25, because a
    // string built from a plain literal would end at the NUL in column 17. An entity costs two
    // JSON levels, its object and its children array, so 65 nested entities stay under 256 and
    // reach the entity check, while 8000 are stopped by the parser. 30 levels around a template of
    // 40 make 70, above 64.
    const Case cases[] = {
        {"a number past the range of a double", R"({"entities": [{"position": [1e400, 0, 0]}]})",
         "", "not valid JSON at line 1, column 33: number overflow parsing '1e400'"},
        {"garbage after a NUL byte", std::string("{\"entities\": []}\0{\"x\": [", 25), "",
         "a NUL byte at line 1, column 17"},
        {"8000 nested children", "{\"entities\": [" + NestedChildren(8000) + "]}", "",
         "JSON nested deeper than 256 levels"},
        {"one level too many", "{\"entities\": [" + NestedChildren(limit + 1) + "]}",
         ChildPath(limit + 1), "entities nest deeper than 64 levels"},
        {"a template that takes the tree too deep",
         "{\"entities\": [" + NestedChildren(30, R"({"template": "templates/tower"})") + "]}",
         ChildPath(31), "entities nest deeper than 64 levels"},
        {"a FIFO", "scenes/pipe.json", "", "is a FIFO (a named pipe), not a regular file"},
        {"a folder", "scenes/folder.json", "", "is a folder, not a file"},
    };
    for (const Case& c : cases) {
        engine::LoadError err;
        std::unique_ptr<engine::Scene> scene;
        // Tests whether the text starts with "scenes/". JSON text here starts with a brace, so the
        // two uses of the field cannot be confused.
        if (c.scene.rfind("scenes/", 0) == 0) {
            scene = engine::SceneLoader::LoadScene(engine_, c.scene, err);
        } else {
            scene = Load(c.scene, err);
        }
        EXPECT_FALSE(scene) << c.what;
        EXPECT_EQ(err.path, c.path) << c.what << ": " << err.Message();
        EXPECT_NE(err.reason.find(c.reason), std::string::npos) << c.what << ": " << err.Message();
    }

    // As deep as the limit loads; a template instantiated under the deepest entity does not.
    engine::LoadError err;
    auto scene = Load("{\"entities\": [" + NestedChildren(limit) + "]}", err);
    ASSERT_TRUE(scene) << err.Message();
    // Relies on the deepest entity being last in the scene's list; the depth check on the next
    // line confirms it.
    Entity* deepest = scene->Entities().back();
    EXPECT_EQ(deepest->Depth(), limit);
    std::string why;
    const engine::Template* box = engine_.Assets().Get<engine::Template>("templates/crate", why);
    ASSERT_NE(box, nullptr) << why;
    const size_t before = scene->EntityCount();
    // The crate's root would sit at level 65, one below the deepest entity allowed. The count
    // afterwards must be unchanged, so a refused copy adds nothing to a scene that is in use.
    EXPECT_FALSE(engine::SceneLoader::Instantiate(*scene, *box, nullptr, nullptr, deepest, err));
    EXPECT_NE(err.reason.find("entities nest deeper than 64 levels"), std::string::npos)
        << err.Message();
    EXPECT_EQ(scene->EntityCount(), before);
}

// A field whose reading asks the JSON library for what it cannot give.
struct Strict {
    int n = 0;
};
struct Picky : engine::Script {
    Strict strict;
};

}  // namespace

// A specialization of an engine template cannot be written inside the unnamed namespace, so that
// is closed before this and opened again after. It must stand ahead of the registration of Picky's
// field, which uses it.
template <>
struct engine::FieldCodec<Strict> {
    static bool Read(const Json& j, Strict& out, const ReadContext&) {
        // Both calls report trouble by throwing, not by returning false: at() when the key is
        // absent, get<int>() when the value is not a number. The loader has to turn these
        // exceptions into a load error.
        out.n = j.at("n").get<int>();
        return true;
    }
    // Gives the same shape that Read takes: n = 4 becomes {"n": 4}.
    static Json Write(const Strict& v, const WriteContext&) { return Json{{"n", v.n}}; }
};

namespace {

TEST_F(SceneLoaderTest, AnExceptionOfTheJsonLibraryWhileBuildingFailsTheLoad) {
    engine::TypeRegistry::Instance().Register<Picky>("Picky").Field("strict", &Picky::strict);
    struct Case {
        const char* scene;
        const char* reason;
    };
    // The first case makes at() throw, because "strict" is an empty object. The second has the key
    // but holds a string, so get<int>() throws instead.
    const Case cases[] = {
        {R"({"entities": [{"name": "A"}, {"components": [{"type": "Picky", "strict": {}}]}]})",
         "cannot read a value: key 'n' not found"},
        {R"({"entities": [{"components": [{"type": "Picky", "strict": {"n": "one"}}]}]})",
         "cannot read a value: type must be number, but is string"},
    };
    for (const Case& c : cases) {
        engine::LoadError err;
        EXPECT_FALSE(Load(c.scene, err)) << c.scene;
        EXPECT_EQ(err.file, "scenes/test.json");
        EXPECT_NE(err.reason.find(c.reason), std::string::npos) << err.Message();
    }
    // The same type with a proper value must load. This shows that the failures above come from
    // the values and not from the registration.
    engine::LoadError err;
    auto scene =
        Load(R"({"entities": [{"components": [{"type": "Picky", "strict": {"n": 4}}]}]})", err);
    ASSERT_TRUE(scene) << err.Message();
}

// Authored text in a message is cut to an excerpt, wherever the message quotes it.
TEST_F(SceneLoaderTest, HugeKeysValuesAndIdsGiveAShortMessage) {
    // 10 shifted left by 20 is 10485760 characters, far more than a message should carry.
    const std::string huge(10u << 20, 'k');
    using engine::Json;
    struct Case {
        const char* what;
        Json scene;
        std::string reason;
    };
    // In these braces, a list made up of pairs that start with a string becomes an object, and
    // other lists become arrays. So {{{huge, 1}}} is an array holding one object with the huge
    // key. Dropping a pair of braces would change the shape of the scene and so the error.
    const Case cases[] = {
        {"an unknown key", Json{{"entities", {{{huge, 1}}}}}, "unknown key \"kkk"},
        {"an unknown key deep inside",
         Json{{"entities", {{{"components", {{{"type", "Holder"}, {"slots", {{{huge, 1}}}}}}}}}}},
         "unknown field of Slot"},
        {"an unknown value",
         Json{{"entities", {{{"components", {{{"type", "Holder"}, {"mood", huge}}}}}}}},
         "unknown value \"kkk"},
        {"a string where a number belongs",
         Json{{"entities", {{{"components", {{{"type", "Holder"}, {"speed", huge}}}}}}}},
         "expected a number, got a string \"kkk"},
        {"a duplicate id", Json{{"entities", {{{"id", huge}}, {{"id", huge}}}}}, "duplicate id"},
        {"an unknown component type", Json{{"entities", {{{"components", {{{"type", huge}}}}}}}},
         "unknown component type"},
        {"a dangling reference",
         Json{{"entities", {{{"components", {{{"type", "Holder"}, {"other", {{"ref", huge}}}}}}}}}},
         "dangling reference"},
        {"a template path", Json{{"entities", {{{"template", "templates/" + huge}}}}},
         "missing file \"templates/kkk"},
        {"an asset path",
         Json{{"entities",
               {{{"components", {{{"type", "Holder"}, {"spawn", {{"asset", huge + "/x"}}}}}}}}}},
         "unknown asset kind \"kkk"},
    };
    for (const Case& c : cases) {
        // A new scene for each case, so nothing from a failed build carries over. BuildScene takes
        // the JSON as a value, and the file name serves just for messages: no such file is written
        // here.
        engine::Scene scene(engine_, "huge");
        engine::LoadError err;
        EXPECT_FALSE(engine::SceneLoader::BuildScene(scene, c.scene, "scenes/huge.json", err))
            << c.what;
        const std::string message = err.Message();
        // The failure text is itself cut to 400 characters, so a failing case does not print 10
        // million.
        EXPECT_LT(message.size(), 300u) << c.what << ": " << message.substr(0, 400);
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
        // The excerpt says how long the text was.
        EXPECT_NE(message.find("... (104857"), std::string::npos) << c.what << ": " << message;
    }
}

}  // namespace
