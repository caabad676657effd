#pragma once
// TApplication: the window framework's process-wide part. It brings up SDL's video on a
// real display (or, only when asked, SDL's offscreen driver), runs the message loop of
// the user-interface thread, carries functions posted from any thread onto that thread,
// and serves the periodic timer that drives TMultiTimer.
//
// The thread that calls InitApplication is the user-interface thread; every other call
// here except PostToUiThread, Terminate and IsUiThread belongs to it. The framework's
// millisecond tick is TickCount (foundation/clock.h): the loop, TUiTimer and TMultiTimer
// all count on it.

#include <cstdint>
#include <functional>
#include <string>

namespace kv {

class TForm;

struct TApplicationOptions {
    // Without a display, run on SDL's offscreen driver instead of failing (tests and
    // tools that need no screen). A driver chosen with SDL_VIDEODRIVER is always honoured.
    bool allow_offscreen = false;
    // Show message boxes on screen when there is a display. They also go to standard
    // error either way; the environment variable KV_NO_MESSAGE_BOXES (any non-empty value)
    // keeps them off the screen for unattended runs.
    bool message_boxes = true;
};

enum class TApplicationStart {
    Ready,      // video is up
    NoDisplay,  // neither DISPLAY nor WAYLAND_DISPLAY is set
    Failed,     // SDL could not start its video (message says why)
};

struct TApplicationStartResult {
    TApplicationStart status = TApplicationStart::Failed;
    // One line for the user when not ready.
    std::string message;
    bool ok() const { return status == TApplicationStart::Ready; }
};

class TApplication {
public:
    // Runs the message loop until Terminate.
    void Run();
    // Handles every pending message, posted function and due timer; when none is pending,
    // first waits up to wait_ms (0: no wait, -1: until one arrives). Result: not terminated.
    bool ProcessMessages(int32_t wait_ms = 0);

    // Ends Run after the message being handled; from any thread. From then on the loop
    // handles nothing more: functions still queued are dropped at shutdown.
    void Terminate();
    bool Terminated() const;

    // The form whose close ends the application, and whose window owns message boxes.
    void SetMainForm(TForm* form);
    TForm* MainForm() const;

    // The SDL video driver in use ("x11", "wayland", "offscreen"...).
    std::string VideoDriver() const;
    // True on a real display (not the offscreen or dummy driver).
    bool HasDisplay() const;
};

// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool DisplayAvailable();
// Bits per pixel of the primary display's mode; 0 when unknown or without video.
int DisplayBitsPerPixel();

// Brings up video, installs the message boxes (on a display) and the timer of TMultiTimer.
// Calling it again while initialised returns Ready.
TApplicationStartResult InitApplication(const TApplicationOptions& options = {});
// Undoes InitApplication: forms must be destroyed first. Posted functions not yet run are
// dropped, the message boxes go back to standard error, TMultiTimer to its manual timer.
void ShutdownApplication();
bool ApplicationInitialized();
// The application; only between InitApplication and ShutdownApplication.
TApplication& Application();

// Queues a function for the user-interface thread, from any thread. Functions run in the
// order posted, from the message loop; an exception that escapes one goes to the error
// display. Result: false (and the function is dropped) when the application is not
// initialised.
bool PostToUiThread(std::function<void()> function);
// For a program on its way out, whose threads must be able to end: closes the message
// boxes that threads other than the user-interface thread have open (their callers go on
// as if OK had been pressed) and keeps such threads' later boxes off the screen (their
// text still goes to standard error), until ShutdownApplication.
void EndWorkerThreadBoxes();
// True on the thread that initialised the application.
bool IsUiThread();
// From any thread: asks the program to end as the desktop's quit request does (the main
// form closes through its close query, else the loop ends). False when the application is
// not initialised.
bool RequestQuit();

}  // namespace kv
