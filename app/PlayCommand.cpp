/*
 * Runs the game in a window and returns the exit code. CheckOptions turns away unusable options
 * before a session is opened; RunPlay then registers the game types, opens the session, runs the
 * loop, finishes the recording and closes the session. A build without THRONG_HAS_RENDER gets a
 * RunPlay that only prints a message and fails.
 */
#include "app/PlayCommand.h"

#include <ostream>

#ifdef THRONG_HAS_RENDER

#include <filesystem>
#include <iomanip>

#include "app/PlaySession.h"
#include "engine/core/Log.h"
#include "engine/services/DataDir.h"
#include "game/registry.h"
#include "render/PlayLoop.h"

namespace app {

namespace {

// Also returned when the loop or the recording fails. The windowless RunPlay below returns the
// same number as a literal, so the two have to change together.
constexpr int kBadInput = 2;

// Stops at the first problem, so err gets one message per attempt.
bool CheckOptions(const PlayOptions& options, std::ostream& err) {
    if (options.frames < 0 || options.frames > kMaxPlayFrames) {
        err << "throng play: --frames must be 0 (play until quit) to " << kMaxPlayFrames << " (got "
            << options.frames << ")\n";
        return false;
    }
    // With 0 frames the game plays until quit, so there is no set last frame to save.
    if (!options.screenshotFile.empty() && options.frames == 0) {
        err << "throng play: --screenshot saves the last of --frames N frames; give --frames\n";
        return false;
    }
    if (!options.recordAudioFile.empty() && options.frames == 0) {
        err << "throng play: --record-audio records the sound of --frames N frames; give "
               "--frames\n";
        return false;
    }
    if (!options.soundLogFile.empty() && options.recordAudioFile.empty()) {
        err << "throng play: --sound-log writes the sound requests on the clock of the "
               "recording; give --record-audio\n";
        return false;
    }
    std::error_code ec;
    for (const auto& [name, file] : {std::pair{"--screenshot", &options.screenshotFile},
                                     std::pair{"--record-audio", &options.recordAudioFile},
                                     std::pair{"--sound-log", &options.soundLogFile}}) {
        // An option not given has an empty path and passes. So does a bare "shot.png", which has
        // no parent folder, while "out/shot.png" needs "out" to exist.
        const std::filesystem::path folder = std::filesystem::path(*file).parent_path();
        // With the error code argument, a failing lookup reads as not a directory instead of
        // throwing.
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
            err << "throng play: " << name << ": the folder " << folder << " does not exist\n";
            return false;
        }
    }
    for (const auto& [name, value] :
         {std::pair{"--width", options.width}, std::pair{"--height", options.height}}) {
        if (value < 1 || value > kMaxWindowSide) {
            err << "throng play: " << name << " must be 1 to " << kMaxWindowSide
                << " screen units (got " << value << ")\n";
            return false;
        }
    }
    if (!std::filesystem::is_directory(options.assets, ec)) {
        err << "throng: the assets folder " << options.assets << " does not exist\n";
        return false;
    }
    // The window saves the player's progress as the headless run does: a folder that cannot
    // hold it stops the game before it opens, rather than losing every level won in it.
    const std::filesystem::path dataDir = engine::DataDirOrDefault(options.dataDir);
    if (std::string why; !engine::PrepareDataDir(dataDir, why)) {
        err << "throng play: the data folder " << dataDir.string() << " cannot be used: " << why
            << "\n";
        return false;
    }
    return true;
}

}  // namespace

int RunPlay(const PlayOptions& options, std::ostream& out, std::ostream& err) {
    if (!CheckOptions(options, err)) {
        return kBadInput;
    }
    game::RegisterGameTypes();
    // The echo setting is shared by the whole program, so it is kept here and put back before
    // returning.
    const bool echo = engine::Log::Echo();
    engine::Log::SetEcho(!options.quiet);

    PlaySession session;
    int code = session.Open(options, {}, err);
    if (code == 0) {
        render::PlayLoop& loop = session.Loop();
        std::string error;
        if (!loop.Run(error)) {
            err << "throng play: " << error << "\n";
            code = kBadInput;
        }
        // FinishRecording stands first in the condition so that it runs even after the loop has
        // failed. The test of code keeps an earlier failure code in place.
        if (!session.FinishRecording(err) && code == 0) {
            code = kBadInput;
        }
        const render::PlayStats& stats = loop.Stats();
        if (!options.quiet) {
            out << "play finished: " << stats.frames << " frames, " << std::fixed
                << std::setprecision(2) << stats.averageFrameMs << " ms a frame on average ("
                << stats.averageEngineMs << " ms engine, " << stats.averageDrawMs
                << " ms drawing and swap)\n";
        }
    }
    // In order: the store saved, then the window and SDL closed.
    session.Close();
    // The echo comes back only after Close, so the quiet setting also covers anything logged while
    // closing.
    engine::Log::SetEcho(echo);
    return code;
}

}  // namespace app

#else

namespace app {

int RunPlay(const PlayOptions&, std::ostream&, std::ostream& err) {
    err << "throng play: this build has no window (it was built with THRONG_RENDER off); "
           "`throng run` plays headless\n";
    return 2;
}

}  // namespace app

#endif
