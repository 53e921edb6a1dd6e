// The throng command line, run as a separate process the way players and scripts run it.
#include <gtest/gtest.h>

#include <string>

#include "app/ThrongProcess.h"
#include "support/TempDir.h"

namespace {

using Result = testing_support::ThrongResult;
using testing_support::RunThrong;

class CliTest : public ::testing::Test {
protected:
    CliTest() {
        assets = dir.Path() / "assets";
        dir.Write("assets/templates/ball.json",
                  R"({"name": "Ball", "components": [{"type": "RigidBody", "useGravity": true},
                      {"type": "SphereCollider", "radius": 0.5}]})");
        dir.Write("assets/build.json", R"({"scenes": ["scenes/only.json", "scenes/level.json"]})");
        dir.Write("assets/scenes/only.json", R"({"entities": [{"name": "Root"}]})");
        dir.Write("assets/scenes/level.json", R"({"entities": [{"name": "Level"}]})");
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
    auto broken = dir.Write(
        "broken.json",
        R"({"entities": [{"components": [{"type": "SphereCollider", "radius": "big"}]}]})");
    struct Case {
        std::string args;
        std::string message;
    };
    auto moves = dir.Write("moves.jsonl", "{\"t\": 0, \"x\": 1, \"y\": 0}\n{\"t\": 1, \"x\": 2}\n");
    const Case cases[] = {
        {Args("run --scene " + broken.string()),
         "/entities/0/components/0/radius: expected a number"},
        {Args("run --scene " + (dir.Path() / "none.json").string()), "cannot open"},
        {Args("run --seconds nan"), "--seconds"},
        {Args("run --seconds -1"), "--seconds"},
        {Args("run --bogus"), "bogus"},
        {Args("run --levels 0"), "--levels must be 1 or more"},
        {Args("run --input " + moves.string()), moves.string() + ": line 2: \"y\" is missing"},
        {Args("run --input " + (dir.Path() / "none.jsonl").string()), "cannot open the input file"},
        {Args("run --autopilot --input " + moves.string()), "give one of them"},
        {Args("run --trace " + (dir.Path() / "no/such/t.jsonl").string()),
         "cannot write the trace file"},
        {Args("run --dump " + (dir.Path() / "no/such/end.json").string()),
         "no/such/end.json: cannot write the file"},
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
    EXPECT_NE(r.out.find("scene \"scenes/only.json\" (build index 0)"), std::string::npos) << r.out;
    dir.Write("assets/build.json", R"({"scenes": ["scenes/../../x.json"]})");
    r = RunThrong(Args("run --seconds 0.5"));
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.out.find("build.json: /scenes/0"), std::string::npos) << r.out;
}

TEST_F(CliTest, BuildWithoutALevelSceneIsRefusedAtStart) {
    dir.Write("assets/build.json", R"({"scenes": ["scenes/only.json"]})");
    Result r = RunThrong(Args("run --seconds 0.5"));
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("build.json: /scenes: the build lists 1 scene and no level scene"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("run finished"), std::string::npos) << r.out;
}

TEST(CliHelpTest, HelpListsTheCommandsAndOptions) {
    Result r = RunThrong("--help");
    EXPECT_EQ(r.code, 0);
    for (const char* word : {"run", "prefs", "--assets"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
    r = RunThrong("run --help");
    for (const char* word : {"--scene", "--seconds", "--seed", "--data-dir", "--autopilot",
                             "--input", "--levels", "--summary", "--trace", "--dump", "Exit 0"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
    r = RunThrong("prefs --help");
    EXPECT_EQ(r.code, 0);
    for (const char* word :
         {"list", "get", "set", "delete", "--data-dir", "Exit 0", "1 when", "2 for"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

}  // namespace
