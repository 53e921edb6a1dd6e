#pragma once
// Runs the real `throng` binary as a separate process, the way players and scripts run it.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace testing_support {

struct ThrongResult {
    int code = -1;
    std::string out;  // standard output and standard error together
};

// Runs the shell command `cmd`; `out` is what it writes to standard output.
inline ThrongResult RunShell(const std::string& cmd) {
    ThrongResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) {
        r.out.append(buf.data(), n);
    }
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// `args` go through the shell as written (quote them with ShellQuoted where needed). With
// `stopAfterSeconds`, a run that has not ended by then is stopped and gives code 124.
inline ThrongResult RunThrong(const std::string& args, int stopAfterSeconds = 0) {
    std::string cmd = std::string(THRONG_BINARY) + " " + args + " 2>&1";
    if (stopAfterSeconds > 0) {
        cmd = "timeout " + std::to_string(stopAfterSeconds) + " " + cmd;
    }
    return RunShell(cmd);
}

// One shell word holding `text` exactly.
inline std::string ShellQuoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

}  // namespace testing_support
