#pragma once
// The developer's screenshot (F12 in the window): the frame as drawn, saved as a PNG named by the
// local date and time, "yyyy-MM-dd_HH-mm-ss.png", in the folder "ScreenShots" of the data folder.
// The folder is not created: a developer makes it to switch the screenshots on, and without it
// the key only logs "Screenshot path doesnt exists!". The naming and the folder check touch no
// GL; Capture reads the back buffer of the current GL context.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace render {

class Screenshot {
public:
    static constexpr const char* kFolder = "ScreenShots";
    static constexpr const char* kMissingFolder = "Screenshot path doesnt exists!";

    // "yyyy-MM-dd_HH-mm-ss.png" of `when` in local time.
    static std::string FileName(std::chrono::system_clock::time_point when);
    // Where a screenshot taken at `when` goes: the data folder's ScreenShots folder and
    // FileName(when). Empty, with kMissingFolder logged as an error, when that folder does not
    // exist.
    static std::filesystem::path PathFor(const std::filesystem::path& dataDir,
                                         std::chrono::system_clock::time_point when);

    // Writes `rgba` (width × height pixels, 4 bytes each, the bottom row first as GL reads
    // them) to `file` as a PNG, top row first. False with `error` naming the file and the
    // cause when the pixels do not fit the size or the file cannot be written whole (a full
    // disk); a partly written regular file is removed again.
    static bool WritePng(const std::filesystem::path& file, int width, int height,
                         const std::vector<uint8_t>& rgba, std::string& error);
    // Reads the frame drawn so far in the bound framebuffer of the current GL context
    // (width × height pixels from the bottom left: the window's back buffer, before the swap)
    // and writes it with WritePng. The alpha is made opaque: what the window shows.
    static bool Capture(const std::filesystem::path& file, int width, int height,
                        std::string& error);

private:
    // Writes `bytes` to `file`, checking every write and the close (see WritePng).
    static bool WriteFile(const std::filesystem::path& file, const std::string& bytes,
                          std::string& error);
};

}  // namespace render
