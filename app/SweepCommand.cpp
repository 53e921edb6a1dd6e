#include "app/SweepCommand.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#if !defined(__EMSCRIPTEN__)
#include <spawn.h>
#endif

#include "app/SweepReport.h"
#include "engine/core/NumberText.h"
#include "engine/services/DataDir.h"
#include "engine/store/Prefs.h"

extern char** environ;

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr int kBadInput = 2;

// The sweep's own pieces: a native build starts a process per game, the browser's has none.
#if !defined(__EMSCRIPTEN__)

// A game waiting, running or done, and where its files go.
struct Task {
    SweepGame game;
    fs::path dataDir;  // the game's own data folder (its stored "level" set before it starts)
    fs::path summary;  // its standard output: the run's summary
    fs::path errors;   // its standard error
};

// The result and time of a run's summary; false when the text is no summary of a level.
bool ReadSummary(const fs::path& file, SweepGame& game) {
    std::ifstream in(file);
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.contains("levels") || !j["levels"].is_array() ||
        j["levels"].empty()) {
        return false;
    }
    const nlohmann::json& level = j["levels"][0];
    if (!level.contains("result") || !level["result"].is_string() || !level.contains("seconds") ||
        !level["seconds"].is_number()) {
        return false;
    }
    game.result = level["result"].get<std::string>();
    game.seconds = level["seconds"].get<double>();
    return game.result == "won" || game.result == "lost" || game.result == "timeout";
}

// Starts `throng run` for one game with its output in the task's files; the process id, or -1
// with `why`.
pid_t StartGame(const SweepOptions& o, const Task& t, std::string& why) {
    const std::string program = o.program.empty() ? "/proc/self/exe" : o.program;
    const std::vector<std::string> args = {"throng",      "--assets",
                                           o.assets,      "run",
                                           "--data-dir",  t.dataDir.string(),
                                           "--autopilot", AutopilotKindName(o.autopilot),
                                           "--summary",   "--quiet",
                                           "--seconds",   engine::ShortestText(o.seconds),
                                           "--seed",      std::to_string(t.game.seed)};
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, t.summary.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&files, 2, t.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) {
        why = std::strerror(rc);
        return -1;
    }
    return pid;
}

// Stores the game's level in its fresh data folder, as `throng prefs set level N` does.
bool PrepareGame(const Task& t, std::string& why) {
    std::error_code ec;
    fs::create_directories(t.dataDir, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    engine::Prefs store(t.dataDir / "prefs.json");
    store.SetInt("level", t.game.level);
    if (!store.Save()) {
        why = "the store could not be saved";
        return false;
    }
    return true;
}

// A game that could not be played: an error, with the reason beside its summary.
void Failed(Task& t, const std::string& why) {
    t.game.result = "error";
    t.game.seconds.reset();
    std::ofstream(t.errors, std::ios::app) << "throng sweep: " << why << "\n";
}

// A finished game's result from its summary; an error (its standard error kept beside the
// summary when the summaries are kept) when the run gave none.
void Finish(Task& t, int status, bool keep) {
    const bool ran = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
    if (!ran || !ReadSummary(t.summary, t.game)) {
        t.game.result = "error";
        t.game.seconds.reset();
        if (keep) {
            std::error_code ec;
            fs::copy_file(t.errors, fs::path(t.summary.string() + ".stderr"),
                          fs::copy_options::overwrite_existing, ec);
        }
    }
    std::error_code ec;
    fs::remove_all(t.dataDir, ec);
}

// A fresh folder for the games' data folders; empty with `why` when none can be made.
fs::path MakeWorkDir(std::string& why) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        base = ".";
    }
    std::string name = (base / "throng-sweep.XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) {
        why = std::strerror(errno);
        return {};
    }
    return name;
}

bool WriteFile(const fs::path& file, const std::string& text, std::ostream& err) {
    std::ofstream f(file, std::ios::binary);
    f << text;
    f.close();
    if (!f) {
        err << "throng sweep: cannot write " << file.string() << "\n";
        return false;
    }
    return true;
}

#endif  // !defined(__EMSCRIPTEN__)

}  // namespace

int DefaultSweepJobs() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min<unsigned>(n, kMaxSweepJobs));
}

int RunSweep(const SweepOptions& o, std::ostream& out, std::ostream& err) {
#if defined(__EMSCRIPTEN__)
    (void)o;
    (void)out;
    err << "throng sweep: needs a native build (it starts a process per game)\n";
    return kBadInput;
#else
    if (o.firstLevel < 1 || o.firstLevel > o.lastLevel || o.firstSeed > o.lastSeed || o.jobs < 1 ||
        o.jobs > kMaxSweepJobs) {
        err << "throng sweep: bad options (levels, seeds or jobs out of range)\n";
        return kBadInput;
    }
    const uint64_t levelCount = o.lastLevel - o.firstLevel + 1;
    const uint64_t seedSpan = o.lastSeed - o.firstSeed;  // one less than the seeds
    if (seedSpan >= kMaxSweepGames || levelCount * (seedSpan + 1) > kMaxSweepGames) {
        err << "throng sweep: --levels and --seeds give more than " << kMaxSweepGames << " games\n";
        return kBadInput;
    }
    const bool keep = !o.outDir.empty();
    const fs::path outDir = o.outDir;
    if (keep) {
        std::string why;
        if (!engine::PrepareDataDir(outDir / "summaries", why)) {
            err << "throng sweep: cannot write the results into --out " << outDir.string() << ": "
                << why << "\n";
            return kBadInput;
        }
    }
    std::string why;
    const fs::path work = MakeWorkDir(why);
    if (work.empty()) {
        err << "throng sweep: cannot make a folder for the games' data: " << why << "\n";
        return kBadInput;
    }

    std::vector<Task> tasks;
    for (uint64_t level = o.firstLevel; level <= o.lastLevel; ++level) {
        for (uint64_t seed = o.firstSeed;; ++seed) {
            Task t;
            t.game.level = static_cast<int>(level);
            t.game.seed = seed;
            const std::string name =
                "level" + std::to_string(level) + "-seed" + std::to_string(seed);
            t.dataDir = work / name;
            t.summary = keep ? outDir / "summaries" / (name + ".json") : work / (name + ".json");
            t.errors = work / (name + ".stderr");
            tasks.push_back(std::move(t));
            if (seed == o.lastSeed) {
                break;  // the last seed may be the largest number there is
            }
        }
    }

    // A game's data folder is made and its stored level saved (two waits for the disk) on a
    // thread of its own, up to `jobs` games ahead of the one started next: the loop that starts
    // and reaps the games would otherwise wait for the disk once per game, and with many jobs
    // those waits, one after the other, leave processors idle. Each preparation touches only its
    // own task's folder; the files it opens are closed on exec, so no game inherits them.
    std::vector<std::future<std::string> > prepared(tasks.size());
    size_t ahead = 0;  // tasks whose preparation has been started
    auto prepareAhead = [&](size_t upTo) {
        for (; ahead < std::min(upTo, tasks.size()); ++ahead) {
            auto prepare = [&t = tasks[ahead]] {
                std::string why;
                return PrepareGame(t, why) ? std::string() : (why.empty() ? "failed" : why);
            };
            try {
                prepared[ahead] = std::async(std::launch::async, prepare);
            } catch (const std::system_error&) {
                // No thread to be had: the game is prepared when it starts, as before.
                prepared[ahead] = std::async(std::launch::deferred, prepare);
            }
        }
    };
    std::map<pid_t, size_t> running;
    size_t next = 0;
    while (next < tasks.size() || !running.empty()) {
        while (next < tasks.size() && running.size() < static_cast<size_t>(o.jobs)) {
            prepareAhead(next + 1 + static_cast<size_t>(o.jobs));
            Task& t = tasks[next];
            std::string failure = prepared[next++].get();
            pid_t pid = -1;
            if (failure.empty()) {
                pid = StartGame(o, t, failure);
            }
            if (pid < 0) {
                Failed(t, failure);
                Finish(t, -1, keep);
                continue;
            }
            running[pid] = next - 1;
        }
        if (running.empty()) {
            continue;
        }
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;  // no children left: nothing more will finish
        }
        const auto it = running.find(pid);
        if (it != running.end()) {
            Finish(tasks[it->second], status, keep);
            running.erase(it);
        }
    }
    std::error_code ec;
    fs::remove_all(work, ec);

    std::vector<SweepGame> games;
    for (const Task& t : tasks) {
        games.push_back(t.game);
    }
    const std::vector<LevelTally> levels = TallyLevels(games);
    std::ostringstream table;
    WriteSweepTable(levels, table);
    out << table.str();
    bool stuck = false;
    for (const SweepGame& g : games) {
        if (g.result == "timeout" || g.result == "error") {
            out << g.result << " level " << g.level << " seed " << g.seed << "\n";
            stuck = true;
        }
    }
    if (keep) {
        std::ostringstream csv;
        WriteSweepCsv(games, csv);
        std::ostringstream svg;
        WriteSweepSvg(levels,
                      "throng sweep: " + std::string(AutopilotKindName(o.autopilot)) +
                          " autopilot, seeds " + std::to_string(o.firstSeed) + "-" +
                          std::to_string(o.lastSeed),
                      svg);
        if (!WriteFile(outDir / "results.csv", csv.str(), err) ||
            !WriteFile(outDir / "table.txt", table.str(), err) ||
            !WriteFile(outDir / "sweep.svg", svg.str(), err)) {
            return kBadInput;
        }
        out << "results: " << (outDir / "results.csv").string() << ", "
            << (outDir / "sweep.svg").string() << ", summaries: " << (outDir / "summaries").string()
            << "/\n";
    }
    return stuck ? 1 : 0;
#endif
}

}  // namespace app
