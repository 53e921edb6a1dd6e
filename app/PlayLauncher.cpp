/*
 * Finds this process's own executable through /proc/self/exe, looks for the windowed program in
 * the same folder and hands the process over to it with execv, or writes a message and returns 2.
 */
#include "app/PlayLauncher.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <system_error>

namespace app {

int LaunchWindowedPlay(const PlayOptions&, const char* const* argv, std::ostream& out,
                       std::ostream& err) {
#if defined(__EMSCRIPTEN__)
    (void)argv;
    (void)out;
    err << "throng play: this build has no window; `throng run` plays headless\n";
    return 2;
#else
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path program = self.parent_path() / kWindowProgram;
    // When the link cannot be read, `ec` is set and the existence test is skipped, so the message
    // below names no path.
    if (ec || !std::filesystem::exists(program, ec)) {
        err << "throng play: this build has no window (no " << kWindowProgram << " beside "
            << (ec ? std::string("this program") : self.string())
            << "); `throng run` plays headless\n";
        return 2;
    }
    // The new program writes to the same standard output and error: what is buffered here goes
    // first.
    out.flush();
    err.flush();
    // On success this does not return. `argv` must end with a null pointer.
    execv(program.c_str(), const_cast<char* const*>(argv));
    err << "throng play: cannot start " << program.string() << ": " << std::strerror(errno) << "\n";
    return 2;
#endif
}

}  // namespace app
