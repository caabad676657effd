#pragma once
// TForm: a top-level window of the user-interface thread. It starts hidden, can carry an
// OpenGL 3.3 core context (the render back end creates its own on SdlWindow()), and
// reports keys, mouse, size, move, activation and closing to its listener.
//
// Everything here belongs to the user-interface thread. A listener must not destroy the
// form from inside one of its notifications (post that to the message loop instead).

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/exceptions.h"
#include "foundation/geometry.h"
#include "platform/input_events.h"

struct SDL_Window;
union SDL_Event;

namespace kv {

KV_EXCEPTION_CLASS(EWindowError, TCommonException);

class TForm;

// Notifications of a form. Every method has a default that does nothing.
class TFormListener {
public:
    virtual ~TFormListener() = default;

    virtual void OnKey(TForm&, const TKeyEvent&) {}
    // Text typed (UTF-8), while text input is on (a dialog with an edit field turns it on).
    virtual void OnText(TForm&, const std::string&) {}
    virtual void OnMouse(TForm&, const TMouseEvent&) {}
    virtual void OnWheel(TForm&, const TWheelEvent&) {}
    virtual void OnMouseEnter(TForm&) {}
    virtual void OnMouseLeave(TForm&) {}
    // The close query: false keeps the form open.
    virtual bool OnCloseQuery(TForm&) { return true; }
    // The form is closing (the query allowed it); it is hidden next.
    virtual void OnClose(TForm&) {}
    virtual void OnResize(TForm&) {}
    virtual void OnMove(TForm&) {}
    // Keyboard focus gained (true) or lost (false).
    virtual void OnActivate(TForm&, bool /*active*/) {}
    // Part of the window must be drawn again.
    virtual void OnPaint(TForm&) {}
};

struct TFormOptions {
    std::string caption = {};
    int32_t client_width = 640;
    int32_t client_height = 480;
    // Screen position of the client area; centred on the first monitor when empty.
    std::optional<TPoint> position = {};
    bool bordered = true;
    bool resizable = true;
    bool opengl = true;
    // Adopts a window another program made (a screen saver's host window, by its X11
    // id) instead of creating one; its size, place and name stay as they are, and it is
    // not destroyed with the form.
    uint64_t foreign_window = 0;
};

class TForm {
public:
    // Throws EWindowError when the window cannot be made.
    explicit TForm(const TFormOptions& options = {}, TFormListener* listener = nullptr);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    void SetListener(TFormListener* listener) { listener_ = listener; }
    TFormListener* Listener() const { return listener_; }

    void SetCaption(const std::string& caption);
    std::string Caption() const;

    // The client area: its size, and where it lies on the screen.
    TRect ClientRect() const;  // at 0,0
    TRect ScreenClientRect() const;
    void SetClientSize(int32_t width, int32_t height);
    void SetScreenClientRect(const TRect& rect);
    // Thickness of the frame the window manager draws around the client area (left, top,
    // right, bottom); all 0 when unknown or borderless.
    TRect FrameSize() const;
    // Size of the drawing surface in pixels (differs from the client size on scaled
    // displays).
    void DrawableSize(int32_t& width, int32_t& height) const;

    void Show();
    // Shows a hidden form with this picture (BGRA32, rows top first, stride bytes per row,
    // of the drawing surface's size) already in its window, so that the window never
    // appears blank before its owner draws into it; where that cannot be done, as Show.
    // Result: whether the picture was on the screen with the window.
    bool ShowWithPicture(const uint8_t* bgra, int32_t width, int32_t height, int32_t stride);
    void Hide();
    void SetVisible(bool visible) { visible ? Show() : Hide(); }
    bool Visible() const;
    // Raises the window and gives it the keyboard.
    void BringToFront();

    void SetTopmost(bool topmost);
    bool Topmost() const { return topmost_; }
    // With a border the window has a title bar with its buttons; without, none.
    void SetBordered(bool bordered);
    bool Bordered() const;
    // A window that cannot be resized loses its maximise button (the window manager
    // decides about the rest of the title bar).
    void SetResizable(bool resizable);
    bool Resizable() const;

    // Full screen on the given monitor (index into Monitors(); an index out of range means
    // the monitor the window is on), or back to the window it was.
    void SetFullScreen(bool full_screen, int monitor = -1);
    bool FullScreen() const;
    // The monitor holding most of the window.
    int MonitorIndex() const;

    // Asks the listener's close query; when it allows, notifies OnClose and hides the form.
    // Closing the application's main form terminates the application. Result: closed.
    bool Close();

    // Cursor position relative to the client area, from the window's own mouse state;
    // (-1, -1) once the pointer has left the window.
    TPoint CursorPosition() const;

    // The window was lent by another program (TFormOptions::foreign_window).
    bool Foreign() const { return foreign_; }

    // The SDL window, for the render back end.
    SDL_Window* SdlWindow() const { return window_; }
    // The X11 window id; 0 on other video drivers.
    uint64_t NativeWindowId() const;

private:
    friend void HandleFormEvent(TForm& form, const SDL_Event& event);
    void HandleEvent(const SDL_Event& event);
    void HandleMouseButton(const SDL_Event& event, bool pressed);

    SDL_Window* window_ = nullptr;
    TFormListener* listener_ = nullptr;
    bool topmost_ = false;
    bool foreign_ = false;
    uint32_t buttons_held_ = 0;  // SDL button mask as the events left it
    TPoint pointer_{-1, -1};     // client position of the last motion event; outside after leaving
    int32_t wheel_carry_ = 0;    // 1/120 notches not yet reported
    TRect windowed_rect_;        // where the window was before full screen
};

}  // namespace kv
