#pragma once
// TActionDispatcher: carries out the actions that reach the main window, from keys, mouse
// buttons, slide buttons and hot spots, the navigation bar and the end of the show:
// navigation (through the navigation times of the open show), pause and stop, exit and
// close with result, web pages, e-mail, programs, and other shows with the run stack.
//
//   TActionDispatcher dispatcher(main_window_host, system, TDispatcherOptions::FromCommandLine());
//   dispatcher.Run(map->MapKey(shift, key, kind)->Action);
//
// User-interface thread only. The dispatcher belongs to the main window and keeps its run
// stack; the close decision of the main window uses RunCommands, RunShow and the stack.

#include <map>
#include <string>
#include <string_view>

#include "model/action.h"
#include "viewer/action_host.h"
#include "viewer/action_system.h"
#include "viewer/run_stack.h"

namespace kv {

// Texts of the boxes actions show.
inline constexpr const char* kSlideshowErrorCaption = "Slideshow Error";
inline constexpr const char* kProhibitedCommandText =
    "Command line contains prohibited command and will not be performed.";
inline constexpr const char* kAskToRunText = "This show wants to run a program:\r";
inline constexpr const char* kShowCorruptedText = "Not KvlShow Executable File or File Corrupted:\r";
inline constexpr const char* kShowNotFoundText = "KvlShow File not Found:\r";
inline constexpr const char* kShowVersionMismatchText = "KvlShow ExeFile Version Mismatch:\r";

// Who asked for a program: the user (a click, a key) or the show by itself (a slide that
// starts a program, the program run on exit), which asks the user first.
enum class TRunOrigin { kUser, kShow };

struct TDispatcherOptions {
    // "-norun": no action starts a program, nor opens a web page or an e-mail link (the
    // refusal box is shown instead), for shows from people one does not know.
    bool refuse_programs = false;

    // The options the player's own command line asks for.
    static TDispatcherOptions FromCommandLine();
};

class TActionDispatcher {
public:
    TActionDispatcher(TActionHost& host, TActionSystem& system, TDispatcherOptions options = {});

    // Carries out an action. Result: handled; false without a viewer and for the kinds the
    // main window leaves to others (none, help, open dialog, save slide, change printer,
    // consumed by the navigation bar).
    bool Run(const TKvlActionInfo& action);
    // An action from the viewer's callback: one that arrives while another is carried out
    // (a callback from inside an action) is dropped.
    bool RunFromViewer(const TKvlActionInfo& action);
    // The actions the overlay carries out (help, open dialog, close the top dialog): true
    // when it did; the engine does this for slide objects before the rest reaches Run.
    bool RunOverlayAction(const TKvlActionInfo& action);

    // Runs the command text of a run-a-program action (also the program run at exit):
    // every command is checked before any starts; a refused one shows the refusal box and
    // nothing runs. A text the show runs by itself is first put to the user (Run or
    // Cancel), once per show and text: the answer stands for the rest of that show.
    // Result: every command was started.
    bool RunCommands(std::string_view text, TRunOrigin origin = TRunOrigin::kUser);
    // Opens a web page ("http://" is put in front of an address without "http://" or
    // "https://") or an e-mail link ("mailto:" in front); with "-norun" the refusal box
    // is shown instead. Result: the handler started.
    bool OpenAddress(std::string_view address, bool email);
    // Switches to the show a command line names (its first value; "-slide" and "-time"
    // give the start). With and_return the current show is pushed on the run stack when
    // the other show opened. Result: the other show replaced this one.
    bool RunShow(std::string_view command_line, bool and_return);

    TRunStack& RunStack() { return run_stack_; }
    const TDispatcherOptions& Options() const { return options_; }

private:
    bool Navigate(const TKvlActionInfo& action);
    // Starts one command that passed the check.
    bool StartCommand(const std::string& command);
    // Calls a starter with the window taken out of the topmost layer meanwhile (it stays
    // out when the program started, so the program can be seen).
    template <class Start>
    TSpawnResult OutOfTopmost(Start start);
    void ShowError(const std::string& text);

    TActionHost& host_;
    TActionSystem& system_;
    TDispatcherOptions options_;
    TRunStack run_stack_;
    // The answers to the question before a program the show starts by itself, by show
    // path and command text.
    std::map<std::string, bool> run_answers_;
    bool in_action_ = false;
};

// Show file resolution: a player or a show file is opened as it is named; an application
// bundle (".app") by its "Contents/Resources/slideshow.dat", or else by the same name with
// ".kvshow". Paths use slashes.
std::string ResolveShowFile(TActionSystem& system, const std::string& path);

// The path that leads from one folder to another ("../Other/"), both with either
// separator, compared without regard to case; empty for the same folder. False when there
// is none (different drives, or one of them relative and the other not).
bool RelativeFolderPath(std::string_view from_folder, std::string_view to_folder, std::string& relative);

}  // namespace kv
