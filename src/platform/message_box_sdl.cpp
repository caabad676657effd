// Message boxes on the screen. The text goes to standard error as well, so that a run
// nobody watches (a test under a virtual display) still shows what was said.

#include <SDL.h>

#include <cstdio>
#include <string>

#include "foundation/message_box.h"
#include "platform/application.h"
#include "platform/box_placement.h"
#include "platform/form.h"
#include "platform/sdl_internal.h"
#include "platform/termination.h"

namespace kv {

namespace {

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
    uint64_t owner_window;  // the X window to centre the box over
    bool dismissable;       // ends when the program does (EndWorkerThreadBoxes)
};

int ShowBox(void* data) {
    const TBox* box = static_cast<const TBox*>(data);
    // The only button answers Enter as well as Esc: a kiosk without a mouse is not stuck.
    SDL_MessageBoxButtonData ok{};
    ok.flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    ok.buttonid = 0;
    ok.text = "OK";
    SDL_MessageBoxData data_of_box{};
    data_of_box.flags = box->flags;
    data_of_box.window = box->owner;
    data_of_box.title = box->caption;
    data_of_box.message = box->text;
    data_of_box.numbuttons = 1;
    data_of_box.buttons = &ok;
    int pressed = -1;
    // A signal to end the program cannot wait for the box to be answered.
    TModalBoxScope open_box(box->dismissable);
    // Over the player's window, with the keyboard, also where no window manager helps.
    TBoxPlacement placement(box->caption, box->owner_window);
    return SDL_ShowMessageBox(&data_of_box, &pressed);
}

void ShowOnScreen(const std::string& caption, const std::string& text, TMessageIcon icon) {
    const std::string shown = MessageTextWithLineFeeds(text);
    std::string line = caption.empty() ? shown : caption + ": " + shown;
    if (line.empty() || line.back() != '\n') line += '\n';
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
    TBox box{FlagsOf(icon), caption.c_str(), shown.c_str(), nullptr, 0, !IsUiThread()};
    // A thread other than the user-interface thread that asks for a box once the program
    // is on its way out would hold up the end: its text is on standard error already.
    if (box.dismissable && BoxesDismissed()) return;
    // Every box stands over the player's window; the main form owns the box when it is
    // asked for on its own thread. (Other threads' boxes come from the engine and its
    // helpers; they end with the program, see EndWorkerThreadBoxes.)
    TForm* main = ApplicationInitialized() ? Application().MainForm() : nullptr;
    if (main && main->Visible()) box.owner_window = main->NativeWindowId();
    if (IsUiThread()) {
        if (main && main->Visible()) box.owner = main->SdlWindow();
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
    uint64_t owner_window;  // the X window to centre the box over
    bool dismissable;       // ends when the program does (EndWorkerThreadBoxes)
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
    TModalBoxScope open_box(q->dismissable);
    TBoxPlacement placement(q->caption, q->owner_window);
    q->answer = SDL_ShowMessageBox(&box, &pressed) == 0 ? pressed : 0;
    return q->answer;
}

bool AskOnScreen(const std::string& caption, const std::string& text, const std::string& yes,
                 const std::string& no) {
    const std::string shown = MessageTextWithLineFeeds(text);
    std::string line = (caption.empty() ? shown : caption + ": " + shown) + "\n";
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
    TQuestion q{caption.c_str(), shown.c_str(), yes.c_str(), no.c_str(), nullptr, 0, !IsUiThread()};
    // Once the program is on its way out, nobody is asked: the answer is no.
    if (q.dismissable && BoxesDismissed()) return false;
    TForm* main = ApplicationInitialized() ? Application().MainForm() : nullptr;
    if (main && main->Visible()) q.owner_window = main->NativeWindowId();
    if (IsUiThread()) {
        if (main && main->Visible()) q.owner = main->SdlWindow();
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
    EndDismissableBoxes(false);
}

}  // namespace sdl

void EndWorkerThreadBoxes() {
    EndDismissableBoxes(true);
}

}  // namespace kv
