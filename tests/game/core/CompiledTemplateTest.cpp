// Copies made at run time come from templates compiled once per engine (TemplateCache): each
// copy must come out exactly as the loader builds it from the template's JSON (the same dump of
// the scene: headers, scripts, every field, references into the copy), under a parent or not,
// and its hooks must run in the loader's order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/AssetStore.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneDump.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/TemplateCache.h"
#include "engine/scene/TypeRegistry.h"
#include "support/GameFixture.h"
#include "support/TempDir.h"

using engine::Entity;

namespace {

enum class Way { FromJson, Compiled };

class CompiledTemplateTest : public testing_support::GameFixture {
protected:
    // A fresh engine on `assets`, one copy of `path` made one way, one frame, the scene dumped.
    std::string CopyAndDump(const std::filesystem::path& assets, const std::string& path, Way way,
                            bool underParent) {
        StartEngine(assets);
        std::string why;
        const engine::Template* t = eng().Assets().Get<engine::Template>(path, why);
        EXPECT_NE(t, nullptr) << why;
        if (t == nullptr) {
            return "";
        }
        Entity* parent = underParent ? &scene().CreateEntity("Parent") : nullptr;
        if (parent != nullptr) {
            parent->SetPosition(engine::Vec3(1.0f, 0.5f, 2.0f));
        }
        const engine::Vec3 at(3.0f, 0.0f, -4.0f);
        const engine::Quat turn = engine::Euler(0.0f, 30.0f, 0.0f);
        Entity* made = nullptr;
        if (way == Way::FromJson) {
            engine::LoadError error;
            made = engine::SceneLoader::Instantiate(scene(), *t, &at, &turn, parent, error);
            EXPECT_NE(made, nullptr) << error.Message();
        } else {
            const engine::CompiledTemplate* compiled = eng().Templates().Get(*t);
            EXPECT_NE(compiled, nullptr) << path << " has no compiled form";
            made = compiled ? compiled->Instantiate(scene(), &at, &turn, parent) : nullptr;
            EXPECT_NE(made, nullptr);
        }
        Frame();
        return engine::DumpScene(scene()).dump(1);
    }
};

TEST_F(CompiledTemplateTest, EveryShippedTemplateCopiesAsTheLoaderBuildsIt) {
    std::vector<std::string> paths;
    for (const auto& file : std::filesystem::directory_iterator(ProjectAssets() / "templates")) {
        if (file.path().extension() == ".json") {
            paths.push_back("templates/" + file.path().stem().string());
        }
    }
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
    static inline std::vector<std::string>* journal = nullptr;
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
        std::vector<std::string>& journal = journals[way == Way::FromJson ? 0 : 1];
        HookNote::journal = &journal;
        dumps[way == Way::FromJson ? 0 : 1] =
            CopyAndDump(assets.Path(), "templates/outer", way, false);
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
    EXPECT_EQ(journals[0], expected);
}

}  // namespace
