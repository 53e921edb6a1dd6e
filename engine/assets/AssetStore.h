#pragma once
// Run-wide assets under the assets root, loaded once and kept until the run ends (they outlive
// scenes). Each kind lives in a folder of its own ("templates", "teams", "materials", "text",
// "anim"...) and is named by its path without extension: "teams/Red". Paths are relative to the
// root and can never leave it: the text of a path may not (no absolute paths, no ".."), and
// neither may the file it names once symbolic links are followed (a link inside the root that
// leads outside of it is refused; one that stays inside works). The root's own real place is
// found once, at the first read that finds the root; the path below it is looked at on every
// read, so a link made there later is checked like one that was there. Files are read through
// ReadRegularFile (engine/core/FileRead.h): regular files only, each kind within its limit.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/FileRead.h"

namespace engine {

// A template: an entity tree kept as parsed JSON and built anew by each instantiation.
struct Template {
    std::string path;
    nlohmann::json root;
};

// A text resource ("text/NAME.txt"), kept byte for byte.
struct TextAsset {
    std::string path;
    std::string text;
};

class AssetStore {
public:
    explicit AssetStore(std::filesystem::path root);
    ~AssetStore();
    AssetStore(const AssetStore&) = delete;
    AssetStore& operator=(const AssetStore&) = delete;

    const std::filesystem::path& Root() const { return root_; }

    // A kind of asset: every file of `folder` with `extension` is loaded by `load`, which gets
    // the asset's path ("teams/Red") and the file's text; it fills `error` and returns null on
    // bad content. `unload` runs when the store is emptied. The files may hold at most
    // `limit.maxBytes` bytes.
    template <class T>
    void RegisterKind(const std::string& folder, const std::string& extension,
                      std::function<std::unique_ptr<T>(
                          const std::string& path, const std::string& content, std::string& error)>
                          load,
                      std::function<void(T&)> unload = {},
                      const FileLimit& limit = kAssetFileLimit) {
        Kind k;
        k.type = typeid(T);
        k.extension = extension;
        k.limit = limit;
        k.load = [load](const std::string& p, const std::string& c, std::string& e) {
            std::unique_ptr<T> t = load(p, c, e);
            return std::shared_ptr<void>(std::move(t));
        };
        if (unload) {
            k.unload = [unload](void* a) { unload(*static_cast<T*>(a)); };
        }
        kinds_[folder] = std::move(k);
    }
    bool HasKind(const std::string& folder) const { return kinds_.count(folder) != 0; }

    // The asset at `path` ("folder/name"), loaded on first use; null with `error` set when the
    // path is unsafe, the kind unknown or of another type, the file missing or bad.
    void* Load(const std::string& path, std::type_index type, std::string& error);
    template <class T>
    T* Get(const std::string& path, std::string& error) {
        return static_cast<T*>(Load(path, typeid(T), error));
    }
    // The path an asset was loaded from; empty for anything else.
    std::string PathOf(const void* asset) const;
    // Every loaded asset of a type, in load order.
    template <class T>
    std::vector<T*> Loaded() const {
        std::vector<T*> out;
        for (const auto& e : order_) {
            if (e->type == std::type_index(typeid(T))) {
                out.push_back(static_cast<T*>(e->data.get()));
            }
        }
        return out;
    }

    // Reads a file under the root ("build.json", "scenes/level1.json"): false with `error` when
    // the path is unsafe, the file is missing, its real location (symbolic links followed) is
    // outside the root, or ReadRegularFile refuses it.
    bool ReadFile(const std::string& relativePath, std::string& content, std::string& error,
                  const FileLimit& limit = kAssetFileLimit) const;
    // Whether the safe path names something under the root (ReadFile says what is wrong with it
    // when it is not a file that can be read).
    bool Exists(const std::string& relativePath) const;
    // Relative, no "..", no absolute or drive paths, no empty parts, no backslashes.
    static bool IsSafeRelative(const std::string& path, std::string& why);

    // Runs every unload hook, then forgets every asset.
    void UnloadAll();

    // Functions that register asset kinds of their own (the game's team assets, ...) on every
    // store made from now on, after the engine's own kinds. Adding the same function twice adds
    // it once.
    using KindRegistrar = void (*)(AssetStore&);
    static void AddKindRegistrar(KindRegistrar registrar);
    static const std::vector<KindRegistrar>& KindRegistrars();

private:
    struct Kind {
        std::type_index type = typeid(void);
        std::string extension;
        FileLimit limit = kAssetFileLimit;
        std::function<std::shared_ptr<void>(const std::string&, const std::string&, std::string&)>
            load;
        std::function<void(void*)> unload;
    };
    struct Entry {
        std::string path;
        std::type_index type = typeid(void);
        std::shared_ptr<void> data;
        std::function<void(void*)> unload;
    };
    // The root with every symbolic link resolved, found at the first read that succeeds in it.
    const std::filesystem::path* RealRoot(std::string& error) const;
    std::filesystem::path root_;
    mutable std::filesystem::path realRoot_;
    std::map<std::string, Kind> kinds_;
    std::map<std::string, std::unique_ptr<Entry>> byPath_;
    std::vector<Entry*> order_;
    std::map<const void*, std::string> pathOf_;
};

}  // namespace engine
