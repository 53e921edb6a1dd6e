// `throng run` given a --scene or --input that is not a file it can take: whatever the path
// names, the run ends at once with exit 2 and one short line naming the file and the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "app/ThrongProcess.h"
#include "support/NestedEntities.h"
#include "support/TempDir.h"

namespace {

using testing_support::ChildPath;
using testing_support::NestedChildren;
using testing_support::RunThrong;
using testing_support::ShellQuoted;
using testing_support::ThrongResult;

// Builds files that cannot be taken as a scene or an input script, hands each to a separate throng
// process and checks its exit code and text. The fixture makes the files that two of the tests
// share (a pipe, a folder, an oversized file), and Run puts the one under test behind the given
// option. Those two tests walk a table of cases through Run and ExpectOneLineNamingIt, while the
// last one starts the process itself, as it needs an assets folder of its own. Expected columns
// and sizes follow from the exact bytes written, so changing a case's text means recounting them.
class BadFilesTest : public ::testing::Test {
protected:
    BadFilesTest() {
        // Opening a pipe for reading normally blocks until something opens it for writing, and
        // nothing here does, so a run that simply opened it would hang until the stop time.
        fifo = (dir.Path() / "pipe").string();
        ::mkfifo(fifo.c_str(), 0600);
        // Writing the inner file is also what makes the folder whose path is kept next.
        dir.Write("folder/inside.json", "{}");
        folder = (dir.Path() / "folder").string();
        // 9 << 20 is 9437184 spaces, and the two bytes of {} make the 9437186 that the messages
        // quote, past the limit of 8 MiB (8388608). The text is valid JSON, so its size is the
        // reason to refuse it.
        big = dir.Write("big.json", std::string(9u << 20, ' ') + "{}").string();
    }

    // The run; one that waits on a file is stopped (exit 124) rather than hanging the test.
    static constexpr int kStopAfterSeconds = 10;
    // The option comes with its subcommand, such as "run --scene". One second of play is asked
    // for, so that a file taken by mistake does not make the run long.
    ThrongResult Run(const std::string& option, const std::string& file) const {
        return RunThrong(option + " " + ShellQuoted(file) + " --seconds 1 --data-dir " +
                             ShellQuoted((dir.Path() / "data").string()),
                         kStopAfterSeconds);
    }

    testing_support::TempDir dir;
    std::string fifo;
    std::string folder;
    std::string big;
};

struct Case {
    std::string what;
    std::string file;
    std::string message;  // the part of the line after the file's name
    // The limit covers the whole line with the temporary path in it. A row raises it where the
    // message has to spell out a long path inside the JSON.
    size_t maxBytes = 300;
};

void ExpectOneLineNamingIt(const ThrongResult& r, const Case& c) {
    // Failure text is cut to 500 bytes, since a message that echoed the 3 MB key would flood the
    // log.
    EXPECT_EQ(r.code, 2) << c.what << "\n" << r.out.substr(0, 500);
    // The first newline must be the last character. On empty output find gives npos and size() - 1
    // wraps to the same value, so it is the search for the file's name below that fails then.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << c.what << ": one line\n"
                                                  << r.out.substr(0, 500);
    EXPECT_LT(r.out.size(), c.maxBytes) << c.what << "\n" << r.out.substr(0, 500);
    EXPECT_NE(r.out.find(c.file + ": " + c.message), std::string::npos) << c.what << "\n"
                                                                        << r.out.substr(0, 500);
}

TEST_F(BadFilesTest, SceneFileThatCannotBeTakenEndsTheRunWithExitTwo) {
    // Columns count from 1. In e400.json the number starts at column 32 and its last digit is at
    // 36, the column reported. In nul.json the valid text takes 16 bytes, so the NUL is at 17; the
    // length 24 is passed because a plain C string would end there. The 99 children get past the
    // JSON depth limit of 256 and meet the entity limit of 64, while the 8000 already fail at the
    // first.
    const Case cases[] = {
        {"a FIFO", fifo, "is a FIFO (a named pipe), not a regular file"},
        {"an endless device", "/dev/zero", "is a device, not a regular file"},
        {"a folder", folder, "is a folder, not a file"},
        {"a file past the limit", big, "is 9437186 bytes, more than the 8 MiB a scene file"},
        {"a number past the range of a double",
         dir.Write("e400.json", "{\"entities\": [{\"position\": [0, 1e400, 0]}]}").string(),
         "not valid JSON at line 1, column 36: number overflow parsing '1e400'"},
        {"8000 nested children",
         dir.Write("deep.json", "{\"entities\": [" + NestedChildren(8000) + "]}").string(),
         "JSON nested deeper than 256 levels of arrays and objects at line 1, column 3444"},
        // The path of the first entity too deep, 65 entities down.
        {"99 nested children",
         dir.Write("tall.json", "{\"entities\": [" + NestedChildren(99) + "]}").string(),
         ChildPath(65) + ": entities nest deeper than 64 levels", 900},
        {"garbage after a NUL byte",
         dir.Write("nul.json", std::string("{\"entities\": []}\0{\"x\": [", 24)).string(),
         "a NUL byte at line 1, column 17"},
        {"a key of 3 MB",
         dir.Write("key.json", "{\"entities\": [{\"" + std::string(3u << 20, 'k') + "\": 1}]}")
             .string(),
         "/entities/0/kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk... (3145728 bytes): "
         "unknown key \"kkkk"},
    };
    for (const Case& c : cases) {
        ThrongResult r = Run("run --scene", c.file);
        ExpectOneLineNamingIt(r, c);
    }
}

TEST_F(BadFilesTest, InputFileThatCannotBeTakenEndsTheRunWithExitTwo) {
    const Case cases[] = {
        {"a FIFO", fifo, "is a FIFO (a named pipe), not a regular file"},
        {"an endless device", "/dev/zero", "is a device, not a regular file"},
        {"a folder", folder, "is a folder, not a file"},
        {"a file past the limit", big, "is 9437186 bytes, more than the 8 MiB an input file"},
        {"a number past the range of a double",
         dir.Write("e400.jsonl", "{\"t\": 0, \"x\": 0, \"y\": 0}\n{\"t\": 1e400, \"x\": 0}\n")
             .string(),
         "line 2: not valid JSON at column 11: number overflow parsing '1e400'"},
        {"a NUL byte in a comment",
         dir.Write("nul.jsonl", std::string("{\"t\": 0, \"x\": 0, \"y\": 0}\n# a \0 b\n", 33))
             .string(),
         "line 2: a NUL byte at column 5"},
        {"a member of 3 MB",
         dir.Write("key.jsonl", "{\"" + std::string(3u << 20, 'k') + "\": 1}\n").string(),
         "line 1: unknown member \"kkkk"},
    };
    for (const Case& c : cases) {
        ThrongResult r = Run("run --input", c.file);
        ExpectOneLineNamingIt(r, c);
    }
}

// Every loader of the assets folder reads its JSON the same way: what follows a NUL byte is
// not silently dropped, and the file is named.
TEST_F(BadFilesTest, EveryAssetLoaderRefusesTextAfterANulByte) {
    struct AssetCase {
        std::string file;   // under the assets folder
        std::string valid;  // what it holds before the NUL byte
        std::string scene;  // a scene that loads it (none: boot the build)
    };
    const AssetCase cases[] = {
        {"build.json", R"({"scenes": ["scenes/boot.json", "scenes/level.json"]})", ""},
        {"physics.json", R"({"ignore": []})", R"({"entities": []})"},
        {"templates/box.json", R"({"name": "Box"})",
         R"({"entities": [{"template": "templates/box"}]})"},
        {"materials/Grey.json", R"({"color": [0.5, 0.5, 0.5, 1]})",
         R"({"entities": [{"components": [{"type": "MeshRenderer", "mesh": "box",
                                           "material": {"asset": "materials/Grey"}}]}]})"},
        {"anim/still.json",
         R"({"layers": [{"name": "Base", "initial": "Still", "states": [{"name": "Still"}]}]})",
         R"({"entities": [{"components": [{"type": "Animator",
                                           "controller": {"asset": "anim/still"}}]}]})"},
        {"teams/Red.json", R"({"team": "Red"})",
         R"({"entities": [{"components": [{"type": "TeamMaster",
                                           "teamInfo": {"asset": "teams/Red"}}]}]})"},
    };
    for (const AssetCase& c : cases) {
        // Without the NUL the same text must load and exit 0, which shows that the refusal in the
        // second pass comes from the NUL and not from the sample itself.
        for (const bool withNul : {false, true}) {
            // A new folder for each pass, so that a broken file from an earlier case cannot cause
            // the refusal.
            testing_support::TempDir assets;
            assets.Write("build.json", R"({"scenes": ["scenes/boot.json", "scenes/level.json"]})");
            assets.Write("scenes/boot.json", R"({"entities": []})");
            assets.Write("scenes/level.json", R"({"entities": []})");
            // For the build.json case this overwrites the build list just written. The length 7
            // counts the NUL and the six bytes of broken JSON after it; without a length the
            // string would be empty.
            assets.Write(c.file, withNul ? c.valid + std::string("\0{\"x\": ", 7) : c.valid);
            std::string args = "--assets " + ShellQuoted(assets.Path().string()) + " run";
            if (!c.scene.empty()) {
                args += " --scene " + ShellQuoted(dir.Write("scene.json", c.scene).string());
            }
            ThrongResult r = RunThrong(
                args + " --seconds 0 --data-dir " + ShellQuoted((dir.Path() / "data").string()),
                kStopAfterSeconds);
            // The NUL comes right after the valid text, so its column is that size plus 1:
            // {"ignore": []} has 14 bytes and gives column 15.
            const std::string message = "a NUL byte at line 1, column " +
                                        std::to_string(c.valid.size() + 1) +
                                        " (JSON text may not hold one)";
            if (!withNul) {
                EXPECT_EQ(r.code, 0) << c.file << " loads without the NUL byte\n" << r.out;
                continue;
            }
            EXPECT_EQ(r.code, 2) << c.file << "\n" << r.out;
            EXPECT_NE(r.out.find(c.file), std::string::npos) << c.file << "\n" << r.out;
            EXPECT_NE(r.out.find(message), std::string::npos) << c.file << "\n" << r.out;
        }
    }
}

}  // namespace
