#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/application.h"
#include "platform/form.h"
#include "platform/gl_window.h"
#include "platform/key_map.h"
#include "platform/sdl_internal.h"
#include "platform/virtual_keys.h"
#include "platform/window_picture.h"

namespace kv {

namespace {

constexpr const char* kFormKey = "kv.form";
constexpr int32_t kWheelUnitsPerNotch = 120;

TForm* FormOfWindowId(uint32_t id) {
    SDL_Window* window = id ? SDL_GetWindowFromID(id) : nullptr;
    return window ? static_cast<TForm*>(SDL_GetWindowData(window, kFormKey)) : nullptr;
}

uint32_t WindowIdOf(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT:
            return event.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return event.key.windowID;
        case SDL_MOUSEMOTION:
            return event.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return event.button.windowID;
        case SDL_MOUSEWHEEL:
            return event.wheel.windowID;
        case SDL_TEXTINPUT:
            return event.text.windowID;
        default:
            return 0;
    }
}

// The modifier keys as the events handled so far left them. SDL's own state runs ahead:
// it already holds the keys of events still waiting in the queue.
uint32_t g_key_mod = KMOD_NONE;

TShiftState KeyShift() {
    return ShiftStateFromSdlMod(g_key_mod);
}

}  // namespace

void HandleFormEvent(TForm& form, const SDL_Event& event) {
    form.HandleEvent(event);
}

namespace sdl {

void DispatchFormEvent(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) g_key_mod = event.key.keysym.mod;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        g_key_mod = SDL_GetModState();
    TForm* form = FormOfWindowId(WindowIdOf(event));
    if (!form) return;
    // While a modal dialog runs, the other windows take no input and cannot be closed; they
    // still hear of their size, place, focus and what to draw again.
    if (SDL_Window* modal = ModalWindow(); modal && form->SdlWindow() != modal) {
        const bool input = event.type != SDL_WINDOWEVENT || event.window.event == SDL_WINDOWEVENT_CLOSE;
        if (input) return;
    }
    HandleFormEvent(*form, event);
}

void RequestMainFormClose() {
    if (TForm* form = Application().MainForm()) form->Close();
}

}  // namespace sdl

TForm::TForm(const TFormOptions& options, TFormListener* listener) : listener_(listener) {
    if (options.opengl) SetOpenGLWindowAttributes();
    if (options.foreign_window) {
        if (options.opengl) SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
        foreign_ = true;
        window_ = SDL_CreateWindowFrom(
            reinterpret_cast<const void*>(static_cast<uintptr_t>(options.foreign_window)));
    } else {
        uint32_t flags = SDL_WINDOW_HIDDEN;
        if (options.opengl) flags |= SDL_WINDOW_OPENGL;
        if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
        if (!options.bordered) flags |= SDL_WINDOW_BORDERLESS;
        const int x = options.position ? options.position->x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
        const int y = options.position ? options.position->y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
        window_ = SDL_CreateWindow(options.caption.c_str(), x, y, std::max(options.client_width, 1),
                                   std::max(options.client_height, 1), flags);
    }
    if (!window_) throw EWindowError(std::string("Cannot create a window: ") + SDL_GetError());
    SDL_SetWindowData(window_, kFormKey, this);
}

TForm::~TForm() {
    if (ApplicationInitialized() && Application().MainForm() == this) Application().SetMainForm(nullptr);
    SDL_SetWindowData(window_, kFormKey, nullptr);
    SDL_DestroyWindow(window_);
}

void TForm::SetCaption(const std::string& caption) {
    // A lent window keeps the name its owner gave it.
    if (foreign_) return;
    SDL_SetWindowTitle(window_, caption.c_str());
}
std::string TForm::Caption() const {
    return SDL_GetWindowTitle(window_);
}

TRect TForm::ClientRect() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return sdl::RectOf(0, 0, w, h);
}

TRect TForm::ScreenClientRect() const {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    return sdl::RectOf(x, y, w, h);
}

void TForm::SetClientSize(int32_t width, int32_t height) {
    SDL_SetWindowSize(window_, std::max(width, 1), std::max(height, 1));
}

void TForm::SetScreenClientRect(const TRect& rect) {
    SDL_SetWindowPosition(window_, rect.left, rect.top);
    SetClientSize(rect.Width(), rect.Height());
}

TRect TForm::FrameSize() const {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) return {};
    return {left, top, right, bottom};
}

void TForm::DrawableSize(int32_t& width, int32_t& height) const {
    int w = 0, h = 0;
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL)
        SDL_GL_GetDrawableSize(window_, &w, &h);
    else
        SDL_GetWindowSize(window_, &w, &h);
    width = w;
    height = h;
}

void TForm::Show() {
    SDL_ShowWindow(window_);
}
bool TForm::ShowWithPicture(const uint8_t* bgra, int32_t width, int32_t height, int32_t stride) {
    const uint64_t native = Visible() || foreign_ ? 0 : NativeWindowId();
    const bool pictured = native != 0 && SetWindowBackgroundPicture(native, bgra, width, height, stride);
    SDL_ShowWindow(window_);
    // SDL returns once the window is mapped, the picture on the screen with it. From now
    // on the window's own frames stand in it; an old picture must not come back.
    if (pictured) ClearWindowBackground(native);
    return pictured;
}

void TForm::Hide() {
    SDL_HideWindow(window_);
}
bool TForm::Visible() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0;
}

void TForm::BringToFront() {
    SDL_RaiseWindow(window_);
    // Giving the keyboard to a window that is not mapped yet is an X error.
    if (Visible()) SDL_SetWindowInputFocus(window_);
}

void TForm::SetTopmost(bool topmost) {
    topmost_ = topmost;
    SDL_SetWindowAlwaysOnTop(window_, topmost ? SDL_TRUE : SDL_FALSE);
}

void TForm::SetBordered(bool bordered) {
    SDL_SetWindowBordered(window_, bordered ? SDL_TRUE : SDL_FALSE);
}
bool TForm::Bordered() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_BORDERLESS) == 0;
}
void TForm::SetResizable(bool resizable) {
    SDL_SetWindowResizable(window_, resizable ? SDL_TRUE : SDL_FALSE);
}
bool TForm::Resizable() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_RESIZABLE) != 0;
}

void TForm::SetFullScreen(bool full_screen, int monitor) {
    const bool was_full_screen = FullScreen();
    if (!full_screen) {
        if (!was_full_screen) return;
        SDL_SetWindowFullscreen(window_, 0);
        // Moving to the monitor changed the remembered window place; without a window
        // manager nobody would restore the size either.
        SetScreenClientRect(windowed_rect_);
        return;
    }
    if (monitor < 0 || monitor >= SDL_GetNumVideoDisplays()) monitor = MonitorIndex();
    if (was_full_screen) {
        if (monitor == MonitorIndex()) return;
        SDL_SetWindowFullscreen(window_, 0);
    } else {
        windowed_rect_ = ScreenClientRect();
    }
    // Full screen covers the monitor the window is on: move it there first.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(monitor, &bounds) == 0) SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool TForm::FullScreen() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

int TForm::MonitorIndex() const {
    const int index = SDL_GetWindowDisplayIndex(window_);
    return index < 0 ? 0 : index;
}

bool TForm::Close() {
    if (listener_ && !listener_->OnCloseQuery(*this)) return false;
    if (listener_) listener_->OnClose(*this);
    Hide();
    if (ApplicationInitialized() && Application().MainForm() == this) Application().Terminate();
    return true;
}

TPoint TForm::CursorPosition() const {
    // The window's own record of the pointer, which every motion event keeps up to date,
    // also the events of injected input (remote desktops, xdotool); the desktop-wide state
    // follows raw device motion only.
    if (SDL_GetMouseFocus() == window_) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        return {x, y};
    }
    // Elsewhere: where the last motion event over the window left it, else outside.
    return pointer_;
}

void TForm::HandleEvent(const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
        Close();
        return;
    }
    // The buttons held go into the shift state of later events, so follow them always.
    if (event.type == SDL_MOUSEMOTION) {
        buttons_held_ = event.motion.state;
        pointer_ = {event.motion.x, event.motion.y};
    }
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_LEAVE) pointer_ = {-1, -1};
    if (event.type == SDL_MOUSEBUTTONDOWN) buttons_held_ |= SDL_BUTTON(event.button.button);
    if (event.type == SDL_MOUSEBUTTONUP) buttons_held_ &= ~SDL_BUTTON(event.button.button);
    if (!listener_) return;
    switch (event.type) {
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_EXPOSED:
                    listener_->OnPaint(*this);
                    break;
                case SDL_WINDOWEVENT_MOVED:
                    listener_->OnMove(*this);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    listener_->OnResize(*this);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    listener_->OnActivate(*this, true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    listener_->OnActivate(*this, false);
                    break;
                case SDL_WINDOWEVENT_ENTER:
                    listener_->OnMouseEnter(*this);
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    listener_->OnMouseLeave(*this);
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const uint16_t key = VirtualKeyFromSdl(event.key.keysym.sym, event.key.keysym.scancode, event.key.keysym.mod);
            if (key == vk::None) break;
            TKeyEvent e;
            e.key = key;
            e.shift = ShiftStateFromSdlMod(event.key.keysym.mod);
            e.kind = event.type == SDL_KEYDOWN ? TKeyEventKind::Pressed : TKeyEventKind::Released;
            e.repeat = event.key.repeat != 0;
            listener_->OnKey(*this, e);
            break;
        }
        case SDL_TEXTINPUT:
            listener_->OnText(*this, event.text.text);
            break;
        case SDL_MOUSEMOTION: {
            TMouseEvent e;
            e.kind = TMouseEventKind::Move;
            e.shift = KeyShift() | ShiftStateFromSdlButtons(buttons_held_);
            e.x = event.motion.x;
            e.y = event.motion.y;
            listener_->OnMouse(*this, e);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            HandleMouseButton(event, true);
            break;
        case SDL_MOUSEBUTTONUP:
            HandleMouseButton(event, false);
            break;
        case SDL_MOUSEWHEEL: {
            float amount = event.wheel.preciseY;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) amount = -amount;
            // Fine-grained wheels report parts of a notch: keep the rest for the next turn.
            wheel_carry_ += static_cast<int32_t>(std::lround(amount * kWheelUnitsPerNotch));
            const int32_t notches = wheel_carry_ / kWheelUnitsPerNotch;
            if (notches == 0) break;
            wheel_carry_ -= notches * kWheelUnitsPerNotch;
            TWheelEvent e;
            e.notches = notches;
            e.shift = KeyShift() | ShiftStateFromSdlButtons(buttons_held_);
            e.x = event.wheel.mouseX;
            e.y = event.wheel.mouseY;
            listener_->OnWheel(*this, e);
            break;
        }
        default:
            break;
    }
}

void TForm::HandleMouseButton(const SDL_Event& event, bool pressed) {
    const uint8_t sdl_button = event.button.button;
    // The side buttons mean back and forward, as the browser keys do.
    if (sdl_button == SDL_BUTTON_X1 || sdl_button == SDL_BUTTON_X2) {
        TKeyEvent e;
        e.key = sdl_button == SDL_BUTTON_X1 ? vk::BrowserBack : vk::BrowserForward;
        e.shift = KeyShift();
        e.kind = pressed ? TKeyEventKind::Pressed : TKeyEventKind::Released;
        listener_->OnKey(*this, e);
        return;
    }
    TMouseEvent e;
    switch (sdl_button) {
        case SDL_BUTTON_LEFT:
            e.button = TMouseButton::Left;
            break;
        case SDL_BUTTON_RIGHT:
            e.button = TMouseButton::Right;
            break;
        case SDL_BUTTON_MIDDLE:
            e.button = TMouseButton::Middle;
            break;
        default:
            return;
    }
    // Every second click in quick succession is the double click; the first of the pair
    // was reported as pressed.
    if (pressed)
        e.kind = event.button.clicks >= 2 && event.button.clicks % 2 == 0 ? TMouseEventKind::DoubleClick
                                                                          : TMouseEventKind::Pressed;
    else
        e.kind = TMouseEventKind::Released;
    e.shift = KeyShift() | ShiftStateFromSdlButtons(buttons_held_);
    e.x = event.button.x;
    e.y = event.button.y;
    listener_->OnMouse(*this, e);
}

}  // namespace kv
