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
    } cases[] = {{3, 3, false}, {3, 2, true}, {0, 4, true}, {4, 4, false}, {0x85, 0x85, false}, {0x85, 0x05, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ForgetCalls();
        PlantDistinct(kLastSeen, 8, 0x31), PlantDistinct(kSyncRecord, 8, 0x32);
        PlantDistinct(kGlobalRecord, 8, 0x34); // the value's neighbours of their own
        Put8(kLastSeen, c.lastSeen);
        Put8(kGlobalRecord + 2, c.value);
        fentest::MemoryWatch watch = WatchMemory();
        Call(RequestByte2Sync_routine, {});
        if (c.request) {
            ExpectCallList({{ModeControlFirstState_routine.address, {}}});
            watch.ExpectChanges({fentest::At8(kSyncRecord, 1)}); // the pending byte; last-seen is the caller's
        } else {
            ExpectCallList({});
            watch.ExpectUnchanged();
        }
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
        {"pending, reached, no routine", 1, 1, 0, 1, true, false},
        {"pending, reached by any answer but 0", 1, 2, kRoutine, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        Returns(SubScreenModeSteady_routine.address, c.done);
        std::vector<u32> stateAtRoutine; // pending and busy bytes as the routine finds them
        Spy(kRoutine, [&](u32*) { stateAtRoutine = {Peek8(kSyncRecord), Peek8(kSyncRecord + 1)}; });
        PlantDistinct(kSyncRecord, 8, 0x33);
        Put8(kSyncRecord, c.pending);
        const u32 busy = Peek8(kSyncRecord + 1);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FinishByte2Sync_routine, {c.routine}).r0, c.result);
        std::vector<fentest::CallRow> calls;
        if (c.asked) calls.push_back({SubScreenModeSteady_routine.address, {}});
        if (c.ran) calls.push_back({kRoutine, {}});
        ExpectCallList(calls);
        if (c.ran) {
            EXPECT_EQ(stateAtRoutine, (std::vector<u32>{0, busy})) << "runs after the request, before the clear";
        }
        if (c.result == 0) {
            watch.ExpectUnchanged();
            continue;
        }
        watch.ExpectChanges({fentest::At8(kSyncRecord, 0), fentest::At8(kSyncRecord + 1, 0)});
        // Two byte flags side by side, both 0 after: only the stores show a clear too wide.
        std::vector<fentest::BusStore> stores;
        if (c.pending) stores.push_back({kSyncRecord, 1, 0});
        stores.push_back({kSyncRecord + 1, 1, 0});
        watch.ExpectStores(stores);
    }
}

TEST_F(Ov31SyncTest, CallbackRunsAndTheBusyByteClears) {
    for (u32 routine : {0u, kRoutine}) {
        SCOPED_TRACE(routine);
        ForgetCalls();
        u32 busyAtRoutine = 0;
        Spy(kRoutine, [&](u32*) { busyAtRoutine = Peek8(kSyncRecord + 1); });
        PlantDistinct(kSyncRecord, 8, 0x34);
        const u32 busy = Peek8(kSyncRecord + 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(RunCallbackClearBusy_routine, {routine});
        if (routine) {
            ExpectCallList({{kRoutine, {}}});
            EXPECT_EQ(busyAtRoutine, busy) << "runs before the clear";
        } else {
            ExpectCallList({});
        }
        watch.ExpectChanges({fentest::At8(kSyncRecord + 1, 0)});
    }
}

TEST_F(Ov31SyncTest, AuxBlockIsFreedOnce) {
    const u32 block = Call(MemAlloc_routine, {0x20, 8}).r0;
    PlantDistinct(kAuxRecord, 0x10, 0x35);
    Plant32(kAuxRecord + 4, block);
    MainThrough(MemFree_routine.address, &MemFree);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov31FreeAuxBlock_routine, {});
    EXPECT_TRUE(LiveBlocks().empty());
    watch.ExpectStores({{kAuxRecord + 4, 4, 0}}); // the allocator's own stores apart
    fentest::MemoryWatch again = WatchMemory();
    Call(Ov31FreeAuxBlock_routine, {});
    ExpectCallsTo(MemFree_routine, {{block}}); // nothing freed the second time
    again.ExpectUnchanged();
}

} // namespace
} // namespace sync_test
