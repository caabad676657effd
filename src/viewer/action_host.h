#pragma once
// What the action dispatcher and the input handling need of the show viewer and the main
// window. The main window implements it over its viewer, its engine and its form; tests
// implement it by recording the calls. Every method runs on the user-interface thread.
// What they need of the system (other programs, other show files) is TActionSystem
// (action_system.h).

#include <cstdint>
#include <string>

#include "foundation/command_line.h"
#include "foundation/message_box.h"
#include "model/action.h"
#include "platform/input_events.h"

namespace kv {

class TKvlSource;

class TActionHost {
public:
    virtual ~TActionHost() = default;

    // --- The show viewer ---------------------------------------------------------------
    // False while there is no viewer: actions then do nothing.
    virtual bool HasViewer() const = 0;
    // True while the viewer runs an engine (help, dialogs and grabbing need one).
    virtual bool HasEngine() const = 0;
    // The source of the open show (slide timeline, slide names, options), or null before
    // a show is open. Owned by the viewer; valid until the next open.
    virtual const TKvlSource* Source() const = 0;
    // The last show time the viewer reported or was told, in ms.
    virtual int32_t Position() const = 0;
    virtual bool Paused() const = 0;
    // Pauses or resumes; nothing happens when the state is already that.
    virtual void SetPaused(bool paused) = 0;
    // Seeks to a show time (ms); negative times are ignored.
    virtual void SetPosition(int32_t time) = 0;
    // Seeks, then pauses or resumes.
    virtual void SetPositionAndPause(int32_t time, bool paused) = 0;
    // Asks the engine for a picture of the current slide; it arrives later through the
    // viewer's image callback (printing).
    virtual void GrabImage() = 0;
    // Saves a picture of the current slide (the save dialog asks where), and opens the
    // printer choice: the print dialog's Save and Change Printer without the print dialog.
    virtual void SaveSlide() {}
    virtual void ChangePrinter() {}
    // Opens the show's help dialog in the overlay.
    virtual void ShowHelp() = 0;
    // Opens the named dialog of the show in the overlay (a dialog of that name that is
    // already open closes instead).
    virtual void OpenDialog(const std::string& name) = 0;
    // Closes the top dialog of the overlay, if any.
    virtual void CloseDialog() = 0;
    // True while the overlay holds a dialog.
    virtual bool HasDialog() const = 0;
    // The engine stands at a barrier, waiting for the user; clearing lets it go on.
    virtual bool StoppedAtBarrier() const = 0;
    virtual void ClearStoppedAtBarrier() = 0;
    // Mouse events for the engine's hit test, with the action the input mapping gave.
    virtual void MouseEvent(const TMouseEvent& event) = 0;
    virtual void MouseEventWithAction(const TMouseEvent& event, const TKvlActionInfo& action) = 0;

    // --- The main window -----------------------------------------------------------------
    // Sets "exit requested" and the process exit code, then closes the window through its
    // close decision (which may run the show's program on exit or return to a show of the
    // run stack instead of ending).
    virtual void RequestExit(int exit_code) = 0;
    // Closes the window without asking for the exit (nothing runs on the way out).
    virtual void CloseWindow() = 0;
    // Opens another show in place of the current one (container mode unless the path is
    // the current project file, password check on) at the start position. False when it
    // failed; the error was shown already.
    virtual bool OpenShow(const std::string& path, const TStartPosition& start) = 0;
    // The path the current show is known by (a show file or a player with a show), its
    // folder (with a trailing separator), the project file given on the command line
    // (empty for a container), and the version of the show opened at start-up.
    virtual std::string ShowPath() const = 0;
    virtual std::string ShowFolder() const = 0;
    virtual std::string ProjectFilePath() const = 0;
    virtual std::string ShowVersion() const = 0;
    // A message box owned by the main window.
    virtual void ShowMessage(const std::string& caption, const std::string& text, TMessageIcon icon) = 0;
    // Asks the user whether a program the show starts by itself (no click asked for it)
    // may run: a box naming the command, with Run and Cancel. True for Run.
    virtual bool AskToRun(const std::string& command) = 0;
    // The window stays above all others (while starting up, as a screen saver).
    virtual bool Topmost() const = 0;
    virtual void SetTopmost(bool topmost) = 0;
    // In start-up mode ("-startup") Enter closes the player with exit code 1.
    virtual bool StartupMode() const = 0;
    // The pointer is hidden over the window (the show hides it).
    virtual bool CursorHidden() const = 0;
    // Milliseconds since the window was made; mouse buttons are ignored at first.
    virtual uint64_t MillisecondsSinceCreated() const = 0;
};

}  // namespace kv
