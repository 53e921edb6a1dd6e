// The throng command line, run as a separate process the way players and scripts run it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "support/TempDir.h"

namespace {

struct Result {
    int code = -1;
    std::string out;  // standard output and standard error together
};

Result RunThrong(const std::string& args) {
    std::string cmd = std::string(THRONG_BINARY) + " " + args + " 2>&1";
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) {
        r.out.append(buf.data(), n);
    }
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class CliTest : public ::testing::Test {
protected:
    CliTest() {
        assets = dir.Path() / "assets";
        dir.Write("assets/templates/ball.json",
                  R"({"name": "Ball", "components": [{"type": "RigidBody", "useGravity": true},
                      {"type": "SphereCollider", "radius": 0.5}]})");
        dir.Write("assets/build.json", R"({"scenes": ["scenes/only.json"]})");
        dir.Write("assets/scenes/only.json", R"({"entities": [{"name": "Root"}]})");
    }
    std::string Args(const std::string& rest) const {
        return "--assets " + assets.string() + " " + rest + " --data-dir " +
               (dir.Path() / "data").string();
    }
    testing_support::TempDir dir;
    std::filesystem::path assets;
};

TEST_F(CliTest, RunsAnySceneFileHeadlessAndExitsZero) {
    auto scene = dir.Write("fall.json", R"({"entities": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [50, 1, 50]}]},
        {"template": "templates/ball", "positions": [[0, 4, 0], [2, 6, 0]]}]})");
    Result r = RunThrong(Args("run --scene " + scene.string() + " --seconds 2"));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("120 frames"), std::string::npos) << r.out;
}

TEST_F(CliTest, BadInputExitsTwoWithAMessageNamingIt) {
    auto broken = dir.Write("broken.json",
                            R"({"entities": [{"components": [{"type": "SphereCollider", "radius": "big"}]}]})");
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {Args("run --scene " + broken.string()), "/entities/0/components/0/radius: expected a number"},
        {Args("run --scene " + (dir.Path() / "none.json").string()), "cannot open"},
        {Args("run --seconds nan"), "--seconds"},
        {Args("run --seconds -1"), "--seconds"},
        {Args("run --bogus"), "bogus"},
        {"--assets " + (dir.Path() / "nowhere").string() + " run", "does not exist"},
        {"", "subcommand"},
    };
    for (const Case& c : cases) {
        Result r = RunThrong(c.args);
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    }
}

TEST_F(CliTest, BootsTheBuildOfTheGivenAssetsFolder) {
    Result r = RunThrong(Args("run --seconds 0.5"));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("scene \"scenes/only.json\""), std::string::npos) << r.out;
    dir.Write("assets/build.json", R"({"scenes": ["scenes/../../x.json"]})");
    r = RunThrong(Args("run --seconds 0.5"));
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.out.find("build.json: /scenes/0"), std::string::npos) << r.out;
}

TEST(CliHelpTest, HelpListsTheCommandsAndOptions) {
    Result r = RunThrong("--help");
    EXPECT_EQ(r.code, 0);
    for (const char* word : {"run", "--assets"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
    r = RunThrong("run --help");
    for (const char* word : {"--scene", "--seconds", "--seed", "--data-dir"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

}  // namespace
