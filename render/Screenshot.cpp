/*
 * Saves the rendered frame as a PNG file. Capture reads the pixels back from GL and makes them
 * opaque, WritePng turns the rows the right way up and encodes them in memory, and WriteFile puts
 * the bytes on disk. Each step returns false with a message naming the file, and the caller passes
 * that on unchanged. FileName and PathFor choose where a picture goes and do not touch GL.
 */
#include "render/Screenshot.h"

#include <GLES3/gl3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "engine/core/Log.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace render {

// Uses local time to the second, so two pictures taken within the same second get the same name.
// The result is 23 characters long, well within the buffer.
std::string Screenshot::FileName(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char name[64];
    const size_t n = std::strftime(name, sizeof name, "%Y-%m-%d_%H-%M-%S.png", &local);
    return std::string(name, n);
}

// The folder is never created here: if it is missing, or cannot be examined, the error is logged
// and an empty path returned, which the caller has to check for.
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

// Expects tightly packed RGBA, bottom row first: a 2 x 2 picture needs exactly 16 bytes. The size
// check is what keeps the row copies below inside the buffer.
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
    // With a height of 3, output row 0 comes from source row 2, row 1 from row 1 and row 2 from
    // row 0.
    std::vector<uint8_t> topDown(rgba.size());
    for (size_t row = 0; row < static_cast<size_t>(height); ++row) {
        std::memcpy(topDown.data() + row * stride,
                    rgba.data() + (static_cast<size_t>(height) - 1 - row) * stride, stride);
    }
    std::string png;
    // The encoder hands its output to this callback, which collects it in `png`. The file is
    // opened only after encoding has succeeded, so a failure there leaves an existing file
    // untouched.
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<size_t>(size));
    };
    if (stbi_write_png_to_func(append, &png, width, height, 4, topDown.data(),
                               static_cast<int>(stride)) == 0) {
        error = "screenshot " + file.string() + ": the picture could not be encoded";
        return false;
    }
    return WriteFile(file, png, error);
}

bool Screenshot::WriteFile(const std::filesystem::path& file, const std::string& bytes,
                           std::string& error) {
    // O_NOCTTY keeps a terminal given as the file from becoming the process's controlling
    // terminal, and O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "screenshot " + file.string() + ": cannot create the file: " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // Asked of the open descriptor while it is still available; if fstat fails, the file counts as
    // not regular and is never removed.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    int err = 0;
    // A write may take only part of the data: if 60 of 100 bytes go through, the next call starts
    // at byte 60 with 40 left. An interrupted call (EINTR) matches no branch and is simply
    // repeated, while a write of 0 bytes is made an error so that the loop cannot spin forever.
    for (size_t done = 0; done < bytes.size() && err == 0;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            err = errno;
        } else if (n == 0) {
            err = EIO;
        }
    }
    // A file system may report a full disk only when the file is closed.
    if (::close(fd) != 0 && err == 0) {
        // The descriptor is closed whether or not the writing failed, but an earlier write error
        // is kept, being the first cause.
        err = errno;
    }
    if (err == 0) {
        return true;
    }
    error = "screenshot " + file.string() + ": cannot write the file: " + std::strerror(err);
    // A partial picture is no picture. Only a regular file is removed: a device or a pipe
    // named on the command line stays.
    if (regular) {
        error += ::unlink(file.c_str()) == 0 ? "; the partial file was removed"
                                             : "; the partial file could not be removed";
    }
    return false;
}

// Needs a current GL context, and reads from the lower left corner of whichever framebuffer is
// bound for reading.
bool Screenshot::Capture(const std::filesystem::path& file, int width, int height,
                         std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "screenshot " + file.string() + ": the frame is empty (" + std::to_string(width) +
                " x " + std::to_string(height) + ")";
        return false;
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Rows of 4-byte pixels are multiples of 4 anyway (3 pixels make 12 bytes), so this alignment
    // adds no padding and the rows fill the buffer exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "screenshot " + file.string() + ": reading the frame failed (GL error " +
                std::to_string(e) + ")";
        return false;
    }
    // Blending can leave any alpha in the frame, which would make the picture see-through in a
    // viewer, so every fourth byte is set to opaque.
    for (size_t i = 3; i < rgba.size(); i += 4) {
        rgba[i] = 255;
    }
    return WritePng(file, width, height, rgba, error);
}

}  // namespace render
