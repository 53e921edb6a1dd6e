/*
 * Turns an asset path such as "teams/Red" into one loaded object, kept until UnloadAll. Load looks
 * among the loaded assets first; on a miss the path's first folder picks the registered kind,
 * ReadFile checks and reads the file, and the kind's loader builds the object. The path map owns
 * the entries, a list of plain pointers keeps their load order, and a second map leads from an
 * object back to its path; the three are filled and cleared together. A failed load stores
 * nothing, so the next request tries the file again.
 */
#include "engine/assets/AssetStore.h"

#include <algorithm>

#include "engine/core/JsonParse.h"
#include "engine/core/Quote.h"

namespace engine {

AssetStore::AssetStore(std::filesystem::path root) : root_(std::move(root)) {
    RegisterKind<Template>(
        "templates", ".json",
        [](const std::string& path, const std::string& content, std::string& err) {
            auto t = std::make_unique<Template>();
            t->path = path;
            if (!ParseJson(content, t->root, err)) {
                return std::unique_ptr<Template>();
            }
            // Valid JSON such as [1, 2] gets through the parser, but an entity tree needs an
            // object at its top.
            if (!t->root.is_object()) {
                err = "a template must be one entity (a JSON object)";
                return std::unique_ptr<Template>();
            }
            return t;
        });
    // Any content makes a text asset, so this loader has no failure to report. The empty braces
    // stand for no unload hook.
    RegisterKind<TextAsset>(
        "text", ".txt",
        [](const std::string& path, const std::string& content, std::string&) {
            auto t = std::make_unique<TextAsset>();
            t->path = path;
            t->text = content;
            return t;
        },
        {}, kTextFileLimit);
}

// The hooks must run while the entries still exist; destroying the maps alone would free the data
// without calling them.
AssetStore::~AssetStore() {
    UnloadAll();
}

namespace {
// Built at first use, so a registrar can be added from another source file's static
// initialisation, whatever order those run in.
std::vector<AssetStore::KindRegistrar>& Registrars() {
    static std::vector<AssetStore::KindRegistrar> registrars;
    return registrars;
}
}  // namespace

// A store already built is not revisited: the Engine constructor walks this list once, so a
// registrar has to be added before the engine is made.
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

// Judges the text alone and never looks at the disk; links are left to ReadFile. The empty check
// comes first because front() below needs a character.
bool AssetStore::IsSafeRelative(const std::string& path, std::string& why) {
    if (path.empty()) {
        why = "empty path";
        return false;
    }
    if (path.find('\\') != std::string::npos || path.find(':') != std::string::npos) {
        why = "path " + Quote(path) + " may not hold '\\' or ':'";
        return false;
    }
    if (path.front() == '/') {
        why = "path " + Quote(path) + " must be relative to the assets folder";
        return false;
    }
    if (path.find('\0') != std::string::npos) {
        why = "path holds a NUL byte";
        return false;
    }
    size_t start = 0;
    // `<=` gives a trailing slash its own pass: for "teams/" (size 6) `start` becomes 6, the part
    // is empty and the path is refused.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") {
            why = "path " + Quote(path) + " may not hold empty, '.' or '..' parts";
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
    // The last part is not followed if it is a link, so a link whose target is gone still counts
    // as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(root_ / relativePath, ec));
}

namespace {

// Whether `inner` is `outer` or lies below it (both canonical).
bool IsWithin(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    // Compares whole path parts, not characters: "/a/assets2/x" is not within "/a/assets", though
    // the text begins the same. Reaching the end of `outer` means each of its parts was matched.
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

}  // namespace

const std::filesystem::path* AssetStore::RealRoot(std::string& error) const {
    // Empty means not resolved yet; a successful canonical() gives an absolute path, so the two
    // cannot be confused.
    if (realRoot_.empty()) {
        std::error_code ec;
        std::filesystem::path real = std::filesystem::canonical(root_, ec);
        if (ec) {
            error = "the assets folder " + Quote(root_.string(), 256) +
                    " cannot be found: " + ec.message();
            return nullptr;  // looked for again at the next read
        }
        realRoot_ = std::move(real);
    }
    return &realRoot_;
}

namespace {

// Whether some part of `relativePath` (a safe one) below `realRoot` is a symbolic link; false
// with `ec` set when a part is missing or cannot be looked at. A part that is a file where a
// folder is needed is missing.
bool HasLink(const std::filesystem::path& realRoot, const std::string& relativePath,
             std::error_code& ec) {
    // Walks down one part at a time: "scenes/level1.json" looks at "scenes" and then at
    // "scenes/level1.json" below the root.
    std::filesystem::path at = realRoot;
    size_t start = 0;
    for (;;) {
        const size_t slash = relativePath.find('/', start);
        at /= relativePath.substr(start,
                                  slash == std::string::npos ? std::string::npos : slash - start);
        // symlink_status describes the link itself; status would follow it and report the target's
        // type, hiding the link.
        const std::filesystem::file_status st = std::filesystem::symlink_status(at, ec);
        if (ec) {
            return false;
        }
        if (st.type() == std::filesystem::file_type::symlink) {
            return true;
        }
        // A missing part can come back as a file type without an error, so `ec` is filled here and
        // the caller needs to test nothing else.
        if (st.type() == std::filesystem::file_type::not_found) {
            ec = std::make_error_code(std::errc::no_such_file_or_directory);
            return false;
        }
        if (slash == std::string::npos) {
            return false;
        }
        // Comes after the return for the last part, so only the parts in between must be folders.
        // What the last one is gets judged by ReadRegularFile.
        if (st.type() != std::filesystem::file_type::directory) {
            ec = std::make_error_code(std::errc::not_a_directory);
            return false;
        }
        start = slash + 1;
    }
}

}  // namespace

bool AssetStore::ReadFile(const std::string& relativePath, std::string& content, std::string& error,
                          const FileLimit& limit) const {
    if (!IsSafeRelative(relativePath, error)) {
        return false;
    }
    // The text of the path stays inside the root; so must the file it names, once every
    // symbolic link on the way is followed. The root is resolved once, at the first read: the
    // store reads from that folder from then on. The parts below it are looked at on every
    // read (a link may have been made there since), one status each; only a path that passes
    // a link is resolved whole.
    const std::filesystem::path* realRoot = RealRoot(error);
    if (realRoot == nullptr) {
        return false;
    }
    std::error_code ec;
    std::filesystem::path real;
    // HasLink has three outcomes: a link found, so the path is resolved whole; no link and no
    // error, so the joined path is already the real one; or `ec` set, reported below as a missing
    // file.
    if (HasLink(*realRoot, relativePath, ec)) {
        real = std::filesystem::canonical(*realRoot / relativePath, ec);
    } else if (!ec) {
        real = *realRoot / relativePath;
    }
    if (ec) {
        error =
            "missing file " + Quote(relativePath) + " (under " + Quote(root_.string(), 256) + ")";
        return false;
    }
    // Only a path through a link can fail here, since the joined path starts with the root's own
    // parts.
    if (!IsWithin(real, *realRoot)) {
        error = "path " + Quote(relativePath) + " leads out of the assets folder (to " +
                Quote(real.string(), 256) + ", through a symbolic link)";
        return false;
    }
    std::string why;
    if (!ReadRegularFile(real, limit, content, why)) {
        error = Quote(relativePath) + " " + why;
        return false;
    }
    return true;
}

void* AssetStore::Load(const std::string& path, std::type_index type, std::string& error) {
    auto found = byPath_.find(path);
    // A path in the map passed the checks below when it was first loaded, so a hit needs just the
    // type check. That check matters because Get casts the untyped pointer straight to T.
    if (found != byPath_.end()) {
        if (found->second->type != type) {
            error = "asset " + Quote(path) + " is not of the expected kind";
            return nullptr;
        }
        return found->second->data.get();
    }
    if (!IsSafeRelative(path, error)) {
        return nullptr;
    }
    size_t slash = path.find('/');
    // "teams/Red" gives "teams". A path without a slash gives an empty folder name, which is
    // looked up like any other.
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    auto kind = kinds_.find(folder);
    if (kind == kinds_.end()) {
        error = "unknown asset kind " + Quote(folder) + " in " + Quote(path);
        return nullptr;
    }
    // Tested before the file is read, so a wrong type costs no disk access.
    if (kind->second.type != type) {
        error =
            "asset " + Quote(path) + " is a " + folder + " asset, not the kind this field holds";
        return nullptr;
    }
    std::string content;
    // The extension is added for the file alone; the maps and the loader get the path without it.
    if (!ReadFile(path + kind->second.extension, content, error, kind->second.limit)) {
        return nullptr;
    }
    std::string loadError;
    std::shared_ptr<void> data;
    try {
        data = kind->second.load(path, content, loadError);
    } catch (const nlohmann::json::exception& e) {
        // A loader's own reading may have asked the library for something it could not give.
        data.reset();
        loadError = JsonExceptionText(e);
    }
    // A null from the loader ends up here as an empty pointer, as does a JSON exception; a loader
    // that gave no text gets "bad asset".
    if (!data) {
        error = Excerpt(path + kind->second.extension) + ": " +
                (loadError.empty() ? "bad asset" : loadError);
        return nullptr;
    }
    auto entry = std::make_unique<Entry>();
    entry->path = path;
    entry->type = type;
    entry->data = std::move(data);
    // The entry has its own copy of the hook, so registering the folder again later does not
    // change how this asset is unloaded.
    entry->unload = kind->second.unload;
    // Taken before `entry` is moved into the map. The move hands over ownership but leaves the
    // Entry where it is, so the pointer in `order_` stays valid.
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

// Runs the hooks in load order while the assets are all still alive, and frees them last, with
// `byPath_`. A second call finds nothing to do, so the destructor can follow an explicit call
// without running a hook twice.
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
