// The worker's start, stop and status on a real console with the real copy
// and fill routines and the real connection open and close over layer B.
// Overlay 0's manager is doubled at its addresses; the kernel's thread calls
// and the tick count are doubles too (this fixture sets up no thread or tick
// service), scripted to play a worker that runs and ends: the sleeps of the
// link's wait passes deliver the layer's events through the real
// TlibEventPut, as its notifications would.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"

namespace peer_worker_test {
namespace {
using namespace peertest;
using Bytes_ = std::vector<u8>;

class TlibWorkerTest : public PeerTest {
protected:
    static constexpr u32 kControl = 0x02160000, kParams = 0x02160100, kThread = 0x02160200, kResult = 0x02160400,
                         kEntry = 0x023327A5, kStatusFn = 0x02390300, kSpan = 600, kDivisor = 0x8000;
    // The link tasks' event ring and layer B's block; the link buffer's size
    // for the 64 networks a start asks for.
    static constexpr u32 kRing = 0x02160600, kConnB = 0x02160700, kExtra = 0x400, kWorkExtra = 0x2400;
    static constexpr u32 kNetworks = 64, kLinkBytes = kNetworks * 400 + kExtra;

    void SetUp() override {
        PeerTest::SetUp();
        for (u32 pool : {0x023342C8u, 0x0233436Cu, 0x023343A4u, 0x023343D8u, 0x0233417Cu, 0x0233418Cu})
            Plant32(pool, kControl);
        for (u32 pool : {0x023342CCu, 0x023343A8u}) Plant32(pool, kParams);
        Plant32(0x023342D0, kThread), Plant32(0x023342D4, kEntry), Plant32(0x023342D8, kSpan);
        for (u32 pool : {0x023342DCu, 0x023343BCu}) Plant32(pool, kResult);
        Plant32(0x02334158, kDivisor);
        Fill(kControl, 0x80, 0), Fill(kParams, 0x20, 0);
        Double(HookDivU64_routine.address, [] {
            fentest::UnsignedDivide64(recomp.regs);
            fen::ReturnToLr();
        });
        // The tick count: 64-bit, advancing by 0x10000 per read.
        Fake(SysTickGet_routine.address, [this](u32* r) {
            ticks += 0x10000;
            r[1] = static_cast<u32>(ticks >> 32);
            fentest::SetsResults(1u << 1);
            return static_cast<u32>(ticks);
        });
        Fake(kStatusFn, [this](u32* r) {
            reports.push_back({RecompRead32(r[0]), RecompRead32(r[0] + 4), RecompRead32(r[0] + 8)});
            return 0x55u;
        });
        // The link tasks' words: the control block, the ring, the link buffer's extras.
        for (u32 pool : {0x023312E8u, 0x02331320u, 0x02331350u, 0x023313F8u, 0x0233145Cu}) Plant32(pool, kControl);
        for (u32 pool : {0x023312ECu, 0x02331324u, 0x02331354u}) Plant32(pool, kRing);
        Plant32(0x023313FC, kExtra), Plant32(0x02331400, kWorkExtra), Plant32(0x02331404, 0x02330BF5);
        // Layer B's block and words; overlay 0's manager accepts (3) everything.
        Fill(kRing, 16, 0), Fill(kConnB, 0x80, 0);
        for (u32 pool : {0x02331254u, 0x02331120u, 0x023310C8u, 0x02331080u, 0x023311A4u, 0x0233126Cu})
            Plant32(pool, kConnB);
        Plant32(0x02331258, 0x2300), Plant32(0x02331260, 0), Plant32(0x0233125C, kConnB + 0x70);
        Returns(ConnMgrInit_routine.address, 0);
        for (u32 a : {ConnMgrDriverOpen_routine.address, ConnMgrSendCmd6_routine.address}) Returns(a, 3);
        Ov2Double(TlibConnBStateStep_routine.address, fentest::ReturnsValue(0));
        linkEvents = {{6}};
        Returns(SysThreadIsInitialized_routine.address, 1);
        Returns(SysThreadCreate_routine.address, 0);
        Returns(SysThreadWakeupDirect_routine.address, 0);
        // A link wait pass (10) takes the layer's next events; while the stop
        // waits, the worker moves through its states and ends.
        Fake(SysThreadSleep_routine.address, [this](u32* r) {
            if (r[0] == 10) {
                linkPasses++;
                if (linkEvents.empty()) return;
                for (u32 e : linkEvents.front()) GuestCall(TlibEventPut_routine.address, {e});
                linkEvents.pop_front();
                return;
            }
            sleeps.push_back(r[0]);
            if (!statuses.empty()) RecompWrite32(kControl + 56, fentest::PopFront(statuses));
        });
        Fake(SysThreadIsTerminated_routine.address, [this](u32*) { return fentest::PopFront(terminated, 1); });
        Returns(SysThreadJoin_routine.address, 0);
    }
    u32 Start(u32 stackBytes = 2052, u32 status = 0) {
        Plant32(kControl + 56, status);
        return CallWith(TlibWorkerStart_routine.address, {15, 64, kStatusFn, kAllocFn}, {kFreeFn, stackBytes}).r0;
    }
    fen::u64 ClockAt(fen::u64 t) { return (t * 64) / kDivisor; }
    // The link tasks' fields of the control block (from +60 to the started word, and up to the
    // open flag), their event ring, layer B's block and the blocks the application handed out, as
    // a watched call left them: the link tasks' and layer B's tests check them.
    std::vector<ChangedBytes> LinkAsLeft(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kControl + 60, kControl + 100},
                                   {kControl + 104, kControl + 116},
                                   {kRing, kRing + 16},
                                   {kConnB, kConnB + 0x80},
                                   {kArenaStart, next_}});
    }
    // The control block's own words.
    static ChangedBytes Ctl(u32 offset, u32 v) { return At32(kControl + offset, v); }

    fen::u64 ticks = 0x00000003FFFF0000ull;
    std::vector<std::vector<u32>> reports;
    std::vector<u32> sleeps;
    std::deque<u32> statuses, terminated;
    std::deque<std::vector<u32>> linkEvents;
    u32 linkPasses = 0;
};

TEST_F(TlibWorkerTest, StartCreatesTheThreadAfterTheFirstReport) {
    Fill(kResult, 232, 0xEE);
    Fill(kControl, 0x80, 0xA5), Fill(kParams, 0x20, 0xA5);
    Plant32(kControl + 56, 0), Plant32(kControl + 120, 0); // no worker; the result the report carries
    // A stack size past a halfword, not a multiple of 8: asked for whole, its top rounded down.
    constexpr u32 kStackBytes = 0x10804;
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(CallWith(TlibWorkerStart_routine.address, {15, 64, kStatusFn, kAllocFn}, {kFreeFn, kStackBytes}).r0,
              1u);
    const u32 deadline = static_cast<u32>(ClockAt(0x0000000400000000ull)) + kSpan;
    // The callbacks, the stack, the status running, no stop asked, the open and started flags,
    // the result record cleared; the parameters' capacity, stack size and deadline.
    watch.ExpectChanges(LinkAsLeft(watch) + std::vector{Ctl(4, kAllocFn), Ctl(12, kFreeFn), Ctl(124, kStatusFn),
                                                        Ctl(48, Peek32(kControl + 48)), Ctl(56, 1), Ctl(16, 0),
                                                        Ctl(100, 1), Ctl(116, 1), At32(kParams + 16, 64),
                                                        At32(kParams + 8, kStackBytes), At32(kParams + 12, deadline),
                                                        ZerosAt(kResult, 232)});
    // The status word passes through "ending" while the thread is made: each of its stores whole.
    watch.ExpectFieldWidths([](u32 at) { return at - (kControl + 56) < 4 ? 4u : 0u; });
    const u32 stack = Peek32(kControl + 48);
    EXPECT_EQ(allocated, (std::vector<u32>{kLinkBytes, kStackBytes})) << "the link buffer, then the stack";
    ExpectCallsTo(SysThreadCreate_routine, {{kThread, kEntry, 0, stack + 0x10800, kStackBytes, 15}});
    EXPECT_EQ(std::vector<u32>({Peek32(kControl + 4), Peek32(kControl + 12), Peek32(kControl + 124)}),
              (std::vector<u32>{kAllocFn, kFreeFn, kStatusFn}));
    EXPECT_EQ(Peek32(kParams + 16), 64u);
    EXPECT_EQ(Peek32(kParams + 8), kStackBytes);
    // The link opened for the 64 networks: layer B open on the link buffer's work area.
    EXPECT_EQ(Peek32(kControl + 112), kNetworks);
    EXPECT_EQ(Peek32(kConnB + 0x28), Peek32(kControl + 64));
    EXPECT_EQ(Peek32(kConnB + 0x2C), 4u);
    EXPECT_EQ(linkPasses, 1u);
    EXPECT_EQ(Peek32(kControl + 56), 1u);
    EXPECT_EQ(Peek32(kControl + 16), 0u);
    EXPECT_EQ(Peek32(kControl + 100), 1u);
    EXPECT_EQ(Peek32(kControl + 116), 1u);
    // Deadline: the clock's low word at the start plus the span; the report's
    // time left reads the clock once more.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<u32>{1, deadline - static_cast<u32>(ClockAt(0x0000000400010000ull)), 0}));
    EXPECT_EQ(Bytes(kResult, 232), Bytes_(232, 0));
    // The thread is woken last.
    const auto order = CallOrder();
    const auto at = [&](u32 a) { return std::find(order.begin(), order.end(), a) - order.begin(); };
    EXPECT_LT(at(kStatusFn), at(SysThreadWakeupDirect_routine.address));
    ExpectCallsTo(SysThreadWakeupDirect_routine, {{kThread}});
}

TEST_F(TlibWorkerTest, StartRefusalsLeaveTheirCodes) {
    struct Case {
        const char* what;
        u32 status, layerState, failSize, initialized, result, statusAfter, resultWord;
    };
    const u32 none = 0;
    for (const Case& c : {
             Case{"a worker runs", 3, 0, none, 1, static_cast<u32>(-10), 3, 0xAB},
             Case{"layer B refuses the open", 0, 4, none, 1, ~0u - 1, 7, ~0u - 1},
             Case{"no link buffer", 0, 0, kLinkBytes, 1, ~0u, 7, ~0u},
             Case{"a status below 0 is no running worker", ~0u, 0, kLinkBytes, 1, ~0u, 7, ~0u},
             Case{"no stack", 6, 0, 2048, 1, ~0u, 7, ~0u},
             Case{"no thread service", 7, 0, none, 0, static_cast<u32>(-9), 7, static_cast<u32>(-9)},
         }) {
        SCOPED_TRACE(c.what);
        Fill(kControl, 0x80, 0), Fill(kConnB, 0x80, 0), ForgetCalls(), allocated.clear();
        Plant32(kConnB + 0x2C, c.layerState);
        linkEvents = {{6}};
        Plant32(kControl + 120, 0xAB);
        if (c.failSize != none) {
            BumpAllocator();
            Fake(kAllocFn, [this, c](u32* r) {
                allocated.push_back(r[0]);
                if (r[0] == c.failSize) return 0u;
                const u32 block = next_;
                next_ += (r[0] + 31) & ~31u;
                return block;
            });
        }
        Returns(SysThreadIsInitialized_routine.address, c.initialized);
        Plant32(kControl + 56, c.status);
        Plant32(kParams + 12, 0x5A5A5A5A);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallWith(TlibWorkerStart_routine.address, {15, 64, kStatusFn, kAllocFn}, {kFreeFn, 2048}).r0,
                  c.result);
        // A running worker: nothing. Otherwise the callbacks and sizes kept, the status ending
        // (7), the open flag set and the code; the stack word once asked for; no deadline.
        std::vector<ChangedBytes> rows;
        if (c.status != 3) {
            rows = {
                Ctl(56, c.statusAfter), Ctl(124, kStatusFn),    Ctl(4, kAllocFn),       Ctl(12, kFreeFn), Ctl(116, 1),
                Ctl(120, c.resultWord), At32(kParams + 16, 64), At32(kParams + 8, 2048)};
            if (c.layerState != 4 && c.failSize != kLinkBytes) rows.push_back(Ctl(48, Peek32(kControl + 48)));
        }
        watch.ExpectChanges(LinkAsLeft(watch) + rows);
        EXPECT_EQ(Count(SysThreadCreate_routine.address), 0u);
        if (c.initialized == 0) {
            EXPECT_NE(Peek32(kControl + 48), 0u) << "the stack stays recorded";
        }
        BumpAllocator();
    }
}

TEST_F(TlibWorkerTest, StopWaitsForTheWorkerJoinsItAndClosesTheLayer) {
    EXPECT_EQ(Start(), 1u);
    const u32 stack = Peek32(kControl + 48), link = Peek32(kControl + 84);
    reports.clear(), ForgetCalls(), freed.clear();
    statuses = {3, 5, 6};
    terminated = {0, 0, 1};
    // Layer B joined-idle (3): the close asks the manager and waits for its event.
    Plant32(kConnB + 0x2C, 3);
    linkEvents = {{4}, {2}}, linkPasses = 0;
    Plant32(kControl + 16, 0xA5A50000); // the request word set whole, not only its low half
    {
        // The stop request, the stack word and both flags cleared (the status is the worker's).
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibWorkerStop_routine, {}).r0, 1u);
        watch.ExpectChanges(LinkAsLeft(watch) +
                            std::vector{Ctl(16, 1), Ctl(48, 0), Ctl(100, 0), Ctl(116, 0), Ctl(56, 6)});
    }
    EXPECT_EQ(sleeps, (std::vector<u32>{100, 100, 100, 500}));
    // The worker thread woken before every join, (thread) each.
    ExpectCallsTo(SysThreadJoin_routine, {{kThread}, {kThread}});
    ExpectCallsTo(SysThreadWakeupDirect_routine, {{kThread}, {kThread}});
    ExpectCallsTo(SysThreadIsTerminated_routine, {{kThread}, {kThread}, {kThread}});
    ExpectCallsTo(ConnMgrSendCmd6_routine, {{}});
    EXPECT_EQ(linkPasses, 2u) << "the close waits past event 4 for event 2";
    EXPECT_EQ(freed, (std::vector<u32>{stack, link})) << "the stack, then the link buffer";
    EXPECT_EQ(Peek32(kControl + 48), 0u);
    EXPECT_EQ(Peek32(kControl + 84), 0u);
    EXPECT_EQ(Peek32(kControl + 100), 0u);
    EXPECT_EQ(Peek32(kControl + 116), 0u);
    ASSERT_EQ(reports.size(), 1u) << "the status changed from 1 to 6";
    EXPECT_EQ(reports[0][0], 6u);
    // A stop with neither a thread nor an open layer.
    sleeps.clear(), ForgetCalls();
    EXPECT_EQ(CallChanging(TlibWorkerStop_routine, {}, {}), static_cast<u32>(-10));
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(TlibWorkerTest, StopReportsOnlyAChangedStatusAndClosesAfterAFailedStart) {
    EXPECT_EQ(Start(), 1u);
    Plant32(kControl + 56, 6);
    // The started and open words are whole words: set only in their upper halves they still count.
    Plant32(kControl + 100, 0x10000), Plant32(kControl + 116, 0x10000);
    reports.clear();
    terminated = {1};
    linkPasses = 0;
    EXPECT_EQ(Call(TlibWorkerStop_routine, {}).r0, 1u);
    EXPECT_EQ(sleeps, (std::vector<u32>{100, 500}));
    EXPECT_TRUE(reports.empty()) << "the status stayed 6";
    EXPECT_EQ(Count(SysThreadJoin_routine.address), 0u);
    EXPECT_EQ(linkPasses, 0u) << "layer B open (4) closes without an event";
    EXPECT_EQ(Peek32(kControl + 84), 0u);
    // A start whose open failed (layer B still in state 4): the stop skips the
    // thread and still closes.
    EXPECT_EQ(Start(), ~0u - 1);
    sleeps.clear(), freed.clear();
    EXPECT_EQ(Call(TlibWorkerStop_routine, {}).r0, 1u);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(freed.size(), 1u) << "the link buffer of the refused open";
    EXPECT_EQ(Peek32(kControl + 116), 0u);
    // An open word below 0 is no open layer: nothing to close.
    Plant32(kControl + 100, 0), Plant32(kControl + 116, 0x80000000);
    sleeps.clear();
    EXPECT_EQ(Call(TlibWorkerStop_routine, {}).r0, static_cast<u32>(-10));
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(Peek32(kControl + 116), 0x80000000u);
}

TEST_F(TlibWorkerTest, StatusClockAndAllocationServices) {
    const u32 out = 0x02161000;
    // The loop's result as a stop leaves it (-8): a whole word.
    Plant32(kControl + 56, 4), Plant32(kControl + 120, static_cast<u32>(-8));
    Plant32(kParams + 12, ~0u);
    Fill(out, 16, 0xEE);
    EXPECT_EQ(CallChanging(TlibStatusFill_routine, {out},
                           {At32(out, 4), At32(out + 4, ~0u), At32(out + 8, static_cast<u32>(-8))}),
              1u);
    EXPECT_EQ(Count(SysTickGet_routine.address), 0u) << "no deadline, no clock read";
    // Wrapping below the clock (which this read advances once).
    Plant32(kParams + 12, 5);
    EXPECT_EQ(CallChanging(TlibStatusFill_routine, {out},
                           {At32(out, 4), At32(out + 4, 5 - static_cast<u32>(ClockAt(ticks + 0x10000))),
                            At32(out + 8, static_cast<u32>(-8))}),
              1u);
    // The clock: ticks x 64 / divisor over 64 bits.
    ticks = 0x00123456789ABCDEull - 0x10000;
    MemoryWatch clockWatch = WatchMemory();
    const auto clock = Call(TlibClockNow_routine, {});
    clockWatch.ExpectUnchanged();
    EXPECT_EQ(fen::u64{clock.r1} << 32 | clock.r0, ClockAt(0x00123456789ABCDEull));
    // A low word past 0x7FFFFFFF: its top bits carry into the high word as they are.
    ticks = 0x00123456F89ABCDEull - 0x10000;
    const auto late = Call(TlibClockNow_routine, {});
    EXPECT_EQ(fen::u64{late.r1} << 32 | late.r0, ClockAt(0x00123456F89ABCDEull));
    // Zeroed allocation and release, through the callbacks a start keeps.
    Plant32(kControl + 4, kAllocFn), Plant32(kControl + 12, kFreeFn);
    Fill(kArenaStart + 0x800, 64, 0xEE);
    next_ = kArenaStart + 0x800;
    const u32 p = CallChanging(TlibAllocZero_routine, {5, 12}, {ZerosAt(kArenaStart + 0x800, 60)});
    EXPECT_EQ(p, kArenaStart + 0x800);
    EXPECT_EQ(allocated.back(), 60u);
    Returns(kAllocFn, 0);
    EXPECT_EQ(CallChanging(TlibAllocZero_routine, {5, 12}, {}), 0u);
    Fake(kFreeFn, [this](u32* r) {
        freed.push_back(r[0]);
        live.erase(r[0]);
        return 0x5Au; // a result of its own, not the block
    });
    EXPECT_EQ(CallChanging(TlibFree_routine, {p}, {}), 0x5Au) << "r0 as the free callback left it";
    EXPECT_EQ(freed.back(), p);
    // The result record.
    PlantDistinct(kResult, 232, 0x3C), Fill(out, 240, 0);
    EXPECT_EQ(CallChanging(TlibWorkerResultCopy_routine, {out}, {ChangedBytes{out, Bytes(kResult, 232)}}), 1u);
}

} // namespace
} // namespace peer_worker_test
