// Copies made at run time and the template entries of a scene file come from templates compiled
// once per engine (TemplateCache): each copy must come out exactly as the loader builds it from
// the template's JSON (the same dump of the scene: headers, scripts, every field, references into
// the copy), under a parent or not, with the entry's own keys and "set" overrides applied, and its
// hooks must run in the loader's order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/AssetStore.h"
#include "engine/core/JsonParse.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneDump.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/TemplateCache.h"
#include "engine/scene/TypeRegistry.h"
#include "support/GameFixture.h"
#include "support/TempDir.h"

using engine::Entity;

namespace {

// Builds the same content twice, once by the loader from JSON and once from the compiled form, and
// compares the two results as text, with the loader's result as the reference.
// CompiledTemplateTest does this for single templates through CopyAndDump; LevelEntriesTest does
// it for whole lists of scene entries through Build and ExpectBothWaysAlike. Each build starts its
// own engine, so nothing made one way can be reused by the other. Two probe scripts, HookNote and
// OverrideProbe, must be registered before an engine reads JSON that names them.
enum class Way { FromJson, Compiled };

class CompiledTemplateTest : public testing_support::GameFixture {
protected:
    // A fresh engine on `assets`, one copy of `path` made one way, one frame, the scene dumped.
    std::string CopyAndDump(const std::filesystem::path& assets, const std::string& path, Way way,
                            bool underParent) {
        // Both ways have to begin from the same state: what an earlier copy left in the scene or
        // in the template cache would otherwise show up in the comparison.
        StartEngine(assets);
        std::string why;
        const engine::Template* t = eng().Assets().Get<engine::Template>(path, why);
        EXPECT_NE(t, nullptr) << why;
        if (t == nullptr) {
            return "";
        }
        // The parent is moved off the origin, so that a copy placed without regard to its parent
        // gives a different dump.
        Entity* parent = underParent ? &scene().CreateEntity("Parent") : nullptr;
        if (parent != nullptr) {
            parent->SetPosition(engine::Vec3(1.0f, 0.5f, 2.0f));
        }
        // Neither the position nor the rotation is the neutral one, so a way that drops either of
        // them is told apart from one that applies it.
        const engine::Vec3 at(3.0f, 0.0f, -4.0f);
        const engine::Quat turn = engine::Euler(0.0f, 30.0f, 0.0f);
        Entity* made = nullptr;
        if (way == Way::FromJson) {
            engine::LoadError error;
            made = engine::SceneLoader::Instantiate(scene(), *t, &at, &turn, parent, error);
            EXPECT_NE(made, nullptr) << error.Message();
        } else {
            // A null result means that the template has no compiled form. That counts as a failure
            // here and not as a reason to use the loader, which would compare the loader with
            // itself.
            const engine::CompiledTemplate* compiled = eng().Templates().Get(*t);
            EXPECT_NE(compiled, nullptr) << path << " has no compiled form";
            made = compiled ? compiled->Instantiate(scene(), &at, &turn, parent) : nullptr;
            EXPECT_NE(made, nullptr);
        }
        // Scripts get onBegin in a frame and not while the copy is made, so without this the dump
        // and the hook journal would miss that part.
        Frame();
        return engine::DumpScene(scene()).dump(1);
    }
};

TEST_F(CompiledTemplateTest, EveryShippedTemplateCopiesAsTheLoaderBuildsIt) {
    std::vector<std::string> paths;
    // The listing order is unspecified, which does no harm: each template is compared with itself.
    // The extension is cut off because assets are asked for without it, so bullet.json becomes
    // templates/bullet.
    for (const auto& file : std::filesystem::directory_iterator(ProjectAssets() / "templates")) {
        if (file.path().extension() == ".json") {
            paths.push_back("templates/" + file.path().stem().string());
        }
    }
    // Without this, a wrong folder would let the test pass with nothing compared.
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths) {
        for (bool underParent : {false, true}) {
            SCOPED_TRACE(path + (underParent ? " under a parent" : ""));
            const std::string fromJson =
                CopyAndDump(ProjectAssets(), path, Way::FromJson, underParent);
            const std::string compiled =
                CopyAndDump(ProjectAssets(), path, Way::Compiled, underParent);
            EXPECT_EQ(compiled, fromJson);
        }
    }
}

// Notes each hook with its entity's name; the journal is the test's.
struct HookNote : engine::Script {
    // Static because the scripts are created from JSON, which leaves the test no chance to hand
    // each one a pointer. Null turns the notes off.
    static inline std::vector<std::string>* journal = nullptr;
    // Set from JSON before the first hook runs, overrides included: the nested copy already notes
    // "set", not "inner", in its onCreate.
    std::string label;
    void Note(const char* hook) {
        if (journal != nullptr) {
            journal->push_back(GetEntity().Name() + ":" + label + ":" + hook);
        }
    }
    void onCreate() override { Note("onCreate"); }
    void onActivate() override { Note("onActivate"); }
    void onBegin() override { Note("onBegin"); }
};

TEST_F(CompiledTemplateTest, HooksOfACopyRunInTheLoadersOrder) {
    engine::TypeRegistry::Instance()
        .Register<HookNote>("HookNote")
        .Field("label", &HookNote::label);
    testing_support::TempDir assets;
    // Two scripts on the root, an inactive child, a nested template with an override on it.
    assets.Write("templates/inner.json", R"({
        "name": "Inner",
        "components": [{"type": "HookNote", "label": "inner"}],
        "children": [{"name": "InnerLeaf", "components": [{"type": "HookNote", "label": "leaf"}]}]
    })");
    assets.Write("templates/outer.json", R"({
        "name": "Outer",
        "components": [{"type": "HookNote", "label": "a"}, {"type": "HookNote", "label": "b"}],
        "children": [
            {"name": "Off", "active": false, "components": [{"type": "HookNote", "label": "off"}]},
            {"template": "templates/inner", "name": "Nested",
             "set": {"HookNote": {"label": "set"}}},
            {"name": "Last", "components": [{"type": "HookNote", "label": "last"}]}
        ]
    })");
    std::vector<std::string> journals[2];
    std::string dumps[2];
    for (Way way : {Way::FromJson, Way::Compiled}) {
        // Slot 0 holds the loader's run and slot 1 the compiled one, for the journals and the
        // dumps alike.
        std::vector<std::string>& journal = journals[way == Way::FromJson ? 0 : 1];
        HookNote::journal = &journal;
        dumps[way == Way::FromJson ? 0 : 1] =
            CopyAndDump(assets.Path(), "templates/outer", way, false);
        // The vector belongs to this test, so the static pointer must not outlive it.
        HookNote::journal = nullptr;
    }
    EXPECT_EQ(journals[1], journals[0]);
    EXPECT_EQ(dumps[1], dumps[0]);
    // The order itself, as the loader has it.
    const std::vector<std::string> expected = {
        "Outer:a:onCreate",      "Outer:a:onActivate",      "Outer:b:onCreate",
        "Outer:b:onActivate",    "Off:off:onCreate",        "Nested:set:onCreate",
        "Nested:set:onActivate", "InnerLeaf:leaf:onCreate", "InnerLeaf:leaf:onActivate",
        "Last:last:onCreate",    "Last:last:onActivate",    "Outer:a:onBegin",
        "Outer:b:onBegin",       "Nested:set:onBegin",      "InnerLeaf:leaf:onBegin",
        "Last:last:onBegin"};
    // Equal journals could still both be wrong, so the loader's is also held against a written-out
    // order. Parents come before children, and each script is created and activated before the
    // next one. The onBegin calls wait until the whole copy stands. The inactive "Off" gets
    // onCreate and neither of the other two.
    EXPECT_EQ(journals[0], expected);
}

// Fields of every kind an override may set: text, numbers, a list, references to an entity and
// to a script (inside the copy, into another copy, to a plain entity) and an asset.
struct OverrideProbe : engine::Script {
    std::string label;
    int count = 0;
    std::vector<float> weights;
    engine::Ref<Entity> target;
    engine::Ref<OverrideProbe> partner;
    const engine::Template* spawn = nullptr;
};

// Ties the names used in the JSON below to the members. Call it before Build, which loads files
// that use the type.
void RegisterOverrideProbe() {
    engine::TypeRegistry::Instance()
        .Register<OverrideProbe>("OverrideProbe")
        .Field("label", &OverrideProbe::label)
        .Field("count", &OverrideProbe::count)
        .Field("weights", &OverrideProbe::weights)
        .Field("target", &OverrideProbe::target)
        .Field("partner", &OverrideProbe::partner)
        .Field("spawn", &OverrideProbe::spawn);
}

// A scene file's entries, built two ways into one entity "Level": as the children of a plain
// entity of the file (its template entries copied from their compiled form) and as the children
// of a template's root (every entry built by the loader from the JSON, since entries inside a
// template are the loader's).
class LevelEntriesTest : public testing_support::GameFixture {
protected:
    // One build seen three ways: the dump before any frame, the dump after the frames of play, and
    // one exact line for each entity. All three stay empty when the build fails.
    struct Built {
        std::string dump;
        std::string dumpAfterPlay;
        std::vector<std::string> headers;
    };

    // `assets` holds everything the entries use; `entities` is a JSON array of entries.
    Built Build(const std::filesystem::path& assets, const engine::Json& entities, Way way,
                int framesOfPlay) {
        // A private copy of the assets, since the generated scenes and the wrapper template are
        // written next to them and must not land in the project's own folder.
        testing_support::TempDir root;
        std::filesystem::copy(assets, root.Path(), std::filesystem::copy_options::recursive);
        // The same JSON object serves as an entity of the scene file and as the root of the
        // wrapper template, so both ways end with the same "Level" tree.
        const engine::Json level = {{"name", "Level"}, {"children", entities}};
        root.Write("scenes/entries.json",
                   engine::Json{{"name", "Entries"}, {"entities", {level}}}.dump());
        root.Write("scenes/empty.json",
                   engine::Json{{"name", "Entries"}, {"entities", engine::Json::array()}}.dump());
        root.Write("templates/entries_wrapper.json", level.dump());
        StartEngine(root.Path());
        engine::LoadError error;
        // The loader's way also begins with a scene file, an empty one with the same name, so that
        // the scenes differ in nothing but how the entries were built.
        std::unique_ptr<engine::Scene> loaded = engine::SceneLoader::LoadScene(
            eng(), way == Way::Compiled ? "scenes/entries.json" : "scenes/empty.json", error);
        EXPECT_NE(loaded, nullptr) << error.Message();
        if (loaded == nullptr) {
            return {};
        }
        if (way == Way::FromJson) {
            std::string why;
            const engine::Template* wrapper =
                eng().Assets().Get<engine::Template>("templates/entries_wrapper", why);
            EXPECT_NE(wrapper, nullptr) << why;
            // No position, rotation or parent is passed, so the wrapper's root keeps what its JSON
            // gives it and stands at the top of the scene, as the entity "Level" does in the other
            // way.
            if (wrapper == nullptr ||
                engine::SceneLoader::Instantiate(*loaded, *wrapper, nullptr, nullptr, nullptr,
                                                 error) == nullptr) {
                ADD_FAILURE() << error.Message();
                return {};
            }
        }
        // The scene is handed over here, and scene() refers to it from now on. The reads below
        // would look at another scene if they came first.
        eng().SetActiveScene(std::move(loaded));
        Built built;
        // The dump rounds rotations to a thousandth of a degree: the headers are compared exact,
        // entity by entity in creation order.
        for (const Entity* e : scene().Entities()) {
            const engine::Quat q = e->LocalRotation();
            const engine::Vec3 p = e->LocalPosition();
            const engine::Vec3 k = e->LocalScale();
            std::ostringstream header;
            // Nine significant digits are enough to tell any two different floats apart, so equal
            // text means equal values.
            header.precision(9);
            header << e->Path() << " " << e->ActiveSelf() << " " << e->Tag() << " " << e->Layer()
                   << " " << p.x << "," << p.y << "," << p.z << " " << q.w << "," << q.x << ","
                   << q.y << "," << q.z << " " << k.x << "," << k.y << "," << k.z;
            built.headers.push_back(header.str());
        }
        built.dump = engine::DumpScene(scene()).dump(1);
        // Play comes after the headers and the first dump, because scripts may move or change what
        // those are meant to record.
        Frames(framesOfPlay);
        built.dumpAfterPlay = engine::DumpScene(scene()).dump(1);
        return built;
    }

    void ExpectBothWaysAlike(const std::filesystem::path& assets, const engine::Json& entities,
                             int framesOfPlay) {
        const Built fromJson = Build(assets, entities, Way::FromJson, framesOfPlay);
        const Built compiled = Build(assets, entities, Way::Compiled, framesOfPlay);
        // Two failed builds would give equal, empty results and pass the comparisons below.
        ASSERT_FALSE(fromJson.dump.empty());
        EXPECT_EQ(compiled.headers, fromJson.headers);
        EXPECT_EQ(compiled.dump, fromJson.dump);
        EXPECT_EQ(compiled.dumpAfterPlay, fromJson.dumpAfterPlay);
    }
};

TEST_F(LevelEntriesTest, OverridesOfEveryKindApplyToACompiledCopyAsToALoadedOne) {
    RegisterOverrideProbe();
    testing_support::TempDir assets;
    assets.Write("templates/inner.json", R"({
        "name": "Inner", "id": "inner",
        "components": [{"type": "OverrideProbe", "label": "inner", "target": {"ref": "inner/Leaf"}}],
        "children": [{"name": "Leaf", "components": [
            {"type": "OverrideProbe", "label": "leaf", "partner": {"ref": "inner"}}]}]
    })");
    assets.Write("templates/outer.json", R"({
        "name": "Outer", "id": "root", "tag": "Outer", "rotation": [0, 10, 0],
        "components": [
            {"type": "OverrideProbe", "label": "outer", "weights": [1, 2],
             "target": {"ref": "root/Arm/Hand"},
             "partner": {"ref": "root/Nested", "component": "OverrideProbe"}},
            {"type": "OverrideProbe", "label": "second script"}
        ],
        "children": [
            {"name": "Arm", "position": [1, 0, 0], "children": [
                {"name": "Hand", "active": false, "scale": [0.5, 0.5, 0.5],
                 "components": [{"type": "OverrideProbe", "label": "hand"}]}]},
            {"template": "templates/inner", "name": "Nested", "layer": "Inner",
             "set": {"OverrideProbe": {"label": "nested"}, "Leaf:Entity": {"scale": [2, 2, 2]}}}
        ]
    })");
    // The entries refer to each other in both directions: "first" points to "second.1", which
    // comes later in the list, and "watcher" points back into "first". An entry with two positions
    // makes two copies, reached as second.0 and second.1. A "set" key names a script or the entity
    // itself, with a path before it for something deeper, as in "Arm/Hand:Entity". The ids inside
    // the templates repeat with each copy, so their references have to stay within their own copy.
    const engine::Json entities = engine::Json::parse(R"([
        {"template": "templates/outer", "id": "first", "name": "First", "tag": "Entry",
         "layer": "Entries", "active": true, "position": [1, 2, 3], "rotation": [5, 45, 0],
         "scale": [1, 2, 1],
         "set": {
            "OverrideProbe": {"label": "first", "count": 3, "weights": [4, 5, 6],
                              "target": {"ref": "second.1"},
                              "spawn": {"template": "templates/inner"}},
            "Arm/Hand:OverrideProbe": {"partner": {"ref": "second.1/Nested/Leaf",
                                                   "component": "OverrideProbe"}},
            "Arm/Hand:Entity": {"active": true, "position": [0, 1, 0],
                                "rotation": [10, 20, 30], "scale": [3, 3, 3]},
            "Nested/Leaf:OverrideProbe": {"label": "deep", "target": {"ref": "watcher"}},
            "Nested:Entity": {"active": false}
         }},
        {"template": "templates/outer", "id": "second", "positions": [[0, 0, 5], [0, 0, 6]],
         "rotation": [0, 90, 0], "set": {"Entity": {"scale": [2, 2, 2]},
                                          "Nested:OverrideProbe": {"target": null}}},
        {"id": "watcher", "name": "Watcher", "components": [
            {"type": "OverrideProbe", "target": {"ref": "first/Arm/Hand"},
             "partner": {"ref": "second.0/Nested", "component": "OverrideProbe"}}]},
        {"name": "Holder", "position": [0, 3, 0], "children": [
            {"template": "templates/inner", "name": "Held",
             "set": {"Leaf:OverrideProbe": {"count": 7}, "Entity": {"active": false}}},
            {"template": "templates/outer", "set": {"Arm:Entity": {"rotation": [0, 0, 90]}}}]},
        {"template": "templates/inner", "active": false}
    ])");
    // One frame is enough here: the probe has no behaviour of its own, and what matters is the
    // state right after the build.
    ExpectBothWaysAlike(assets.Path(), entities, 1);
}

TEST_F(LevelEntriesTest, EveryShippedLevelBuildsAndPlaysAsTheLoaderBuildsIt) {
    std::vector<std::filesystem::path> levels;
    for (const auto& file : std::filesystem::directory_iterator(ProjectAssets() / "scenes")) {
        // Finding "level" at position 0 means that the name starts with it, so "level1" is taken
        // and "my_level" is not.
        if (file.path().stem().string().rfind("level", 0) == 0) {
            levels.push_back(file.path());
        }
    }
    ASSERT_FALSE(levels.empty());
    for (const std::filesystem::path& level : levels) {
        SCOPED_TRACE(level.filename().string());
        std::ifstream in(level);
        std::stringstream text;
        text << in.rdbuf();
        engine::Json document;
        std::string why;
        // Stops the test on a parse error, since the entries are read from the document next.
        ASSERT_TRUE(engine::ParseJson(text.str(), document, why)) << why;
        // Just the entries are carried over; Build wraps them in its own scene. The 120 frames
        // give small differences in state, such as a script's field or the order of entities, time
        // to grow into ones that the second dump shows.
        ExpectBothWaysAlike(ProjectAssets(), document["entities"], 120);
    }
}

}  // namespace
