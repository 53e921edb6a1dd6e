#pragma once
// What every fuzz target of this folder shares: the project's assets folder, a scratch folder of
// the process (removed at exit), a mirror of the assets in which one file is the fuzz input, a
// fresh engine per input the way the game makes one, and a check that fails loudly.
//
// The mirror is a folder whose entries are symbolic links to the project's assets, except the
// folders a target writes into: those are real folders holding a link to each of the project's
// files, beside which the target writes the input ("scenes/fuzz.json"). So the real loaders read
// the input through the real asset store, next to the real templates, materials and teams, and
// nothing is ever written into the project's own folder.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/services/Analytics.h"
#include "engine/services/Haptics.h"
#include "game/registry.h"

namespace fuzz {

namespace fs = std::filesystem;

// A property the target checks did not hold: a finding like a crash (libFuzzer saves the input).
#define FUZZ_CHECK(condition, what)                                                           \
    do {                                                                                      \
        if (!(condition)) {                                                                   \
            std::fprintf(stderr, "fuzz check failed at %s:%d: %s (%s)\n", __FILE__, __LINE__, \
                         #condition, what);                                                   \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

// The harness itself cannot go on (no scratch folder, no assets): not a finding of the code
// under test, so it says so and exits with a code of its own.
[[noreturn]] inline void HarnessFailure(const std::string& why) {
    std::fprintf(stderr, "fuzz harness: %s\n", why.c_str());
    std::_Exit(97);
}

// The project's assets folder: $THRONG_FUZZ_ASSETS, else the source tree's assets/.
inline fs::path ProjectAssets() {
    if (const char* env = std::getenv("THRONG_FUZZ_ASSETS"); env != nullptr && *env != '\0') {
        return fs::absolute(env);
    }
#ifdef THRONG_DEFAULT_ASSETS
    return THRONG_DEFAULT_ASSETS;
#else
    return fs::absolute("assets");
#endif
}

// The scratch folder of this process, made on first use under $THRONG_FUZZ_TMP, else /dev/shm
// (a memory file system: the store's fsync costs nothing there), else the temporary folder.
// It is removed when the process exits normally, and what a crashed process left by the next one.
class Scratch {
public:
    static const fs::path& Path() {
        static Scratch scratch;
        return scratch.path_;
    }

private:
    Scratch() {
        fs::path base;
        std::error_code ec;
        if (const char* env = std::getenv("THRONG_FUZZ_TMP"); env != nullptr && *env != '\0') {
            base = env;
            fs::create_directories(base, ec);
        } else if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) {
            base = "/dev/shm";
        } else {
            base = fs::temp_directory_path();
        }
        RemoveLeftovers(base);
        std::string pattern =
            (base / ("throng-fuzz-" + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            HarnessFailure("cannot make a scratch folder under " + base.string());
        }
        path_ = pattern;
    }
    // A process that crashed could not remove its folder: the folders of processes that no
    // longer run are removed by the next one.
    static void RemoveLeftovers(const fs::path& base) {
        std::error_code ec;
        for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const std::string prefix = "throng-fuzz-";
            if (name.rfind(prefix, 0) != 0) {
                continue;
            }
            const size_t dash = name.find('-', prefix.size());
            const std::string pid = name.substr(prefix.size(), dash - prefix.size());
            if (dash == std::string::npos || pid.empty() ||
                pid.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            if (::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) {
                std::error_code ignored;
                fs::remove_all(it->path(), ignored);
            }
        }
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path path_;
};

// Writes `size` bytes to `file`, replacing a link or a file there (never writing through a link).
inline void WriteInput(const fs::path& file, const uint8_t* data, size_t size) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(file.parent_path(), ec))) {
        HarnessFailure("refusing to write through a link: " + file.string());
    }
    fs::remove(file, ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        HarnessFailure("cannot write " + file.string());
    }
}

// The mirror of the project's assets (see the top of this file). `ownFolders` are made real
// ("scenes"), `leftOut` top-level names are not linked at all ("build.json", which the target
// writes itself).
class AssetsMirror {
public:
    AssetsMirror(const std::set<std::string>& ownFolders, const std::set<std::string>& leftOut = {})
        : root_(Scratch::Path() / "assets") {
        const fs::path source = ProjectAssets();
        std::error_code ec;
        if (!fs::is_regular_file(source / "build.json", ec)) {
            HarnessFailure("no assets folder at " + source.string() + " (set THRONG_FUZZ_ASSETS)");
        }
        fs::create_directories(root_);
        for (const fs::directory_entry& e : fs::directory_iterator(source)) {
            const std::string name = e.path().filename().string();
            if (leftOut.count(name) != 0) {
                continue;
            }
            if (ownFolders.count(name) == 0) {
                fs::create_symlink(e.path(), root_ / name);
                continue;
            }
            fs::create_directories(root_ / name);
            for (const fs::directory_entry& f : fs::directory_iterator(e.path())) {
                fs::create_symlink(f.path(), root_ / name / f.path().filename());
            }
        }
        for (const std::string& name : ownFolders) {
            fs::create_directories(root_ / name);
        }
    }

    const fs::path& Root() const { return root_; }
    // Writes the input to `relative` ("scenes/fuzz.json") inside the mirror.
    void Write(const std::string& relative, const uint8_t* data, size_t size) const {
        WriteInput(root_ / relative, data, size);
    }

private:
    fs::path root_;
};

// An input that stands for several files: the parts between lines "---" (at most kMaxParts; the
// rest stays in the last part). The scene and template targets write part 0 as the file under
// test and the others as the templates "templates/fuzz1" ... "templates/fuzz7", which it may
// name: so an input can hold templates that hold each other, as an assets folder can.
constexpr size_t kMaxParts = 8;
inline std::vector<std::string_view> SplitParts(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kSeparator = "\n---\n";
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (parts.size() + 1 < kMaxParts) {
        const size_t at = all.find(kSeparator, start);
        if (at == std::string_view::npos) {
            break;
        }
        parts.push_back(all.substr(start, at - start));
        start = at + kSeparator.size();
    }
    parts.push_back(all.substr(start));
    return parts;
}

// Writes part 0 of the input as `mainFile` and parts 1.. as templates/fuzz1.json ... into
// `mirror` (whose "templates" folder is its own), removing the slots this input does not fill.
inline void WriteParts(const AssetsMirror& mirror, const std::string& mainFile, const uint8_t* data,
                       size_t size) {
    const std::vector<std::string_view> parts = SplitParts(data, size);
    for (size_t i = 0; i < kMaxParts; ++i) {
        const std::string file = i == 0 ? mainFile : "templates/fuzz" + std::to_string(i) + ".json";
        if (i < parts.size()) {
            mirror.Write(file, reinterpret_cast<const uint8_t*>(parts[i].data()), parts[i].size());
        } else {
            std::error_code ec;
            fs::remove(mirror.Root() / file, ec);
        }
    }
}

// A data folder emptied for every input, so that no input sees what an earlier one stored.
inline fs::path FreshDataDir() {
    const fs::path data = Scratch::Path() / "data";
    std::error_code ec;
    fs::remove_all(data, ec);
    fs::create_directories(data);
    return data;
}

// Once per process: the game's types and asset kinds, as the game registers them, and a quiet
// log (the loaders' messages for bad input are expected, thousands a second).
inline void RegisterGameOnce() {
    static const bool done = [] {
        engine::Log::SetEcho(std::getenv("THRONG_FUZZ_LOG") != nullptr);
        game::RegisterGameTypes();
        return true;
    }();
    (void)done;
}

// A fresh engine on `assetsRoot` with an empty data folder, seed 1, and the services that write
// nothing to disk (analytics recorded in memory, haptics counted), as the tests make one.
inline std::unique_ptr<engine::Engine> MakeEngine(const fs::path& assetsRoot) {
    RegisterGameOnce();
    engine::EngineConfig config;
    config.assetsRoot = assetsRoot;
    config.dataDir = FreshDataDir();
    config.seed = 1;
    auto engine = std::make_unique<engine::Engine>(config);
    engine->SetAnalytics(std::make_unique<engine::RecordingAnalytics>());
    engine->SetHaptics(std::make_unique<engine::CountingHaptics>());
    return engine;
}

}  // namespace fuzz
