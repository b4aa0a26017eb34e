// The panel registry over a planted registry record and handler records, and
// the host wait step frame by frame through overlay 0's real forwarders, with
// the glue behind them doubled by its contract (readiness query, host
// request, status word).
#include <deque>

#include "game/overlays/ov01/tests/host_glue.h"
#include "game/overlays/ov01/tests/screens_fixture.h"

namespace registry_test {
namespace {
using namespace ov01test;

constexpr u32 kRegistryVar = kStatics, kRegistry = kStatics + 0x100, kDefault = kStatics + 0x200,
              kRecA = kStatics + 0x300, kRecB = kStatics + 0x340;
constexpr u32 kRelease = 0x02370000, kStatus = 0x02370100;
constexpr u32 kHostWaitVar = kStatics + 0x10;
constexpr u32 kGlueStatus = 0x022BE6C0;

class Ov1PanelRegistryTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        PlantPools({kRegistryResetPool, kRegistryBusyPool, kRegistryRegisterPool}, kRegistryVar);
        Plant32(kRegistryVar, kRegistry);
        PlantPools({kDefaultHandlersResetPool, kDefaultHandlersEqualPool}, kDefault);
        PlantRecord(kDefault, 0x100);
        PlantRecord(kRecA, 0x200);
        PlantRecord(kRecB, 0x300);
        Fill(kRegistry, 84, 0);
        Spy(kRelease);
        Returns(kStatus, 0x55);
    }
    // A handler record whose words are base + offset; +8 and +12 name the doubles.
    void PlantRecord(u32 at, u32 base) {
        for (u32 i = 0; i < kPanelHandlersBytes; i += 4) Plant32(at + i, base + i);
        Plant32(at + kPhRelease, kRelease);
        Plant32(at + kPhStatus, kStatus);
    }
    void CopyRecord(u32 to, u32 from) {
        for (u32 i = 0; i < kPanelHandlersBytes; i += 4) Plant32(to + i, Peek32(from + i));
    }
    bool SameRecord(u32 a, u32 b) { return Bytes(a, kPanelHandlersBytes) == Bytes(b, kPanelHandlersBytes); }
    // The registry's state a word and its flags bytes, each stored at its width.
    static void ExpectRegistryWidths(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a == kRegistry + kPrState) return 4;
            return a == kRegistry + kPrPending || a == kRegistry + kPrBusy ? 1 : 0;
        });
    }
    // The padding after the pending and busy bytes, non-zero: a wider access shows.
    void PlantPadding() {
        PlantBytes(kRegistry + kPrPending + 1, {0xA1, 0xA2, 0xA3});
        PlantBytes(kRegistry + kPrBusy + 1, {0xB1, 0xB2, 0xB3});
    }
};

TEST_F(Ov1PanelRegistryTest, RecordsAreEqualUnlessOneOfSevenWordsDiffers) {
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov1PanelHandlersEqual_routine, {kRecA, kRecA}).r0, 1u);
    EXPECT_EQ(Call(Ov1PanelHandlersEqual_routine, {kRecA, kRecB}).r0, 0u);
    EXPECT_EQ(Call(Ov1PanelHandlersEqual_routine, {0, kDefault}).r0, 1u) << "0 is the default record";
    EXPECT_EQ(Call(Ov1PanelHandlersEqual_routine, {kRecA, 0}).r0, 0u);
    EXPECT_EQ(Call(Ov1PanelHandlersEqual_routine, {kDefault, 0}).r0, 1u) << "0 is the default record either side";
    watch.ExpectUnchanged();
    ExpectRegistryWidths(watch);
    for (u32 offset = 0; offset < kPanelHandlersBytes; offset += 4) {
        SCOPED_TRACE(offset);
        CopyRecord(kRecB, kRecA);
        Plant32(kRecB + offset, Peek32(kRecA + offset) ^ 0x80000000u);
        const bool compared = offset != 12 && offset != 16;
        fentest::MemoryWatch one = WatchMemory();
        EXPECT_EQ(Call(Ov1PanelHandlersEqual_routine, {kRecA, kRecB}).r0, compared ? 0u : 1u);
        one.ExpectUnchanged();
        ExpectRegistryWidths(one);
    }
}

TEST_F(Ov1PanelRegistryTest, RegisterTakesOnePendingRecordThatIsNotCurrent) {
    PlantPadding();
    Put8(kRegistry + kPrBusy, 1);
    fentest::MemoryWatch taken = WatchMemory();
    EXPECT_EQ(Call(Ov1PanelRegister_routine, {kRecA}).r0, 1u);
    taken.ExpectChanges({fentest::At8(kRegistry + kPrPending, 1),
                         fentest::At8(kRegistry + kPrBusy, 0),
                         {kRegistry + kPrPendingRec, Bytes(kRecA, kPanelHandlersBytes)}});
    ExpectRegistryWidths(taken);

    fentest::MemoryWatch waiting = WatchMemory();
    EXPECT_EQ(Call(Ov1PanelRegister_routine, {kRecB}).r0, 0u) << "one is waiting";
    waiting.ExpectUnchanged(); // the first stays
    ExpectRegistryWidths(waiting);

    Put8(kRegistry + kPrPending, 0);
    CopyRecord(kRegistry + kPrCurrent, kRecB);
    fentest::MemoryWatch current = WatchMemory();
    EXPECT_EQ(Call(Ov1PanelRegister_routine, {kRecB}).r0, 0u) << "already current";
    current.ExpectUnchanged();
    ExpectRegistryWidths(current);
}

TEST_F(Ov1PanelRegistryTest, BusyAnswersFromTheFlagsTheStateOrTheCurrentPanel) {
    PlantPadding();
    CopyRecord(kRegistry + kPrCurrent, kRecA);
    struct Case {
        u8 pending, busy;
        u32 state, busyAnswer;
    } cases[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 0}, {0, 0, 3, 0}, {0, 0, 2, 0x55}, {1, 0, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.pending) << int(c.busy) << c.state);
        ForgetCalls();
        Put8(kRegistry + kPrPending, c.pending);
        Put8(kRegistry + kPrBusy, c.busy);
        Plant32(kRegistry + kPrState, c.state);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1PanelRegistryBusy_routine, {}).r0, c.busyAnswer);
        watch.ExpectUnchanged();
        ExpectRegistryWidths(watch);
        // The status routine gets its own address.
        if (c.busyAnswer == 0x55)
            ExpectCallList({{kStatus, {kStatus}}});
        else
            ExpectCallList({});
    }
}

TEST_F(Ov1PanelRegistryTest, ResetReleasesARunningPanelByForceAndRestoresTheDefault) {
    struct Case {
        u32 state, current;
        bool released;
    } cases[] = {{2, kRecA, true},
                 {2, kDefault, false},
                 {1, kRecA, false},
                 {0, kRecB, false},
                 {0x10002, kRecA, false}}; // a state word past a halfword is not state 2
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ForgetCalls();
        Fill(kRegistry, 84, 0x11);
        CopyRecord(kRegistry + kPrCurrent, c.current);
        CopyRecord(kRegistry + kPrPendingRec, kRecB);
        Plant32(kRegistry + kPrState, c.state);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1PanelRegistryReset_routine, {});
        if (c.released)
            ExpectCallList({{kRelease, {1}}});
        else
            ExpectCallList({});
        // Both records the default, the flags and state cleared; the other
        // bytes of the registry keep their 0x11.
        watch.ExpectChanges({fentest::At8(kRegistry + kPrPending, 0),
                             fentest::At8(kRegistry + kPrBusy, 0),
                             fentest::At32(kRegistry + kPrState, 0),
                             {kRegistry + kPrPendingRec, Bytes(kDefault, kPanelHandlersBytes)},
                             {kRegistry + kPrCurrent, Bytes(kDefault, kPanelHandlersBytes)}});
        ExpectRegistryWidths(watch);
    }
    // A current panel without a release routine is simply replaced.
    ForgetCalls();
    CopyRecord(kRegistry + kPrCurrent, kRecA);
    Plant32(kRegistry + kPrCurrent + kPhRelease, 0);
    Plant32(kRegistry + kPrState, 2);
    Call(Ov1PanelRegistryReset_routine, {});
    EXPECT_TRUE(CallsTo(kRelease).empty());
}

TEST_F(Ov1PanelRegistryTest, TheVeneerPassesItsValueToItsTarget) {
    Plant32(0x0232EDB8, 0x02370200);
    Plant32(0x0232EDBC, 0x1234ABCD); // a whole word
    Returns(0x02370200, 9);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov1PanelVeneerW_routine, {}).r0, 9u);
    watch.ExpectUnchanged();
    ExpectRegistryWidths(watch);
    ExpectCallList({{0x02370200, {0x1234ABCD}}});
}

class Ov1HostWaitTest : public WithHostGlue<ScreensTest> {
protected:
    void SetUp() override {
        WithHostGlue::SetUp();
        UseHostGlue();
        PlantPools({0x0232EDE8, 0x0232EE30, 0x0232EF24, 0x0232EFA4}, kHostWaitVar);
        Fake(kGlueStatus, [this](u32*) {
            if (status.empty()) return 0u;
            const u32 v = status.front();
            status.pop_front();
            return v;
        });
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1HostWaitCreate_routine, {}).r0, 1u);
        block = Peek32(kHostWaitVar);
        ov29services::ExpectChangesWithHeap(watch, {fentest::At32(kHostWaitVar, block), fentest::At32(block, 0)});
    }
    u32 Update() { return Call(Ov1HostWaitUpdate_routine, {}).r0; }
    // A call whose state stores are checked for their width.
    u32 Watched(const fen::Routine& routine) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 r0 = Call(routine, {}).r0;
        ExpectStateWidth(watch);
        return r0;
    }
    u32 State() { return Peek32(block); }
    // The wait's state is its block's one word, stored whole: a small state over a small one shows
    // its width only here.
    void ExpectStateWidth(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([b = block](u32 a) { return a == b ? 4u : 0u; });
    }

    u32 block = 0;
    std::deque<u32> status;
};

TEST_F(Ov1HostWaitTest, CreateTakesAFourBytePanelBlockInStateZero) {
    EXPECT_TRUE(HeapHolds(block, 4, kPanelHeapKind));
    EXPECT_EQ(State(), 0u);
}

TEST_F(Ov1HostWaitTest, StateZeroBranchesOnTheHostAndItsStatusWord) {
    struct Case {
        u32 busy;
        std::vector<u32> status;
        u32 next;
        bool requested;
    } cases[] = {{1, {}, 0, false}, {0, {0x100}, 4, false}, {0, {7, 0xFFFFFF00}, 2, false}, {0, {7, 0x100}, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        ForgetCalls();
        Plant32(block, 0);
        hostBusy = c.busy;
        status = {c.status.begin(), c.status.end()};
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Update(), 0u);
        if (c.next != 0)
            watch.ExpectChanges({fentest::At32(block, c.next)});
        else
            watch.ExpectUnchanged();
        ExpectStateWidth(watch);
        EXPECT_EQ(CallsTo(kGlueStatus).size(), c.status.size());
        EXPECT_EQ(HostRequests(), c.requested ? std::vector<u32>{16} : std::vector<u32>{});
    }
}

TEST_F(Ov1HostWaitTest, TheWaitEndsOnceAfterItWasShown) {
    Plant32(block, 1);
    hostBusy = 1;
    EXPECT_EQ(Watched(Ov1HostWaitUpdate_routine), 0u);
    EXPECT_EQ(State(), 1u);
    hostBusy = 0;
    EXPECT_EQ(Watched(Ov1HostWaitUpdate_routine), 0u);
    EXPECT_EQ(State(), 2u);
    EXPECT_EQ(Watched(Ov1HostWaitUpdate_routine), 0u) << "waits for the show step";
    EXPECT_EQ(State(), 2u);
    Watched(Ov1HostWaitShow_routine);
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(DisplayMask(), 1u << 6 | 1u << 7) << "mask bits (1, 2) and (1, 3)";
    EXPECT_EQ(Watched(Ov1HostWaitUpdate_routine), 1u);
    EXPECT_EQ(State(), 6u);
    EXPECT_EQ(Watched(Ov1HostWaitUpdate_routine), 0u) << "reported once";
    EXPECT_EQ(State(), 6u);

    for (u32 state : {0u, 1u, 3u, 6u}) {
        ForgetCalls();
        Plant32(block, state);
        Plant32(kDisplaySettings, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1HostWaitShow_routine, {});
        watch.ExpectUnchanged(); // the state kept, no mask bit
    }
    Plant32(block, 4);
    Watched(Ov1HostWaitShow_routine);
    EXPECT_EQ(State(), 5u);
    EXPECT_EQ(Update(), 1u);
}

TEST_F(Ov1HostWaitTest, FreeWaitsForTheEndUnlessForced) {
    Plant32(block, 5);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov1HostWaitFree_routine, {0}).r0, 0u);
    watch.ExpectUnchanged(); // the block kept
    EXPECT_EQ(Call(Ov1HostWaitFree_routine, {1}).r0, 1u);
    EXPECT_EQ(Peek32(kHostWaitVar), 0u);
    EXPECT_TRUE(LiveBlocks().empty());

    Call(Ov1HostWaitCreate_routine, {});
    Plant32(Peek32(kHostWaitVar), 6);
    EXPECT_EQ(Call(Ov1HostWaitFree_routine, {0}).r0, 1u);
    EXPECT_TRUE(LiveBlocks().empty());
}

} // namespace
} // namespace registry_test
