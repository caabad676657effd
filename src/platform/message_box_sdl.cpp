// Message boxes on the screen. The text goes to standard error as well, so that a run
// nobody watches (a test under a virtual display) still shows what was said.

#include <SDL.h>

#include <cstdio>
#include <string>

#include "foundation/message_box.h"
#include "platform/application.h"
#include "platform/form.h"
#include "platform/sdl_internal.h"

namespace kv {

namespace {

// Texts break lines with carriage returns; the boxes and the terminal want line feeds.
std::string WithLineFeeds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

uint32_t FlagsOf(TMessageIcon icon) {
    switch (icon) {
        case TMessageIcon::Error: return SDL_MESSAGEBOX_ERROR;
        case TMessageIcon::Exclamation: return SDL_MESSAGEBOX_WARNING;
        case TMessageIcon::Information:
        case TMessageIcon::Question: return SDL_MESSAGEBOX_INFORMATION;
        default: return 0;
    }
}

void ShowOnScreen(const std::string& caption, const std::string& text, TMessageIcon icon) {
    const std::string shown = WithLineFeeds(text);
    std::string line = caption.empty() ? shown : caption + ": " + shown;
    if (line.empty() || line.back() != '\n') line += '\n';
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
    // The main form owns the box when it is asked for on its own thread.
    SDL_Window* owner = nullptr;
    if (IsUiThread() && ApplicationInitialized()) {
        TForm* main = Application().MainForm();
        if (main && main->Visible()) owner = main->SdlWindow();
    }
    SDL_ShowSimpleMessageBox(FlagsOf(icon), caption.c_str(), shown.c_str(), owner);
}

}  // namespace

namespace sdl {

void InstallMessageBoxes() { SetMessageBoxHook(&ShowOnScreen); }
void RemoveMessageBoxes() { SetMessageBoxHook({}); }

}  // namespace sdl

}  // namespace kv
