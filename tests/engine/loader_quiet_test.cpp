// The loader thread sleeps once the slides its time asks for are built, and wakes when the
// time needs other slides. Passes are counted; nothing is timed.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/engine_codes.h"
#include "engine/index_range.h"
#include "engine/loader_thread.h"
#include "table_timeline.h"

namespace kv {
namespace {

class TableProducer : public TContainerProducer {
public:
    explicit TableProducer(test::TableTimeline show) : show_(std::move(show)) {}
    TIndexRange IndexRangeAt(double t) override { return cursor_.IndexRangeAt(show_, t); }
    TRef<TSlideContainer> MakeContainer(int32_t index) override {
        return MakeRef<TSlideContainer>(index, show_.Timing(index), 0.0);
    }

private:
    test::TableTimeline show_;
    TIndexCursor cursor_;
};

TEST(LoaderQuiet, SleepsWhileTheTimeStaysWithinItsSlidesAndWakesWhenItLeaves) {
    auto producer = MakeRef<TableProducer>(test::TableTimeline({1000, 2000, 3000, 4000, 5000, 6000}, {}, false));
    auto timing = MakeRef<TTiming>();
    timing->SetCurrent(100);
    auto loader = MakeRef<TSlideLoaderThread>(producer, timing, 3);
    std::atomic<int> lists{0};
    std::atomic<int32_t> first{-100};
    auto queue = MakeRef<TThreadEventList>([&](int32_t code, TRefObject* payload) {
        ASSERT_EQ(code, kRequestSlideList);
        auto* data = static_cast<TSlideData*>(payload);
        if (!data->containers.empty()) first = data->containers.front()->Index();
        ++lists;
    });
    loader->ConnectEngine(queue);
    ASSERT_TRUE(loader->Start());
    auto serve_for = [&](int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            queue->Process();
            queue->Wait(5);
        }
    };
    // The three slides around the time are built, one pass each.
    for (int i = 0; i < 2000 && lists < 3; ++i) serve_for(5);
    ASSERT_GE(lists.load(), 3);
    serve_for(100);

    // The time moves within the first slide: nothing to do, no passes.
    const uint64_t settled = loader->PassCount();
    for (double t : {200.0, 500.0, 900.0}) {
        timing->SetCurrent(t);
        serve_for(250);
    }
    EXPECT_LE(loader->PassCount() - settled, 2u) << "the loader polled while its slides stood";

    // Past the first slide: it wakes, drops it and builds the next.
    timing->SetCurrent(1500);
    for (int i = 0; i < 2000 && first != 1; ++i) serve_for(5);
    EXPECT_EQ(first.load(), 1);
    StopLoader(*loader, *queue);
    EXPECT_FALSE(loader->Active());
}

}  // namespace
}  // namespace kv
