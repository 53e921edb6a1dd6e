// The headless `throng` loads no window, OpenGL or sound library, and `throng play` hands over to
// the windowed front end beside it, or says clearly that there is none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/PlayLauncher.h"
#include "app/ThrongProcess.h"
#include "support/TempDir.h"

using testing_support::RunShell;
using testing_support::ShellQuoted;
using testing_support::ThrongResult;

namespace {

TEST(PlayLauncherTest, AHeadlessRunLoadsNoWindowGlOrSoundLibrary) {
    testing_support::TempDir dir;
    // The dynamic loader lists every library it loads.
    const ThrongResult r = RunShell("LD_DEBUG=libs " + std::string(THRONG_BINARY) +
                                    " run --seconds 1 --quiet --data-dir " +
                                    ShellQuoted((dir.Path() / "data").string()) + " 2>&1");
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_NE(r.out.find("libc.so"), std::string::npos) << "no loader output:\n" << r.out;
    for (const char* lib : {"libSDL2", "libGLESv2", "libGL.", "libEGL", "libopenal", "libX11",
                            "libwayland", "libasound", "libpulse"}) {
        EXPECT_EQ(r.out.find(lib), std::string::npos) << lib << " loaded";
    }
}

TEST(PlayLauncherTest, PlayWithoutTheWindowedProgramBesideItSaysSoAndExitsTwo) {
    testing_support::TempDir dir;
    const std::filesystem::path alone = dir.Path() / "throng";
    std::filesystem::copy_file(THRONG_BINARY, alone);
    const ThrongResult r = RunShell(ShellQuoted(alone.string()) + " play --frames 1 --quiet 2>&1");
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("throng play: this build has no window (no " +
                         std::string(app::kWindowProgram) + " beside " + alone.string()),
              std::string::npos)
        << r.out;
    // Bad arguments are still named by the headless program itself.
    const ThrongResult bad = RunShell(ShellQuoted(alone.string()) + " play --width 0 2>&1");
    EXPECT_EQ(bad.code, 2) << bad.out;
    EXPECT_NE(bad.out.find("--width must be a whole number from 1 to 16384"), std::string::npos)
        << bad.out;
}

}  // namespace
