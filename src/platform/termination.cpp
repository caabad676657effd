#include "platform/termination.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <new>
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
//
// Each open box has a slot in memory shared with the children, where its child writes
// its process id: a box that may be ended from outside (EndDismissableBoxes) is ended by
// killing that child, and the thread that waits for it goes on as if it had been closed.
constexpr int kBoxSlots = 32;
struct TBoxSlots {
    std::atomic<int> dismissing;        // set by EndDismissableBoxes
    std::atomic<pid_t> child[kBoxSlots];  // the child showing the box, 0 while none
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

TBoxSlots* g_slots = nullptr;  // shared with forked children; null when it could not be made
bool g_slot_used[kBoxSlots] = {};
bool g_slot_dismissable[kBoxSlots] = {};
std::mutex g_slot_lock;
std::once_flag g_box_setup;
thread_local int t_box_slot = -1;  // the slot of the box this thread has open

pid_t g_forking_parent = 0;
void BeforeFork() {
    g_forking_parent = ::getpid();
}
void InForkedChild() {
    if (g_open_boxes.load() <= 0) return;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The player may have ended before the line above.
    if (::getppid() != g_forking_parent) ::_exit(0);
    const int slot = t_box_slot;
    if (slot < 0 || !g_slots) return;
    // The id first, then the flag: a parent that set the flag and looked for ids missed
    // this child only if the child sees the flag here.
    g_slots->child[slot].store(::getpid());
    if (g_slot_dismissable[slot] && g_slots->dismissing.load()) ::_exit(0);
}

void SetUpBoxes() {
    std::call_once(g_box_setup, [] {
        void* shared = ::mmap(nullptr, sizeof(TBoxSlots), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared != MAP_FAILED) g_slots = new (shared) TBoxSlots{};
        pthread_atfork(&BeforeFork, nullptr, &InForkedChild);
    });
}

}  // namespace

void InstallTerminationSignals(std::function<bool()> quit_request) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_quit_request = std::move(quit_request);
    if (g_installed) return;
    if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
    g_installed = true;
    SetUpBoxes();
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

TModalBoxScope::TModalBoxScope(bool dismissable) {
    SetUpBoxes();
    {
        std::lock_guard<std::mutex> guard(g_slot_lock);
        for (int i = 0; i < kBoxSlots && g_slots; ++i) {
            if (g_slot_used[i]) continue;
            g_slot_used[i] = true;
            g_slot_dismissable[i] = dismissable;
            g_slots->child[i].store(0);
            slot_ = i;
            break;
        }
    }
    previous_slot_ = t_box_slot;
    t_box_slot = slot_;
    g_open_boxes.fetch_add(1);
    // A signal that came just before the box opened would otherwise wait behind it.
    if (g_signal.load() != 0) EndNow(g_signal.load());
}

TModalBoxScope::~TModalBoxScope() {
    g_open_boxes.fetch_sub(1);
    t_box_slot = previous_slot_;
    if (slot_ < 0) return;
    std::lock_guard<std::mutex> guard(g_slot_lock);
    g_slots->child[slot_].store(0);
    g_slot_used[slot_] = false;
}

bool BoxesDismissed() {
    return g_slots && g_slots->dismissing.load() != 0;
}

void EndDismissableBoxes(bool end) {
    SetUpBoxes();
    if (!g_slots) return;
    g_slots->dismissing.store(end ? 1 : 0);
    if (!end) return;
    std::lock_guard<std::mutex> guard(g_slot_lock);
    for (int i = 0; i < kBoxSlots; ++i) {
        if (!g_slot_used[i] || !g_slot_dismissable[i]) continue;
        // SIGKILL: the child still carries the player's own handler for SIGTERM.
        if (const pid_t child = g_slots->child[i].load(); child > 0) ::kill(child, SIGKILL);
    }
}

}  // namespace kv
