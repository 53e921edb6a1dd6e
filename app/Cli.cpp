#include "app/Cli.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "app/HeadlessRun.h"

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
    CLI::App cli{"Throng: lead a crowd, take the arena. Headless runs and tools."};
    cli.require_subcommand(1);
    cli.fallthrough();

    std::string assets = DefaultAssets().string();
    cli.add_option("--assets", assets, "The assets folder (build.json, scenes, templates, teams, text)")
        ->capture_default_str();

    RunOptions run;
    CLI::App* runCmd = cli.add_subcommand(
        "run", "Run headless at a fixed 1/60 s frame: the build from its boot scene, or one scene");
    runCmd->add_option("--scene", run.sceneFile, "A scene file to run instead of the build");
    runCmd->add_option("--seconds", run.seconds, "Game seconds to run")->capture_default_str();
    runCmd->add_option("--seed", run.seed, "Seed of the random generator")->capture_default_str();
    runCmd->add_option("--data-dir", run.dataDir,
                       "Folder of the saved progress and analytics (default: the user's data folder)");
    runCmd->add_flag("--quiet", run.quiet, "Write no log lines to standard error");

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
    if (runCmd->parsed()) {
        if (!std::isfinite(run.seconds) || run.seconds < 0.0f) {
            std::cerr << "throng run: --seconds must be a finite number of seconds, 0 or more\n";
            return kBadInput;
        }
        return RunHeadless(run, std::cout, std::cerr);
    }
    return kBadInput;
}

}  // namespace app
