#include "engine/slide_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "engine/engine_codes.h"
#include "engine/loader_thread.h"
#include "foundation/exceptions.h"
#include "table_timeline.h"

namespace kv {
namespace {

using test::TableTimeline;

// A container that tells when it is freed.
class Container : public TSlideContainer {
public:
    Container(int32_t index, const TSlideSpan& span, double offset, std::atomic<int>& freed)
        : TSlideContainer(index, span, offset), freed_(freed) {}

protected:
    ~Container() override { ++freed_; }

private:
    std::atomic<int>& freed_;
};

// Builds containers straight from a table timeline; some indices can be made to fail.
class Producer : public TContainerProducer {
public:
    explicit Producer(TableTimeline show) : show(std::move(show)) {}
    TIndexRange IndexRangeAt(double t) override { return cursor.IndexRangeAt(show, t); }
    TRef<TSlideContainer> MakeContainer(int32_t index) override {
        ++built;
        if (failing.count(index)) return nullptr;
        if (throwing.count(index)) throw EStreamReadError("broken picture");
        const int32_t count = show.SlideCount();
        const double offset = index >= count ? double(index / count) * show.Duration() : 0;
        return MakeRef<Container>(index, show.Timing(index), offset, freed);
    }

    TableTimeline show;
    TIndexCursor cursor;
    std::set<int32_t> failing, throwing;
    std::atomic<int> built{0}, freed{0};
};

std::vector<int32_t> Indices(std::span<const TRef<TSlideContainer>> list) {
    std::vector<int32_t> out;
    for (const auto& c : list) out.push_back(c->Index());
    return out;
}

TEST(SlideCache, FillsTheWindowOneSlideAPassAndEvictsBehindTheTime) {
    auto producer =
        MakeRef<Producer>(TableTimeline({1000, 2000, 3000, 4000, 5000}, {0, 200, 200, 200, 200}, false));
    TSlideCache cache(producer, 3);
    std::vector<std::vector<int32_t>> lists;
    std::vector<int> freed_at_change;
    std::vector<int32_t> produced;
    cache.SetOnProduced([&](TSlideContainer& c) { produced.push_back(c.Index()); });
    cache.SetOnListChanged([&](std::span<const TRef<TSlideContainer>> list) {
        lists.push_back(Indices(list));
        freed_at_change.push_back(producer->freed);
    });
    EXPECT_TRUE(cache.Update(0));
    EXPECT_TRUE(cache.Update(0));
    EXPECT_TRUE(cache.Update(0));
    EXPECT_FALSE(cache.Update(0));  // full
    EXPECT_EQ(lists, (std::vector<std::vector<int32_t>>{{0}, {0, 1}, {0, 1, 2}}));
    EXPECT_EQ(produced, (std::vector<int32_t>{0, 1, 2}));

    // Within slide 1's transition slide 0 still shows: nothing changes.
    EXPECT_FALSE(cache.Update(1200));
    // Just after it: slide 0 goes (the list without it is seen first), slide 3 comes.
    lists.clear();
    EXPECT_TRUE(cache.Update(1201));
    EXPECT_EQ(lists, (std::vector<std::vector<int32_t>>{{1, 2}, {1, 2, 3}}));
    EXPECT_EQ(freed_at_change.front(), 0);  // freed only after the engine saw the new list
    EXPECT_EQ(producer->freed, 1);

    // A seek far ahead: everything outside goes, but one container always stays.
    lists.clear();
    cache.Update(4500);
    EXPECT_EQ(Indices(cache.Containers()), (std::vector<int32_t>{3, 4}));
    cache.Clear();
    EXPECT_TRUE(cache.Containers().empty());
    EXPECT_EQ(lists.back(), std::vector<int32_t>{});
}

TEST(SlideCache, ARepeatingShowOfOneSlideCachesThreeCycles) {
    auto producer = MakeRef<Producer>(TableTimeline({2500}, {300}, true));
    TSlideCache cache(producer, 3);
    // After the first transition (300 ms in from the blank before the show).
    while (cache.Update(400)) {
    }
    ASSERT_EQ(cache.Containers().size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cache.Containers()[size_t(i)]->Index(), i);
        EXPECT_EQ(cache.Containers()[size_t(i)]->CycleOffset(), 2500.0 * i);
        EXPECT_EQ(cache.Containers()[size_t(i)]->Span().start, 2500.0 * i);
    }
}

TEST(SlideCache, ASlideThatCannotBeBuiltIsSkippedWhileItStaysInTheWindow) {
    auto producer = MakeRef<Producer>(TableTimeline({1000, 2000, 3000, 4000}, {}, false));
    producer->failing = {1};
    producer->throwing = {2};
    TSlideCache cache(producer, 3);
    for (int i = 0; i < 10; ++i) cache.Update(0);
    EXPECT_EQ(Indices(cache.Containers()), std::vector<int32_t>{0});
    EXPECT_EQ(producer->built, 3);  // each tried once, not every pass
    producer->failing.clear();
    producer->throwing.clear();
    // Once they have left the window they are tried again when it comes back.
    for (int i = 0; i < 10; ++i) cache.Update(3500);
    for (int i = 0; i < 10; ++i) cache.Update(0);
    EXPECT_EQ(Indices(cache.Containers()), (std::vector<int32_t>{0, 1, 2}));
}

TEST(SlideCache, CapacityMustBeOneToThree) {
    auto producer = MakeRef<Producer>(TableTimeline({1000}, {}, false));
    EXPECT_THROW(TSlideCache(producer, 0), EAbort);
    EXPECT_THROW(TSlideCache(producer, 4), EAbort);
}

// A producer of a show it gives the slide count of, so slides are kept ahead.
class AheadProducer : public Producer {
public:
    using Producer::Producer;
    int32_t SlideCount() const override { return show.SlideCount(); }
    bool Repeats() const override { return show.Repeats(); }
    bool RoomToKeepAhead() const override { return room; }
    TRef<TSlideContainer> MakeContainer(int32_t index) override {
        made.push_back(index);
        return Producer::MakeContainer(index);
    }
    bool room = true;
    std::vector<int32_t> made;  // in building order
};

TableTimeline TenSlides() {
    return TableTimeline({1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000}, {}, false);
}

void UpdateUntilSettled(TSlideCache& cache, double t) {
    for (int i = 0; i < 20 && cache.Update(t); ++i) {
    }
}

TEST(SlideCache, KeepsThePreviousFirstAndLastSlidesAhead) {
    struct Case {
        int32_t first, last, count;
        bool repeats;
        std::vector<int32_t> keep;
    };
    const Case cases[] = {
        {5, 7, 10, false, {4, 0, 9}},
        {0, 2, 10, false, {9}},
        {-1, 1, 10, false, {9}},
        {8, 10, 10, false, {7, 0}},     // the last slide is in the window
        {3, 5, 10, true, {2, 0, 10}},   // End of a repeating show: the next cycle's start
        {0, 2, 2, false, {}},
        {4, 6, 0, false, {}},           // no count: nothing kept
        {INT32_MAX - 2, INT32_MAX, 10, true, {INT32_MAX - 3, 0, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSlideCache::KeepAheadFor(c.first, c.last, c.count, c.repeats), c.keep)
            << c.first << ".." << c.last << " of " << c.count;
}

TEST(SlideCache, AJumpBuildsTheSlideItLandsOnBeforeAnythingElse) {
    auto producer = MakeRef<AheadProducer>(TenSlides());
    TSlideCache cache(producer, 3);
    std::vector<std::vector<int32_t>> lists;
    cache.SetOnListChanged([&](std::span<const TRef<TSlideContainer>> list) { lists.push_back(Indices(list)); });
    UpdateUntilSettled(cache, 0);
    // The window first, then the last slide ahead (there is none before the first).
    EXPECT_EQ(producer->made, (std::vector<int32_t>{0, 1, 2, 9}));
    EXPECT_EQ(cache.KeptAhead(), std::vector<int32_t>{9});
    EXPECT_EQ(lists.back(), (std::vector<int32_t>{0, 1, 2}));  // never in the engine's list

    // A jump into slide 5: it is built first, then the rest of its window, then the one
    // before it; the first slide leaves the window but stays built.
    producer->made.clear();
    lists.clear();
    ASSERT_TRUE(cache.Update(5500));
    EXPECT_EQ(producer->made, std::vector<int32_t>{5});
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists.back().back(), 5);
    UpdateUntilSettled(cache, 5500);
    EXPECT_EQ(producer->made, (std::vector<int32_t>{5, 6, 7, 4}));
    EXPECT_EQ(Indices(cache.Containers()), (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(cache.KeptAhead(), (std::vector<int32_t>{0, 4, 9}));

    // Home, End and Left land on slides already built: the engine's list holds them
    // before anything is built.
    for (const auto& [t, landing] : {std::pair{0.0, 0}, std::pair{9500.0, 9}, std::pair{4500.0, 4}}) {
        SCOPED_TRACE(landing);
        UpdateUntilSettled(cache, 5500);
        producer->made.clear();
        std::optional<size_t> built_before;
        std::vector<int32_t> last_list;
        cache.SetOnListChanged([&](std::span<const TRef<TSlideContainer>> list) {
            last_list = Indices(list);
            if (!built_before && std::find(last_list.begin(), last_list.end(), landing) != last_list.end())
                built_before = producer->made.size();
        });
        ASSERT_TRUE(cache.Update(t));
        ASSERT_TRUE(built_before.has_value());
        EXPECT_EQ(*built_before, 0u);
        // Nothing of the old window stays beside it to keep the engine from drawing it.
        for (int32_t i : last_list) EXPECT_TRUE(i >= landing && i <= landing + 2) << i;
        UpdateUntilSettled(cache, t);
        EXPECT_EQ(std::count(producer->made.begin(), producer->made.end(), landing), 0);
        cache.SetOnListChanged(nullptr);
    }
}

TEST(SlideCache, SlidesNoKeyReachesAreFreedAndNothingIsKeptWithoutRoom) {
    auto producer = MakeRef<AheadProducer>(TenSlides());
    TSlideCache cache(producer, 3);
    UpdateUntilSettled(cache, 4500);
    EXPECT_EQ(cache.KeptAhead(), (std::vector<int32_t>{0, 3, 9}));
    // Playing on by a slide: the slide before the window is now 4, and 3 goes.
    const int freed = producer->freed;
    UpdateUntilSettled(cache, 5500);
    EXPECT_EQ(cache.KeptAhead(), (std::vector<int32_t>{0, 4, 9}));
    EXPECT_EQ(producer->freed, freed + 1);  // slide 3; slide 4 moved over from the window

    // Without room for more pictures nothing more is kept, and what leaves the window goes.
    producer->room = false;
    producer->made.clear();
    UpdateUntilSettled(cache, 6500);
    EXPECT_EQ(producer->made, std::vector<int32_t>{8});
    EXPECT_EQ(cache.KeptAhead(), (std::vector<int32_t>{0, 9}));
    cache.Clear();
    EXPECT_TRUE(cache.KeptAhead().empty());
}

// Held back (while the first frame of a show is drawn), the window is built and nothing
// more; let go, the slides ahead follow.
TEST(SlideCache, BuildingAheadHeldBackBuildsTheWindowAlone) {
    auto producer = MakeRef<AheadProducer>(TenSlides());
    TSlideCache cache(producer, 3);
    cache.SetBuildAhead(false);
    UpdateUntilSettled(cache, 4500);
    EXPECT_EQ(producer->made, (std::vector<int32_t>{4, 5, 6}));
    EXPECT_TRUE(cache.KeptAhead().empty());
    cache.SetBuildAhead(true);
    UpdateUntilSettled(cache, 4500);
    EXPECT_EQ(cache.KeptAhead(), (std::vector<int32_t>{0, 3, 9}));
}

// The engine side: a queue this test thread processes, keeping the newest list.
struct EngineSide {
    std::mutex lock;
    std::vector<int32_t> list;
    int lists = 0;
    TRef<TThreadEventList> queue = MakeRef<TThreadEventList>([this](int32_t code, TRefObject* payload) {
        ASSERT_EQ(code, kRequestSlideList);
        auto* data = static_cast<TSlideData*>(payload);
        std::lock_guard<std::mutex> guard(lock);
        list = Indices(data->containers);
        ++lists;
    });
    std::vector<int32_t> List() {
        std::lock_guard<std::mutex> guard(lock);
        return list;
    }
    // Serves the queue until the condition holds.
    template <class F>
    void ServeUntil(F condition) {
        while (!condition()) {
            queue->Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

TEST(SlideLoader, SendsEachListToTheEngineAndFollowsTheTime) {
    auto producer =
        MakeRef<Producer>(TableTimeline({1000, 2000, 3000, 4000, 5000}, {0, 200, 200, 200, 200}, false));
    auto timing = MakeRef<TTiming>();
    auto loader = MakeRef<TSlideLoaderThread>(producer, timing, 3);
    EngineSide engine;
    loader->ConnectEngine(engine.queue);
    ASSERT_TRUE(loader->Start());
    engine.ServeUntil([&] { return engine.List() == std::vector<int32_t>{0, 1, 2}; });
    timing->SetCurrent(3500);
    engine.ServeUntil([&] { return engine.List() == std::vector<int32_t>{3, 4}; });
    StopLoader(*loader, *engine.queue);
    EXPECT_FALSE(loader->Active());
}

TEST(SlideLoader, StoppingReleasesALoaderBlockedInItsSend) {
    auto producer = MakeRef<Producer>(TableTimeline({1000, 2000, 3000}, {}, false));
    auto loader = MakeRef<TSlideLoaderThread>(producer, MakeRef<TTiming>(), 3);
    EngineSide engine;
    loader->ConnectEngine(engine.queue);
    ASSERT_TRUE(loader->Start());
    // Nobody serves the queue: the loader waits in its first send.
    while (engine.queue->Count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    StopLoader(*loader, *engine.queue);
    EXPECT_FALSE(loader->Active());
    EXPECT_GE(engine.lists, 1);
}

}  // namespace
}  // namespace kv
