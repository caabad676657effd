#include "engine/request_slot.h"

#include <gtest/gtest.h>

#include "config/ini.h"

namespace kv {
namespace {

TRef<TOpenParams> Request(int32_t id, double time, bool open) {
    auto r = MakeRef<TOpenParams>();
    r->request_id = id;
    r->start_time = time;
    if (open) r->project = MakeRef<TIniFile>();
    return r;
}

TEST(RequestSlot, APositionRequestMovesAPendingOpenAndKeepsItsPauseState) {
    TRequestSlot slot;
    auto open = Request(1, 0, true);
    TIniFile* project = open->project.get();
    slot.Receive(*open, /*paused=*/true);
    EXPECT_FALSE(open->project);  // moved into the slot
    auto seek = Request(2, 5000, false);
    slot.Receive(*seek, /*paused=*/false);
    ASSERT_TRUE(slot.HasPending());
    const TOpenParams* p = slot.Pending();
    EXPECT_EQ(p->project.get(), project);  // still the open
    EXPECT_EQ(p->request_id, 2);
    EXPECT_EQ(p->start_time, 5000);
    EXPECT_TRUE(p->pause);  // captured when the first request came

    // A pause request now is kept for after the open.
    EXPECT_TRUE(slot.ReceivePause(false));
    TOpenParams* running = slot.BeginProcessing();
    ASSERT_NE(running, nullptr);
    EXPECT_FALSE(slot.HasPending());
    // ... and one that arrives while it is being processed, too.
    EXPECT_TRUE(slot.ReceivePause(true));
    EXPECT_TRUE(slot.EndProcessing());
    EXPECT_FALSE(slot.ReceivePause(false));  // nothing in flight: the engine applies it
}

TEST(RequestSlot, ALaterOpenReplacesTheEarlierAndSeeksAloneAreCopied) {
    TRequestSlot slot;
    auto first = Request(1, 100, true);
    auto second = Request(2, 200, true);
    slot.Receive(*first, false);
    TIniFile* project = second->project.get();
    slot.Receive(*second, true);
    EXPECT_EQ(slot.Pending()->project.get(), project);
    EXPECT_EQ(slot.Pending()->request_id, 2);
    EXPECT_FALSE(slot.Pending()->pause);  // the state captured at the first request
    slot.BeginProcessing();
    EXPECT_FALSE(slot.EndProcessing());

    auto seek = Request(3, 300, false);
    slot.Receive(*seek, true);
    EXPECT_FALSE(slot.Pending()->IsOpen());
    EXPECT_EQ(slot.Pending()->start_time, 300);
    EXPECT_TRUE(slot.Pending()->pause);
}

}  // namespace
}  // namespace kv
