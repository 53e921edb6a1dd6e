// The developer's screenshot: its file name from the local time, the folder check and its
// message, and the PNG written the right way up from a frame read back from GL.
#include <GLES3/gl3.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "GlContext.h"
#include "engine/core/Log.h"
#include "render/Screenshot.h"
#include "support/TempDir.h"

// The one definition of the PNG reader in the render tests (PlayScreenshotTest reads too).
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// For every GL test of this executable, under AddressSanitizer: SDL unloads Mesa's driver when
// the shared context quits at the exit, and what the driver still held then looks like leaks
// (LSan no longer sees the driver's globals pointing at it, nor knows its frames to match
// lsan.supp). Loaded once more and never unloaded, the driver stays; the leak check still runs
// on our code.
const bool kDriversKept = [] {
    for (const char* driver : {"libGLX_mesa.so.0", "libEGL_mesa.so.0"}) {
        dlopen(driver, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&dlopen), &info) != 0 && info.dli_fname != nullptr) {
        const std::string dri =
            std::filesystem::path(info.dli_fname).parent_path().string() + "/dri/swrast_dri.so";
        dlopen(dri.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
    return true;
}();
#endif

using Clock = std::chrono::system_clock;
using render::Screenshot;

Clock::time_point LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&t));
}

// The picture's pixels, top row first, RGBA; empty when the file cannot be read.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
};

Picture Load(const std::filesystem::path& file) {
    Picture p;
    int channels = 0;
    unsigned char* data = stbi_load(file.c_str(), &p.width, &p.height, &channels, 4);
    if (data != nullptr) {
        p.rgba.assign(data, data + static_cast<size_t>(p.width) * p.height * 4);
        stbi_image_free(data);
    }
    return p;
}

TEST(ScreenshotTest, NamesTheFileByTheLocalDateAndTime) {
    struct Case {
        Clock::time_point when;
        const char* name;
    };
    const std::vector<Case> cases = {
        {LocalTime(2026, 3, 5, 7, 8, 9), "2026-03-05_07-08-09.png"},
        {LocalTime(2026, 12, 31, 23, 59, 59), "2026-12-31_23-59-59.png"},
        {LocalTime(2027, 1, 1, 0, 0, 0), "2027-01-01_00-00-00.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Screenshot::FileName(c.when), c.name);
        // Parts of a second do not show.
        EXPECT_EQ(Screenshot::FileName(c.when + std::chrono::milliseconds(999)), c.name);
    }
}

TEST(ScreenshotTest, GoesIntoTheScreenShotsFolderOfTheDataFolder) {
    testing_support::TempDir data;
    std::filesystem::create_directory(data.Path() / "ScreenShots");
    engine::LogCapture log;
    const Clock::time_point when = LocalTime(2026, 6, 1, 12, 30, 0);
    EXPECT_EQ(Screenshot::PathFor(data.Path(), when),
              data.Path() / "ScreenShots" / "2026-06-01_12-30-00.png");
    EXPECT_TRUE(log.Entries().empty());
}

TEST(ScreenshotTest, MissingFolderIsReportedAndNotCreated) {
    testing_support::TempDir data;
    // A file of that name is no folder either.
    testing_support::TempDir withFile;
    withFile.Write("ScreenShots", "not a folder");
    for (const std::filesystem::path& dir : {data.Path(), withFile.Path()}) {
        engine::LogCapture log;
        EXPECT_TRUE(Screenshot::PathFor(dir, Clock::now()).empty());
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Screenshot path doesnt exists!"));
        EXPECT_EQ(log.Entries().size(), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists(data.Path() / "ScreenShots"));
}

TEST(ScreenshotTest, WritesThePixelsTopRowFirst) {
    testing_support::TempDir dir;
    // Two rows of two pixels as GL reads them: the bottom row (red, green) first.
    const std::vector<uint8_t> rgba = {255, 0, 0,   255, 0,   255, 0,   255,
                                       0,   0, 255, 255, 255, 255, 255, 255};
    std::string error;
    const std::filesystem::path file = dir.Path() / "shot.png";
    ASSERT_TRUE(Screenshot::WritePng(file, 2, 2, rgba, error)) << error;
    const Picture p = Load(file);
    ASSERT_EQ(p.width, 2);
    ASSERT_EQ(p.height, 2);
    EXPECT_EQ(std::vector<uint8_t>(p.At(0, 0), p.At(0, 0) + 4),
              (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>(p.At(1, 1), p.At(1, 1) + 4),
              (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST(ScreenshotTest, RefusesPixelsThatDoNotFitAndUnwritableFiles) {
    testing_support::TempDir dir;
    std::string error;
    EXPECT_FALSE(Screenshot::WritePng(dir.Path() / "a.png", 2, 2, std::vector<uint8_t>(12), error));
    EXPECT_NE(error.find("do not make a 2 x 2 picture"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "a.png"));
    error.clear();
    const std::filesystem::path nowhere = dir.Path() / "no-such-folder" / "b.png";
    EXPECT_FALSE(Screenshot::WritePng(nowhere, 1, 1, std::vector<uint8_t>(4, 9), error));
    EXPECT_NE(error.find(nowhere.string()), std::string::npos) << error;
}

TEST(ScreenshotTest, FullDiskIsReportedAndLeavesNoPartialPicture) {
    // A picture of noise: it does not compress below the limits set here.
    std::vector<uint8_t> rgba(64 * 64 * 4);
    uint32_t seed = 12345;
    for (uint8_t& b : rgba) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    std::string error;
    // /dev/full answers every write as a full disk does; a device is not removed.
    EXPECT_FALSE(Screenshot::WritePng("/dev/full", 64, 64, rgba, error));
    EXPECT_EQ(error, "screenshot /dev/full: cannot write the file: No space left on device");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

    // A regular file whose writes stop part way (here at the process's file size limit):
    // removed again.
    testing_support::TempDir dir;
    const std::filesystem::path file = dir.Path() / "shot.png";
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    error.clear();
    const bool written = Screenshot::WritePng(file, 64, 64, rgba, error);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "screenshot " + file.string() +
                         ": cannot write the file: File too large; the partial file was removed");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(ScreenshotTest, CapturesTheDrawnFrameTheRightWayUp) {
    render_testing::GlContext* gl = render_testing::GlContext::Shared();
    if (gl == nullptr) {
        GTEST_SKIP() << "no OpenGL ES 3.0 context: " << render_testing::GlContext::Error();
    }
    gl->MakeCurrent();
    constexpr int kWidth = 8;
    constexpr int kHeight = 6;
    render_testing::RenderTarget target(kWidth, kHeight);
    ASSERT_TRUE(target.Complete());
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.0f, 0.0f, 1.0f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The top two rows red: GL counts rows from the bottom.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, kHeight - 2, kWidth, 2);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    testing_support::TempDir dir;
    const std::filesystem::path file = dir.Path() / "frame.png";
    std::string error;
    ASSERT_TRUE(Screenshot::Capture(file, kWidth, kHeight, error)) << error;
    const Picture p = Load(file);
    ASSERT_EQ(p.width, kWidth);
    ASSERT_EQ(p.height, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* px = p.At(kWidth / 2, y);
        SCOPED_TRACE("row " + std::to_string(y));
        EXPECT_EQ(px[0], y < 2 ? 255 : 0);
        EXPECT_EQ(px[2], y < 2 ? 0 : 255);
        // Opaque, as the window shows it, whatever the alpha drawn.
        EXPECT_EQ(px[3], 255);
    }
}

}  // namespace
