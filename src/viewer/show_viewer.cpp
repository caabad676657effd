#include "viewer/show_viewer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include "config/ini.h"
#include "engine/draw_controller_base.h"
#include "engine/engine_codes.h"
#include "engine/slide_geometry.h"
#include "foundation/clock.h"
#include "foundation/command_line.h"
#include "foundation/frame_log.h"
#include "foundation/log.h"
#include "foundation/process.h"
#include "model/kvl_slide.h"
#include "package/file_accessor.h"
#include "platform/application.h"
#include "platform/form.h"
#include "platform/monitors.h"
#include "render/device_object.h"
#include "viewer/window_surface.h"

namespace kv {

namespace {

int32_t ClampToInt32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// The vertical pixel density of the display the window is on ("-dpi N" stands in for it),
// 96 when unknown.
double DisplayDpi(const TForm& form) {
    std::string text;
    if (SwitchValue("dpi", 0, text)) {
        char* end = nullptr;
        const double dpi = std::strtod(text.c_str(), &end);
        if (end != text.c_str() && dpi > 0 && dpi < 10000) return dpi;
    }
    const int index = form.MonitorIndex();
    for (const TDisplayMonitor& m : Monitors())
        if (m.index == index && m.vertical_dpi > 0) return m.vertical_dpi;
    return 96;
}

int MouseKind(TMouseEventKind kind) {
    switch (kind) {
        case TMouseEventKind::Move:
            return kMouseMove;
        // The second press of a double click is a press for the objects of the slide too:
        // two quick clicks on two buttons (or twice on one) are two clicks.
        case TMouseEventKind::Pressed:
        case TMouseEventKind::DoubleClick:
            return kMouseDown;
        case TMouseEventKind::Released:
            return kMouseUp;
    }
    return kMouseOther;
}

}  // namespace

TKvlShowViewer::TKvlShowViewer(TForm& form, ControllerFactory factory)
    : form_(form), factory_(std::move(factory)) {}

TKvlShowViewer::~TKvlShowViewer() {
    // The engine (and with it the drawer on the form's window) goes while the window is
    // still there.
    if (engine_) {
        engine_->Stop();
        engine_.reset();
    }
    device_.reset();
}

void TKvlShowViewer::SetBarriersEnabled(bool enabled) {
    barriers_ = enabled;
    if (engine_) engine_->SetBarriersEnabled(enabled);
}

void TKvlShowViewer::CreateEngine(const TIniFile* project) {
    if (engine_) return;
    TRef<TKvlDrawController> controller;
    if (factory_) {
        controller = factory_(form_);
    } else {
        TWindowSurface surface = MakeWindowSurface(form_);
        controller = std::move(surface.controller);
        device_ = std::move(surface.device);
    }
    if (!controller) throw EWindowError("The show has no surface to draw on");

    TKvlEngine::TOptions options;
    options.paused = paused_;
    options.no_overlay_controls = false;
    options.barriers = barriers_;
    options.program_path = ProgramPath();
    // "-cover": the slides fill the window, cut where its shape differs, instead of fitting
    // inside it.
    options.fit = HasSwitch("cover") ? kFitCover : kFitInside;
    // The window stays hidden until the first frame is drawn, and comes with that frame's
    // picture already in it.
    options.first_frame_picture = !factory_;
    // The window needs the position only to find the slide a key moves from, and the
    // engine wakes at every slide boundary: a still slide costs a few passes a second.
    options.still_position_step_ms = 200;
    options.display_dpi = DisplayDpi(form_);
    engine_ = MakeRef<TKvlEngine>(std::move(controller), std::move(options));
    engine_->SetOnFirstFramePicture([this](TRef<TRefObject> picture) { ShowWindowWith(picture.get()); });
    engine_->SetOnPositionReport(
        [this](int64_t time, int64_t duration, bool ended) { HandlePosition(time, duration, ended); });
    engine_->SetOnEvent([this](const TKvlEventData& event) { HandleEvent(event); });

    if (project) LayOutFor(*project);
}

void TKvlShowViewer::ShowWindowWith(TRefObject* picture) {
    // Later opens draw into a window that is there already.
    if (engine_) engine_->SetFirstFramePicture(false);
    if (form_.Visible()) {
        if (engine_) engine_->FirstFrameShown();
        return;
    }
    const auto* frame = dynamic_cast<const TFramePicture*>(picture);
    TPixelBuffer converted;
    const TPixelBuffer* pixels = frame && !frame->pixels.Empty() ? &frame->pixels : nullptr;
    if (pixels && pixels->format != TSurfaceFormat::BGRA32 && pixels->format != TSurfaceFormat::BGRX32) {
        converted.Allocate(pixels->width, pixels->height, TSurfaceFormat::BGRA32);
        pixels = ConvertPixels(*pixels, converted) ? &converted : nullptr;
    }
    if (pixels)
        form_.ShowWithPicture(pixels->data.data(), pixels->width, pixels->height, pixels->stride);
    else
        form_.Show();
    FrameLogLine("window shown");
    if (engine_) engine_->FirstFrameShown();
    LogMessage("Main window: first frame on screen after " + std::to_string(TickCount() - StartTick()) + " ms");
}

void TKvlShowViewer::LayOutFor(const TIniFile& project) {
    // The window gets its place before the show opens, so that it opens at its final size.
    // A show of the screen's size takes the primary monitor's.
    const std::vector<TDisplayMonitor> monitors = Monitors();
    TRect screen = form_.ClientRect();
    if (!monitors.empty()) screen = monitors[size_t(ChooseMonitor(monitors, 0))].bounds;
    ApplyLayout(LayoutRequestFromProject(project, screen.Width(), screen.Height()));
}

void TKvlShowViewer::OpenShow(const TFileAccessor& files, const TIniFile& project, int32_t start_time) {
    if (engine_ && !engine_->Active())
        LayOutFor(project);
    else
        CreateEngine(&project);
    TRef<TFileAccessor> accessor = files.Clone();
    auto copy = MakeRef<TIniFile>();
    copy->Assign(project);
    BeforeOpen(*copy);
    if (engine_->Active()) {
        engine_->PostOpen(std::move(accessor), std::move(copy), start_time, engine_->NextRequestId());
    } else {
        engine_->OpenShow(std::move(accessor), std::move(copy), start_time);
        engine_->Start();
    }
}

void TKvlShowViewer::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (engine_) engine_->PostPause(paused);
}

void TKvlShowViewer::SetPosition(int32_t time) {
    if (time < 0) return;
    position_ = time;
    if (engine_) engine_->PostSeek(time, engine_->NextRequestId());
}

void TKvlShowViewer::SetPositionAndPause(int32_t time, bool paused) {
    SetPosition(time);
    SetPaused(paused);
}

void TKvlShowViewer::PostMouse(const TMouseEvent& event, const TKvlActionInfo* action) {
    if (!engine_ || !engine_->Active()) return;
    auto data = MakeRef<TMouseData>();
    data->event = MouseKind(event.kind);
    data->buttons = event.shift;
    data->button = int(event.button);
    data->double_click = event.kind == TMouseEventKind::DoubleClick;
    data->x = event.x;
    data->y = event.y;
    if (action) data->default_action = *action;
    engine_->PostMouse(std::move(data));
}

void TKvlShowViewer::MouseEvent(const TMouseEvent& event) {
    PostMouse(event, nullptr);
}

void TKvlShowViewer::MouseEventWithAction(const TMouseEvent& event, const TKvlActionInfo& action) {
    PostMouse(event, &action);
}

void TKvlShowViewer::ShowHelp() {
    if (engine_) engine_->PostHelp();
}

void TKvlShowViewer::CloseDialog() {
    if (engine_) engine_->PostCloseDialog();
}

bool TKvlShowViewer::GrabImage() {
    if (!engine_ || !engine_->Active()) return false;
    engine_->PostGrab();
    return true;
}

void TKvlShowViewer::StopEngine() {
    if (engine_) engine_->Stop();
}

void TKvlShowViewer::HandlePosition(int64_t time, int64_t duration, bool ended) {
    position_ = ClampToInt32(time);
    duration_ = ClampToInt32(duration);
    if (on_position_) on_position_(position_, ended);
}

void TKvlShowViewer::HandleEvent(const TKvlEventData& event) {
    switch (event.code) {
        case kNotifyAction: {
            TKvlActionInfo action;
            action.Kind = TKvlActionKind(event.Data(0));
            action.Number = ClampToInt32(event.Data(1));
            action.Text = event.text;
            if (on_action_) on_action_(action);
            break;
        }
        case kNotifyGrab: {
            TRef<TImage> image = TRef<TImage>::Share(dynamic_cast<TImage*>(event.object.get()));
            if (image && on_image_) on_image_(std::move(image));
            break;
        }
        case kNotifyHitChanged:
            if (on_hit_changed_) on_hit_changed_();
            break;
        case kNotifyLayout:
            ApplyLayout({ClampToInt32(event.Data(0)), ClampToInt32(event.Data(1)), ClampToInt32(event.Data(2))});
            break;
        default:
            break;
    }
}

void TKvlShowViewer::ApplyLayout(const TLayoutRequest& request) {
    // A window lent by another program (a screen saver's host) keeps its size and place:
    // the show plays in whatever it is.
    if (form_.Foreign()) {
        const TRect client = form_.ScreenClientRect();
        layout_ = {};
        layout_.area = layout_.outer = layout_.client = client;
        UpdateDeviceBounds();
        LogRect("TKvlShowViewer: lent window ", client.left, client.top, client.right, client.bottom, "");
        return;
    }
    const TLayoutSwitches switches = TLayoutSwitches::FromCommandLine();
    const std::vector<TDisplayMonitor> monitors = Monitors();
    const bool full_screen = request.mode == kWindowFullScreen;
    const bool bordered = request.mode == kWindowWithBorder;
    // A full-screen window of the operating system covers one monitor; across all of them
    // the show gets a plain window without a border.
    const bool system_full_screen = full_screen && !switches.desktop_align && !monitors.empty();

    if (!system_full_screen) form_.SetFullScreen(false);
    form_.SetBordered(bordered);
    form_.SetResizable(bordered && switches.resize);
    const TRect frame = bordered ? form_.FrameSize() : TRect{};
    layout_ = ComputeWindowLayout(request, switches, monitors, frame);

    // The window covers the monitor itself too: without a window manager (a kiosk started
    // from xinit, a virtual display) nobody else would make it full screen.
    form_.SetScreenClientRect(layout_.client);
    if (system_full_screen) form_.SetFullScreen(true, monitors[size_t(layout_.monitor)].index);
    LogRect("TKvlShowViewer: window ", layout_.outer.left, layout_.outer.top, layout_.outer.right,
            layout_.outer.bottom, layout_.full_screen ? " full screen" : "");

    StoreDeviceLayout();
}

void TKvlShowViewer::StoreDeviceLayout() {
    if (!device_) return;
    std::unique_lock<std::recursive_mutex> lock(DeviceLock(), std::try_to_lock);
    if (!lock.owns_lock()) {
        RetryLater(&TKvlShowViewer::StoreDeviceLayout);
        return;
    }
    device_->SetBounds({0, 0, layout_.client.Width(), layout_.client.Height()},
                       {layout_.client.left, layout_.client.top}, layout_.full_screen);
    auto* record = device_->FindAttachment<TRectangleWrapper>();
    if (!record) {
        auto made = MakeRef<TRectangleWrapper>();
        device_->Attach(made.get());
        record = made.get();
    }
    record->saved = layout_.outer;
    if (engine_) engine_->WakeUp();
}

void TKvlShowViewer::UpdateDeviceBounds() {
    if (!device_) return;
    std::unique_lock<std::recursive_mutex> lock(DeviceLock(), std::try_to_lock);
    if (!lock.owns_lock()) {
        RetryLater(&TKvlShowViewer::UpdateDeviceBounds);
        return;
    }
    ReadWindowBounds(*device_);
    if (engine_) engine_->WakeUp();
}

// The engine thread holds the device lock while it makes its renderer, and the window
// system may make it wait for this thread meanwhile: this thread never waits for the
// lock, it tries again from the message loop.
void TKvlShowViewer::RetryLater(void (TKvlShowViewer::*what)()) {
    std::weak_ptr<bool> alive = alive_;
    PostToUiThread([this, alive, what] {
        if (alive.lock()) (this->*what)();
    });
}

}  // namespace kv
