/*
 * Posts engine notifications to the user-interface thread and dispatches them there through a
 * shared link rather than through the engine. Each posted function holds its own shared pointer to
 * the link and a copy of the event, so it can run after the engine is freed. Dispose stops the
 * thread first, then unregisters the link and clears its handlers under the link's mutex, which
 * the setters and Dispatch also take.
 */
#include "engine/custom_engine.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "engine/engine_codes.h"
#include "platform/application.h"

namespace kv {

// What a posted notification keeps of the engine: it may arrive after the engine is gone.
struct TCustomKvlEngine::TLink {
    std::mutex lock;
    bool registered = true;
    FirstFrameHandler on_first_frame;
    FirstFramePictureHandler on_first_frame_picture;
    PositionHandler on_position;
    PositionReportHandler on_position_report;
    EventHandler on_event;
    // Raised by NextRequestId; a position notification whose first value differs from it is
    // dropped.
    std::atomic<uint32_t> request_counter{0};

    void Dispatch(const TKvlEventData& event) {
        FirstFrameHandler first_frame;
        FirstFramePictureHandler first_frame_picture;
        PositionHandler position;
        PositionReportHandler report;
        EventHandler other;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Cleared by Dispose: a notification posted earlier that arrives later ends here.
            if (!registered) return;
            // Copies, so a setter running during the calls cannot replace or free the handler
            // being called.
            first_frame = on_first_frame;
            first_frame_picture = on_first_frame_picture;
            position = on_position;
            report = on_position_report;
            other = on_event;
        }
        // Handlers run outside the lock: they may free the engine.
        switch (event.code) {
            case kNotifyFirstFrame:
                if (first_frame_picture) first_frame_picture(event.object);
                if (first_frame) first_frame();
                break;
            case kNotifyPosition:
                // Data(0) is the request id the engine was given; casting the counter through
                // int32_t matches ids past 0x7FFFFFFF, where NextRequestId hands out negative
                // values. A report without data reads 0 and matches only before any request.
                if (event.Data(0) != int64_t(int32_t(request_counter.load()))) break;
                if (position) position(event.Data(1), event.Data(3) != 0);
                if (report) report(event.Data(1), event.Data(2), event.Data(3) != 0);
                break;
            default:
                if (other) other(event);
        }
    }
};

TCustomKvlEngine::TCustomKvlEngine(Poster poster)
    : link_(std::make_shared<TLink>()), poster_(std::move(poster)) {
    // With the default, PostToUiThread's result becomes Notify's result.
    if (!poster_) poster_ = [](std::function<void()> f) { return PostToUiThread(std::move(f)); };
}

int32_t TCustomKvlEngine::NextRequestId() {
    // fetch_add returns the old value, so the first id is 1 and the counter then equals the id
    // just handed out, as CurrentRequestId reads it.
    return int32_t(link_->request_counter.fetch_add(1) + 1);
}

int32_t TCustomKvlEngine::CurrentRequestId() const {
    return int32_t(link_->request_counter.load());
}

void TCustomKvlEngine::SetOnFirstFrame(FirstFrameHandler handler) {
    std::lock_guard<std::mutex> guard(link_->lock);
    link_->on_first_frame = std::move(handler);
}

void TCustomKvlEngine::SetOnFirstFramePicture(FirstFramePictureHandler handler) {
    std::lock_guard<std::mutex> guard(link_->lock);
    link_->on_first_frame_picture = std::move(handler);
}

void TCustomKvlEngine::SetOnPosition(PositionHandler handler) {
    std::lock_guard<std::mutex> guard(link_->lock);
    link_->on_position = std::move(handler);
}

void TCustomKvlEngine::SetOnPositionReport(PositionReportHandler handler) {
    std::lock_guard<std::mutex> guard(link_->lock);
    link_->on_position_report = std::move(handler);
}

void TCustomKvlEngine::SetOnEvent(EventHandler handler) {
    std::lock_guard<std::mutex> guard(link_->lock);
    link_->on_event = std::move(handler);
}

bool TCustomKvlEngine::Notify(TKvlEventData event) {
    auto payload = std::make_shared<TKvlEventData>(std::move(event));
    std::shared_ptr<TLink> link = link_;
    // The lambda captures the link and payload by shared pointer, not this, so it stays valid when
    // the engine is disposed before it runs.
    return poster_([link, payload] { link->Dispatch(*payload); });
}

bool TCustomKvlEngine::Notify(int32_t code, std::vector<int64_t> data) {
    TKvlEventData event;
    event.code = code;
    event.data = std::move(data);
    return Notify(std::move(event));
}

void TCustomKvlEngine::Dispose() {
    // The thread goes first: nothing may notify after the link is cut.
    Stop();
    {
        std::lock_guard<std::mutex> guard(link_->lock);
        link_->registered = false;
        link_->on_first_frame = nullptr;
        link_->on_first_frame_picture = nullptr;
        link_->on_position = nullptr;
        link_->on_position_report = nullptr;
        link_->on_event = nullptr;
    }
    // Base disposal last, once the link is cut.
    TKvlThread::Dispose();
}

}  // namespace kv
