#include "engine/services/Analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/core/NumberText.h"

namespace engine {
namespace {

// The float as the shortest decimal that reads back as the same float (12.1f gives 12.1, not
// 12.100000381469727), or null when it is not finite.
nlohmann::ordered_json ScoreValue(float score) {
    if (!std::isfinite(score)) {
        return nullptr;
    }
    return std::strtod(ShortestText(score).c_str(), nullptr);
}

}  // namespace

void Analytics::GameStarted(const std::string& level) {
    AnalyticsEvent event;
    event.name = AnalyticsEvent::kGameStarted;
    event.level = level;
    Emit(event);
}

void Analytics::GameFinished(bool levelComplete, float score, const std::string& level,
                             const std::map<std::string, std::string>* properties) {
    AnalyticsEvent event;
    event.name = AnalyticsEvent::kGameFinished;
    event.level = level;
    event.levelComplete = levelComplete;
    event.score = score;
    if (properties != nullptr) {
        event.properties = *properties;
    }
    Emit(event);
}

void Analytics::Emit(const AnalyticsEvent& event) {
    Send(event);
    if (observer_) {
        observer_(event);
    }
}

JsonLinesAnalytics::JsonLinesAnalytics(std::filesystem::path file) : file_(std::move(file)) {}

JsonLinesAnalytics::~JsonLinesAnalytics() {
    Close();
}

std::string JsonLinesAnalytics::ToJsonLine(const AnalyticsEvent& event) {
    nlohmann::ordered_json line;
    line["event"] = event.name;
    line["level"] = event.level;
    if (event.name == AnalyticsEvent::kGameFinished) {
        line["levelComplete"] = event.levelComplete;
        line["score"] = ScoreValue(event.score);
    }
    if (!event.properties.empty()) {
        line["properties"] = event.properties;
    }
    // Text from the game is not checked for UTF-8; replace bad bytes rather than fail.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool JsonLinesAnalytics::Open() {
    std::filesystem::path folder = file_.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            Log::Error("Analytics: cannot create the folder " + folder.string() + ": " +
                       ec.message());
            return false;
        }
    }
    // Never through a symbolic link planted in the data folder, never waiting on a pipe, and
    // only into a regular file.
    int fd =
        ::open(file_.c_str(),
               O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        Log::Error("Analytics: cannot open " + file_.string() + ": " +
                   (err == ELOOP ? std::string("it is a symbolic link, which is not followed")
                                 : std::string(std::strerror(err))));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        Log::Error("Analytics: cannot open " + file_.string() + ": it is not a regular file");
        return false;
    }
    out_ = ::fdopen(fd, "a+b");
    if (out_ == nullptr) {
        const int err = errno;
        ::close(fd);
        Log::Error("Analytics: cannot open " + file_.string() + ": " + std::strerror(err));
        return false;
    }
    // A run that died while writing may have left half a line; start on a fresh line so the
    // next event stays readable.
    bool tornLine = std::fseek(out_, -1, SEEK_END) == 0 && std::fgetc(out_) != '\n';
    std::fseek(out_, 0, SEEK_END);  // A write may not follow a read without a seek between.
    if (tornLine) {
        std::fputc('\n', out_);
    }
    return true;
}

void JsonLinesAnalytics::Close() {
    if (out_ != nullptr) {
        std::fclose(out_);
        out_ = nullptr;
    }
}

void JsonLinesAnalytics::Send(const AnalyticsEvent& event) {
    if (out_ == nullptr && !Open()) {
        return;
    }
    std::string line = ToJsonLine(event) + "\n";
    errno = 0;
    bool written = std::fwrite(line.data(), 1, line.size(), out_) == line.size();
    if (std::fflush(out_) != 0) {
        written = false;
    }
    if (!written) {
        int err = errno;
        Log::Error("Analytics: cannot write the " + event.name + " event to " + file_.string() +
                   ": " + (err != 0 ? std::strerror(err) : "write failed"));
        // Reopen for the next event: the file may be writable again by then.
        Close();
    }
}

}  // namespace engine
