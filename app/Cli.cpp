#include "app/Cli.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/HeadlessRun.h"
#include "app/PlayCommand.h"
#include "app/PrefsCommand.h"

namespace app {

namespace {

constexpr int kBadInput = 2;

std::filesystem::path DefaultAssets() {
#ifdef THRONG_DEFAULT_ASSETS
    return THRONG_DEFAULT_ASSETS;
#else
    return "assets";
#endif
}

}  // namespace

int RunCli(int argc, const char* const* argv) {
    CLI::App cli{
        "Throng: lead a crowd, take the arena. The windowed game, headless runs and tools."};
    cli.require_subcommand(1);
    cli.fallthrough();

    std::string assets = DefaultAssets().string();
    cli.add_option("--assets", assets,
                   "The assets folder (build.json, scenes, templates, teams, text)")
        ->capture_default_str();

    RunOptions run;
    CLI::App* runCmd = cli.add_subcommand(
        "run",
        "Play headless at a fixed 1/60 s frame: the build from its boot scene into the stored "
        "level, or one scene file as every level");
    runCmd->add_option("--scene", run.sceneFile,
                       "A scene file to play instead of the build (continue and retry load it "
                       "again)");
    runCmd->add_option(
        "--data-dir", run.dataDir,
        "Folder of the saved progress and analytics (default: the user's data folder)");
    runCmd->add_option("--seed", run.seed, "Seed of the random generator")->capture_default_str();
    runCmd
        ->add_option("--seconds", run.seconds,
                     "Game seconds each level may take before it counts as a timeout")
        ->capture_default_str();
    runCmd->add_flag("--autopilot", run.autopilot, "A bot steers the joystick");
    runCmd->add_option("--input", run.inputFile,
                       "Timed joystick values: JSON lines {\"t\": s, \"x\": .., \"y\": ..}");
    runCmd
        ->add_option("--levels", run.levels,
                     "Levels to play: after a level's panel shows, tap continue (won) or "
                     "retry (lost)")
        ->capture_default_str();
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

    PlayOptions play;
    CLI::App* playCmd = cli.add_subcommand(
        "play",
        "Play in a window: the build from its boot scene into the stored level, or one scene "
        "file as every level");
    playCmd->add_option("--scene", play.sceneFile,
                        "A scene file to play instead of the build (continue and retry load it "
                        "again)");
    playCmd->add_option(
        "--data-dir", play.dataDir,
        "Folder of the saved progress, analytics and ScreenShots (default: the user's data "
        "folder)");
    playCmd->add_option("--seed", play.seed, "Seed of the random generator")->capture_default_str();
    playCmd->add_flag("--autopilot", play.autopilot,
                      "A bot steers the joystick (buttons still take taps)");
    playCmd->add_option("--width", play.width, "Window width in screen units")
        ->capture_default_str();
    playCmd->add_option("--height", play.height, "Window height in screen units")
        ->capture_default_str();
    playCmd
        ->add_option("--frames", play.frames,
                     "Play exactly N frames of a fixed 1/60 s, as fast as possible, then exit "
                     "(0: until the window is closed)")
        ->capture_default_str();
    playCmd->add_option("--screenshot", play.screenshotFile,
                        "With --frames: save the last frame as a PNG file");
    playCmd->add_flag("--quiet", play.quiet, "Write no log lines to standard error");
    playCmd->footer(
        "Drag anywhere to steer (the stick appears under the thumb or the mouse); arrow keys\n"
        "or WASD also steer. Tap the panels' buttons to go on. The game pauses when the\n"
        "window loses focus and resumes on the next tap. Escape or closing the window quits\n"
        "(the progress is saved). F12 saves a screenshot into the data folder's ScreenShots\n"
        "folder when that folder exists. SDL_VIDEODRIVER=offscreen renders with no display.\n"
        "Exit 0 after quitting; 2 for bad arguments or data; 3 when no window can be opened.");

    PrefsOptions prefs;
    CLI::App* prefsCmd = cli.add_subcommand(
        "prefs", "Read or change the saved progress (the store of the data folder)");
    prefsCmd->require_subcommand(1);
    prefsCmd->fallthrough();
    prefsCmd->add_option("--data-dir", prefs.dataDir,
                         "Folder of the saved progress (default: the user's data folder)");
    prefsCmd->footer(
        "Keys are 1 to 128 printable ASCII characters; values are whole numbers in the 32-bit "
        "range.\nThe game's keys: \"level\" (the next level to play) and \"Tutorial\".\n"
        "Exit 0 when done; 1 when get or delete finds no such key, or the store cannot be "
        "saved;\n2 for a bad key, value or arguments (the file is left as it was).");
    CLI::App* listCmd = prefsCmd->add_subcommand("list", "Print every key=value line, sorted");
    CLI::App* getCmd = prefsCmd->add_subcommand("get", "Print the value of KEY (exit 1: absent)");
    getCmd->add_option("KEY", prefs.key, "The key")->required();
    CLI::App* setCmd = prefsCmd->add_subcommand("set", "Store VALUE under KEY and save");
    setCmd->add_option("KEY", prefs.key, "The key")->required();
    setCmd->add_option("VALUE", prefs.value, "A whole number, -2147483648 to 2147483647")
        ->required();
    CLI::App* deleteCmd =
        prefsCmd->add_subcommand("delete", "Remove KEY and save (exit 1: absent)");
    deleteCmd->add_option("KEY", prefs.key, "The key")->required();
    for (CLI::App* action : {listCmd, getCmd, setCmd, deleteCmd}) {
        action->fallthrough();
    }

    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        cli.exit(e);
        return kBadInput;
    }

    run.assets = assets;
    play.assets = assets;
    if (runCmd->parsed()) {
        return RunHeadless(run, std::cout, std::cerr);
    }
    if (playCmd->parsed()) {
        return RunPlay(play, std::cout, std::cerr);
    }
    if (prefsCmd->parsed()) {
        for (CLI::App* action : {listCmd, getCmd, setCmd, deleteCmd}) {
            if (action->parsed()) {
                prefs.action = action->get_name();
            }
        }
        return RunPrefs(prefs, std::cout, std::cerr);
    }
    return kBadInput;
}

}  // namespace app
