#pragma once
// TKvlShowViewer: the only way the main window drives playback. It makes the engine on
// the first open (over a draw device on the main window's form), turns the window's calls
// into requests posted into the engine's queue, lays the window out for each show, and
// hands the engine's notifications back as callbacks: positions, actions and grabbed
// pictures. It keeps the last position and the pause state, which the main window reads
// when it works out the next or previous slide.
//
//   TKvlShowViewer viewer(form);
//   viewer.SetBarriersEnabled(true);
//   viewer.SetOnPosition([&](int32_t time, bool ended) { ... });
//   viewer.OpenShow(*locator->Accessor(), *locator->Project(), 0);
//   viewer.SetPaused(false);
//
// User-interface thread only; the engine's notifications arrive through the application's
// posted functions (PostToUiThread) and are handled there.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/draw_controller_base.h"
#include "engine/kvl_engine.h"
#include "foundation/ref_ptr.h"
#include "image/image.h"
#include "model/action.h"
#include "platform/input_events.h"
#include "viewer/window_layout.h"

namespace kv {

class TFileAccessor;
class TForm;
class TIniFile;
class TDrawDevice;

class TKvlShowViewer {
public:
    using PositionHandler = std::function<void(int32_t time, bool ended)>;
    using ActionHandler = std::function<void(const TKvlActionInfo& action)>;
    using ImageHandler = std::function<void(TRef<TImage> image)>;
    // Makes the engine's draw controller for the form. The standard one draws into the
    // form's window; tests and tools give an off-screen surface.
    using ControllerFactory = std::function<TRef<TKvlDrawController>(TForm& form)>;

    explicit TKvlShowViewer(TForm& form, ControllerFactory factory = nullptr);
    virtual ~TKvlShowViewer();
    TKvlShowViewer(const TKvlShowViewer&) = delete;
    TKvlShowViewer& operator=(const TKvlShowViewer&) = delete;

    void SetOnPosition(PositionHandler handler) { on_position_ = std::move(handler); }
    void SetOnAction(ActionHandler handler) { on_action_ = std::move(handler); }
    void SetOnImage(ImageHandler handler) { on_image_ = std::move(handler); }
    // What lies under the pointer changed (the engine's hit-test results).
    void SetOnHitChanged(std::function<void()> handler) { on_hit_changed_ = std::move(handler); }

    void SetBarriersEnabled(bool enabled);
    // Makes the engine when there is none; with a project, lays the window out for it at
    // once, before the engine runs.
    void CreateEngine(const TIniFile* project);
    // Opens a show: while the engine's thread does not run (the first open, or the first
    // after StopEngine or a failed open) the window is laid out for the show and the open is
    // synchronous and starts the thread (raising the open's errors); later ones are posted.
    // The engine gets its own accessor.
    void OpenShow(const TFileAccessor& files, const TIniFile& project, int32_t start_time);

    // Nothing is posted when the state is already that.
    void SetPaused(bool paused);
    // Negative times are ignored.
    void SetPosition(int32_t time);
    void SetPositionAndPause(int32_t time, bool paused);
    // Pointer input for the engine's hit test (only while its thread runs), in the form's
    // client pixels. A move to (2147483647, 2147483647) says that the pointer left the
    // window.
    void MouseEvent(const TMouseEvent& event);
    void MouseEventWithAction(const TMouseEvent& event, const TKvlActionInfo& action);
    void ShowHelp();
    void CloseDialog();
    // Asks the engine for a picture of the slide (it comes through the image callback).
    // False when no engine runs to grab it.
    bool GrabImage();
    // Stops the engine's thread and closes its show (the engine itself stays).
    void StopEngine();

    int32_t Position() const { return position_; }
    int32_t Duration() const { return duration_; }
    bool Paused() const { return paused_; }
    // Null before the first open.
    TKvlEngine* Engine() const { return engine_.get(); }
    TForm& Form() const { return form_; }

    // The layout of the last layout notification (or pre-layout); for tests and the log.
    const TWindowLayout& Layout() const { return layout_; }
    // Lays the form out for a request (notification 17).
    void ApplyLayout(const TLayoutRequest& request);
    // The form's size or place changed (its resize and move notifications): the draw
    // device follows it.
    void UpdateDeviceBounds();

protected:
    // Called with the viewer's own copy of the project before every open.
    virtual void BeforeOpen(TIniFile& /*project*/) {}

private:
    // Shows the form for the first frame drawn, with that frame's picture when there is one.
    void ShowWindowWith(TRefObject* picture);
    void LayOutFor(const TIniFile& project);
    void HandleEvent(const TKvlEventData& event);
    void HandlePosition(int64_t time, int64_t duration, bool ended);
    void PostMouse(const TMouseEvent& event, const TKvlActionInfo* action);
    // Hands the layout to the draw device.
    void StoreDeviceLayout();
    void RetryLater(void (TKvlShowViewer::*what)());

    TForm& form_;
    ControllerFactory factory_;
    // The standard controller's device over the form's window (null with a factory).
    TRef<TDrawDevice> device_;
    TRef<TKvlEngine> engine_;
    bool paused_ = true;
    int32_t position_ = 0;
    int32_t duration_ = 0;
    bool barriers_ = false;
    TWindowLayout layout_;
    PositionHandler on_position_;
    ActionHandler on_action_;
    ImageHandler on_image_;
    std::function<void()> on_hit_changed_;
    // Functions posted to retry later hold it weakly: they do nothing once the viewer is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kv
