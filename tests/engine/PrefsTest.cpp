#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/store/Prefs.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, int>>;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<fs::path> FilesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> Lines(const LogCapture& log, LogLevel level) {
    std::vector<std::string> lines;
    for (const LogEntry& e : log.Entries()) {
        if (e.level == level) {
            lines.push_back(e.text);
        }
    }
    return lines;
}

// Each test gets its own empty folder; `file` is the store's path inside it.
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name) {
            if (c == '/') {
                c = '-';
            }
        }
        dir =
            fs::temp_directory_path() / ("throng-prefs-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "prefs.json";
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    fs::path file;
};

TEST_F(PrefsTest, SavedValuesLoadBackSortedByKey) {
    fs::path nested = dir / "a" / "b" / "prefs.json";  // Save creates missing folders.
    {
        Prefs prefs(nested);
        prefs.SetInt("level", 3);
        prefs.SetInt("coins", -12);
        prefs.SetInt("max", INT_MAX);
        prefs.SetInt("min", INT_MIN);
        prefs.SetInt("level", 4);
        EXPECT_TRUE(prefs.Dirty());
        ASSERT_TRUE(prefs.Save());
        EXPECT_FALSE(prefs.Dirty());
        prefs.SetInt("level", 4);  // Same value: nothing to save.
        EXPECT_FALSE(prefs.Dirty());
    }
    LogCapture log;
    Prefs loaded(nested);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_FALSE(loaded.Dirty());
    EXPECT_EQ(loaded.Entries(),
              (Entries{{"coins", -12}, {"level", 4}, {"max", INT_MAX}, {"min", INT_MIN}}));
    EXPECT_EQ(FilesIn(nested.parent_path()), std::vector<fs::path>{nested});  // No leftovers.
}

TEST_F(PrefsTest, HandWrittenFileWithBoundaryValuesLoads) {
    WriteText(file, R"({"format":"throng-prefs","version":1,)"
                    R"("ints":{"max":2147483647,"min":-2147483648,"a key":0}})");
    LogCapture log;
    Prefs prefs(file);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(prefs.Entries(), (Entries{{"a key", 0}, {"max", INT_MAX}, {"min", INT_MIN}}));
}

TEST_F(PrefsTest, MissingFileIsAnEmptyStoreWithoutWarning) {
    LogCapture log;
    Prefs prefs(file);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_FALSE(prefs.HasKey("level"));
    EXPECT_EQ(prefs.GetInt("level"), 0);
    EXPECT_EQ(prefs.GetInt("level", 7), 7);
    prefs.SetInt("level", 2);
    EXPECT_TRUE(prefs.HasKey("level"));
    EXPECT_EQ(prefs.GetInt("level", 7), 2);
    EXPECT_FALSE(fs::exists(file));  // Nothing written before Save.
}

TEST_F(PrefsTest, DeleteKeyRemovesOnlyPresentKeysAndPersists) {
    {
        Prefs prefs(file);
        prefs.SetInt("keep", 1);
        prefs.SetInt("drop", 2);
        ASSERT_TRUE(prefs.Save());
        EXPECT_FALSE(prefs.DeleteKey("absent"));
        EXPECT_FALSE(prefs.Dirty());
        EXPECT_TRUE(prefs.DeleteKey("drop"));
        EXPECT_TRUE(prefs.Dirty());
        EXPECT_FALSE(prefs.HasKey("drop"));
        ASSERT_TRUE(prefs.Save());
    }
    EXPECT_EQ(Prefs(file).Entries(), (Entries{{"keep", 1}}));
}

TEST_F(PrefsTest, InvalidKeysAreRefusedWithAnError) {
    const std::string longest(Prefs::kMaxKeyLength, 'k');
    EXPECT_TRUE(Prefs::IsValidKey(longest));
    EXPECT_TRUE(Prefs::IsValidKey(" ~"));
    const std::vector<std::string> invalid = {
        "", longest + "k", "new\nline", "tab\t", std::string("nul\0", 4), "\x7f", "caf\xc3\xa9"};
    for (const std::string& key : invalid) {
        SCOPED_TRACE(testing::PrintToString(key));
        EXPECT_FALSE(Prefs::IsValidKey(key));
        LogCapture log;
        Prefs prefs(file);
        prefs.SetInt(key, 5);
        EXPECT_FALSE(prefs.HasKey(key));
        EXPECT_FALSE(prefs.Dirty());
        ASSERT_EQ(Lines(log, LogLevel::Error).size(), 1u);
        EXPECT_NE(Lines(log, LogLevel::Error)[0].find("invalid key"), std::string::npos);
    }
}

struct CorruptCase {
    const char* what;
    std::string content;
    const char* reason;  // Part of the warning.
};

TEST_F(PrefsTest, UnusableFilesAreKeptAsideWithAWarning) {
    const std::string head = R"({"format":"throng-prefs","version":1,"ints":)";
    const std::vector<CorruptCase> cases = {
        {"not JSON", "{\"format\": thr", "not valid JSON"},
        {"empty", "", "the file is empty"},
        {"torn save", head.substr(0, 30), "not valid JSON"},
        {"array at top", "[1, 2]", "the top level is array"},
        {"number at top", "42", "the top level is number"},
        {"other format", R"({"format":"other","version":1,"ints":{}})", "\"format\""},
        {"no version", R"({"format":"throng-prefs","ints":{}})", "\"version\""},
        {"newer version", R"({"format":"throng-prefs","version":2,"ints":{}})",
         "unsupported version 2"},
        {"ints not object", head + "[]}", "\"ints\""},
        {"extra member", head + R"({},"more":1})", "unexpected member \"more\""},
        {"float value", head + R"({"a":1.5}})", "the value of \"a\" is number, not an integer"},
        {"string value", head + R"({"a":"3"}})", "the value of \"a\" is string"},
        {"bool value", head + R"({"a":true}})", "the value of \"a\" is boolean"},
        {"too large", head + R"({"a":2147483648}})", "outside the 32-bit range"},
        {"too small", head + R"({"a":-2147483649}})", "outside the 32-bit range"},
        {"bad key", head + R"({"a\nb":1}})", "is not a valid key"},
    };
    for (const CorruptCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        WriteText(file, c.content);

        LogCapture log;
        Prefs prefs(file);
        EXPECT_TRUE(prefs.Entries().empty());
        auto warnings = Lines(log, LogLevel::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(file.string()), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(c.reason), std::string::npos) << warnings[0];

        // The bad file now lives under a new name, byte for byte.
        auto files = FilesIn(dir);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].filename().string().rfind("prefs.json.corrupt-", 0), 0u);
        EXPECT_EQ(ReadText(files[0]), c.content);

        // The store works as new, and the kept file stays.
        prefs.SetInt("level", 1);
        ASSERT_TRUE(prefs.Save());
        EXPECT_EQ(Prefs(file).Entries(), (Entries{{"level", 1}}));
        EXPECT_EQ(ReadText(files[0]), c.content);
    }
}

TEST_F(PrefsTest, KeepingAsideNeverReplacesAnEarlierKeptFile) {
    // Occupy the names this second and the next would get.
    long long now = static_cast<long long>(std::time(nullptr));
    std::vector<fs::path> earlier;
    for (long long t : {now, now + 1}) {
        fs::path p = dir / ("prefs.json.corrupt-" + std::to_string(t));
        WriteText(p, "earlier " + std::to_string(t));
        earlier.push_back(p);
    }
    WriteText(file, "{broken");
    LogCapture log;
    Prefs prefs(file);
    EXPECT_EQ(Lines(log, LogLevel::Warning).size(), 1u);
    auto files = FilesIn(dir);
    ASSERT_EQ(files.size(), 3u);
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        EXPECT_EQ(ReadText(earlier[i]), "earlier " + std::to_string(now + (long long)i));
    }
    int keptBroken = 0;
    for (const fs::path& p : files) {
        keptBroken += ReadText(p) == "{broken" ? 1 : 0;
    }
    EXPECT_EQ(keptBroken, 1);
}

TEST_F(PrefsTest, SaveIntoUnwritablePlaceFailsAndKeepsValues) {
    WriteText(dir / "plain-file", "x");
    fs::path underFile = dir / "plain-file" / "prefs.json";  // A file cannot hold a folder.
    LogCapture log;
    Prefs prefs(underFile);
    prefs.SetInt("level", 5);
    EXPECT_FALSE(prefs.Save());
    EXPECT_TRUE(prefs.Dirty());
    EXPECT_EQ(prefs.GetInt("level"), 5);
    auto errors = Lines(log, LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(underFile.string()), std::string::npos) << errors[0];
    EXPECT_EQ(ReadText(dir / "plain-file"), "x");
}

TEST_F(PrefsTest, FolderInThePlaceOfTheFileIsLeftAlone) {
    fs::create_directories(file / "inside");
    LogCapture log;
    Prefs prefs(file);
    EXPECT_EQ(Lines(log, LogLevel::Warning).size(), 1u);
    prefs.SetInt("level", 5);
    EXPECT_FALSE(prefs.Save());
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    EXPECT_EQ(FilesIn(dir), std::vector<fs::path>{file});  // No temporary file left behind.
}

// Two versions of different sizes, so a torn or partly overwritten file cannot pass for one.
Entries MakeVersion(int keys, int factor) {
    Entries entries;
    char key[32];
    for (int i = 0; i < keys; ++i) {
        std::snprintf(key, sizeof key, "key%05d-", i);
        entries.emplace_back(key + std::string(56, 'x'), i * factor);
    }
    return entries;
}

void Fill(Prefs& prefs, const Entries& version) {
    for (const auto& [key, value] : prefs.Entries()) {
        prefs.DeleteKey(key);
    }
    for (const auto& [key, value] : version) {
        prefs.SetInt(key, value);
    }
}

// Kills the child on every way out of the test, so a failed assertion leaves no saver behind.
struct ChildGuard {
    pid_t pid = -1;
    ~ChildGuard() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

TEST_F(PrefsTest, KillDuringSaveLeavesTheOldOrTheNewCompleteFile) {
    const Entries versionA = MakeVersion(1500, 1);
    const Entries versionB = MakeVersion(900, -7);
    {
        Prefs prefs(file);
        Fill(prefs, versionA);
        ASSERT_TRUE(prefs.Save());
    }
    // The child marks in shared memory whether it is inside Save, so the test can tell that
    // its kills really land there.
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* inSave = new (shared) std::atomic<int>(0);

    constexpr int kRounds = 40;
    int killedInSave = 0;
    int leftTemporary = 0;  // Kills after the new file was begun and before it took over.
    int sawA = 0;
    int sawB = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        inSave->store(0);
        ChildGuard child;
        child.pid = ::fork();
        ASSERT_GE(child.pid, 0);
        if (child.pid == 0) {
            ::close(ready[0]);
            Prefs prefs(file);
            for (int i = 0;; ++i) {
                Fill(prefs, i % 2 == 0 ? versionB : versionA);
                inSave->store(1);
                bool saved = prefs.Save();
                inSave->store(0);
                if (!saved) {
                    ::_exit(3);
                }
                if (i == 0) {
                    char c = 1;
                    (void)!::write(ready[1], &c, 1);
                }
            }
        }
        ::close(ready[1]);
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the saving child stopped early";
        ::close(ready[0]);
        // Spread the kills over about two fill-and-save cycles.
        ::usleep(static_cast<useconds_t>((round * 7919) % 50000));
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
        child.pid = -1;
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child exited with " << WEXITSTATUS(status);
        killedInSave += inSave->load();

        for (const fs::path& p : FilesIn(dir)) {
            if (p != file) {
                ++leftTemporary;
                fs::remove(p);
            }
        }
        LogCapture log;
        Prefs loaded(file);
        EXPECT_TRUE(log.Entries().empty());
        Entries entries = loaded.Entries();
        sawA += entries == versionA ? 1 : 0;
        sawB += entries == versionB ? 1 : 0;
        EXPECT_TRUE(entries == versionA || entries == versionB)
            << "holds " << entries.size() << " entries";
    }
    ::munmap(shared, sizeof(std::atomic<int>));
    EXPECT_EQ(sawA + sawB, kRounds);
    // Without kills inside Save this test would show nothing.
    EXPECT_GT(killedInSave, 0);
    RecordProperty("killedInSave", killedInSave);
    RecordProperty("leftTemporary", leftTemporary);
    RecordProperty("sawA", sawA);
    RecordProperty("sawB", sawB);
}

}  // namespace
}  // namespace engine
