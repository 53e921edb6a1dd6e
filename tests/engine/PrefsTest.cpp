#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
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

// Every file in `dir` but the savers' lock file, which stays once made.
std::vector<fs::path> FilesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".lock") {
            files.push_back(e.path());
        }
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
    EXPECT_EQ(ReadText(nested.string() + ".lock"), "") << "the lock file holds nothing";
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

struct NotRegularCase {
    const char* what;
    void (*make)(const fs::path& file, const fs::path& dir);
    const char* kind;  // Part of the warning and of the error.
};

TEST_F(PrefsTest, PipesAndDevicesInThePlaceOfTheFileAreNeverReadNorReplaced) {
    const std::vector<NotRegularCase> cases = {
        {"a named pipe", [](const fs::path& f, const fs::path&) { ::mkfifo(f.c_str(), 0644); },
         "a named pipe (FIFO)"},
        {"a link to a named pipe",
         [](const fs::path& f, const fs::path& d) {
             ::mkfifo((d / "pipe").c_str(), 0644);
             fs::create_symlink(d / "pipe", f);
         },
         "a named pipe (FIFO)"},
        // Reading it would never end.
        {"a link to /dev/zero",
         [](const fs::path& f, const fs::path&) { fs::create_symlink("/dev/zero", f); },
         "a device"},
    };
    for (const NotRegularCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.make(file, dir);
        const fs::file_status before = fs::symlink_status(file);

        LogCapture log;
        Prefs prefs(file);  // A pipe with no writer would block a plain read here.
        EXPECT_TRUE(prefs.Entries().empty());
        auto warnings = Lines(log, LogLevel::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.kind), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("left alone"), std::string::npos) << warnings[0];

        prefs.SetInt("level", 5);
        EXPECT_FALSE(prefs.Save());
        EXPECT_FALSE(prefs.Save());
        auto errors = Lines(log, LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << "a run of failed saves is reported once";
        EXPECT_NE(errors[0].find(c.kind), std::string::npos) << errors[0];
        EXPECT_NE(prefs.SaveFailure().find(c.kind), std::string::npos);
        EXPECT_TRUE(prefs.Dirty());
        EXPECT_EQ(prefs.GetInt("level"), 5);
        EXPECT_EQ(fs::symlink_status(file).type(), before.type()) << "never replaced";
        for (const fs::path& p : FilesIn(dir)) {
            EXPECT_TRUE(p == file || p.filename() == "pipe") << "left behind: " << p;
        }

        // Once it is gone, the next save works and says so.
        fs::remove(file);
        EXPECT_TRUE(prefs.Save());
        EXPECT_TRUE(prefs.SaveFailure().empty());
        EXPECT_TRUE(log.ContainsPart(LogLevel::Info, "saved " + file.string() + " again"));
        EXPECT_EQ(Prefs(file).Entries(), (Entries{{"level", 5}}));
    }
}

// A valid store padded with spaces to `bytes` bytes.
std::string PaddedStore(std::size_t bytes) {
    std::string text = R"({"format":"throng-prefs","version":1,"ints":{"level":3}})";
    text.insert(text.size() - 1, bytes - text.size(), ' ');
    return text;
}

TEST_F(PrefsTest, FileOverTheSizeLimitIsKeptAsideAndNoSaveWritesOne) {
    WriteText(file, PaddedStore(Prefs::kMaxFileBytes));
    EXPECT_EQ(Prefs(file).GetInt("level"), 3) << "a file of exactly the limit is read";

    const std::string big = PaddedStore(Prefs::kMaxFileBytes + 1);
    WriteText(file, big);
    {
        LogCapture log;
        Prefs prefs(file);
        EXPECT_TRUE(prefs.Entries().empty());
        auto warnings = Lines(log, LogLevel::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("larger than the limit of 1048576 bytes"), std::string::npos)
            << warnings[0];
        auto files = FilesIn(dir);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].filename().string().rfind("prefs.json.corrupt-", 0), 0u);
        EXPECT_EQ(ReadText(files[0]), big);
        fs::remove(files[0]);
    }

    // Keys of the longest length, more than fit: the save is refused and the file stays.
    Prefs prefs(file);
    prefs.SetInt("level", 1);
    ASSERT_TRUE(prefs.Save());
    const std::string saved = ReadText(file);
    char prefix[16];
    for (int i = 0; i < 8000; ++i) {
        std::snprintf(prefix, sizeof prefix, "%06d", i);
        prefs.SetInt(prefix + std::string(Prefs::kMaxKeyLength - 6, 'k'), i);
    }
    LogCapture log;
    EXPECT_FALSE(prefs.Save());
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "more than the limit of 1048576"));
    EXPECT_EQ(ReadText(file), saved);
}

TEST_F(PrefsTest, SaveWritesItsOwnChangesOnTopOfWhatOtherStoresSaved) {
    {
        Prefs seed(file);
        seed.SetInt("shared", 1);
        seed.SetInt("gone", 2);
        ASSERT_TRUE(seed.Save());
    }
    Prefs a(file);
    Prefs b(file);
    a.SetInt("a", 10);
    a.SetInt("shared", 11);
    ASSERT_TRUE(a.Save());
    b.SetInt("b", 20);
    EXPECT_TRUE(b.DeleteKey("gone"));
    ASSERT_TRUE(b.Save());
    EXPECT_EQ(b.Entries(), (Entries{{"a", 10}, {"b", 20}, {"shared", 11}}))
        << "after a save the store holds the file's values";
    // `a` still holds "gone" in memory, but it did not change it: the deletion stands.
    a.SetInt("a", 12);
    ASSERT_TRUE(a.Save());
    EXPECT_EQ(Prefs(file).Entries(), (Entries{{"a", 12}, {"b", 20}, {"shared", 11}}));
    // The last saver of a key wins.
    b.SetInt("shared", 21);
    ASSERT_TRUE(b.Save());
    EXPECT_EQ(Prefs(file).GetInt("shared"), 21);
}

TEST_F(PrefsTest, FileSpoiledAfterLoadingIsKeptAsideByTheNextSave) {
    Prefs prefs(file);
    prefs.SetInt("a", 1);
    prefs.SetInt("b", 2);
    ASSERT_TRUE(prefs.Save());
    WriteText(file, "{\"format\": \"thr");  // Spoiled by hand or by a failing disk.
    prefs.SetInt("c", 3);
    LogCapture log;
    ASSERT_TRUE(prefs.Save());
    auto warnings = Lines(log, LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("kept it as"), std::string::npos) << warnings[0];
    EXPECT_EQ(Prefs(file).Entries(), (Entries{{"a", 1}, {"b", 2}, {"c", 3}}))
        << "what the store held, not only its latest change";
    auto files = FilesIn(dir);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(ReadText(files[0] == file ? files[1] : files[0]), "{\"format\": \"thr");
}

TEST_F(PrefsTest, SaveOnWriteSavesEachChangeAtOnce) {
    Prefs prefs(file);
    prefs.SetSaveOnWrite(true);
    prefs.SetInt("level", 2);
    EXPECT_FALSE(prefs.Dirty());
    EXPECT_EQ(Prefs(file).Entries(), (Entries{{"level", 2}}));
    prefs.SetInt("Tutorial", 1);
    EXPECT_TRUE(prefs.DeleteKey("level"));
    EXPECT_EQ(Prefs(file).Entries(), (Entries{{"Tutorial", 1}}));

    // A write of the value a key holds, and a save with nothing changed, write nothing.
    const std::string other = R"({"format":"throng-prefs","version":1,"ints":{"Tutorial":1}})";
    WriteText(file, other);
    prefs.SetInt("Tutorial", 1);
    EXPECT_TRUE(prefs.Save());
    EXPECT_EQ(ReadText(file), other);
}

// The hook sees the file as saved, once per save that wrote it: never for a write that changed
// nothing, nor for a save that failed (until one works again).
TEST_F(PrefsTest, AfterSaveHookRunsOnceForEachSaveThatWroteTheFile) {
    std::vector<std::string> seen;  // the file's content each time the hook ran
    auto Watch = [&seen](Prefs& prefs) {
        prefs.SetAfterSave([&seen, &prefs] { seen.push_back(ReadText(prefs.File())); });
    };
    Prefs prefs(file);
    prefs.SetSaveOnWrite(true);
    Watch(prefs);
    prefs.SetInt("level", 2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], ReadText(file));
    EXPECT_NE(seen[0].find("\"level\": 2"), std::string::npos) << seen[0];
    prefs.SetInt("level", 2);
    EXPECT_TRUE(prefs.Save());
    EXPECT_EQ(seen.size(), 1u);
    prefs.SetInt("level", 3);
    EXPECT_EQ(seen.size(), 2u);

    WriteText(dir / "plain-file", "x");
    LogCapture log;
    Prefs blocked(dir / "plain-file" / "prefs.json");  // A file cannot hold a folder.
    seen.clear();
    Watch(blocked);
    blocked.SetInt("level", 5);
    EXPECT_FALSE(blocked.Save());
    EXPECT_TRUE(seen.empty());
}

TEST_F(PrefsTest, TemporaryFilesOfAKilledSaverGoAtTheNextSave) {
    WriteText(dir / "prefs.json.tmp-1-1", "{\"format\": \"thro");
    WriteText(dir / "prefs.json.tmp", "an older saver's, not ours");
    Prefs prefs(file);
    prefs.SetInt("level", 1);
    ASSERT_TRUE(prefs.Save());
    EXPECT_EQ(FilesIn(dir), (std::vector<fs::path>{file, dir / "prefs.json.tmp"}));
}

TEST_F(PrefsTest, LinksPlantedInTheFolderAreNotFollowed) {
    const fs::path victim = dir / "victim";
    const std::string victimText = "keep me\n";
    WriteText(victim, victimText);
    // Every temporary name this process could pick next, the old fixed one, and a store
    // file that is itself a link.
    for (int n = 1; n <= 200; ++n) {
        fs::create_symlink(victim, dir / ("prefs.json.tmp-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(n)));
    }
    fs::create_symlink(victim, dir / "prefs.json.tmp");
    {
        Prefs prefs(file);
        prefs.SetInt("level", 4);
        ASSERT_TRUE(prefs.Save());
        EXPECT_EQ(Prefs(file).GetInt("level"), 4);
    }
    EXPECT_EQ(ReadText(victim), victimText);
    EXPECT_FALSE(fs::is_symlink(file));

    // A lock file that is a link: no save, and the victim stays as it was.
    fs::remove(dir / "prefs.json.lock");
    fs::create_symlink(victim, dir / "prefs.json.lock");
    LogCapture log;
    Prefs prefs(file);
    prefs.SetInt("level", 5);
    EXPECT_FALSE(prefs.Save());
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "prefs.json.lock"));
    EXPECT_EQ(ReadText(victim), victimText);
    EXPECT_EQ(Prefs(file).GetInt("level"), 4);
}

// A program that hangs while it holds the store's lock (or a user's `flock` in a shell) must not
// freeze the game: the save gives up after its wait, keeps the value in memory, and the next save
// after the lock is free writes it.
TEST_F(PrefsTest, ALockHeldTooLongFailsTheSaveInsteadOfWaitingForever) {
    Prefs prefs(file);
    prefs.SetInt("level", 3);
    ASSERT_TRUE(prefs.Save());
    // flock locks belong to one opening of the file: this second opening conflicts with the
    // store's own as another process's would.
    const int holder = ::open((dir / "prefs.json.lock").c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    LogCapture log;
    prefs.SetInt("level", 4);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(prefs.Save());
    EXPECT_GE(std::chrono::steady_clock::now() - start, Prefs::kLockWait);
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "another program has held the lock"));
    EXPECT_EQ(prefs.GetInt("level"), 4);
    EXPECT_EQ(Prefs(file).GetInt("level"), 3);

    ::close(holder);
    EXPECT_TRUE(prefs.Save());
    EXPECT_EQ(Prefs(file).GetInt("level"), 4);
}

// Several processes save one store at once, each its own keys, over and over: the way two
// `throng prefs set` or the game and a tool share the data folder.
TEST_F(PrefsTest, RacingWritersLoseNoAcknowledgedWrite) {
    {
        Prefs seed(file);
        seed.SetInt("untouched", 42);
        ASSERT_TRUE(seed.Save());
    }
    constexpr int kWriters = 6;
    constexpr int kRounds = 30;
    // acked[w]: how many of writer w's rounds a save has confirmed.
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>) * kWriters, PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* acked = static_cast<std::atomic<int>*>(shared);
    for (int w = 0; w < kWriters; ++w) {
        new (&acked[w]) std::atomic<int>(0);
    }
    std::vector<ChildGuard> children(kWriters);
    for (int w = 0; w < kWriters; ++w) {
        children[w].pid = ::fork();
        ASSERT_GE(children[w].pid, 0);
        if (children[w].pid != 0) {
            continue;
        }
        const std::string me = "w" + std::to_string(w);
        // Even writers keep one store that saves each write (the game); odd ones open the
        // store for each change and save it (a `throng prefs set`).
        std::optional<Prefs> kept;
        if (w % 2 == 0) {
            kept.emplace(file);
            kept->SetSaveOnWrite(true);
        }
        for (int r = 0; r < kRounds; ++r) {
            std::optional<Prefs> once;
            Prefs& prefs = kept ? *kept : once.emplace(file);
            prefs.SetInt(me + "-r" + std::to_string(r), r);
            prefs.SetInt(me + "-last", r);
            prefs.SetInt(me + "-scratch", r);
            prefs.DeleteKey(me + "-scratch");
            if (!prefs.Save() || prefs.Dirty()) {
                ::_exit(3);
            }
            acked[w].store(r + 1);
        }
        ::_exit(0);
    }
    // Meanwhile the file is always one whole store with the key nobody writes.
    int reads = 0;
    for (bool running = true; running; ++reads) {
        running = false;
        for (int w = 0; w < kWriters; ++w) {
            running = running || acked[w].load() < kRounds;
        }
        int before[kWriters];
        for (int w = 0; w < kWriters; ++w) {
            before[w] = acked[w].load();
        }
        const std::string text = ReadText(file);
        nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << "read " << reads << ": " << text.substr(0, 200);
        ASSERT_EQ(doc["format"], "throng-prefs");
        ASSERT_EQ(doc["ints"]["untouched"], 42) << "read " << reads;
        // Whatever a save had confirmed before this read is in it.
        for (int w = 0; w < kWriters; ++w) {
            for (int r = 0; r < before[w]; ++r) {
                const std::string key = "w" + std::to_string(w) + "-r" + std::to_string(r);
                ASSERT_EQ(doc["ints"].value(key, -1), r) << "read " << reads << ": " << key;
            }
        }
        if (!running) {
            break;
        }
        for (int w = 0; w < kWriters; ++w) {
            int status = 0;
            if (children[w].pid > 0 && ::waitpid(children[w].pid, &status, WNOHANG) > 0) {
                children[w].pid = -1;
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    << "writer " << w << " could not save";
            }
        }
    }
    for (int w = 0; w < kWriters; ++w) {
        if (children[w].pid > 0) {
            int status = 0;
            ASSERT_EQ(::waitpid(children[w].pid, &status, 0), children[w].pid);
            children[w].pid = -1;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "writer " << w << " could not save";
        }
    }
    LogCapture log;
    Prefs loaded(file);
    EXPECT_TRUE(log.Entries().empty());
    Entries expected{{"untouched", 42}};
    for (int w = 0; w < kWriters; ++w) {
        EXPECT_EQ(acked[w].load(), kRounds);
        const std::string me = "w" + std::to_string(w);
        expected.emplace_back(me + "-last", kRounds - 1);
        for (int r = 0; r < kRounds; ++r) {
            expected.emplace_back(me + "-r" + std::to_string(r), r);
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(loaded.Entries(), expected);
    EXPECT_EQ(FilesIn(dir), std::vector<fs::path>{file}) << "no temporary file left";
    ::munmap(shared, sizeof(std::atomic<int>) * kWriters);
    RecordProperty("reads", reads);
}

}  // namespace
}  // namespace engine
