#include "engine/assets/AssetStore.h"

#include <fstream>
#include <sstream>

namespace engine {

AssetStore::AssetStore(std::filesystem::path root) : root_(std::move(root)) {
    RegisterKind<Template>(
        "templates", ".json",
        [](const std::string& path, const std::string& content, std::string& err) {
            auto t = std::make_unique<Template>();
            t->path = path;
            t->root = nlohmann::json::parse(content, nullptr, false);
            if (t->root.is_discarded()) {
                err = "not valid JSON";
                return std::unique_ptr<Template>();
            }
            if (!t->root.is_object()) {
                err = "a template must be one entity (a JSON object)";
                return std::unique_ptr<Template>();
            }
            return t;
        });
    RegisterKind<TextAsset>("text", ".txt",
                            [](const std::string& path, const std::string& content, std::string&) {
                                auto t = std::make_unique<TextAsset>();
                                t->path = path;
                                t->text = content;
                                return t;
                            });
}

AssetStore::~AssetStore() {
    UnloadAll();
}

namespace {
std::vector<AssetStore::KindRegistrar>& Registrars() {
    static std::vector<AssetStore::KindRegistrar> registrars;
    return registrars;
}
}  // namespace

void AssetStore::AddKindRegistrar(KindRegistrar registrar) {
    auto& list = Registrars();
    for (KindRegistrar r : list) {
        if (r == registrar) {
            return;
        }
    }
    list.push_back(registrar);
}

const std::vector<AssetStore::KindRegistrar>& AssetStore::KindRegistrars() {
    return Registrars();
}

bool AssetStore::IsSafeRelative(const std::string& path, std::string& why) {
    if (path.empty()) {
        why = "empty path";
        return false;
    }
    if (path.find('\\') != std::string::npos || path.find(':') != std::string::npos) {
        why = "path \"" + path + "\" may not hold '\\' or ':'";
        return false;
    }
    if (path.front() == '/') {
        why = "path \"" + path + "\" must be relative to the assets folder";
        return false;
    }
    if (path.find('\0') != std::string::npos) {
        why = "path holds a NUL byte";
        return false;
    }
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") {
            why = "path \"" + path + "\" may not hold empty, '.' or '..' parts";
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return true;
}

bool AssetStore::Exists(const std::string& relativePath) const {
    std::string why;
    if (!IsSafeRelative(relativePath, why)) {
        return false;
    }
    std::error_code ec;
    return std::filesystem::is_regular_file(root_ / relativePath, ec);
}

bool AssetStore::ReadFile(const std::string& relativePath, std::string& content,
                          std::string& error) const {
    if (!IsSafeRelative(relativePath, error)) {
        return false;
    }
    std::filesystem::path full = root_ / relativePath;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(full, ec)) {
        error = "missing file " + relativePath + " (under " + root_.string() + ")";
        return false;
    }
    std::ifstream in(full, std::ios::binary);
    if (!in) {
        error = "cannot read " + relativePath;
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    content = ss.str();
    return true;
}

void* AssetStore::Load(const std::string& path, std::type_index type, std::string& error) {
    auto found = byPath_.find(path);
    if (found != byPath_.end()) {
        if (found->second->type != type) {
            error = "asset " + path + " is not of the expected kind";
            return nullptr;
        }
        return found->second->data.get();
    }
    if (!IsSafeRelative(path, error)) {
        return nullptr;
    }
    size_t slash = path.find('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    auto kind = kinds_.find(folder);
    if (kind == kinds_.end()) {
        error = "unknown asset kind \"" + folder + "\" in \"" + path + "\"";
        return nullptr;
    }
    if (kind->second.type != type) {
        error = "asset " + path + " is a " + folder + " asset, not the kind this field holds";
        return nullptr;
    }
    std::string content;
    if (!ReadFile(path + kind->second.extension, content, error)) {
        return nullptr;
    }
    std::string loadError;
    std::shared_ptr<void> data = kind->second.load(path, content, loadError);
    if (!data) {
        error =
            path + kind->second.extension + ": " + (loadError.empty() ? "bad asset" : loadError);
        return nullptr;
    }
    auto entry = std::make_unique<Entry>();
    entry->path = path;
    entry->type = type;
    entry->data = std::move(data);
    entry->unload = kind->second.unload;
    void* raw = entry->data.get();
    pathOf_[raw] = path;
    order_.push_back(entry.get());
    byPath_[path] = std::move(entry);
    return raw;
}

std::string AssetStore::PathOf(const void* asset) const {
    auto it = pathOf_.find(asset);
    return it == pathOf_.end() ? std::string() : it->second;
}

void AssetStore::UnloadAll() {
    for (Entry* e : order_) {
        if (e->unload) {
            e->unload(e->data.get());
        }
    }
    order_.clear();
    pathOf_.clear();
    byPath_.clear();
}

}  // namespace engine
