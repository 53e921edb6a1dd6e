/*
 * Turns build.json into an ordered list of scene files and gives the engine a factory that loads
 * them by position. Load checks the whole list up front, so a bad entry is reported with its index
 * before any scene is built. Install then hands the list to the engine, and each scene file is
 * read only when the factory is called.
 */
#include "engine/scene/BuildList.h"

#include <nlohmann/json.hpp>

#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"
#include "engine/core/JsonParse.h"
#include "engine/core/Log.h"
#include "engine/core/Quote.h"
#include "engine/scene/SceneLoader.h"

namespace engine {

bool BuildList::Load(const AssetStore& assets, BuildList& out, std::string& error) {
    std::string text;
    if (!assets.ReadFile("build.json", text, error)) {
        return false;
    }
    nlohmann::json j;
    std::string why;
    if (!ParseJson(text, j, why)) {
        error = "build.json: " + why;
        return false;
    }
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
        error = "build.json: /scenes: expected an array of scene files";
        return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() != "scenes") {
            error = "build.json: /" + Excerpt(it.key()) + ": unknown key " + Quote(it.key());
            return false;
        }
    }
    // Failures above leave the caller's list untouched; one below may leave it partly filled, so
    // use it only when Load returns true.
    out.scenes.clear();
    const nlohmann::json& list = j["scenes"];
    for (size_t i = 0; i < list.size(); ++i) {
        std::string at = "build.json: /scenes/" + std::to_string(i) + ": ";
        if (!list[i].is_string()) {
            error = at + "expected a scene file path";
            return false;
        }
        std::string path = list[i].get<std::string>();
        // The path is checked before Exists, so a refused path is never looked up on disk.
        if (!AssetStore::IsSafeRelative(path, why)) {
            error = at + why;
            return false;
        }
        if (!assets.Exists(path)) {
            error = at + "missing file " + Quote(path);
            return false;
        }
        out.scenes.push_back(path);
    }
    if (out.scenes.empty()) {
        error = "build.json: /scenes: the build lists no scene";
        return false;
    }
    return true;
}

void BuildList::Install(Engine& engine) const {
    // The factory captures its own copy, so it does not depend on this BuildList staying alive or
    // unchanged.
    std::vector<std::string> files = scenes;
    engine.SetSceneFactory(
        [files](Engine& e, int index) -> std::unique_ptr<Scene> {
            // A failed load is logged here and passed on as a null scene.
            LoadError error;
            std::unique_ptr<Scene> scene =
                SceneLoader::LoadScene(e, files[static_cast<size_t>(index)], error);
            if (!scene) {
                Log::Error("scene load failed: " + error.Message());
            }
            return scene;
        },
        static_cast<int>(files.size()));
}

}  // namespace engine
