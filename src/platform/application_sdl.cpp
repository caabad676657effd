#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "foundation/assertion.h"
#include "foundation/error_display.h"
#include "foundation/log.h"
#include "foundation/multi_timer.h"
#include "platform/application.h"
#include "platform/display_depth.h"
#include "platform/form.h"
#include "platform/sdl_internal.h"
#include "platform/ui_timer.h"
#include "platform/x_errors.h"

namespace kv {

namespace {

constexpr const char* kSource = "platform/application";

struct TState {
    bool initialized = false;
    bool has_display = false;
    bool message_boxes = false;
    std::string driver;
    TForm* main_form = nullptr;
};
TState g_state;
TApplication g_application;

std::atomic<bool> g_terminated{false};
std::atomic<uint32_t> g_wake_event{0};
std::atomic<std::thread::id> g_ui_thread{};

// Functions posted to the user-interface thread. One wake-up event stands in the SDL
// queue for any number of them.
std::mutex g_post_lock;
std::deque<std::function<void()>> g_posted;
bool g_accepting = false;
bool g_wake_pending = false;

// Called with g_post_lock held, so that shutting down cannot pull SDL away underneath.
void PushWakeLocked() {
    if (!g_accepting) return;
    SDL_Event event{};
    event.type = g_wake_event.load();
    if (event.type != 0) SDL_PushEvent(&event);
}

bool HasPosted() {
    std::lock_guard<std::mutex> guard(g_post_lock);
    return !g_posted.empty();
}

void RunPosted() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> guard(g_post_lock);
        batch.swap(g_posted);
        g_wake_pending = false;
    }
    for (auto& function : batch) {
        try {
            function();
        } catch (...) {
            ShowCurrentException();
        }
    }
}

void Dispatch(const SDL_Event& event) {
    try {
        if (event.type == g_wake_event.load()) return;  // the posted functions run after the batch
        if (event.type == SDL_QUIT) {
            // A signal or the desktop asks the program to end: the main form decides.
            if (g_state.main_form)
                sdl::RequestMainFormClose();
            else
                g_application.Terminate();
            return;
        }
        sdl::DispatchFormEvent(event);
    } catch (...) {
        ShowCurrentException();
    }
}

// Waits up to timeout ms for the first event (0: none, -1: no limit), never beyond the
// next timer tick, then handles everything pending.
void Pump(int32_t timeout) {
    const int32_t timer_wait = UiTimersWaitTime();
    if (timer_wait >= 0 && (timeout < 0 || timer_wait < timeout)) timeout = timer_wait;
    if (HasPosted()) timeout = 0;
    SDL_Event event;
    bool got = timeout == 0 ? SDL_PollEvent(&event) != 0 : SDL_WaitEventTimeout(&event, timeout) != 0;
    while (got) {
        Dispatch(event);
        if (g_terminated.load()) break;
        got = SDL_PollEvent(&event) != 0;
    }
    RunPosted();
    ServeUiTimers();
}

bool IsNullDriver(const std::string& driver) {
    return driver == "offscreen" || driver == "dummy";
}

}  // namespace

void TApplication::Run() {
    while (!g_terminated.load()) Pump(-1);
}

bool TApplication::ProcessMessages(int32_t wait_ms) {
    if (!g_terminated.load()) Pump(wait_ms);
    return !g_terminated.load();
}

void TApplication::Terminate() {
    g_terminated.store(true);
    std::lock_guard<std::mutex> guard(g_post_lock);
    PushWakeLocked();
}

bool TApplication::Terminated() const {
    return g_terminated.load();
}

void TApplication::SetMainForm(TForm* form) {
    g_state.main_form = form;
}
TForm* TApplication::MainForm() const {
    return g_state.main_form;
}
std::string TApplication::VideoDriver() const {
    return g_state.driver;
}
bool TApplication::HasDisplay() const {
    return g_state.has_display;
}

bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

TApplicationStartResult InitApplication(const TApplicationOptions& options) {
    if (g_state.initialized) return {TApplicationStart::Ready, {}};
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const bool driver_chosen = chosen && *chosen;
    const bool display = DisplayAvailable();
    // SDL would quietly fall back to its offscreen driver, and the player would then run
    // without a window; say plainly instead that there is no display.
    if (!display && !driver_chosen) {
        if (!options.allow_offscreen)
            return {TApplicationStart::NoDisplay, "No display: neither DISPLAY nor WAYLAND_DISPLAY is set"};
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    // The main form's close query decides about the end of the program; SDL must not add
    // a quit request of its own when the last window closes.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // SIGINT and SIGTERM are the program's own (platform/termination.h), also while a
    // message box holds the user-interface thread.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (display) InstallXErrorGuardBeforeVideo();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const std::string error = SDL_GetError();
        SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
        return {TApplicationStart::Failed, "Cannot open the display: " + error};
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    g_state.driver = driver ? driver : "";
    if (display && !driver_chosen && !options.allow_offscreen && IsNullDriver(g_state.driver)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const char* name = std::getenv("DISPLAY");
        return {TApplicationStart::Failed,
                std::string("Cannot open the display ") + (name && *name ? name : "(wayland)")};
    }
    // Key events are all the viewer reads; text input would only wake input methods.
    SDL_StopTextInput();
    if (g_state.driver == "x11") InstallXErrorGuard();

    g_state.initialized = true;
    g_state.has_display = !IsNullDriver(g_state.driver);
    g_state.main_form = nullptr;
    g_terminated.store(false);
    g_ui_thread.store(std::this_thread::get_id());
    g_wake_event.store(SDL_RegisterEvents(1));
    {
        std::lock_guard<std::mutex> guard(g_post_lock);
        g_accepting = true;
        g_wake_pending = false;
    }
    const char* quiet = std::getenv("KV_NO_MESSAGE_BOXES");
    g_state.message_boxes = g_state.has_display && options.message_boxes && !(quiet && *quiet);
    if (g_state.message_boxes) sdl::InstallMessageBoxes();
    MultiTimer().ReplaceSystemTimer(MakeRef<TUiTimer>());
    LogMessage("Video driver: " + g_state.driver);
    return {TApplicationStart::Ready, {}};
}

void ShutdownApplication() {
    if (!g_state.initialized) return;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> guard(g_post_lock);
        g_accepting = false;
        dropped.swap(g_posted);
    }
    dropped.clear();
    MultiTimer().ReplaceSystemTimer({});
    if (g_state.message_boxes) sdl::RemoveMessageBoxes();
    sdl::FreeCursors();
    g_wake_event.store(0);
    g_ui_thread.store(std::thread::id());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    g_state = TState();
}

bool ApplicationInitialized() {
    return g_state.initialized;
}

TApplication& Application() {
    KV_ASSERT(g_state.initialized, "Application used before InitApplication", kSource);
    return g_application;
}

bool PostToUiThread(std::function<void()> function) {
    std::lock_guard<std::mutex> guard(g_post_lock);
    if (!g_accepting) return false;
    g_posted.push_back(std::move(function));
    if (!g_wake_pending) PushWakeLocked();
    g_wake_pending = true;
    return true;
}

bool RequestQuit() {
    return PostToUiThread([] {
        if (g_state.main_form)
            sdl::RequestMainFormClose();
        else
            g_application.Terminate();
    });
}

bool IsUiThread() {
    return g_ui_thread.load() == std::this_thread::get_id();
}

}  // namespace kv

namespace kv {

int DisplayBitsPerPixel() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    SDL_DisplayMode mode;
    int bits = 0;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) bits = int(SDL_BITSPERPIXEL(mode.format));
    // An unknown format (an 8-bit palette display among them) counts by the server's depth.
    if (bits > 0) return bits;
    return std::string_view(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") == "x11" ? XDisplayDepth() : 0;
}

}  // namespace kv
