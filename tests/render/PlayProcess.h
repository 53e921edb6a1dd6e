#pragma once
// The real `throng play` as a separate process under its own virtual X display (xvfb-run), with
// the suppressions of the libraries' leaks: what the windowed game's end-to-end tests run.
#include <link.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/ThrongProcess.h"

namespace testing_support {

inline std::string Suppressions() {
    return std::string(THRONG_TEST_ASSETS) + "/../render/lsan.supp";
}

inline bool HaveXvfbRun() {
    return std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
}

struct Output {
    std::string command;
    int code = -1;
    std::string text;  // standard output and standard error together
};

inline Output Shell(const std::string& command) {
    const ThrongResult r = RunShell(command + " 2>&1");
    return Output{command, r.code, r.out};
}

// Under AddressSanitizer: SDL unloads Mesa's driver when it quits, and what the driver still
// held at that point then looks like leaks at the exit (LSan no longer sees the driver's
// globals pointing at it, nor knows its frames to match the suppressions). Preloaded, the
// driver stays: the leak check runs on our code as always, with lsan.supp for the libraries.
inline std::string KeepDriversLoaded() {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's runtime must come first; it and the system's library folder are found
    // among this process's own modules.
    struct Found {
        std::string asan;
        std::string libDir;
    } found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            Found& f = *static_cast<Found*>(data);
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.find("libasan.so") != std::string::npos) {
                f.asan = name;
            } else if (name.find("/libc.so") != std::string::npos) {
                f.libDir = std::filesystem::path(name).parent_path().string();
            }
            return 0;
        },
        &found);
    if (found.asan.empty()) {
        return "";
    }
    std::string preload = found.asan;
    for (const std::string& driver :
         {found.libDir + "/dri/swrast_dri.so", found.libDir + "/libGLX_mesa.so.0",
          found.libDir + "/libEGL_mesa.so.0"}) {
        if (std::filesystem::exists(driver)) {
            preload += ":" + driver;
        }
    }
    return "env LD_PRELOAD=" + ShellQuoted(preload) + " ";
#else
    return "";
#endif
}

// `throng play` under its own virtual display, with the suppressions of the libraries' leaks.
// Under a busy machine xvfb-run now and then fails to remove its own temporary folder after the
// game has ended, and then exits 5 in place of the game's status: that run says nothing of the
// game, so it is played once more.
inline Output Play(const std::string& args) {
    const std::string command = "LSAN_OPTIONS=" + ShellQuoted("suppressions=" + Suppressions()) +
                                " xvfb-run -a " + KeepDriversLoaded() + ShellQuoted(THRONG_BINARY) +
                                " play " + args;
    Output o = Shell(command);
    if (o.code == 5 &&
        o.text.find("xvfb-run: error: problem while cleaning up temporary directory") !=
            std::string::npos) {
        o = Shell(command);
    }
    return o;
}

// How long the autopilot takes to win level 1 from a fresh data folder `data`, played headless
// (the game steps the same way under the window); 0 with `why` when it did not win.
inline double HeadlessWinSeconds(const std::filesystem::path& data, std::string& why) {
    const Output run =
        Shell("LSAN_OPTIONS=" + ShellQuoted("suppressions=" + Suppressions()) + " " +
              ShellQuoted(THRONG_BINARY) + " run --autopilot --summary --quiet --data-dir " +
              ShellQuoted(data.string()));
    const nlohmann::json summary = nlohmann::json::parse(run.text, nullptr, false);
    if (run.code != 0 || summary.is_discarded() || summary["levels"][0]["result"] != "won") {
        why = run.text;
        return 0.0;
    }
    return summary["levels"][0]["seconds"].get<double>();
}

}  // namespace testing_support
