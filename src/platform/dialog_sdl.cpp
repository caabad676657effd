// The modal run of a dialog: its own window, drawn by SDL's software renderer from the
// dialog's picture, inside a nested message loop.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "foundation/frame_log.h"
#include "foundation/log.h"
#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/form.h"
#include "platform/sdl_internal.h"

namespace kv {

namespace {

std::atomic<int> g_modal_runs{0};
// The windows of the dialogs that run, innermost last.
std::vector<SDL_Window*> g_modal_windows;

// Marks a dialog's window as the modal one for as long as it lives.
class TModalScope {
public:
    explicit TModalScope(SDL_Window* window) {
        g_modal_windows.push_back(window);
        g_modal_runs.fetch_add(1);
    }
    ~TModalScope() {
        g_modal_windows.pop_back();
        g_modal_runs.fetch_sub(1);
    }
    TModalScope(const TModalScope&) = delete;
    TModalScope& operator=(const TModalScope&) = delete;
};

// What the dialog's window reports goes to the dialog.
class TDialogListener : public TFormListener {
public:
    explicit TDialogListener(TDialog& dialog) : dialog_(dialog) {}

    void OnKey(TForm&, const TKeyEvent& event) override { dialog_.Key(event); }
    void OnText(TForm&, const std::string& text) override { dialog_.Type(text); }
    void OnMouse(TForm&, const TMouseEvent& event) override {
        if (event.kind == TMouseEventKind::Released && event.button == TMouseButton::Left)
            dialog_.Click({event.x, event.y});
    }
    // The close box cancels; the window goes with the run.
    bool OnCloseQuery(TForm&) override {
        dialog_.Cancel();
        return false;
    }
    void OnPaint(TForm&) override { repaint_ = true; }

    bool TakeRepaint() {
        const bool r = repaint_;
        repaint_ = false;
        return r;
    }

private:
    TDialog& dialog_;
    bool repaint_ = true;
};

void Present(SDL_Renderer* renderer, SDL_Texture* texture, const TDialogPicture& picture) {
    SDL_UpdateTexture(texture, nullptr, picture.pixels.data(), picture.width * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

}  // namespace

namespace sdl {

SDL_Window* ModalWindow() {
    return g_modal_windows.empty() ? nullptr : g_modal_windows.back();
}

}  // namespace sdl

bool ModalDialogRunning() {
    return g_modal_runs.load() > 0;
}

TDialogMetrics TDialogMetrics::OfScreen() {
    TDialogMetrics m;
    float hdpi = 0, vdpi = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayDPI(0, nullptr, &hdpi, &vdpi) == 0 && hdpi > 0 && vdpi > 0) {
        // Servers that do not know their screen's size make up odd figures: anything out of
        // the range of real displays counts as 96.
        const auto sane = [](float dpi) { return dpi >= 72 && dpi <= 480 ? int(std::lround(dpi)) : 96; };
        m.dpi_x = sane(hdpi);
        m.dpi_y = sane(vdpi);
    }
    return m;
}

int TDialog::Run(TForm* owner) {
    result_ = 0;
    if (!ApplicationInitialized() || Application().Terminated()) return kDialogCancel;
    Layout(TDialogMetrics::OfScreen());

    TFormOptions options;
    options.caption = caption_;
    options.client_width = pixel_width_;
    options.client_height = pixel_height_;
    options.resizable = false;
    options.opengl = false;
    // Centred on the screen the owner is on, inside it.
    const int display = owner ? owner->MonitorIndex() : 0;
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0)
        options.position = TPoint{bounds.x + std::max(0, (bounds.w - pixel_width_) / 2),
                                  bounds.y + std::max(0, (bounds.h - pixel_height_) / 2)};

    TDialogListener listener(*this);
    std::unique_ptr<TForm> form;
    try {
        form = std::make_unique<TForm>(options, &listener);
    } catch (const std::exception& e) {
        LogMessage(std::string("Dialog: ") + e.what());
        return kDialogCancel;
    }
    SDL_Window* window = form->SdlWindow();
    const bool owner_shown = owner && owner->Visible();
    if (owner_shown) SDL_SetWindowModalFor(window, owner->SdlWindow());

    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    const auto release = [&] {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        form->SetListener(nullptr);
    };
    {
        TModalScope modal(window);
        const bool text_was_on = SDL_IsTextInputActive();
        SDL_StartTextInput();
        // The window maps with its first picture as its background: it is on the screen
        // when the call returns, before the renderer is made. Where that cannot be done it
        // is on the screen after the first present, which waits until the X server has
        // taken the picture. The frame log records the moment for the benchmarks.
        const TDialogPicture first = Paint();
        const bool pictured = form->ShowWithPicture(reinterpret_cast<const uint8_t*>(first.pixels.data()),
                                                    first.width, first.height, first.width * 4);
        form->BringToFront();
        if (pictured) FrameLogLine("dialog shown " + caption_);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                               pixel_width_, pixel_height_)
                           : nullptr;
        if (!texture) {
            LogMessage(std::string("Dialog: cannot draw: ") + SDL_GetError());
            if (!text_was_on) SDL_StopTextInput();
            release();
            return kDialogCancel;
        }
        Present(renderer, texture, first);
        if (!pictured) FrameLogLine("dialog shown " + caption_);
        while (result_ == 0) {
            if (!Application().ProcessMessages(-1)) {
                result_ = kDialogCancel;
                break;
            }
            if (result_ == 0 && (Dirty() || listener.TakeRepaint())) Present(renderer, texture, Paint());
        }
        if (!text_was_on) SDL_StopTextInput();
    }
    release();
    form.reset();
    if (owner_shown && !Application().Terminated()) owner->BringToFront();
    return result_;
}

}  // namespace kv
