#include "platform/termination.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace kv {

namespace {

std::atomic<int> g_signal{0};
std::atomic<int> g_open_boxes{0};
int g_pipe[2] = {-1, -1};

std::mutex g_lock;
std::function<bool()> g_quit_request;
std::function<void()> g_last_words;
bool g_installed = false;

void OnSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Only async-signal-safe calls here; the watcher thread does the rest.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

[[noreturn]] void EndNow(int number) {
    std::function<void()> last_words;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        last_words = g_last_words;
    }
    if (last_words) {
        try {
            last_words();
        } catch (...) {
        }
    }
    ::_exit(128 + number);
}

void Watch() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(g_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return;
        const int number = byte;
        // A second signal while the first is being handled ends the program at once.
        const bool first = g_signal.exchange(number) == 0;
        if (!first || g_open_boxes.load() > 0) EndNow(number);
        std::function<bool()> quit;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            quit = g_quit_request;
        }
        if (!quit || !quit()) EndNow(number);
    }
}

// SDL shows a box on X11 from a child process it forks for it. Such a child must not
// outlive the player: it is killed when the thread that forked it (and with it the
// player) ends. Programs the player starts are spawned, not forked, and are not touched.
pid_t g_forking_parent = 0;
void BeforeFork() {
    g_forking_parent = ::getpid();
}
void InForkedChild() {
    if (g_open_boxes.load() <= 0) return;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The player may have ended before the line above.
    if (::getppid() != g_forking_parent) ::_exit(0);
}

}  // namespace

void InstallTerminationSignals(std::function<bool()> quit_request) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_quit_request = std::move(quit_request);
    if (g_installed) return;
    if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
    g_installed = true;
    pthread_atfork(&BeforeFork, nullptr, &InForkedChild);
    std::thread(&Watch).detach();
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void SetEmergencyExit(std::function<void()> last_words) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_last_words = std::move(last_words);
}

int TerminationSignal() {
    return g_signal.load();
}

TModalBoxScope::TModalBoxScope() {
    g_open_boxes.fetch_add(1);
    // A signal that came just before the box opened would otherwise wait behind it.
    if (g_signal.load() != 0) EndNow(g_signal.load());
}

TModalBoxScope::~TModalBoxScope() {
    g_open_boxes.fetch_sub(1);
}

}  // namespace kv
