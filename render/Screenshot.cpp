#include "render/Screenshot.h"

#include <GLES3/gl3.h>

#include <cstring>
#include <ctime>
#include <system_error>

#include "engine/core/Log.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace render {

std::string Screenshot::FileName(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char name[64];
    const size_t n = std::strftime(name, sizeof name, "%Y-%m-%d_%H-%M-%S.png", &local);
    return std::string(name, n);
}

std::filesystem::path Screenshot::PathFor(const std::filesystem::path& dataDir,
                                          std::chrono::system_clock::time_point when) {
    const std::filesystem::path folder = dataDir / kFolder;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        engine::Log::Error(kMissingFolder);
        return {};
    }
    return folder / FileName(when);
}

bool Screenshot::WritePng(const std::filesystem::path& file, int width, int height,
                          const std::vector<uint8_t>& rgba, std::string& error) {
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        error = "screenshot " + file.string() + ": " + std::to_string(rgba.size()) +
                " bytes of pixels do not make a " + std::to_string(width) + " x " +
                std::to_string(height) + " picture";
        return false;
    }
    // GL's rows go up from the bottom; a picture file's go down from the top.
    const size_t stride = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> topDown(rgba.size());
    for (size_t row = 0; row < static_cast<size_t>(height); ++row) {
        std::memcpy(topDown.data() + row * stride,
                    rgba.data() + (static_cast<size_t>(height) - 1 - row) * stride, stride);
    }
    if (stbi_write_png(file.c_str(), width, height, 4, topDown.data(), static_cast<int>(stride)) ==
        0) {
        error = "screenshot " + file.string() + ": the file could not be written";
        return false;
    }
    return true;
}

bool Screenshot::Capture(const std::filesystem::path& file, int width, int height,
                         std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "screenshot " + file.string() + ": the frame is empty (" + std::to_string(width) +
                " x " + std::to_string(height) + ")";
        return false;
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "screenshot " + file.string() + ": reading the frame failed (GL error " +
                std::to_string(e) + ")";
        return false;
    }
    for (size_t i = 3; i < rgba.size(); i += 4) {
        rgba[i] = 255;
    }
    return WritePng(file, width, height, rgba, error);
}

}  // namespace render
