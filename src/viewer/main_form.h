#pragma once
// TMainForm: the player as the user sees it. It owns the form, the show viewer and the
// input handling; it finds and opens the show the command line names, turns keys, mouse
// buttons, the wheel and the actions of the show into operations on the viewer, watches
// the pointer, and decides when the program ends and what it starts on the way out.
//
//   TMainForm main;                       // opens the show of the command line
//   if (main.Opened()) Application().Run();
//   return main.ExitCode();
//
// User-interface thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "foundation/ref_ptr.h"
#include "model/kvl_source.h"
#include "package/show_locator.h"
#include "platform/form.h"
#include "platform/ui_timer.h"
#include "viewer/action_dispatcher.h"
#include "viewer/action_host.h"
#include "viewer/action_system.h"
#include "viewer/input_handling.h"
#include "viewer/mouse_monitor.h"
#include "viewer/password_check.h"
#include "viewer/print_dialog.h"
#include "viewer/show_viewer.h"

namespace kv {

// The caption of a show that names none.
inline constexpr const char* kDefaultCaption = "KvlViewer v5.6";
// A failed first open ends the program with this exit code (a close with result gives 1).
inline constexpr int kExitOpenFailed = 2;

struct TMainFormOptions {
    // The engine's draw controller; the standard one draws into the form's window.
    TKvlShowViewer::ControllerFactory controller_factory = nullptr;
    // Adopts this X11 window (a screen saver's host window) instead of making one.
    uint64_t foreign_window = 0;
    // Started by a screen-saver host: plays without the "/s" switch.
    bool screen_saver_host = false;
    // What actions use of the system; the standard one when null (not owned).
    TActionSystem* system = nullptr;
    // Asks for the password of a locked show; the password dialog when null.
    TPasswordAsker ask_password = nullptr;
};

class TMainForm : public TFormListener, public TActionHost {
public:
    explicit TMainForm(TMainFormOptions options = {});
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // False when the first show could not be opened (the window closed at once).
    bool Opened() const { return opened_; }
    // The process exit code: 0, 1 after a close with result, kExitOpenFailed when the first
    // show could not be opened (0 when a screen saver was only asked for its settings).
    int ExitCode() const { return exit_code_; }

    TForm& Form() const { return *form_; }
    TKvlShowViewer& Viewer() const { return *viewer_; }
    TActionDispatcher& Dispatcher() const { return *dispatcher_; }
    TKvlShowLocator* Locator() const { return locator_.get(); }
    bool ProjectFileMode() const { return project_file_mode_; }

    // Opens a show in place of the current one. container: a show file or a player with a
    // show appended (else a project file). Errors are shown in a box; result: opened.
    bool OpenShowFile(const std::string& path, bool container, const TStartPosition& start, bool password_check);

    // ---- TActionHost
    bool HasViewer() const override { return true; }
    bool HasEngine() const override { return viewer_->Engine() != nullptr; }
    const TKvlSource* Source() const override { return source_.get(); }
    int32_t Position() const override { return viewer_->Position(); }
    bool Paused() const override { return viewer_->Paused(); }
    void SetPaused(bool paused) override { viewer_->SetPaused(paused); }
    void SetPosition(int32_t time) override { viewer_->SetPosition(time); }
    void SetPositionAndPause(int32_t time, bool paused) override { viewer_->SetPositionAndPause(time, paused); }
    void GrabImage() override;
    void SaveSlide() override;
    void ChangePrinter() override;
    void ShowHelp() override { viewer_->ShowHelp(); }
    void OpenDialog(const std::string& name) override;
    void CloseDialog() override { viewer_->CloseDialog(); }
    bool HasDialog() const override;
    bool StoppedAtBarrier() const override;
    void ClearStoppedAtBarrier() override;
    void MouseEvent(const TMouseEvent& event) override { viewer_->MouseEvent(event); }
    void MouseEventWithAction(const TMouseEvent& event, const TKvlActionInfo& action) override {
        viewer_->MouseEventWithAction(event, action);
    }
    void RequestExit(int exit_code) override;
    void CloseWindow() override;
    bool OpenShow(const std::string& path, const TStartPosition& start) override;
    std::string ShowPath() const override { return show_path_; }
    std::string ShowFolder() const override { return show_folder_; }
    std::string ProjectFilePath() const override { return project_file_path_; }
    std::string ShowVersion() const override { return show_version_; }
    void ShowMessage(const std::string& caption, const std::string& text, TMessageIcon icon) override;
    bool AskToRun(const std::string& command) override;
    bool Topmost() const override { return form_->Topmost(); }
    void SetTopmost(bool topmost) override { form_->SetTopmost(topmost); }
    bool StartupMode() const override { return startup_mode_; }
    bool CursorHidden() const override { return monitor_->Hidden(); }
    uint64_t MillisecondsSinceCreated() const override;

    // ---- TFormListener
    void OnKey(TForm&, const TKeyEvent& event) override;
    void OnMouse(TForm&, const TMouseEvent& event) override;
    void OnWheel(TForm&, const TWheelEvent& event) override;
    void OnMouseEnter(TForm&) override;
    void OnMouseLeave(TForm&) override;
    bool OnCloseQuery(TForm&) override;
    void OnActivate(TForm&, bool active) override;
    void OnResize(TForm&) override { viewer_->UpdateDeviceBounds(); }
    void OnMove(TForm&) override { viewer_->UpdateDeviceBounds(); }
    // What the window showed was lost (it was just mapped, or uncovered): draw it again.
    void OnPaint(TForm&) override;

private:
    void ShowError(const std::string& text);
    // The steps of OpenShowFile: finding the show (errors shown; nothing when not found),
    // the window's caption and pointer as the show's options ask, and the path the show
    // is known by from now on.
    TRef<TKvlShowLocator> LocateShow(const std::string& path, bool container);
    void ApplyWindowOptions(const TShowOptions& options);
    void RememberShowPath(const std::string& path, bool container, const TShowOptions& options);
    void PositionReported(int32_t time, bool ended);
    void ActionArrived(const TKvlActionInfo& action);
    void ImageGrabbed(TRef<TImage> image);
    // The slide shown now (modulo the count; -1 without slides).
    int CurrentSlideIndex() const;
    // Sets the texts of the print dialog on a worker, so that its first drawing is cheap.
    void PrepareDialogsAhead();
    void DetachViewer();
    // The pointer: its place against the client area, its shape, hiding it.
    void TrackPointer();
    void PointerHiddenChanged(bool hidden);
    void RefreshCursorShape();
    // Times the pointer's timer for the monitor's next need (stops it when it has none).
    void ScheduleMonitor();

    std::unique_ptr<TForm> form_;
    std::unique_ptr<TKvlShowViewer> viewer_;
    std::unique_ptr<TStandardActionSystem> own_system_;
    TPasswordAsker ask_password_;
    std::unique_ptr<TActionDispatcher> dispatcher_;
    std::unique_ptr<TInputHandler> input_;
    TRef<TMouseMonitor> monitor_;
    TRef<TUiTimer> monitor_timer_;

    // What the picture grabbed next is for: the print dialog, or saving it straight away.
    bool grab_to_save_ = false;
    // The print dialog while it runs (it waits for the slide's picture).
    TKvlPrintDialog* print_dialog_ = nullptr;
    std::thread dialog_text_worker_;
    TRef<TKvlShowLocator> locator_;
    TRef<TKvlSource> source_;
    std::string show_path_;
    std::string show_folder_;
    std::string project_file_path_;
    std::string show_version_;
    bool project_file_mode_ = false;
    bool screen_saver_host_ = false;
    bool startup_mode_ = false;
    bool opened_ = false;
    bool reached_end_ = false;
    bool exit_requested_ = false;
    bool closing_ = false;
    bool quiet_end_ = false;  // the open ended without an error (a screen saver's settings call)
    int exit_code_ = 0;
    uint64_t created_tick_ = 0;
};

}  // namespace kv
