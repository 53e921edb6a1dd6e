/*
 * Turns the command line into one filled options struct and hands it to the code that runs the
 * command, whose result becomes the exit status. Options are declared first, bound to locals of
 * RunCli that hold the defaults; CLI11 then parses into them. Numbers, ranges and the bot name
 * arrive as text and are converted in a second pass, after the parse or while a leftover argument
 * is being reported. Failures along the way write a message to standard error and return 2 before
 * any command starts.
 */
#include "app/Cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/ArgNumbers.h"
#include "app/AutopilotKind.h"
#include "app/HeadlessRun.h"
#include "app/PlayCommand.h"
#include "app/PrefsCommand.h"
#include "app/SweepCommand.h"
#include "engine/core/NumberText.h"
#include "engine/core/Quote.h"

namespace app {

namespace {

// Exit status shared by the argument errors found here; the help texts below promise the same
// number, so the two must change together.
constexpr int kBadInput = 2;

// The build may define the macro to set a folder; otherwise the relative "assets" depends on the
// directory the program is started from.
std::filesystem::path DefaultAssets() {
#ifdef THRONG_DEFAULT_ASSETS
    return THRONG_DEFAULT_ASSETS;
#else
    return "assets";
#endif
}

// Shown at the end of every message about the arguments.
constexpr const char* kHelpHint = "Run with --help for more information.";

// A number option, taken as text so that the whole text can be checked after the parse (CLI11
// alone takes " 2", "0x10" and "1e3", and an empty text as 0). `text` starts as the default.
struct NumberArg {
    // Serves both to register the option and to name it in the error message, so it includes the
    // leading dashes.
    const char* option;
    std::string text;
};

// CLI11 keeps a reference to `arg.text`, so `arg` must outlive the parse. The default shown in the
// help is captured here, which means the text has to be filled in before this call.
CLI::Option* AddNumber(CLI::App* cmd, NumberArg& arg, const std::string& help,
                       const std::string& typeName) {
    return cmd->add_option(arg.option, arg.text, help)->type_name(typeName)->capture_default_str();
}

// Quoting the text makes an empty or blank value visible in the message.
void BadNumber(const char* command, const NumberArg& arg, const std::string& expected,
               std::ostream& err) {
    err << "throng " << command << ": " << arg.option << " must be " << expected << " (got "
        << engine::Quote(arg.text) << ")\n"
        << kHelpHint << "\n";
}

// A whole number from `min` to `max` into `out`; a message on `err` if it is not.
template <typename T>
bool ReadWhole(const char* command, const NumberArg& arg, T min, T max, T& out, std::ostream& err) {
    // The bounds are widened to uint64_t for the comparison, so `min` and `max` must not be
    // negative: a minimum of -1 would become the largest 64-bit value and refuse nearly
    // everything.
    static_assert(std::is_integral_v<T>);
    uint64_t value = 0;
    // The parser enforces the upper bound and the second test the lower one. `--levels 0` parses
    // as 0, then fails against the minimum of 1, and `out` keeps its old value.
    if (ParseWholeNumber(arg.text, static_cast<uint64_t>(max), value) &&
        value >= static_cast<uint64_t>(min)) {
        out = static_cast<T>(value);
        return true;
    }
    BadNumber(command, arg,
              "a whole number from " + std::to_string(min) + " to " + std::to_string(max), err);
    return false;
}

bool ReadSeconds(const char* command, const NumberArg& arg, double max, double& out,
                 std::ostream& err) {
    // The lower bound needs no test of its own here; the accepted range is the one the message
    // below spells out.
    if (ParseDecimal(arg.text, max, out)) {
        return true;
    }
    BadNumber(command, arg,
              "a number of seconds from 0 to " + engine::ShortestText(max) + ", such as 90 or 2.5",
              err);
    return false;
}

// `--autopilot` with an optional bot name: given alone it means the strong bot.
struct AutopilotArg {
    // Null until AddAutopilot has run. Its count tells "not given" from "given without a name",
    // which `names` alone cannot do.
    CLI::Option* option = nullptr;
    // A list rather than one string because the name may be absent; the last entry is the one
    // read.
    std::vector<std::string> names;
};

// Zero or one value is accepted after the option. As with AddNumber, `arg` is bound by reference
// and must live until the values have been read.
CLI::Option* AddAutopilot(CLI::App* cmd, AutopilotArg& arg, const std::string& help) {
    arg.option =
        cmd->add_option("--autopilot", arg.names, help)->expected(0, 1)->type_name("[KIND]");
    return arg.option;
}

// Whether the bot named (if any) is known; sets `on` and `kind` when the option was given.
bool ReadAutopilot(const char* command, const AutopilotArg& arg, bool& on, AutopilotKind& kind,
                   std::ostream& err) {
    // Not given: `on` and `kind` keep whatever defaults the caller's options hold.
    if (arg.option == nullptr || arg.option->count() == 0) {
        return true;
    }
    on = true;
    // Set before the name is looked at, so a bare `--autopilot` means strong even if the caller's
    // default were another kind.
    kind = AutopilotKind::Strong;
    if (arg.names.empty() || arg.names.back().empty()) {
        return true;
    }
    if (ParseAutopilotKind(arg.names.back(), kind)) {
        return true;
    }
    // By now `on` and `kind` have already been changed, so a caller must stop on false instead of
    // using them.
    err << "throng " << command << ": --autopilot takes " << AutopilotKindNames() << " (got "
        << engine::Quote(arg.names.back()) << ")\n"
        << kHelpHint << "\n";
    return false;
}

// A "N" or "FIRST-LAST" range of whole numbers from `min` to `max` into `first` and `last`.
bool ReadRange(const char* command, const NumberArg& arg, uint64_t min, uint64_t max,
               uint64_t& first, uint64_t& last, std::ostream& err) {
    // For the sweep's default levels "1-5" this gives `first` 1 and `last` 5, both ends included.
    if (ParseWholeRange(arg.text, min, max, first, last)) {
        return true;
    }
    BadNumber(command, arg,
              "N or FIRST-LAST with FIRST <= LAST, whole numbers from " + std::to_string(min) +
                  " to " + std::to_string(max),
              err);
    return false;
}

// The arguments no command took, from `app` and every command under it, in that order.
void CollectExtras(const CLI::App& app, std::vector<std::string>& extras) {
    // remaining() yields just this command's own leftovers, hence the recursion below.
    std::vector<std::string> own = app.remaining();
    extras.insert(extras.end(), own.begin(), own.end());
    // The filter that accepts everything makes CLI11 list the declared subcommands; without a
    // filter it would list the parsed ones.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        CollectExtras(*sub, extras);
    }
}

// Tells a mistyped command name from a mistyped option: "frob" is a word, while "--frob", "-5" and
// an empty text are not.
bool IsWord(const std::string& arg) {
    return !arg.empty() && arg.front() != '-';
}

// Unknown options, stray values, an unknown command or prefs action. `command` is the command
// given ("" for none), `actionGiven` whether it has its subcommand (or needs none).
void ReportExtras(const std::vector<std::string>& extras, const std::string& command,
                  bool actionGiven, std::ostream& err) {
    // The first leftover alone picks the message. `throng frob --x` is an unknown command, but
    // with "--x" in front the general message below is used.
    if (command.empty() && !extras.empty() && IsWord(extras.front())) {
        err << "throng: unknown command " << engine::Quote(extras.front())
            << " (expected run, play, sweep or prefs)\n";
    } else if (command == "prefs" && !actionGiven && !extras.empty() && IsWord(extras.front())) {
        err << "throng prefs: unknown subcommand " << engine::Quote(extras.front())
            << " (expected list, get, set or delete)\n";
    } else {
        // With no command the prefix is plain "throng:"; with one it reads like "throng run:
        // unexpected argument".
        err << "throng" << (command.empty() ? "" : " ") << command << ": unexpected argument"
            << (extras.size() == 1 ? "" : "s");
        // Keeps the message short when a shell pattern expands to many names: of 11 leftovers,
        // eight are printed, followed by "and 3 more".
        const size_t shown = std::min<size_t>(extras.size(), 8);
        for (size_t i = 0; i < shown; ++i) {
            err << (i == 0 ? " " : ", ") << engine::Quote(extras[i]);
        }
        if (shown < extras.size()) {
            err << " and " << extras.size() - shown << " more";
        }
        err << "\n";
    }
    err << kHelpHint << "\n";
}

}  // namespace

// The window code is reached only through `playRunner`, so this function does not depend on it
// directly. The runner must be callable whenever `play` can be given, and it receives the original
// `argv` along with the options.
int RunCli(int argc, const char* const* argv, PlayRunner playRunner) {
    CLI::App cli{
        "Throng: lead a crowd, take the arena. The windowed game, headless runs and tools."};
    // Exactly one command per call. Giving none makes the parse throw RequiredError, which is
    // handled further down.
    cli.require_subcommand(1);
    // Lets a command pass an option it does not know up to this level, so `throng run --assets
    // DIR` works as well as `throng --assets DIR run`.
    cli.fallthrough();

    std::string assets = DefaultAssets().string();
    cli.add_option("--assets", assets,
                   "The assets folder (build.json, scenes, templates, teams, text)")
        ->capture_default_str();

    // The defaults live in the options struct alone. Each number below is printed from it as text,
    // shown in the help, and read back after the parse, so changing a default there is enough.
    RunOptions run;
    // The NumberArg objects stay in this function's scope because CLI11 writes into them during
    // the parse.
    NumberArg runSeed{"--seed", std::to_string(run.seed)};
    NumberArg runSeconds{"--seconds", engine::ShortestText(run.seconds)};
    NumberArg runLevels{"--levels", std::to_string(run.levels)};
    CLI::App* runCmd = cli.add_subcommand(
        "run",
        "Play headless at a fixed 1/60 s frame: the build from its boot scene into the stored "
        "level, or one scene file as every level");
    // File names go straight into the options struct; they are not checked here and reach the
    // command as typed.
    runCmd->add_option("--scene", run.sceneFile,
                       "A scene file to play instead of the build (continue and retry load it "
                       "again)");
    // The option is kept so that, after the parse, an empty folder name can be told from one that
    // was left out.
    CLI::Option* runDataDir = runCmd->add_option(
        "--data-dir", run.dataDir,
        "Folder of the saved progress and analytics (default: the user's data folder)");
    AddNumber(runCmd, runSeed, "Seed of the random generator: 0 to 18446744073709551615", "N");
    AddNumber(runCmd, runSeconds,
              "Game seconds each level may take before it counts as a timeout: 0 to " +
                  engine::ShortestText(kMaxLevelSeconds) + ", such as 90 or 2.5",
              "S");
    AutopilotArg runAutopilot;
    AddAutopilot(runCmd, runAutopilot,
                 "A bot steers the joystick: strong (the default) or novice, a first-time "
                 "player's reactions and view");
    runCmd->add_option("--input", run.inputFile,
                       "Timed joystick values: JSON lines {\"t\": s, \"x\": .., \"y\": ..}");
    // The help text and the later check both use kMaxLevels, so the stated limit cannot differ
    // from the enforced one.
    AddNumber(runCmd, runLevels,
              "Levels to play, 1 to " + std::to_string(kMaxLevels) +
                  ": after a level's panel shows, tap continue (won) or retry (lost)",
              "K");
    runCmd->add_flag("--summary", run.summary,
                     "Write one JSON object to standard output: every level played and the "
                     "store");
    runCmd->add_option("--trace", run.traceFile,
                       "Write JSON lines of log lines, analytics events and team snapshots");
    runCmd->add_option("--dump", run.dumpFile, "Write the final scene as JSON in the scene format");
    runCmd->add_flag("--quiet", run.quiet, "Write no log lines to standard error");
    runCmd->footer(
        "A run ends after --levels levels, or when a level's panel does not show within\n"
        "--seconds (a timeout). docs/headless.md describes the summary, the trace and the\n"
        "input file. Exit 0 after a finished run; 1 when its progress could not be saved;\n"
        "2 for bad arguments or data (a data folder that cannot be written among them).");

    // Same pattern as for `run`: defaults from the struct, numbers as text, paths bound directly.
    // The two structs are separate, so equally named options do not share values.
    PlayOptions play;
    NumberArg playSeed{"--seed", std::to_string(play.seed)};
    NumberArg playWidth{"--width", std::to_string(play.width)};
    NumberArg playHeight{"--height", std::to_string(play.height)};
    NumberArg playFrames{"--frames", std::to_string(play.frames)};
    CLI::App* playCmd = cli.add_subcommand(
        "play",
        "Play in a window: the build from its boot scene into the stored level, or one scene "
        "file as every level");
    playCmd->add_option("--scene", play.sceneFile,
                        "A scene file to play instead of the build (continue and retry load it "
                        "again)");
    CLI::Option* playDataDir = playCmd->add_option(
        "--data-dir", play.dataDir,
        "Folder of the saved progress, analytics and ScreenShots (default: the user's data "
        "folder)");
    AddNumber(playCmd, playSeed, "Seed of the random generator: 0 to 18446744073709551615", "N");
    AutopilotArg playAutopilot;
    AddAutopilot(playCmd, playAutopilot,
                 "A bot steers the joystick (buttons still take taps): strong (the default) or "
                 "novice");
    AddNumber(playCmd, playWidth,
              "Window width in screen units, 1 to " + std::to_string(kMaxWindowSide), "N");
    AddNumber(playCmd, playHeight,
              "Window height in screen units, 1 to " + std::to_string(kMaxWindowSide), "N");
    // The 0 default stands for "no limit", which is why the later check for this option starts at
    // 0 while width and height start at 1.
    AddNumber(playCmd, playFrames,
              "Play exactly N frames of a fixed 1/60 s, as fast as possible, then exit (0: "
              "until the window is closed; at most " +
                  std::to_string(kMaxPlayFrames) + ")",
              "N");
    playCmd->add_option("--screenshot", play.screenshotFile,
                        "With --frames: save the last frame as a PNG file");
    playCmd->add_option("--record-audio", play.recordAudioFile,
                        "With --frames: record the mixed sound of every frame as a WAV file "
                        "(16-bit mono, 22050 Hz)");
    playCmd->add_option("--sound-log", play.soundLogFile,
                        "With --record-audio: write every sound the game asks for, heard or "
                        "not, as a JSON line on the recording's clock");
    playCmd->add_flag("--quiet", play.quiet, "Write no log lines to standard error");
    playCmd->footer(
        "Drag anywhere to steer (the stick appears under the thumb or the mouse); arrow keys\n"
        "or WASD also steer. Tap the panels' buttons to go on. The help panel (open at the\n"
        "start of level 1, or through the ? button) holds the game until it is closed; with\n"
        "--autopilot it is closed at once. The game pauses when the window loses focus\n"
        "and resumes on the next tap. Escape or closing the window quits\n"
        "(the progress is saved). F12 saves a screenshot into the data folder's ScreenShots\n"
        "folder when that folder exists. SDL_VIDEODRIVER=offscreen renders with no display.\n"
        "Sound plays on the default audio device (none: a warning, and silence; --frames runs\n"
        "are silent, or recorded into a file with --record-audio); the store keys SoundOn and\n"
        "MusicOn switch effects and music off with 0, VibrationOn the vibration. The game\n"
        "opens on its title, the music soft under it (tap to play; --autopilot and\n"
        "--scene skip it); the gear button opens the settings, which hold the game while open.\n"
        "Exit 0 after quitting; 2 for bad arguments or data; 3 when no window can be opened.");

    SweepOptions sweep;
    // Has to come before `sweepJobs` is built, since that copies the number into the text used as
    // the default.
    sweep.jobs = DefaultSweepJobs();
    // Ranges have no single field to print a default from, so the literals are the defaults; they
    // go through ReadRange like typed text and must satisfy its limits.
    NumberArg sweepLevels{"--levels", "1-5"};
    NumberArg sweepSeeds{"--seeds", "1-200"};
    NumberArg sweepJobs{"--jobs", std::to_string(sweep.jobs)};
    NumberArg sweepSeconds{"--seconds", engine::ShortestText(sweep.seconds)};
    CLI::App* sweepCmd = cli.add_subcommand(
        "sweep",
        "Play many seeded autopilot games headless, one level each, several at a time, and "
        "tabulate per level how they ended and how long they took");
    AddNumber(sweepCmd, sweepLevels,
              "The levels each game starts at: N or FIRST-LAST, 1 to " + std::to_string(kMaxLevels),
              "RANGE");
    AddNumber(sweepCmd, sweepSeeds, "The seeds played at each level: N or FIRST-LAST", "RANGE");
    AddNumber(sweepCmd, sweepJobs,
              "Games played at once, 1 to " + std::to_string(kMaxSweepJobs) +
                  " (default: one per processor)",
              "N");
    AutopilotArg sweepAutopilot;
    AddAutopilot(sweepCmd, sweepAutopilot, "The bot that plays: strong (the default) or novice");
    AddNumber(sweepCmd, sweepSeconds,
              "Game seconds each game may take before it counts as a timeout, as for run", "S");
    sweepCmd
        ->add_option("--out", sweep.outDir,
                     "A folder to keep results.csv, table.txt, sweep.svg and every game's "
                     "summary (summaries/levelN-seedS.json) in")
        ->type_name("DIR");
    sweepCmd->footer(
        "Each game is `throng run --autopilot KIND --summary --seconds S --seed SEED` in a fresh\n"
        "data folder whose stored level is the game's level: its own process, exactly the game\n"
        "that run plays alone. The table goes to standard output. Exit 0 when every game was\n"
        "won or lost; 1 when a game timed out or failed; 2 for bad arguments or an --out\n"
        "folder that cannot be written.");

    PrefsOptions prefs;
    CLI::App* prefsCmd = cli.add_subcommand(
        "prefs", "Read or change the saved progress (the store of the data folder)");
    prefsCmd->require_subcommand(1);
    // Two levels of passing up: an option unknown to an action goes to `prefs`, and one unknown
    // there, such as --assets, to the top.
    prefsCmd->fallthrough();
    CLI::Option* prefsDataDir =
        prefsCmd->add_option("--data-dir", prefs.dataDir,
                             "Folder of the saved progress (default: the user's data folder)");
    prefsCmd->footer(
        "Keys are 1 to 128 printable ASCII characters; values are whole numbers in the 32-bit "
        "range.\nThe game's keys: \"level\" (the next level to play), \"Tutorial\", and the sound\n"
        "settings \"SoundOn\" and \"MusicOn\" and the vibration setting \"VibrationOn\"\n"
        "(0: off; absent or any other value: on).\n"
        "Exit 0 when done; 1 when get or delete finds no such key, or the store cannot be "
        "saved;\n2 for a bad key, value or arguments (the file is left as it was).");
    CLI::App* listCmd = prefsCmd->add_subcommand("list", "Print every key=value line, sorted");
    CLI::App* getCmd = prefsCmd->add_subcommand("get", "Print the value of KEY (exit 1: absent)");
    // `get`, `set` and `delete` all write the same `prefs.key`; the store's owner learns which was
    // meant from the action name filled in before RunPrefs.
    getCmd->add_option("KEY", prefs.key, "The key")->required();
    CLI::App* setCmd = prefsCmd->add_subcommand("set", "Store VALUE under KEY and save");
    setCmd->add_option("KEY", prefs.key, "The key")->required();
    setCmd->add_option("VALUE", prefs.value, "A whole number, -2147483648 to 2147483647")
        ->required();
    CLI::App* deleteCmd =
        prefsCmd->add_subcommand("delete", "Remove KEY and save (exit 1: absent)");
    deleteCmd->add_option("KEY", prefs.key, "The key")->required();
    // One list drives the option passing, the "was an action given" test and the final choice of
    // action. A new action has to be added here too, or it would parse and then reach RunPrefs
    // without its name.
    const std::vector<CLI::App*> prefsActions = {listCmd, getCmd, setCmd, deleteCmd};
    for (CLI::App* action : prefsActions) {
        // Makes `throng prefs get KEY --data-dir DIR` work although --data-dir belongs to `prefs`.
        action->fallthrough();
    }
    // Meaningful only once parsing has begun; it is also used after a failed parse to tell `throng
    // prefs` from `throng prefs get`.
    const auto prefsActionParsed = [&] {
        for (const CLI::App* action : prefsActions) {
            if (action->parsed()) {
                return true;
            }
        }
        return false;
    };

    // The number options of the command given, read strictly. Also checked before the
    // leftovers are reported: `--seconds --quiet` takes "--quiet" as the seconds, and that is
    // the mistake to name.
    const auto readNumbers = [&]() -> bool {
        // Seeds may use the full 64-bit range, so the upper bound is the type's own maximum.
        constexpr uint64_t kMaxSeed = std::numeric_limits<uint64_t>::max();
        if (runCmd->parsed()) {
            // The && chain stops at the first bad value, so one mistake gives one message. Options
            // after it stay unread, which is harmless because false ends the call with exit status
            // 2.
            return ReadAutopilot("run", runAutopilot, run.autopilot, run.autopilotKind,
                                 std::cerr) &&
                   ReadWhole("run", runSeed, uint64_t{0}, kMaxSeed, run.seed, std::cerr) &&
                   ReadSeconds("run", runSeconds, kMaxLevelSeconds, run.seconds, std::cerr) &&
                   ReadWhole("run", runLevels, 1, kMaxLevels, run.levels, std::cerr);
        }
        if (playCmd->parsed()) {
            return ReadAutopilot("play", playAutopilot, play.autopilot, play.autopilotKind,
                                 std::cerr) &&
                   ReadWhole("play", playSeed, uint64_t{0}, kMaxSeed, play.seed, std::cerr) &&
                   ReadWhole("play", playWidth, 1, kMaxWindowSide, play.width, std::cerr) &&
                   ReadWhole("play", playHeight, 1, kMaxWindowSide, play.height, std::cerr) &&
                   ReadWhole("play", playFrames, 0, kMaxPlayFrames, play.frames, std::cerr);
        }
        if (sweepCmd->parsed()) {
            // A sweep is always played by a bot, so whether the option was given does not matter
            // and this flag is dropped. Without the option, `sweep.autopilot` keeps its default
            // kind.
            bool on = false;
            return ReadAutopilot("sweep", sweepAutopilot, on, sweep.autopilot, std::cerr) &&
                   ReadRange("sweep", sweepLevels, 1, kMaxLevels, sweep.firstLevel, sweep.lastLevel,
                             std::cerr) &&
                   ReadRange("sweep", sweepSeeds, 0, kMaxSeed, sweep.firstSeed, sweep.lastSeed,
                             std::cerr) &&
                   ReadWhole("sweep", sweepJobs, 1, kMaxSweepJobs, sweep.jobs, std::cerr) &&
                   ReadSeconds("sweep", sweepSeconds, kMaxLevelSeconds, sweep.seconds, std::cerr);
        }
        // Reached for `prefs` or when no command was given; neither has number options to read.
        return true;
    };
    const auto reportExtras = [&] {
        std::vector<std::string> extras;
        CollectExtras(cli, extras);
        // Stays empty when no command was recognised, which ReportExtras takes as the sign to look
        // for an unknown command.
        std::string command;
        for (const CLI::App* sub : {runCmd, playCmd, sweepCmd, prefsCmd}) {
            if (sub->parsed()) {
                command = sub->get_name();
            }
        }
        // The other commands have no subcommands, so for them the action counts as given and the
        // prefs message cannot appear.
        ReportExtras(extras, command, command != "prefs" || prefsActionParsed(), std::cerr);
    };

    try {
        // CLI11 reports failures, and also requests for help, by throwing. The handlers go from
        // specific to general because these types derive from ParseError; with that one first, the
        // others would never run.
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Prints the help text and returns 0, as asking for help is not an error.
        return cli.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ExtrasError&) {
        // False means a message about a bad value has already been written, so the leftovers are
        // not reported on top of it.
        if (readNumbers()) {
            reportExtras();
        }
        return kBadInput;
    } catch (const CLI::RequiredError& e) {
        // `throng frob`, `throng prefs frob`: no (known) command, and "frob" is left over.
        std::vector<std::string> extras;
        CollectExtras(cli, extras);
        // Leftovers are tried first because they explain more than "a subcommand is required"
        // would. The next two branches cover a bare `throng` and a bare `throng prefs`; what
        // remains, such as `throng prefs get` without its KEY, gets CLI11's own text.
        if (!extras.empty()) {
            reportExtras();
        } else if (!runCmd->parsed() && !playCmd->parsed() && !sweepCmd->parsed() &&
                   !prefsCmd->parsed()) {
            std::cerr << "throng: a subcommand is required: run, play, sweep or prefs\n"
                      << kHelpHint << "\n";
        } else if (prefsCmd->parsed() && !prefsActionParsed()) {
            std::cerr << "throng prefs: a subcommand is required: list, get, set or delete\n"
                      << kHelpHint << "\n";
        } else {
            std::cerr << engine::Excerpt(e.what(), 200) << "\n" << kHelpHint << "\n";
        }
        return kBadInput;
    } catch (const CLI::ParseError& e) {
        // CLI11's own message, which may hold a value as given ("--quiet=...").
        std::cerr << engine::Excerpt(e.what(), 200) << "\n" << kHelpHint << "\n";
        return kBadInput;
    }

    // A successful parse proves only that the options were well formed. The numeric fields still
    // hold their defaults until this call, so nothing may use them earlier.
    if (!readNumbers()) {
        return kBadInput;
    }
    // An empty --data-dir (a script's unset variable) would mean the user's own data folder and
    // play over the player's real save: it is refused, and leaving the option out means that.
    for (const auto& [sub, option] :
         {std::pair{runCmd, runDataDir}, std::pair{playCmd, playDataDir},
          std::pair{prefsCmd, prefsDataDir}}) {
        // `sweep` is not in the list because it has no --data-dir. The count test lets the default
        // through: leaving the option out also leaves an empty text, but that one is intended.
        if (sub->parsed() && option->count() > 0 && option->as<std::string>().empty()) {
            std::cerr << "throng " << sub->get_name()
                      << ": --data-dir names no folder (got \"\"); leave it out to use the user's "
                         "data folder\n"
                      << kHelpHint << "\n";
            return kBadInput;
        }
    }
    // --assets belongs to the top level, so its value is copied into the three commands that play
    // the game; `prefs` works on the store and takes none.
    run.assets = assets;
    play.assets = assets;
    sweep.assets = assets;
    if (runCmd->parsed()) {
        // Results and errors go to separate streams, so output such as the --summary object can be
        // piped without messages mixed in.
        return RunHeadless(run, std::cout, std::cerr);
    }
    if (playCmd->parsed()) {
        return playRunner(play, argv, std::cout, std::cerr);
    }
    if (sweepCmd->parsed()) {
        return RunSweep(sweep, std::cout, std::cerr);
    }
    if (prefsCmd->parsed()) {
        for (CLI::App* action : prefsActions) {
            if (action->parsed()) {
                // RunPrefs receives the action by the name it was registered under, so renaming a
                // subcommand above changes what is passed here.
                prefs.action = action->get_name();
            }
        }
        return RunPrefs(prefs, std::cout, std::cerr);
    }
    // The parse insists on a command, so one of the branches above has returned already; this line
    // gives the function a defined result if a fifth command were declared without a branch.
    return kBadInput;
}

}  // namespace app
