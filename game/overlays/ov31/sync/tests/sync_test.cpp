// The small routines: the byte-2 sync request only on a change (the real
// GlobalByte2Get), its completion with the caller's routine and the busy
// byte, the callback run, and the auxiliary block freed once. Overlay 29's
// request and completion run its sub-screen state machine, which these tests
// do not lay out: they answer by their contracts.
#include <vector>

#include "game/overlays/ov31/tests/menus_fixture.h"

namespace sync_test {
namespace {
using namespace ov31test;

constexpr u32 kGlobalRecord = 0x02265000, kLastSeen = 0x02265010, kSyncRecord = 0x02265020, kAuxRecord = 0x02265030;
constexpr u32 kRoutine = 0x02265100;

class Ov31SyncTest : public Ov31Test {
protected:
    void SetUp() override {
        Ov31Test::SetUp();
        Plant32(0x0204AEAC, kGlobalRecord);
        Fill(kGlobalRecord, 0x40, 0);
        Plant32(0x02383354, kLastSeen), Plant32(0x02383358, kSyncRecord);
        Plant32(0x023833B0, kSyncRecord), Plant32(0x023833D4, kSyncRecord);
        Plant32(0x02386478, kAuxRecord);
        Fill(kSyncRecord, 8, 0);
        Spy(ModeControlFirstState_routine.address);
        Spy(kRoutine);
    }
};

TEST_F(Ov31SyncTest, RequestOnlyWhenTheValueChanged) {
    struct Case {
        u32 lastSeen, value;
        bool request;
    } cases[] = {{3, 3, false}, {3, 2, true}, {0, 4, true}, {4, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ForgetCalls();
        Put8(kLastSeen, c.lastSeen);
        Put8(kGlobalRecord + 2, c.value);
        Put8(kSyncRecord, 7);
        Call(RequestByte2Sync_routine, {});
        EXPECT_EQ(CallsTo(ModeControlFirstState_routine.address).size(), c.request ? 1u : 0u);
        EXPECT_EQ(Peek8(kSyncRecord), c.request ? 1u : 7u) << "the pending byte";
        EXPECT_EQ(Peek8(kLastSeen), c.lastSeen) << "left to the caller";
    }
}

TEST_F(Ov31SyncTest, FinishWaitsForTheRequestThenRunsTheRoutine) {
    struct Case {
        const char* name;
        u32 pending, done, routine, result;
        bool asked, ran;
    } cases[] = {
        {"nothing pending, no routine", 0, 0, 0, 1, false, false},
        {"nothing pending, a routine", 0, 0, kRoutine, 1, false, true},
        {"pending, not reached", 1, 0, kRoutine, 0, true, false},
        {"pending, reached", 1, 1, kRoutine, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        Returns(SubScreenModeSteady_routine.address, c.done);
        Put8(kSyncRecord, c.pending), Put8(kSyncRecord + 1, 1);
        EXPECT_EQ(Call(FinishByte2Sync_routine, {c.routine}).r0, c.result);
        EXPECT_EQ(CallsTo(SubScreenModeSteady_routine.address).size(), c.asked ? 1u : 0u);
        EXPECT_EQ(CallsTo(kRoutine).size(), c.ran ? 1u : 0u);
        EXPECT_EQ(Peek8(kSyncRecord), c.result == 1 ? 0u : 1u) << "pending";
        EXPECT_EQ(Peek8(kSyncRecord + 1), c.result == 1 ? 0u : 1u) << "busy";
    }
}

TEST_F(Ov31SyncTest, CallbackRunsAndTheBusyByteClears) {
    for (u32 routine : {0u, kRoutine}) {
        ForgetCalls();
        Put8(kSyncRecord + 1, 1);
        Call(RunCallbackClearBusy_routine, {routine});
        EXPECT_EQ(CallsTo(kRoutine).size(), routine ? 1u : 0u);
        EXPECT_EQ(Peek8(kSyncRecord + 1), 0u);
    }
}

TEST_F(Ov31SyncTest, AuxBlockIsFreedOnce) {
    const u32 block = Call(MemAlloc_routine, {0x20, 8}).r0;
    Plant32(kAuxRecord + 4, block);
    MainThrough(MemFree_routine.address, &MemFree);
    Call(Ov31FreeAuxBlock_routine, {});
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_EQ(Peek32(kAuxRecord + 4), 0u);
    Call(Ov31FreeAuxBlock_routine, {});
    EXPECT_EQ(IdsTo(MemFree_routine.address), std::vector<u32>{block}) << "nothing freed the second time";
}

} // namespace
} // namespace sync_test
