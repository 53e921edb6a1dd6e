// The modules' one-way dependencies (docs/ARCHITECTURE.md), checked on every source file's
// includes: the CMake targets stop a module linking what it may not use, but every target has
// the source root as its include root, so only this test stops an include pointing back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folder a path's module is named by: "engine/<subsystem>" inside the engine, else the top
// folder ("game", "render", ...).
std::string ModuleOf(std::string_view path) {
    const size_t first = path.find('/');
    if (first == std::string_view::npos) {
        return std::string(path);
    }
    if (path.substr(0, first) != "engine") {
        return std::string(path.substr(0, first));
    }
    const size_t second = path.find('/', first + 1);
    return std::string(path.substr(0, second == std::string_view::npos ? path.size() : second));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The path of a line's `#include "..."`, or empty when the line includes nothing by quotes.
std::string QuotedInclude(std::string_view line) {
    auto skipSpace = [&] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
    };
    skipSpace();
    if (!StartsWith(line, "#")) {
        return {};
    }
    line.remove_prefix(1);
    skipSpace();
    if (!StartsWith(line, "include")) {
        return {};
    }
    line.remove_prefix(7);
    skipSpace();
    if (!StartsWith(line, "\"")) {
        return {};
    }
    line.remove_prefix(1);
    const size_t end = line.find('"');
    return end == std::string_view::npos ? std::string() : std::string(line.substr(0, end));
}

// Whether a file of module `from` may include the header `to` (a path from the source root).
bool MayInclude(const std::string& from, const std::string& to) {
    const std::string target = ModuleOf(to);
    if (target == from) {
        return true;
    }
    if (StartsWith(from, "engine/")) {
        // The engine's core and scene folders tie the subsystems together; every other
        // subsystem uses the core only.
        if (from == "engine/core" || from == "engine/scene") {
            return StartsWith(target, "engine/");
        }
        return target == "engine/core";
    }
    const bool engine = StartsWith(target, "engine/");
    if (from == "game") {
        return engine;
    }
    if (from == "render" || from == "audio") {
        return engine || target == "game";
    }
    if (from == "app") {
        return engine || target == "game" || target == "render" || target == "audio";
    }
    if (from == "web") {
        return engine || target == "game" || target == "render" || target == "app";
    }
    return false;
}

TEST(ModuleDependencyTest, IncludesAreReadAsThePreprocessorReadsThem) {
    EXPECT_EQ(QuotedInclude("#include \"engine/core/Scene.h\""), "engine/core/Scene.h");
    EXPECT_EQ(QuotedInclude("  #  include  \"game/x.h\"  // why"), "game/x.h");
    EXPECT_EQ(QuotedInclude("#include <vector>"), "");
    EXPECT_EQ(QuotedInclude("// #include \"game/x.h\""), "");
    EXPECT_EQ(QuotedInclude("#define X \"game/x.h\""), "");
}

TEST(ModuleDependencyTest, TheRuleAllowsOnlyIncludesAlongTheArrows) {
    struct Case {
        const char* file;
        const char* include;
        bool allowed;
    };
    const Case cases[] = {
        {"engine/core/Scene.cpp", "engine/physics/PhysicsSystem.h", true},
        {"engine/scene/SceneLoader.cpp", "engine/anim/Animator.h", true},
        {"engine/physics/PhysicsWorld.cpp", "engine/core/Math.h", true},
        {"engine/physics/PhysicsWorld.cpp", "engine/physics/BroadPhase.h", true},
        {"engine/physics/PhysicsWorld.cpp", "engine/anim/Animator.h", false},
        {"engine/ui/Button.cpp", "engine/scene/TypeRegistry.h", false},
        {"engine/core/Scene.cpp", "game/core/GameManager.h", false},
        {"game/combat/Bullet.cpp", "engine/core/Entity.h", true},
        {"game/combat/Bullet.cpp", "game/core/GameManager.h", true},
        {"game/hud/Scoreboard.cpp", "render/HudRenderer.h", false},
        {"render/SceneRenderer.cpp", "game/core/Team.h", true},
        {"render/PlayLoop.cpp", "audio/SoundBank.h", false},
        {"audio/SoundBank.cpp", "render/Window.h", false},
        {"app/PlaySession.cpp", "audio/OpenAlAudio.h", true},
        {"app/Cli.cpp", "web/BrowserStorage.h", false},
        {"web/WebGame.cpp", "app/PlaySession.h", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MayInclude(ModuleOf(c.file), c.include), c.allowed)
            << c.file << " including " << c.include;
    }
}

TEST(ModuleDependencyTest, EverySourceFileIncludesOnlyAlongTheArrows) {
    const fs::path root = THRONG_SOURCE_DIR;
    std::vector<std::string> wrong;
    size_t files = 0;
    for (const char* top : {"engine", "game", "render", "audio", "app", "web"}) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) {
                continue;
            }
            ++files;
            const std::string file = entry.path().lexically_relative(root).generic_string();
            const std::string from = ModuleOf(file);
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const std::string included = QuotedInclude(line);
                if (!included.empty() && !MayInclude(from, included)) {
                    wrong.push_back(file + ":" + std::to_string(number) + " includes " + included);
                }
            }
        }
    }
    EXPECT_GT(files, 100u) << "the source folders were not found under " << root;
    for (const std::string& w : wrong) {
        ADD_FAILURE() << w;
    }
}

}  // namespace
