#include "foundation/frame_log.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kv {

namespace {

struct TFrameLogFile {
    int fd = -1;
    TFrameLogFile() {
        const char* path = std::getenv("KV_FRAME_LOG");
        if (!path || !*path) return;
        if (std::string_view(path) == "-")
            fd = STDERR_FILENO;
        else
            fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
};

const TFrameLogFile& File() {
    static const TFrameLogFile file;
    return file;
}

}  // namespace

bool FrameLogOn() {
    return File().fd >= 0;
}

int64_t WallClockMicro() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void FrameLogLine(std::string_view text) {
    const int fd = File().fd;
    if (fd < 0) return;
    std::string line = std::to_string(WallClockMicro());
    line += ' ';
    line += text;
    line += '\n';
    // A short line to a file opened for appending goes in whole; a failed write loses a
    // line of a diagnostic log, nothing more.
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
}

}  // namespace kv
