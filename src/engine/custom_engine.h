#pragma once
// TCustomKvlEngine: the engine thread's link to the user-interface thread. Notifications
// are posted (never sent) as functions onto the user-interface thread, where they are
// dispatched to the callbacks: code 1 to OnFirstFrame, code 2 to OnPosition but only when
// it belongs to the newest open or position request, every other code to OnEvent.
// Notifications still on their way when the engine is freed are dropped on arrival.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/event_data.h"
#include "foundation/message_thread.h"

namespace kv {

class TCustomKvlEngine : public TKvlThread {
public:
    // Carries a function to the user-interface thread; result: accepted.
    using Poster = std::function<bool(std::function<void()>)>;
    using FirstFrameHandler = std::function<void()>;
    // The first frame with its picture when the engine kept one (null otherwise).
    using FirstFramePictureHandler = std::function<void(TRef<TRefObject> picture)>;
    using PositionHandler = std::function<void(int64_t time_ms, bool ended)>;
    // A position report with the show's duration as well.
    using PositionReportHandler = std::function<void(int64_t time_ms, int64_t duration_ms, bool ended)>;
    using EventHandler = std::function<void(const TKvlEventData& event)>;

    // Without a poster, notifications go through the application's PostToUiThread.
    explicit TCustomKvlEngine(Poster poster = nullptr);

    // User-interface thread: the id for a new open or position request. Position reports
    // of earlier ids are dropped from then on.
    int32_t NextRequestId();
    int32_t CurrentRequestId() const;

    // User-interface thread; each replaces the earlier handler (null: none).
    void SetOnFirstFrame(FirstFrameHandler handler);
    // Called before OnFirstFrame, for the same notification.
    void SetOnFirstFramePicture(FirstFramePictureHandler handler);
    void SetOnPosition(PositionHandler handler);
    // Called after OnPosition, for the same reports.
    void SetOnPositionReport(PositionReportHandler handler);
    void SetOnEvent(EventHandler handler);

    // Engine thread: posts a notification. Result: accepted by the poster.
    bool Notify(TKvlEventData event);
    bool Notify(int32_t code, std::vector<int64_t> data = {});

protected:
    // Unregisters the dispatch: notifications that arrive later are dropped.
    void Dispose() override;

private:
    struct TLink;
    std::shared_ptr<TLink> link_;
    Poster poster_;
};

}  // namespace kv
