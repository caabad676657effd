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
        case TMessageIcon::Error:
            return SDL_MESSAGEBOX_ERROR;
        case TMessageIcon::Exclamation:
            return SDL_MESSAGEBOX_WARNING;
        case TMessageIcon::Information:
        case TMessageIcon::Question:
            return SDL_MESSAGEBOX_INFORMATION;
        default:
            return 0;
    }
}

struct TBox {
    uint32_t flags;
    const char* caption;
    const char* text;
    SDL_Window* owner;
};

int ShowBox(void* data) {
    const TBox* box = static_cast<const TBox*>(data);
    return SDL_ShowSimpleMessageBox(box->flags, box->caption, box->text, box->owner);
}

void ShowOnScreen(const std::string& caption, const std::string& text, TMessageIcon icon) {
    const std::string shown = WithLineFeeds(text);
    std::string line = caption.empty() ? shown : caption + ": " + shown;
    if (line.empty() || line.back() != '\n') line += '\n';
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
    TBox box{FlagsOf(icon), caption.c_str(), shown.c_str(), nullptr};
    if (IsUiThread()) {
        // The main form owns the box when it is asked for on its own thread.
        if (ApplicationInitialized()) {
            TForm* main = Application().MainForm();
            if (main && main->Visible()) box.owner = main->SdlWindow();
        }
        ShowBox(&box);
        return;
    }
    // SDL keeps per-thread data that it frees only for threads it made itself: a box
    // asked for by any other thread is shown from a short-lived SDL thread.
    if (SDL_Thread* thread = SDL_CreateThread(&ShowBox, "kv message box", &box))
        SDL_WaitThread(thread, nullptr);
}

struct TQuestion {
    const char* caption;
    const char* text;
    const char* yes;
    const char* no;
    SDL_Window* owner;
    int answer = 0;
};

int AskBox(void* data) {
    TQuestion* q = static_cast<TQuestion*>(data);
    // Enter and Esc both give the second answer: the first needs a deliberate click.
    const SDL_MessageBoxButtonData buttons[] = {
        {0, 1, q->yes},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, q->no},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_WARNING;
    box.window = q->owner;
    box.title = q->caption;
    box.message = q->text;
    box.numbuttons = 2;
    box.buttons = buttons;
    int pressed = 0;
    q->answer = SDL_ShowMessageBox(&box, &pressed) == 0 ? pressed : 0;
    return q->answer;
}

bool AskOnScreen(const std::string& caption, const std::string& text, const std::string& yes,
                 const std::string& no) {
    const std::string shown = WithLineFeeds(text);
    std::string line = (caption.empty() ? shown : caption + ": " + shown) + "\n";
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
    TQuestion q{caption.c_str(), shown.c_str(), yes.c_str(), no.c_str(), nullptr};
    if (IsUiThread()) {
        if (ApplicationInitialized()) {
            TForm* main = Application().MainForm();
            if (main && main->Visible()) q.owner = main->SdlWindow();
        }
        AskBox(&q);
    } else if (SDL_Thread* thread = SDL_CreateThread(&AskBox, "kv question box", &q)) {
        SDL_WaitThread(thread, nullptr);
    }
    return q.answer == 1;
}

}  // namespace

namespace sdl {

void InstallMessageBoxes() {
    SetMessageBoxHook(&ShowOnScreen);
    SetQuestionBoxHook(&AskOnScreen);
}
void RemoveMessageBoxes() {
    SetMessageBoxHook({});
    SetQuestionBoxHook({});
}

}  // namespace sdl

}  // namespace kv
