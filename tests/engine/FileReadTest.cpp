// Reading the files the game takes in: regular files only, never past their limit, and never
// waiting on a FIFO.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "engine/core/FileRead.h"
#include "support/TempDir.h"

namespace {

constexpr engine::FileLimit kSmall{"test file", 16};

TEST(FileReadTest, ReadsARegularFileWithinItsLimit) {
    testing_support::TempDir dir;
    const std::string text("exactly sixteen\n", 16);
    std::string content;
    std::string why;
    ASSERT_TRUE(engine::ReadRegularFile(dir.Write("ok.txt", text), kSmall, content, why)) << why;
    EXPECT_EQ(content, text);
    ASSERT_TRUE(engine::ReadRegularFile(dir.Write("empty.txt", ""), kSmall, content, why)) << why;
    EXPECT_EQ(content, "");
}

TEST(FileReadTest, RefusesWhatIsNotARegularFileOrIsTooLong) {
    testing_support::TempDir dir;
    const std::string fifo = (dir.Path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    dir.Write("folder/inside.txt", "x");
    struct Case {
        std::string file;
        std::string reason;
    };
    const Case cases[] = {
        // Nobody ever writes to the FIFO: reading it would wait for ever.
        {fifo, "is a FIFO (a named pipe), not a regular file"},
        {"/dev/zero", "is a device, not a regular file"},
        {(dir.Path() / "folder").string(), "is a folder, not a file"},
        {(dir.Path() / "none.txt").string(), "cannot open the test file: No such file"},
        {dir.Write("long.txt", std::string(17, 'x')).string(),
         "is 17 bytes, more than the 16 bytes a test file may hold"},
        // Claims no size at all, and holds more than the limit.
        {"/proc/self/status", "grew past the 16 bytes a test file may hold while it was read"},
    };
    for (const Case& c : cases) {
        std::string content = "kept";
        std::string why;
        EXPECT_FALSE(engine::ReadRegularFile(c.file, kSmall, content, why)) << c.file;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.file << ": " << why;
        EXPECT_EQ(content, "kept") << c.file;
    }
}

TEST(FileReadTest, LimitsAreWrittenForMessages) {
    EXPECT_EQ(engine::ByteSize(engine::kSceneFileLimit.maxBytes), "8 MiB");
    EXPECT_EQ(engine::ByteSize(2048), "2 KiB");
    EXPECT_EQ(engine::ByteSize(100), "100 bytes");
}

}  // namespace
