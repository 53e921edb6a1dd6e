// The assets folder: paths never leave it, not even through a symbolic link, and every file is
// read within its kind's limits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine/assets/AssetStore.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class AssetStoreTest : public ::testing::Test {
protected:
    AssetStoreTest() {
        root = dir.Path() / "assets";
        dir.Write("assets/text/hello.txt", "hello");
        dir.Write("assets/templates/box.json", R"({"name": "Box"})");
        dir.Write("outside/secret.txt", "secret");
        dir.Write("outside/secret.json", R"({"name": "Secret"})");
    }
    testing_support::TempDir dir;
    fs::path root;
};

TEST_F(AssetStoreTest, ALinkThatLeadsOutOfTheFolderIsRefusedOneThatStaysInsideWorks) {
    fs::create_symlink(root / "text" / "hello.txt", root / "text" / "alias.txt");
    fs::create_directory_symlink(root / "templates", root / "more");
    fs::create_symlink("/etc/passwd", root / "text" / "passwd.txt");
    fs::create_symlink(dir.Path() / "outside" / "secret.txt", root / "text" / "secret.txt");
    fs::create_directory_symlink(dir.Path() / "outside", root / "text" / "out");
    // The whole folder reached through a link is still the folder.
    fs::create_directory_symlink(root, dir.Path() / "linked-assets");

    struct Case {
        fs::path store;
        std::string file;
        std::string content;  // empty: refused
    };
    const Case cases[] = {
        {root, "text/alias.txt", "hello"},
        {root, "more/box.json", R"({"name": "Box"})"},
        {dir.Path() / "linked-assets", "text/hello.txt", "hello"},
        {root, "text/passwd.txt", ""},
        {root, "text/secret.txt", ""},
        {root, "text/out/secret.txt", ""},
        {dir.Path() / "linked-assets", "text/out/secret.json", ""},
    };
    for (const Case& c : cases) {
        engine::AssetStore store(c.store);
        std::string content;
        std::string why;
        const bool read = store.ReadFile(c.file, content, why);
        if (c.content.empty()) {
            EXPECT_FALSE(read) << c.file << " was read: " << content;
            EXPECT_NE(why.find("\"" + c.file + "\" leads out of the assets folder"),
                      std::string::npos)
                << c.file << ": " << why;
            EXPECT_TRUE(content.empty()) << c.file;
        } else {
            EXPECT_TRUE(read) << c.file << ": " << why;
            EXPECT_EQ(content, c.content) << c.file;
        }
    }

    // Assets load through the same check.
    engine::AssetStore store(root);
    std::string why;
    EXPECT_NE(store.Get<engine::TextAsset>("text/alias", why), nullptr) << why;
    EXPECT_EQ(store.Get<engine::TextAsset>("text/secret", why), nullptr);
    EXPECT_NE(why.find("leads out of the assets folder"), std::string::npos) << why;
    EXPECT_EQ(store.Get<engine::Template>("text/out/secret", why), nullptr);
}

// A store that has read from its folder already (and resolved the folder's own place): links
// made in it afterwards are looked at like those that were there from the start.
TEST_F(AssetStoreTest, LinksMadeAfterTheFirstReadAreCheckedLikeTheOthers) {
    engine::AssetStore store(root);
    std::string content;
    std::string why;
    ASSERT_TRUE(store.ReadFile("text/hello.txt", content, why)) << why;

    // A file and a folder replaced by links out of the folder, and one that stays inside.
    fs::remove(root / "templates" / "box.json");
    fs::create_symlink(dir.Path() / "outside" / "secret.json", root / "templates" / "box.json");
    fs::rename(root / "text", root / "words");
    fs::create_directory_symlink(dir.Path() / "outside", root / "text");
    fs::create_directory_symlink(root / "words", root / "more");
    const std::string refused[] = {"templates/box.json", "text/secret.txt"};
    for (const std::string& file : refused) {
        content.clear();
        EXPECT_FALSE(store.ReadFile(file, content, why)) << file << " was read: " << content;
        EXPECT_NE(why.find("\"" + file + "\" leads out of the assets folder"), std::string::npos)
            << file << ": " << why;
    }
    EXPECT_TRUE(store.ReadFile("more/hello.txt", content, why)) << why;
    EXPECT_EQ(content, "hello");
    // A part that is missing, or a file where a folder should be, is a missing file.
    for (const std::string file : {"words/none/hello.txt", "words/hello.txt/more.txt"}) {
        EXPECT_FALSE(store.ReadFile(file, content, why)) << file;
        EXPECT_NE(why.find("missing file \"" + file + "\""), std::string::npos) << why;
    }
}

// A root that is missing at the first read is looked for again at the next.
TEST_F(AssetStoreTest, ARootMissingAtFirstIsFoundOnceItIsThere) {
    engine::AssetStore store(dir.Path() / "later");
    std::string content;
    std::string why;
    EXPECT_FALSE(store.ReadFile("text/hello.txt", content, why));
    EXPECT_NE(why.find("cannot be found"), std::string::npos) << why;
    dir.Write("later/text/hello.txt", "hi");
    EXPECT_TRUE(store.ReadFile("text/hello.txt", content, why)) << why;
    EXPECT_EQ(content, "hi");
}

TEST_F(AssetStoreTest, FilesThatAreNotRegularOrTooLongAreRefusedWithTheirReason) {
    ASSERT_EQ(::mkfifo((root / "text" / "pipe.txt").c_str(), 0600), 0);
    fs::create_directories(root / "templates" / "folder.json");
    dir.Write("assets/text/long.txt", std::string(engine::kTextFileLimit.maxBytes + 1, 'x'));
    engine::AssetStore store(root);
    struct Case {
        std::string file;
        std::string reason;
    };
    const Case cases[] = {
        {"text/pipe.txt", "\"text/pipe.txt\" is a FIFO (a named pipe), not a regular file"},
        {"templates/folder.json", "\"templates/folder.json\" is a folder, not a file"},
        {"text/none.txt", "missing file \"text/none.txt\""},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(store.Exists(c.file) || c.file == "text/none.txt") << c.file;
        std::string content;
        std::string why;
        EXPECT_FALSE(store.ReadFile(c.file, content, why)) << c.file;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.file << ": " << why;
    }
    // Each kind of asset has its own limit: text one of 1 MiB.
    std::string why;
    EXPECT_EQ(store.Get<engine::TextAsset>("text/long", why), nullptr);
    EXPECT_NE(why.find("\"text/long.txt\" is 1048577 bytes, more than the 1 MiB a text file"),
              std::string::npos)
        << why;
    dir.Write("assets/text/full.txt", std::string(engine::kTextFileLimit.maxBytes, 'x'));
    EXPECT_NE(store.Get<engine::TextAsset>("text/full", why), nullptr) << why;
}

// An asset kind whose loader reads a value the library cannot give.
struct Odd {
    int n = 0;
};

TEST_F(AssetStoreTest, AnExceptionOfTheJsonLibraryInAKindsLoaderIsItsError) {
    dir.Write("assets/odd/one.json", R"({"n": "one"})");
    engine::AssetStore store(root);
    store.RegisterKind<Odd>("odd", ".json",
                            [](const std::string&, const std::string& content, std::string&) {
                                auto odd = std::make_unique<Odd>();
                                odd->n = nlohmann::json::parse(content).at("n").get<int>();
                                return odd;
                            });
    std::string why;
    EXPECT_EQ(store.Get<Odd>("odd/one", why), nullptr);
    EXPECT_EQ(why, "odd/one.json: type must be number, but is string") << why;
}

}  // namespace
