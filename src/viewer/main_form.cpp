#include "viewer/main_form.h"

#include <chrono>
#include <thread>

#include "config/ini.h"
#include "effects/show_source.h"
#include "foundation/clock.h"
#include "foundation/command_line.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "foundation/message_box.h"
#include "foundation/process.h"
#include "model/kvl_source.h"
#include "model/show_options.h"
#include "package/disk_names.h"
#include "platform/application.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "render/device_factory.h"
#include "viewer/dialog_text.h"
#include "viewer/input_mapping.h"
#include "viewer/navigation_times.h"
#include "viewer/password_dialog.h"
#include "viewer/print_dialog.h"
#include "viewer/show_libraries.h"
#include "viewer/show_path.h"

namespace kv {

namespace {

// The pointer left the window.
constexpr int32_t kOutside = 2147483647;

}  // namespace

TMainForm::TMainForm(TMainFormOptions options)
    : ask_password_(std::move(options.ask_password)), screen_saver_host_(options.screen_saver_host) {
    startup_mode_ = HasRawToken("-startup");

    TFormOptions form_options;
    form_options.caption = kDefaultCaption;
    form_options.foreign_window = options.foreign_window;
    form_options.resizable = false;
    // A controller of the caller's draws elsewhere: the window needs no drawing context.
    form_options.opengl = !options.controller_factory;
    form_ = std::make_unique<TForm>(form_options, this);
    form_->SetTopmost(startup_mode_);
    if (ApplicationInitialized()) Application().SetMainForm(form_.get());

    TActionSystem* system = options.system;
    if (!system) {
        own_system_ = std::make_unique<TStandardActionSystem>();
        system = own_system_.get();
    }
    dispatcher_ = std::make_unique<TActionDispatcher>(*this, *system, TDispatcherOptions::FromCommandLine());
    input_ = std::make_unique<TInputHandler>(*this, *dispatcher_);

    monitor_ = MakeRef<TMouseMonitor>();
    monitor_->OnEnter = [this] {
        monitor_timer_->SetInterval(TMouseMonitor::kTickMs);
        monitor_timer_->Start();
    };
    monitor_->OnLeave = [this] {
        monitor_timer_->Stop();
        viewer_->MouseEvent({TMouseEventKind::Move, TMouseButton::None, 0, kOutside, kOutside});
    };
    monitor_->OnHiddenChanged = [this](bool hidden) { PointerHiddenChanged(hidden); };
    monitor_->OnTick = [this] { RefreshCursorShape(); };
    monitor_timer_ = MakeRef<TUiTimer>();
    monitor_timer_->SetInterval(TMouseMonitor::kTickMs);
    monitor_timer_->SetOnTick([this] {
        monitor_->Tick(form_->CursorPosition(), form_->ClientRect(), TickCount());
        ScheduleMonitor();
    });

    viewer_ = std::make_unique<TKvlShowViewer>(*form_, options.controller_factory);
    viewer_->SetBarriersEnabled(true);
    viewer_->SetOnPosition([this](int32_t time, bool ended) { PositionReported(time, ended); });
    viewer_->SetOnAction([this](const TKvlActionInfo& action) { ActionArrived(action); });
    // A grabbed picture of the slide goes to the print dialog.
    viewer_->SetOnImage([this](TRef<TImage> image) { ImageGrabbed(std::move(image)); });
    // The pointer's shape follows what moves under it, without the timer polling for it.
    viewer_->SetOnHitChanged([this] { RefreshCursorShape(); });

    const TShowPathChoice choice = ChooseShowPath(Commands(), ProgramPath());
    project_file_mode_ = choice.project_file_mode;
    if (project_file_mode_) project_file_path_ = choice.path;
    const TStartPosition start = StartPosition(Commands());

    opened_ = OpenShowFile(choice.path, !project_file_mode_, start, true);
    if (opened_) {
        show_version_ = locator_->KvlVersion();
        viewer_->SetPaused(false);
        PrepareDialogsAhead();
    } else {
        // A screen saver asked only for its settings or a preview ends quietly and well.
        exit_code_ = quiet_end_ ? 0 : kExitOpenFailed;
        form_->Close();
    }
    created_tick_ = TickCount();
}

TMainForm::~TMainForm() {
    if (dialog_text_worker_.joinable()) dialog_text_worker_.join();
    if (monitor_timer_) monitor_timer_->Stop();
    DetachViewer();
    if (ApplicationInitialized()) EndWorkerThreadBoxes();
    // The engine goes before the window it draws into.
    viewer_.reset();
    if (ApplicationInitialized() && Application().MainForm() == form_.get()) Application().SetMainForm(nullptr);
    form_->SetListener(nullptr);
}

// ---- opening shows

TRef<TKvlShowLocator> TMainForm::LocateShow(const std::string& path, bool container) {
    if (!container) {
        TRef<TKvlShowLocator> locator = TKvlShowLocator::OpenProjectFile(path);
        if (!locator) ShowError(CannotLoadProjectText(path));
        return locator;
    }
    std::string error;
    TRef<TKvlShowLocator> locator = TKvlShowLocator::OpenContainer(ResolveShowFile(path), error);
    if (locator) return locator;
    const std::string second = WithShowExtension(path);
    std::string second_error;
    locator = TKvlShowLocator::OpenContainer(ResolveShowFile(second), second_error);
    // What went wrong with the file the user named tells most.
    if (!locator) ShowError(CannotLoadShowText(error, path, second));
    return locator;
}

void TMainForm::ApplyWindowOptions(const TShowOptions& options) {
    form_->SetCaption(options.caption_written ? options.caption : std::string(kDefaultCaption));
    const TPoint pointer = form_->CursorPosition();
    if (options.hide_cursor == 1)
        monitor_->HideNow(0, TickCount(), pointer);
    else if (options.hide_cursor == 2)
        monitor_->HideNow(options.hide_cursor_interval * 1000, TickCount(), pointer);
    else
        monitor_->HideNow(-1, TickCount(), pointer);
    ScheduleMonitor();
}

void TMainForm::RememberShowPath(const std::string& path, bool container, const TShowOptions& options) {
    show_path_ = path;
    if (!options.exe_name.empty() && !container) {
        show_path_ = options.exe_name;
        TKvlShowLocator::SetPathAlias(options.exe_name, path);
    }
    show_folder_ = std::string(FolderOf(show_path_));
}

bool TMainForm::OpenShowFile(const std::string& path, bool container, const TStartPosition& start,
                             bool password_check) {
    const bool was_running = !viewer_->Paused();
    if (was_running) viewer_->SetPaused(true);
    const auto fail = [&] {
        if (was_running) viewer_->SetPaused(false);
        return false;
    };
    const auto cannot_load = [&](const std::exception& e) {
        ShowError(CannotLoadShowText(e.what(), path, container ? WithShowExtension(path) : path));
        return fail();
    };

    TRef<TKvlShowLocator> locator = LocateShow(path, container);
    if (!locator) return fail();
    TRef<TKvlSource> source;
    try {
        source = OpenKvlSource(*locator);
        // Nothing could ever be drawn: the window would wait for a first frame for ever.
        if (source->SlideCount() <= 0) throw TCommonException(std::string(kErrNoSlides));
    } catch (const std::exception& e) {
        return cannot_load(e);
    }
    const TShowOptions& options = source->Options();
    // Full screen may own the display unless the show asks otherwise.
    T3DEngine::SetExclusiveAllowed(!options.no_exclusive);
    // The FFmpeg hook: the system's FFmpeg decodes; a decoding library the show carries is
    // only noted in the log, never loaded.
    if (const TIniFile* carried = locator->Project()) {
        TFileSource* files = locator->Accessor() ? locator->Accessor()->Source() : nullptr;
        IgnoreShowLibraries(*carried, [files](const std::string& name) {
            try {
                return files && files->OpenStream(name) != nullptr;
            } catch (const std::exception&) {
                return false;
            }
        });
    }
    // A locked show opens only with its password; a refusal ends the open silently and
    // keeps the show that was open.
    if (password_check && locator->Project()) {
        TForm* owner = form_.get();
        const TPasswordAsker ask = ask_password_ ? ask_password_ : [owner](const TPasswordTexts& texts) {
            return AskPasswordInDialog(texts, owner);
        };
        if (!CheckShowPassword(*locator->Project(), ask)) return fail();
    }

    // A screen saver plays only when the system asks it to run ("/s"), or inside the
    // window of a screen-saver host; the settings and preview calls end silently.
    if (source->IsScreenSaver() && !screen_saver_host_ && !HasRawToken("/s") && !HasRawToken("/S")) {
        LogMessage("Main window: a screen saver started without /s ends");
        quiet_end_ = true;
        return fail();
    }

    locator_ = locator;
    source_ = source;
    const TIniFile& project = *locator_->Project();
    input_->SetMapping(BuildInputMapping(project));
    ApplyWindowOptions(options);

    try {
        viewer_->OpenShow(*locator_->Accessor(), project, 0);
    } catch (const std::exception& e) {
        return cannot_load(e);
    }
    if (start.is_time || start.value > 0) {
        const int32_t time =
            start.is_time ? start.value : SlideStartTime(TNavigationShow::Of(*source_), start.value);
        viewer_->SetPosition(time);
    }
    if (was_running) viewer_->SetPaused(false);

    RememberShowPath(path, container, options);
    LogMessage("Main window: opened " + path);
    return true;
}

bool TMainForm::OpenShow(const std::string& path, const TStartPosition& start) {
    // The project file given on the command line (or its alias) opens as a project again.
    const bool project = project_file_mode_ && (path == project_file_path_ || path == show_path_);
    return OpenShowFile(project ? project_file_path_ : path, !project, start, true);
}

// ---- the viewer's callbacks

void TMainForm::PositionReported(int32_t /*time*/, bool ended) {
    if (!ended || closing_ || !source_) return;
    if (source_->Options().repeat != TRepeatMode::kClose) return;
    reached_end_ = true;
    exit_requested_ = true;
    form_->Close();
}

void TMainForm::ActionArrived(const TKvlActionInfo& action) { dispatcher_->RunFromViewer(action); }

void TMainForm::PrepareDialogsAhead() {
    if (!locator_ || !locator_->Project() || !ApplicationInitialized() || dialog_text_worker_.joinable()) return;
    InstallDialogText();
    const TPrintTexts texts = TPrintTexts::Of(*locator_->Project());
    std::vector<std::string> lines{texts.print, texts.save, texts.only_main, texts.change_printer, texts.ok, texts.cancel};
    const int pixels = TDialogMetrics::OfScreen().FontPixels();
    // Finding and loading the font is the dear part; the engine's first frames go on meanwhile.
    dialog_text_worker_ = std::thread([lines = std::move(lines), pixels] { PrepareDialogTexts(lines, pixels); });
}

int TMainForm::CurrentSlideIndex() const {
    // The slide at the current time, also in a later round of a repeating show.
    const int32_t count = source_->SlideCount();
    int32_t index = count > 0 ? SlideIndexAt(TNavigationShow::Of(*source_), viewer_->Position()) : -1;
    if (count > 0) index = ((index % count) + count) % count;
    return index;
}

void TMainForm::ImageGrabbed(TRef<TImage> image) {
    // The print dialog that opened for this grab takes it; once it has closed, its picture
    // is dropped.
    if (print_dialog_ && !print_dialog_->HasPicture()) {
        print_dialog_->SetPicture(std::move(image));
        return;
    }
    if (!grab_to_save_) return;
    grab_to_save_ = false;
    if (!locator_ || !locator_->Project() || !source_ || ModalDialogRunning()) return;
    // The save dialog runs its own loop: the locator must outlive a show switch meanwhile.
    TRef<TKvlShowLocator> locator = locator_;
    TCallBackClass request(locator, std::move(image), CurrentSlideIndex());
    std::optional<TSlideFile> file;
    try {
        file = FileToSave(request, false);
    } catch (const std::exception& e) {
        ShowError(std::string("Cannot save the slide: ") + e.what());
        return;
    }
    if (file) SaveWithDialog(TPrintTexts::Of(*locator->Project()), *file, form_.get());
}

void TMainForm::GrabImage() {
    grab_to_save_ = false;
    // One dialog at a time: a print action of the show while one is open is dropped.
    if (!locator_ || !locator_->Project() || !source_ || ModalDialogRunning() || print_dialog_) return;
    // The dialog shows at once, while the engine grabs the slide; the slide is the one of
    // this moment. The dialog runs its own loop: the locator must outlive a show switch.
    if (!viewer_->GrabImage()) return;
    TRef<TKvlShowLocator> locator = locator_;
    TKvlPrintDialog dialog(*locator->Project(), locator, CurrentSlideIndex(), form_.get());
    print_dialog_ = &dialog;
    try {
        dialog.Run();
    } catch (...) {
        print_dialog_ = nullptr;
        throw;
    }
    print_dialog_ = nullptr;
}

void TMainForm::SaveSlide() {
    if (ModalDialogRunning()) return;
    grab_to_save_ = true;
    viewer_->GrabImage();
}

void TMainForm::ChangePrinter() {
    if (locator_ && locator_->Project())
        RunPrinterChoice(TPrintTexts::Of(*locator_->Project()), form_.get());
}

void TMainForm::DetachViewer() {
    if (!viewer_) return;
    viewer_->SetOnHitChanged(nullptr);
    viewer_->SetOnPosition(nullptr);
    viewer_->SetOnAction(nullptr);
    viewer_->SetOnImage(nullptr);
}

// ---- the main window's side of the actions

void TMainForm::OpenDialog(const std::string& name) {
    LogMessage("Main window: dialog \"" + name + "\" asked for; the overlay opens dialogs of slide objects only");
}

bool TMainForm::HasDialog() const { return viewer_->Engine() && viewer_->Engine()->HasDialog(); }

bool TMainForm::StoppedAtBarrier() const { return viewer_->Engine() && viewer_->Engine()->StoppedAtBarrier(); }

void TMainForm::ClearStoppedAtBarrier() {
    if (viewer_->Engine()) viewer_->Engine()->ClearStoppedAtBarrier();
}

void TMainForm::RequestExit(int exit_code) {
    exit_requested_ = true;
    exit_code_ = exit_code;
    form_->Close();
}

void TMainForm::CloseWindow() { form_->Close(); }

void TMainForm::ShowMessage(const std::string& caption, const std::string& text, TMessageIcon icon) {
    ShowMessageBox(caption, text, icon);
}

bool TMainForm::AskToRun(const std::string& command) {
    return AskQuestionBox("", std::string(kAskToRunText) + command, "Run", "Cancel");
}

void TMainForm::ShowError(const std::string& text) {
    LogMessage("Main window: " + text);
    ShowMessage(kSlideshowErrorCaption, text, TMessageIcon::Exclamation);
}

uint64_t TMainForm::MillisecondsSinceCreated() const { return TickCount() - created_tick_; }

// ---- closing

bool TMainForm::OnCloseQuery(TForm&) {
    // A close asked for while the decision runs (by an action it started) waits for it.
    if (closing_) return false;
    closing_ = true;
    if (!locator_) {
        if (ApplicationInitialized()) Application().Terminate();
        closing_ = false;
        return true;
    }
    const TIniFile& project = *locator_->Project();
    int32_t mode = project.ReadInteger("Main", "opt_runapponexit", 0);
    if (project.ReadFlag("Main", "opt_runapponexitiflastslide", true) && !reached_end_) mode = 0;
    const bool exit_requested = exit_requested_;
    if (!exit_requested) mode = 0;
    reached_end_ = false;
    exit_requested_ = false;

    bool replaced = false;
    const std::string on_exit = project.ReadText("Main", "opt_runapponexitfn", "");
    if (mode > 0 && !on_exit.empty()) {
        if (mode == 1)
            dispatcher_->RunCommands(on_exit, TRunOrigin::kShow);
        else if (mode == 2)
            replaced = dispatcher_->RunShow(on_exit, false);
    }
    if (!replaced && exit_requested) {
        if (std::optional<TRunStackItem> item = dispatcher_->RunStack().Pop())
            replaced = dispatcher_->RunShow(item->CommandLine, false);
    }
    if (replaced) {
        closing_ = false;
        return false;
    }

    DetachViewer();
    monitor_timer_->Stop();
    // The engine's thread may wait in a box of its own: it must be able to end.
    if (ApplicationInitialized()) EndWorkerThreadBoxes();
    viewer_->StopEngine();
    // Lets the sound fade and the window manager catch up before the window goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (ApplicationInitialized()) Application().Terminate();
    closing_ = false;
    return true;
}

// ---- input

void TMainForm::OnKey(TForm&, const TKeyEvent& event) { input_->Key(event); }

void TMainForm::OnMouse(TForm&, const TMouseEvent& event) {
    const TPoint at{event.x, event.y};
    monitor_->Track(at, form_->ClientRect(), TickCount());
    monitor_->Activity(at, TickCount());
    ScheduleMonitor();
    if (event.kind != TMouseEventKind::Move) RefreshCursorShape();
    input_->Mouse(event);
}

void TMainForm::OnWheel(TForm&, const TWheelEvent& event) { input_->Wheel(event); }

void TMainForm::OnMouseEnter(TForm&) { TrackPointer(); }

void TMainForm::OnMouseLeave(TForm&) { TrackPointer(); }

void TMainForm::OnActivate(TForm&, bool /*active*/) {
    TrackPointer();
    // A show that pauses while its window is inactive goes on at once.
    if (TKvlEngine* engine = viewer_->Engine()) engine->WakeUp();
}

void TMainForm::OnPaint(TForm&) {
    if (TKvlEngine* engine = viewer_->Engine()) engine->Controller().RequestRefresh();
}

void TMainForm::TrackPointer() { monitor_->Track(form_->CursorPosition(), form_->ClientRect(), TickCount()); }

void TMainForm::ScheduleMonitor() {
    if (!monitor_timer_) return;
    const int32_t next = monitor_->NextTickIn(TickCount());
    if (next < 0) {
        monitor_timer_->Stop();
        return;
    }
    if (!monitor_timer_->Running() || monitor_timer_->Interval() != next) {
        monitor_timer_->SetInterval(next);
        if (!monitor_timer_->Running()) monitor_timer_->Start();
    }
}

void TMainForm::PointerHiddenChanged(bool hidden) {
    if (!hidden) {
        SetCursorShape(TCursorShape::Arrow);
        return;
    }
    // The navigation bar keeps the pointer while the pointer is on it, also where the bar
    // lies over a dialog's button (the hit test then names the button).
    const TKvlEngine* engine = viewer_->Engine();
    if (engine && (engine->HitClassName() == "NavPanel" || engine->NavigationState() == 2)) {
        monitor_->ShowNow(TickCount(), form_->CursorPosition());
        return;
    }
    SetCursorShape(TCursorShape::None);
}

void TMainForm::RefreshCursorShape() {
    if (monitor_->Hidden()) return;
    TKvlEngine* engine = viewer_->Engine();
    const bool hand = engine && engine->OverActionObject() && engine->HitClassName() != "TKvlButton";
    SetCursorShape(hand ? TCursorShape::Hand : TCursorShape::Arrow);
}

}  // namespace kv
