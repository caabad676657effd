#pragma once
// Running the built player on the test's X server and watching it from outside as a user
// would: its window found by caption, pixels read back from the server's screen, keys sent
// with xdotool, its exit code and what it wrote to standard error.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/tool_run.h"

extern char** environ;

namespace kvtest {

inline std::string BuildDir() {
    const char* dir = std::getenv("KV_BUILD_DIR");
    return dir ? dir : "";
}
inline std::string PlayerPath() { return BuildDir() + "/apps/kvplayer/kvplayer"; }
inline std::string ToolPath() { return BuildDir() + "/apps/kvtool/kvtool"; }
inline std::string DemoShowPath() { return BuildDir() + "/demo/demo.kvshow"; }

inline int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Standard output of a shell command; nothing when it failed.
inline std::optional<std::string> Capture(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

inline std::string Xdotool() {
    const char* tool = std::getenv("KV_XDOTOOL");
    return tool && *tool ? tool : "xdotool";
}

// A player process with its standard error in a file of the test's folder.
class PlayerProcess {
public:
    // message_boxes: the player shows its boxes on the screen (someone answers them).
    PlayerProcess(const TempDir& dir, const std::vector<std::string>& args, bool message_boxes = false)
        : err_path_(dir / "player.err") {
        std::vector<std::string> argv{PlayerPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir / "player.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Error boxes go to standard error only unless the test answers them.
        if (message_boxes)
            ::unsetenv("KV_NO_MESSAGE_BOXES");
        else
            ::setenv("KV_NO_MESSAGE_BOXES", "1", 1);
        started_ms_ = NowMs();
        if (posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PlayerProcess() {
        if (pid_ > 0 && !exit_code_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    int64_t StartedMs() const { return started_ms_; }
    // The exit code once the process ended within timeout_ms (-1: ended by a signal).
    std::optional<int> WaitExit(int timeout_ms) {
        const int64_t deadline = NowMs() + timeout_ms;
        while (!exit_code_) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (NowMs() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return exit_code_;
    }
    bool Running() { return !WaitExit(0); }
    void Signal(int number) {
        if (pid_ > 0 && !exit_code_) ::kill(pid_, number);
    }
    std::string Err() const { return ReadFileBytes(err_path_); }

private:
    std::string err_path_;
    pid_t pid_ = -1;
    int64_t started_ms_ = 0;
    std::optional<int> exit_code_;
};

struct WindowGeometry {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

// The visible window with exactly this caption, waited for up to timeout_ms.
inline std::optional<WindowGeometry> FindWindow(const std::string& caption, int timeout_ms) {
    const int64_t deadline = NowMs() + timeout_ms;
    while (NowMs() < deadline) {
        auto ids = Capture(Xdotool() + " search --onlyvisible --name " + ShellQuote("^" + caption + "$") +
                           " 2>/dev/null");
        if (ids && !ids->empty()) {
            WindowGeometry g;
            g.id = ids->substr(0, ids->find('\n'));
            auto shell = Capture(Xdotool() + " getwindowgeometry --shell " + g.id);
            if (shell) {
                auto value = [&](const std::string& key) {
                    const size_t at = shell->find(key + "=");
                    return at == std::string::npos ? 0 : std::atoi(shell->c_str() + at + key.size() + 1);
                };
                g.x = value("X");
                g.y = value("Y");
                g.width = value("WIDTH");
                g.height = value("HEIGHT");
                if (g.width > 0 && g.height > 0) return g;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// The colour of one screen pixel as 0xRRGGBB, read from the X server; nothing on failure.
// Reading holds the server for a moment, so a pause first leaves the player time to draw.
inline std::optional<uint32_t> ScreenPixel(int x, int y) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    auto text = Capture("import -silent -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                        " -depth 8 txt:- 2>/dev/null");
    if (!text) return std::nullopt;
    // The first line is a comment ("# ImageMagick pixel enumeration: ..."); the pixel's
    // line holds its colour as "#RRGGBB".
    const size_t hash = text->find('#', text->find('\n'));
    if (hash == std::string::npos || hash + 7 > text->size()) return std::nullopt;
    return static_cast<uint32_t>(std::strtoul(text->substr(hash + 1, 6).c_str(), nullptr, 16));
}

// Each channel within tolerance.
inline bool NearColor(uint32_t a, uint32_t b, int tolerance = 24) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

// The top-level windows the X server shows (mapped), with their names and places.
struct ScreenWindow {
    std::string id, name;
    int x = 0, y = 0, width = 0, height = 0;
};
inline std::vector<ScreenWindow> ShownTopLevelWindows() {
    std::vector<ScreenWindow> out;
    auto tree = Capture("xwininfo -root -children 2>/dev/null");
    if (!tree) return out;
    size_t at = 0;
    while (at < tree->size()) {
        size_t end = tree->find('\n', at);
        if (end == std::string::npos) end = tree->size();
        const std::string line = tree->substr(at, end - at);
        at = end + 1;
        // "     0x800002 "Slideshow Error": ()  200x112+540+202  +540+202"
        const size_t id_at = line.find("0x");
        if (id_at == std::string::npos || line.find_first_not_of(' ') != id_at) continue;
        ScreenWindow w;
        w.id = line.substr(id_at, line.find(' ', id_at) - id_at);
        const size_t q1 = line.find('"'), q2 = line.find("\": ");
        if (q1 != std::string::npos && q2 != std::string::npos && q2 > q1) w.name = line.substr(q1 + 1, q2 - q1 - 1);
        const size_t abs = line.rfind(" +");
        const size_t size_at = line.rfind('x', abs);
        if (abs == std::string::npos || size_at == std::string::npos) continue;
        const size_t size_start = line.rfind(' ', size_at) + 1;
        if (std::sscanf(line.c_str() + size_start, "%dx%d", &w.width, &w.height) != 2) continue;
        if (std::sscanf(line.c_str() + abs + 1, "%d%d", &w.x, &w.y) != 2) continue;
        auto info = Capture("xwininfo -id " + w.id + " 2>/dev/null");
        if (!info || info->find("IsViewable") == std::string::npos) continue;
        out.push_back(w);
    }
    return out;
}

// Waits for a shown top-level window with this name that is not the window `other_than`.
inline std::optional<ScreenWindow> WaitForTopLevel(const std::string& name, const std::string& other_than,
                                                   int timeout_ms) {
    // Looks at least once, also with no time to wait.
    const int64_t deadline = NowMs() + timeout_ms;
    for (;;) {
        for (const ScreenWindow& w : ShownTopLevelWindows())
            if (w.name == name && (other_than.empty() || std::strtoul(w.id.c_str(), nullptr, 16) !=
                                                              std::strtoul(other_than.c_str(), nullptr, 0)))
                return w;
        if (NowMs() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

inline bool SendKey(const WindowGeometry& window, const std::string& key) {
    return std::system((Xdotool() + " windowfocus --sync " + window.id + " key " + key + " >/dev/null 2>&1").c_str()) ==
           0;
}

}  // namespace kvtest
