// The begin and end sequences over overlay 0's real driver interface and a
// scripted ARM7: the begin's tables and sizes, the driver started by the
// manager (retried while the ARM7 is not ready) or shared, command 29 of the
// shared begin, the end request by command 1 or the worker's stop, and the
// reports of failed commands.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/manager/tests/wl_fixture.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

namespace wl_begin_end_test {
namespace {
using namespace wltest;

constexpr u32 kEventRoutine = 0x02310000, kDriverRoutine = 0x02310100, kStepRoutine = 0x02310200,
              kAuxRoutine = 0x02310300, kForwardTarget = 0x02310400, kWorkerEnded = 0x02310500,
              kPeerCallback = 0x02310600, kForwardBTarget = 0x02310700;
constexpr u32 kReasmRecord = 0x02192000, kAuxRecord = 0x02192040, kHalf38Record = 0x02192080,
              kStep29Params = 0x021920C0, kWorkerWord = 0x021920E0, kWorker = 0x02193000, kQueuedJob = 0x02192100;
constexpr u32 kPeerClearBytes = 6024 - 4928, kSlotClearBytes = 16 * 1492;

struct Event {
    u32 code, command, result;
    bool operator==(const Event&) const = default;
};

class WlBeginEndTest : public WlTest {
protected:
    std::vector<Event> events;

    void SetUp() override {
        WlTest::SetUp();
        Wr(kWlBeginPeerClearPool, kPeerClearBytes);
        Wr(kWlBeginSlotClearPool, kSlotClearBytes);
        Wr(kWlBeginEventCallbackPool, kEventRoutine);
        Wr(kWlBeginDriverRoutinePool, kDriverRoutine);
        Wr(kWlStep29RoutinePool, kStepRoutine);
        Wr(kWlStep29ParamsPool, kStep29Params);
        for (u32 i = 0; i < 4; i++) Wr16(kStep29Params + 2 * i, 0x100 + i);
        Wr(kWlHalf38RecordPool, kHalf38Record);
        Wr(kWlReasmRecordPool, kReasmRecord);
        Wr(kWlReasmFillPool, SysByteFill_routine.address);
        Wr(kWlAuxRecordPool, kAuxRecord);
        Wr(kWlAuxRoutinePool, kAuxRoutine);
        Wr(kWlForwardTargetPool, kForwardTarget);
        Wr(kWlWorkerEndedPool, kWorkerEnded);
        for (u32 pool : {kWlWorkerStartWordPool, kWlWorkerExistsWordPool, kWlWorkerStopWordPool})
            Wr(pool, kWorkerWord);
        Wr(kWorkerWord, 0);
        Wr(0x022BFB20, DrvCmdSend0_routine.address); // DrvForwardD's routine: the driver start
        Fake(kEventRoutine, [this](u32* r) {
            events.push_back({r[0], r[0] == kWlEventCmdFailed ? Rd16(r[1]) : r[1],
                              r[0] == kWlEventCmdFailed ? Rd16(r[1] + 2) : 0u});
        });
        Fake(kAuxRoutine, [](u32* r) {
            EXPECT_EQ(r[0], kAuxRecord);
            EXPECT_EQ(r[1], 1u);
            EXPECT_EQ(r[2], 0u);
        });
        Started();
        Fill(kWork + kWwPeerRecords, kWlWorkBytes - kWwPeerRecords, 0xAA);
        Fill(kReasmRecord, 0x20, 0xAA);
        Fill(kAuxRecord, 0x28, 0xAA);
        Wr(kWork + kWwPeerCallback, kPeerCallback);
    }
    u32 Begin(u32 arg) { return Run(WlBegin_routine.address, {arg}); }
    // The commands the ARM9 sent the ARM7 since the last look, by number.
    std::vector<u32> Sent() {
        std::vector<u32> commands;
        for (u32 word : Arm7Received()) commands.push_back(Rd16(word >> 6) & 0x7FFF);
        return commands;
    }
    u8 Running() { return nds->ARM9Read8(kCtl + kWcRunning); }
};

// The 30-byte message cut into parts of g - 2 bytes: a part of one byte gives
// 30 of them, one of 31 bytes none.
TEST_F(WlBeginEndTest, ReassemblyPartsFromThePeerSendSize) {
    struct Case {
        u32 g, size, count;
    } cases[] = {{3, 1, 30}, {8, 6, 5}, {33, 31, 0}, {32, 30, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.g);
        Fill(kReasmRecord, 0x20, 0xAA); // each case from the same poison, not the last one's sizes
        fentest::MemoryWatch watch = WatchMemory();
        Run(WlReasmSetup_routine.address, {c.g});
        watch.ExpectChangesWithin({{kReasmRecord, kReasmRecord + 0x20}},
                                  {fentest::At32(kReasmRecord + kWrPartSize, c.size),
                                   fentest::At32(kReasmRecord + kWrPartCount, c.count),
                                   fentest::At32(kReasmRecord + kWrTotal, 30)});
    }
}

TEST_F(WlBeginEndTest, BeginClearsThePeerTablesKeepingTheCallbackAndDerivesTheSizes) {
    // The ARM7 side becomes ready only after a while: the driver start is retried.
    int readyAt = 0;
    Wr(kFifoShared + 904 + 4, 1u << 15); // the remote tag 15 ready, 10 not yet
    peer = [&](int slice) {
        if (slice == 40) Wr(kFifoShared + 904 + 4, 1u << 15 | 1u << kDrvFifoTag), readyAt = slice;
    };
    // The start list's entries next to the half at 1352 are not the begin's.
    Wr16(kCtl + kWcHalf1352 + 2, 0x5A5A);
    Wr16(kCtl + kWcBeginArg, 0xA5A5); // a stale channel: both bytes replaced
    // A host send size past 32 KiB: the sizes derived from it stay unsigned.
    Wr16(kCtl + kWcUnitSize, 0x8006);
    // A peer send size of 11 puts the second parameter's sum on a multiple of 64 exactly: 11 x 30 + 502 = 832.
    Wr16(kCtl + kWcUnitCount, 11);
    // Every field the begin stores holds something else first, both bytes of
    // a halfword and all four of a word, so that each store shows whole.
    for (u32 field : {kWcFirstSize, kWcSecondSize, kWcHostParamA, kWcHostParamB, kWcSendMode, kWcStopPending,
                      kWcLinkUp, kWcPeerMask, kWcHalf1352})
        Wr16(kCtl + field, 0xC3C3);
    for (u32 field : {kWcEventCallback, kWcDriverRoutine}) Wr(kCtl + field, 0xC5C5C5C5);
    nds->ARM9Write8(kCtl + kWcRunning, 0xC7);
    Wr(kWork + kWwPayloadSize, 0xC9C9C9C9), Wr(kWork + kWwRemoteTag15, 0xCBCBCBCB);
    Wr16(kGlobals + kWgDmaChannel + 2, 0x5A5A); // the gap past the DMA channel: not read
    fentest::MemoryWatch watch = WatchMemory();
    Through(SysFifoIsRemoteTagReady_routine.address, &SysFifoIsRemoteTagReady);
    Through(DrvForwardD_routine.address, &DrvForwardD);
    const size_t from = fentest::callLog.calls.size();
    EXPECT_EQ(Begin(7), 0u);
    // Each try of the driver start: (area, routine, the DMA channel the manager was started with).
    const std::vector<fentest::Call> starts = CallsTo(DrvForwardD_routine.address, from);
    ASSERT_FALSE(starts.empty());
    for (const fentest::Call& c : starts)
        EXPECT_EQ((fentest::ArgList{c.r0, c.r1, c.r2}), (fentest::ArgList{kWork + kWlWorkBytes, kDriverRoutine, 3}));
    EXPECT_EQ(readyAt, 40) << "the start waited for the ARM7";
    // (tag, processor): tag 15 is asked of the ARM7 once, after the driver's own waits for tag 10.
    std::vector<fentest::ArgList> asked15;
    for (const fentest::Call& c : CallsTo(SysFifoIsRemoteTagReady_routine.address, from))
        if (c.r0 != kDrvFifoTag) asked15.push_back({c.r0, c.r1});
    EXPECT_EQ(asked15, (std::vector<fentest::ArgList>{{15, 1}}));
    peer = {};
    {
        using fentest::At16;
        using fentest::At32;
        using fentest::At8;
        const u32 area = kWork + kWlWorkBytes;
        // The peer tables (the callback kept) and the slots cleared, no peer in a
        // slot; the sizes; the link, the end and the driver's start; the
        // reassembly, auxiliary and half-38 records; the remote tag.
        std::vector<fentest::ChangedBytes> changes = {
            At16(kCtl + kWcBeginArg, 7),
            At32(kGlobals + kWgDriverArea, area),
            fentest::ZerosAt(kWork + kWwPeerRecords, kPeerClearBytes),
            At32(kWork + kWwPeerCallback, kPeerCallback),
            {kWork + kWwPeerSlots, std::vector<u8>(kWlPeerCount, kWlNoSlot)},
            fentest::ZerosAt(kWork + kWwSlots, kSlotClearBytes),
            At32(kWork + kWwPayloadSize, 0x8000),
            At16(kCtl + kWcSendMode, 1),
            At32(kCtl + kWcEventCallback, kEventRoutine),
            At32(kCtl + kWcDriverRoutine, kDriverRoutine),
            At16(kCtl + kWcFirstSize, 0x8006),
            At16(kCtl + kWcHostParamA, 0x8020),
            At16(kCtl + kWcSecondSize, 11),
            At16(kCtl + kWcHostParamB, 832),
            At16(kCtl + kWcLinkUp, 0),
            At16(kCtl + kWcPeerMask, 0),
            At16(kCtl + kWcStopPending, 0),
            At16(kCtl + kWcHalf1352, 0),
            At8(kCtl + kWcRunning, 1),
            At32(kReasmRecord + kWrArea, kWork + kWwReasm),
            At32(kReasmRecord + kWrPartSize, 9),
            At32(kReasmRecord + kWrPartCount, 3),
            At32(kReasmRecord + kWrTotal, 30),
            At32(kAuxRecord + kWaWord20, 0),
            At32(kAuxRecord + kWaWord24, 0),
            At32(kAuxRecord + kWaWord28, 0),
            At8(kAuxRecord + kWaByte36, 1),
            At16(kHalf38Record + kWhHalf38, 10),
            At32(kWork + kWwRemoteTag15, 1),
        };
        ExpectManagerChanges(watch, changes);
    }

    EXPECT_EQ(Rd16(kCtl + kWcBeginArg), 7);
    const u32 area = kWork + kWlWorkBytes;
    EXPECT_EQ(Rd(kGlobals + kWgDriverArea), area);
    EXPECT_EQ(Rd(kWork + kWwPeerCallback), kPeerCallback);
    EXPECT_EQ(Bytes(kWork + kWwPeerRecords, kWlPeerCount * kWlPeerRecordBytes),
              std::vector<u8>(kWlPeerCount * kWlPeerRecordBytes, 0));
    for (u32 n = 1; n <= kWlPeerCount; n++) {
        EXPECT_EQ(PeerState(n), 0u) << n;
        EXPECT_EQ(nds->ARM9Read8(kWork + kWwPeerSlots + n - 1), kWlNoSlot) << n;
        EXPECT_EQ(PeerRequest(n), 0) << n;
    }
    EXPECT_EQ(nds->ARM9Read8(kWork + kWwSlotCount), 0);
    EXPECT_EQ(Rd(kWork + kWwSlots), 0u);
    EXPECT_EQ(Rd(kWork + kWwSlots + kSlotClearBytes - 4), 0u);
    EXPECT_EQ(Bytes(kWork + kWwReasm, kWlReasmBytes), std::vector<u8>(kWlReasmBytes, 0));
    // Sizes from the host send size 0x8006 and the peer send size 11.
    EXPECT_EQ(Rd(kWork + kWwPayloadSize), 0x8000u);
    EXPECT_EQ(Rd16(kCtl + kWcFirstSize), 0x8006);
    EXPECT_EQ(Rd16(kCtl + kWcHostParamA), 0x8020) << "(0x8006 + 35) & ~31";
    EXPECT_EQ(Rd16(kCtl + kWcSecondSize), 11);
    EXPECT_EQ(Rd16(kCtl + kWcHostParamB), 832) << "(11 x 30 + 502) & ~63";
    EXPECT_EQ(Rd(kReasmRecord + kWrArea), kWork + kWwReasm);
    EXPECT_EQ(Rd(kReasmRecord + kWrPartSize), 9u);
    EXPECT_EQ(Rd(kReasmRecord + kWrPartCount), 3u);
    EXPECT_EQ(Rd(kReasmRecord + kWrTotal), 30u);
    EXPECT_EQ(Rd(kAuxRecord + kWaWord20), 0u);
    EXPECT_EQ(Rd(kAuxRecord + kWaWord24), 0u);
    EXPECT_EQ(Rd(kAuxRecord + kWaWord28), 0u);
    EXPECT_EQ(nds->ARM9Read8(kAuxRecord + kWaByte36), 1);
    EXPECT_EQ(CallsTo(kAuxRoutine).size(), 1u);
    ExpectCallsTo(kAuxRoutine, {{kAuxRecord, 1, 0}}); // the record reset, then on with (record, 1, 0)
    EXPECT_EQ(Rd16(kHalf38Record + kWhHalf38), 10);
    EXPECT_EQ(Rd16(kCtl + kWcSendMode), 1);
    EXPECT_EQ(Rd(kCtl + kWcEventCallback), kEventRoutine);
    EXPECT_EQ(Rd(kCtl + kWcDriverRoutine), kDriverRoutine);
    EXPECT_EQ(Rd(kWork + kWwRemoteTag15), 1u);
    // The driver started on the area behind the work block, with the manager's routine.
    EXPECT_EQ(Running(), 1);
    EXPECT_EQ(Rd(kInterface + kDiStaging), area);
    EXPECT_EQ(Rd(area + kDsCallbacks), kDriverRoutine) << "command 0's completion";
    EXPECT_EQ(Rd(area + kDsIndicationCb), kDriverRoutine);
    EXPECT_EQ(Rd16(area + kDsDmaChannel), 3) << "WlStart's DMA channel";
    EXPECT_EQ(Sent(), (std::vector<u32>{0}));
    EXPECT_EQ(irqDepth, 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(WlBeginEndTest, TheHalfword38SetterStoresItsLowHalfOnly) {
    Fill(kHalf38Record, 0x30, 0xAA);
    RunChanging(WlSetHalf38_routine.address, {0x5A5B8421}, {fentest::At16(kHalf38Record + 38, 0x8421)});
}

TEST_F(WlBeginEndTest, ARefusedDriverStartLeavesTheManagerNotRunning) {
    Start(); // somebody has the driver already: its start is refused
    EXPECT_EQ(Begin(1), 8u);
    EXPECT_EQ(Running(), 0);
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(WlBeginEndTest, ASharedDriverIsTakenOverAndCommand29Issued) {
    Start();
    SetState(2);
    Fake(kForwardTarget, [](u32* r) {
        EXPECT_EQ(r[0], 0x55u);
        EXPECT_EQ(r[1], kWork + 4096);
        EXPECT_EQ(r[2], 1u);
        r[0] = 0;
    });
    Wr(kWork + kWwSharedDriver, 0xC5C5C5C5);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlForward_routine.address, {0x55}), 0u);
        watch.ExpectChanges({fentest::At32(kWork + kWwSharedDriver, 1)});
        EXPECT_EQ(CallsTo(kForwardTarget).size(), 1u);
        // (r0 as given, work + 4096, 1), a tail call: the target returns to the caller itself.
        ExpectCallsTo(kForwardTarget, {{0x55, kWork + 4096, 1}});
        EXPECT_EQ(CallsTo(kForwardTarget)[0].lr, fentest::kTestReturn);
    }
    // The other forwarder hands every argument register on untouched and its target's result back.
    Wr(kWlForwardBTargetPool, kForwardBTarget);
    Fake(kForwardBTarget, [](u32* r) { r[0] = 0x6B; });
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlForwardB_routine.address, {0x11, 0x22, 0x33, 0x44}), 0x6Bu);
        watch.ExpectUnchanged();
        ExpectCallsTo(kForwardBTarget, {{0x11, 0x22, 0x33, 0x44}});
    }
    Wr(kWork + kWwPeerCallback, kPeerCallback); // the clear above the callback happens in the begin

    // The step-29 halfwords go out as words: each past its sign bit, so a signed read shows.
    for (u32 i = 0; i < 4; i++) Wr16(kStep29Params + 2 * i, 0x8100 + 0x1011 * i);
    // The driver keeps only the stack word's low half: the call itself shows the whole word.
    Through(DrvCmdSend29_routine.address, &DrvCmdSend29);
    EXPECT_EQ(Begin(4), 0u);
    ExpectCallsTo(DrvCmdSend29_routine.address, {{kStepRoutine, 0xB133, 0x9111, 0x8100, 0xA122}});
    EXPECT_EQ(Running(), 1);
    EXPECT_EQ(Rd(kStaging + kDsIndicationCb), kStepRoutine) << "the step routine last";
    EXPECT_EQ(Rd(kStaging + kDsCallbacks + 4 * 29), kStepRoutine);
    const std::vector<u32> words = Arm7Received();
    ASSERT_EQ(words.size(), 1u);
    const u32 block = words[0] >> 6;
    EXPECT_EQ(Rd16(block + kDrCommand) & 0x7FFF, 29);
    // Command 29's words: h3, h1, h0 and h2 as its halfword.
    EXPECT_EQ(Rd(block + kDrParams), 0xB133u);
    EXPECT_EQ(Rd(block + kDrParams + 4), 0x9111u);
    EXPECT_EQ(Rd(block + kDrParams + 8), 0x8100u);
    EXPECT_EQ(Rd(block + kDrParams + 12) & 0xFFFF, 0xA122u);
    EXPECT_TRUE(events.empty());
}

// The step routine's two driver calls each report a refusal under their own command: the
// indication callback's as 128, command 29's as 29.
TEST_F(WlBeginEndTest, TheStep29RoutineReportsEachRefusalUnderItsCommand) {
    Wr(kCtl + kWcEventCallback, kEventRoutine);
    Returns(DrvSetIndicationCallback_routine.address, 3);
    Returns(DrvCmdSend29_routine.address, 8);
    Run(WlHostStep29_routine.address, {});
    ExpectCallsTo(DrvSetIndicationCallback_routine, {{kStepRoutine}});
    ExpectCallsTo(DrvCmdSend29_routine, {{kStepRoutine, 0x103, 0x101, 0x100, 0x102}});
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventCmdFailed, kWlIndicationCmd, 3}, {kWlEventCmdFailed, 29, 8}}));
}

TEST_F(WlBeginEndTest, AnEndRequestEndsAtOnceIssuesCommand1OrStopsTheWorker) {
    // Not running: ended at once.
    EXPECT_EQ(Run(WlRequestEnd_routine.address, {}), 1u);
    EXPECT_EQ(Rd16(kWork + kWwStarted), 0);
    Wr(kCtl + kWcEventCallback, kEventRoutine);
    Wr16(kWork + kWwStarted, 1);
    fentest::MemoryWatch ended = WatchMemory();
    EXPECT_EQ(Run(WlRequestEnd_routine.address, {}), 1u);
    // the end clears the running flag, found 0 here
    ExpectManagerChanges(ended, {fentest::At16(kWork + kWwStarted, 0), ended.Kept(kCtl + kWcRunning, 1)});
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventEnded, 0, 0}}));
    EXPECT_EQ(Rd16(kWork + kWwStarted), 0);
    events.clear();

    // Running, driver active: command 1, then nothing more while the end is pending.
    Start();
    SetState(2);
    Wr(kCtl + kWcDriverRoutine, kDriverRoutine);
    nds->ARM9Write8(kCtl + kWcRunning, 1);
    Wr16(kCtl + kWcSendMode, 1);         // as the begin leaves it, in the word of the pending end
    Wr(kCtl + kWcSearching, 0x5A5A5A01); // every byte set: a narrow clear shows
    fentest::MemoryWatch pending = WatchMemory();
    EXPECT_EQ(Run(WlRequestEnd_routine.address, {}), 0u);
    ExpectManagerChanges(pending, {fentest::At32(kCtl + kWcSearching, 0), fentest::At16(kCtl + kWcStopPending, 1)});
    EXPECT_EQ(Rd16(kCtl + kWcStopPending), 1);
    EXPECT_EQ(Rd(kCtl + kWcSearching), 0u);
    EXPECT_EQ(Sent(), (std::vector<u32>{1}));
    EXPECT_EQ(Rd(kStaging + kDsCallbacks + 4), kDriverRoutine);
    EXPECT_EQ(Run(WlRequestEnd_routine.address, {}), 1u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(events.empty());
    {
        fentest::MemoryWatch again = WatchMemory();
        EXPECT_EQ(Run(WlRequestEnd_routine.address, {}), 1u);
        ExpectManagerChanges(again, {});
    }

    // With the worker busy: its stop job goes behind the queued one, no command.
    Wr16(kCtl + kWcStopPending, 0);
    Wr(kWorkerWord, kWorker);
    Fill(kWorker, kWlWorkerAreaBytes, 0);
    Wr(kWorker + 112, 9);
    Wr(kWorker + kWkQueue, kQueuedJob);
    Wr(kQueuedJob, 0);
    Wr(kQueuedJob + kWjPriority, 9 << 1 | 1);
    EXPECT_EQ(Run(WlRequestEnd_routine.address, {}), 0u);
    EXPECT_EQ(Rd(kQueuedJob + kWjNext), kWorker + kWkStopJob);
    EXPECT_EQ(Rd(kWorker + kWkStopJob + kWjDone), kWorkerEnded);
    EXPECT_EQ(Rd(kWorkerWord), 0u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(WlBeginEndTest, CommandOneFailuresAreReportedAndTheEndIsFatalOnlyInTheManagersOwnMode) {
    // The driver not started: command 1 refused with 3, reported, and returned.
    Wr(kCtl + kWcEventCallback, kEventRoutine);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlCmdEnd_routine.address, {}), 3u);
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventCmdFailed, 1, 3}}));

    // Shared mode: the end is the end request.
    Wr(kWork + kWwSharedDriver, 1);
    events.clear();
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlEnd_routine.address, {}), 1u);
        // Not running: ended at once, neither running nor started.
        watch.ExpectChanges({fentest::At8(kCtl + kWcRunning, 0), fentest::At16(kWork + kWwStarted, 0)});
    }
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventEnded, 0, 0}}));
    EXPECT_EQ(irqDepth, 0);
    // Own mode: a fatal stop.
    Wr(kWork + kWwSharedDriver, 0);
    expectHang = true;
    maxSlices = 2000;
    Run(WlEnd_routine.address, {});
    EXPECT_FALSE(finished);
}

TEST_F(WlBeginEndTest, OnlyResultsOtherThanDoneAndAcceptedAreReported) {
    Wr(kCtl + kWcEventCallback, kEventRoutine);
    const struct {
        u32 command, result;
        bool reported;
    } cases[] = {{7, 2, false}, {7, 0, false}, {7, 1, true}, {7, 3, true}, {29, 8, true}, {128, 0xFFFFFFFF, true}};
    for (const auto& c : cases) {
        events.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Run(WlReportCmdError_routine.address, {c.command, c.result});
        watch.ExpectUnchanged(); // the pair goes on the stack
        const std::vector<Event> expected =
            c.reported ? std::vector<Event>{{kWlEventCmdFailed, c.command, c.result & 0xFFFF}} : std::vector<Event>{};
        EXPECT_EQ(events, expected) << c.command << " " << c.result;
    }
}

TEST_F(WlBeginEndTest, AnAnnounceNeedsTheLinkUpAPeerAndNoSendOrEndPending) {
    const struct {
        u32 linkUp, sendBusy, stopPending, peerMask, can;
    } cases[] = {
        {1, 0, 0, 0x0002, 1},
        {1, 0, 0, 0, 0},
        {2, 0, 0, 0x0002, 0},
        {0, 0, 0, 0x8000, 0},
        {1, 1, 0, 0x0002, 0},
        {1, 0, 1, 0x0002, 0},
        // The three halfwords whole: a high byte of their own decides too.
        {0x0101, 0, 0, 0x0002, 0},
        {1, 0, 0x0100, 0x0002, 0},
        {1, 0, 0, 0x0100, 1},
    };
    // The running flag is the byte after the send flag, set while the manager runs.
    nds->ARM9Write8(kCtl + kWcRunning, 1);
    for (const auto& c : cases) {
        Wr16(kCtl + kWcLinkUp, c.linkUp);
        nds->ARM9Write8(kCtl + kWcSendBusy, static_cast<u8>(c.sendBusy));
        Wr16(kCtl + kWcStopPending, c.stopPending);
        Wr16(kCtl + kWcPeerMask, c.peerMask);
        EXPECT_EQ(RunChanging(WlCanAnnounce_routine.address, {}, {}), c.can)
            << c.linkUp << c.sendBusy << c.stopPending << " " << c.peerMask;
    }
}

} // namespace
} // namespace wl_begin_end_test
