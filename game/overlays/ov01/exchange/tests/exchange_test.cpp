// The exchange work record's life cycle over the real heap, the real link
// routines, overlay 0's real driver with the scripted ARM7 and its real
// block-transfer module (their calls recorded in order), its readiness by the
// driver's state word, and its flag and error accessors.
#include "game/overlays/ov01/tests/exchange_fixture.h"

namespace exchange_test {
namespace {
using namespace ov01exchange;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;
using fentest::ZerosAt;

class Ov1ExchangeTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        UseRealDriver(2);
        ov00test::PlantDmaFillLiterals(*nds); // the driver's start-up fills its work through them
        WatchDriver();
        for (auto [address, real] : {std::pair{DrvInit_routine.address, &DrvInit},
                                     {DrvFinish_routine.address, &DrvFinish},
                                     {DrvCopySharedData_routine.address, &DrvCopySharedData}})
            Through(address, real);
    }
    // The link's own set-up starts the driver again on its work area.
    u32 CreateFresh(u32 mode) {
        UnstartDriver();
        return Create(mode);
    }
    u32 Create(u32 mode) {
        Call(Ov1ExchangeCreate_routine, {mode});
        return Peek32(kHolder + kHolderWork);
    }
    // The memory of the real routines the exchange calls, as a watched call left it (the link's
    // records and blocks, the indicators' records, the block-transfer module, the driver, the
    // heap with what it hands out, the I/O registers): their own tests check it. The exchange's
    // own holder, work record and early buffers are outside; rows joined after these win.
    std::vector<ChangedBytes> TheirsAsLeft(fentest::MemoryWatch& watch) {
        return watch.AsLeftWithin({{kState, kRecvBufAt + 0x200},
                                   {kIconState, kKinds + 68 * 32},
                                   {kIsoModule, kIsoQuickTypes + 0x100},
                                   {ov00test::kDrvTestInterface, ov00test::kDrvTestInterface + 0x2000},
                                   {ov00test::kDrvTestFifoCallbacks, ov00test::kDrvTestFifoCallbacks + 0x200},
                                   {ov00test::kDrvTestFifoShared, ov00test::kDrvTestFifoShared + 0x1000},
                                   {kIsoBuffer, kDescription}, // the module's last packet
                                   {kDrvStaging, kDrvStaging + ov00::kDrvStagingBytes},
                                   {ov29services::kHeapRecord, ov29services::kHeapRegion + ov29services::kHeapBytes},
                                   {0x04000000, 0x04001000}});
    }
    u32 Wk(u32 off) { return kWork + off; }
};

TEST_F(Ov1ExchangeTest, CreateBuildsTheRecordLoadsTheIndicatorsAndSetsTheLinkUp) {
    // The first watch ends before the fresh console below.
    {
        Plant32(kGroupIds + 8 + 16, 0x47524F55); // mode 2's group id
        Fill(kEarlyHost, 512, 0x33);
        Fill(kEarlyChild, 512, 0x44);
        Put16(kConfig + kCfgHostSendSize, 64);
        Put16(kConfig + kCfgChildSendSize, 16);
        Put16(kConfig + kCfgChildren, 1);
        Put16(kIconState, 0x0101);
        Fill(kHolder + 8, 0xF8, 0x5A); // past the holder's two words
        UnstartDriver();
        MemoryWatch watch = WatchMemory();
        const u32 work = Create(2);
        ASSERT_NE(work, 0u);
        bool found = false;
        for (const ov29services::Block& b : LiveBlocks()) {
            if (b.address == work) found = b.size == kXwBytes && b.tag == kXwHeapKind;
        }
        EXPECT_TRUE(found) << "352 bytes of kind 0";
        std::vector<u8> expect(kXwBytes, 0);
        auto put = [&](u32 off, u32 v, u32 n) {
            for (u32 i = 0; i < n; i++) expect[off + i] = static_cast<u8>(v >> (8 * i));
        };
        put(kXwTargetMask, 1, 2), put(kXwWord336, 16, 4), put(kXwWord316, 480, 4), put(kXwWord320, kWord320, 4);
        // Of its own: the holder's word, the whole record (in a heap block: its rows win) and both early
        // buffers cleared, nothing past them.
        watch.ExpectChanges(TheirsAsLeft(watch) + std::vector{At32(kHolder + kHolderWork, work),
                                                              ChangedBytes{work, expect}, ZerosAt(kEarlyHost, 512),
                                                              ZerosAt(kEarlyChild, 512)});
        EXPECT_EQ(Peek16(kIconState), 0u) << "the icon loaded, not shown";
        EXPECT_EQ(Peek16(kIconHandle), 0x41u);
        EXPECT_EQ(Peek16(kFigureHandle), 0x300u + kDefaultKind) << "the default kind's figure";
        EXPECT_EQ(Peek32(kConfig + kCfgGroupId), 0x47524F55u);
        EXPECT_EQ(Peek32(kState + kLsConfig), kConfig);
        EXPECT_EQ(Peek32(kState + kLsSharing), 0u);
        EXPECT_EQ(Peek32(kState + kLsWord12), 0u);
        EXPECT_EQ(Peek16(kState + kLsSharingMode), 1u);
        const auto init = CallsTo(DrvInit_routine.address);
        ASSERT_EQ(init.size(), 1u);
        EXPECT_EQ(init[0].r0, (Peek32(kState + 16) + 31) & ~31u) << "the work block rounded up to 32";
        EXPECT_EQ(init[0].r1, 2u);
        EXPECT_TRUE(DriverStarted());
    }

    // Once more on a fresh console with the clears recorded, not run: every field the record sets
    // lands over the block's old bytes and is stored whole; the clears take the block and both
    // early buffers with their sizes.
    SetUp();
    Spy(MemZero8_routine.address);
    UnstartDriver();
    ForgetCalls();
    const u32 again = Create(2);
    ASSERT_NE(again, 0u);
    ExpectCallsTo(MemZero8_routine, {{again, kXwBytes}, {kEarlyHost, 512}, {kEarlyChild, 512}});
    EXPECT_EQ(Peek16(again + kXwTargetMask), 1u);
    for (u32 off : {kXwDescriptions, kXwDestinations, kXwWorkAreas, kXwLinkLevel, kXwWord312, kXwCountdown, kXwError,
                    kXwHandlers, kXwHandlers + 4, kXwHandlers + 8, kXwHandlers + 12})
        EXPECT_EQ(Peek32(again + off), 0u) << off;
    EXPECT_NE(Peek16(again + kXwPeerMask), 0u) << "the peer mask after the four handlers keeps the old bytes";
    EXPECT_EQ(Peek32(again + kXwWord336), 16u);
    EXPECT_EQ(Peek32(again + kXwWord316), 480u);
    EXPECT_EQ(Peek32(again + kXwWord320), kWord320);
}

TEST_F(Ov1ExchangeTest, OpenInstallsTheHandlersAndOpensTheModuleInItsRole) {
    using namespace ov00::iso;
    for (u32 role : {0u, 1u, 7u, 0x00010000u}) { // any role word but 0 is a child
        SCOPED_TRACE(role);
        Call(IsoStop_routine, {});
        ForgetCalls();
        LiveWork(0xA5A5A5A5); // a role of every byte: the whole word is stored
        {
            MemoryWatch watch = WatchMemory();
            Call(Ov1ExchangeOpen_routine, {role});
            watch.ExpectChanges(TheirsAsLeft(watch) +
                                std::vector{At32(Wk(kXwRole), role), At8(Wk(kXwModuleOpen), 1)});
        }
        EXPECT_EQ(Peek32(kIsoModule + kMbActive), 1u);
        EXPECT_EQ(Peek32(kIsoState + kSEventCallback), Ov1ExchangeOnIsoResult_routine.address);
        if (role == 0) {
            // The parent keeps each packet size less its 14-byte header.
            EXPECT_EQ(Peek16(kIsoState + 692 + 62), kHostPacketBytes - 14);
            EXPECT_EQ(Peek16(kIsoState + 692 + 60), kChildPacketBytes - 14);
        }
        EXPECT_EQ(Peek32(kState + kLsEventHandler), Ov1ExchangeOnLinkEvent_routine.address);
        EXPECT_EQ(Peek32(kState + kLsRecvHandler),
                  role ? Ov1ExchangeChildReceive_routine.address : Ov1ExchangeHostReceive_routine.address);
        EXPECT_EQ(Count(IsoBufferSetupA_routine.address), role ? 0u : 1u);
        EXPECT_EQ(Count(IsoBufferSetupB_routine.address), role ? 1u : 0u);
        // Host (host size, child size, completion); child (completion).
        using Rows = std::vector<fentest::ArgList>;
        const u32 done = Ov1ExchangeOnIsoResult_routine.address;
        ExpectCallsTo(IsoBufferSetupA_routine, role ? Rows{} : Rows{{256, 32, done}});
        ExpectCallsTo(IsoBufferSetupB_routine, role ? Rows{{done}} : Rows{});
    }
}

TEST_F(Ov1ExchangeTest, CloseAndCancelEndTheModulesRequestsOnlyWhileItIsOpen) {
    const u32 fwdA = IsoForwardA_routine.address, fwdB = IsoForwardB_routine.address,
              cancel = IsoCancelPeers_routine.address, fwdD = IsoForwardD_routine.address,
              stop = IsoStop_routine.address;
    struct Case {
        u32 role, open;
        std::vector<u32> calls;
        u32 cancelMask;
    } cases[] = {
        {0, 1, {fwdA, cancel, fwdD, stop}, kCloseMask},
        {1, 1, {fwdB, cancel, fwdD, stop}, 1},
        {1, 0, {}, 0},
        {0x00010000, 1, {fwdB, cancel, fwdD, stop}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << " open " << c.open);
        LiveWork(c.role);
        OpenModule(c.role);
        ForgetCalls();
        Put8(kWork + kXwModuleOpen, c.open);
        Put8(kWork + kXwModuleOpen + 1, 0x5A); // the record's last byte, set: the flag is its byte alone
        SetLink(kLinkHost, kLinkHost);
        {
            MemoryWatch watch = WatchMemory();
            Call(Ov1ExchangeClose_routine, {});
            watch.ExpectChanges(TheirsAsLeft(watch) + std::vector{At8(Wk(kXwModuleOpen), 0)});
        }
        EXPECT_EQ(DriverCalls({fwdA, fwdB, cancel, fwdD, stop}), c.calls);
        if (c.open) {
            // (buffer, maximum length): the role's packet size.
            ExpectCallsTo(c.role ? fwdB : fwdA, {{kIsoBuffer, c.role ? 32u : 256u}});
            EXPECT_EQ(CallsTo(cancel).at(0).r0, c.cancelMask);
            EXPECT_EQ(CallsTo(fwdD).at(0).r0, kCloseWord);
            ExpectCallsTo(cancel, {{c.cancelMask}}); // (peer mask)
            ExpectCallsTo(fwdD, {{kCloseWord}});     // (word)
            ExpectCallsTo(stop, {{}});
        }
        EXPECT_EQ(Peek32(kIsoModule + ov00::iso::kMbActive), c.open ? 0u : 1u) << "the module stopped";
        EXPECT_EQ(Target(), kLinkIdle) << "the link is asked to idle";
        EXPECT_EQ(Count(DrvCmdSend1_routine.address), 1u);
    }
    struct CancelCase {
        u32 role, open, abort;
        std::vector<u32> cancels;
        u32 state;
    } cancels[] = {
        {0, 1, 1, {kCancelMask}, kLinkBusy}, {1, 1, 0, {1}, kLinkBusy},          {0, 0, 0, {}, kLinkBusy},
        {1, 1, 1, {1}, kLinkBusy},           {0x00010000, 1, 0, {1}, kLinkBusy},
    };
    for (const CancelCase& c : cancels) {
        SCOPED_TRACE(testing::Message() << "cancel role " << c.role << " open " << c.open << " abort " << c.abort);
        ForgetCalls();
        LiveWork(c.role);
        Put8(kWork + kXwModuleOpen, c.open);
        Put8(kWork + kXwModuleOpen + 1, 0x5A);
        SetLink(c.abort ? kLinkError : kLinkIdle, kLinkIdle);
        {
            // The module stays open: nothing of the exchange's own is stored.
            MemoryWatch watch = WatchMemory();
            Call(Ov1ExchangeCancel_routine, {c.abort});
            watch.ExpectChanges(TheirsAsLeft(watch));
        }
        std::vector<u32> masks;
        for (const fentest::Call& call : CallsTo(cancel)) masks.push_back(call.r0);
        EXPECT_EQ(masks, c.cancels);
        std::vector<fentest::ArgList> maskRows;
        for (u32 m : c.cancels) maskRows.push_back({m});
        ExpectCallsTo(cancel, maskRows);
        const auto sent = CallsTo(c.abort ? DrvCmdSend1_routine.address : DrvCmdSend4_routine.address);
        ASSERT_EQ(sent.size(), 1u) << "abort: command 1 from the error state; stop: the idle link's step down";
        EXPECT_EQ(sent[0].r0, c.abort ? Ov1OnResetDone_routine.address : Ov1OnStopDone_routine.address)
            << "the step's completion routine";
        EXPECT_EQ(Target(), kLinkStopped);
    }
}

TEST_F(Ov1ExchangeTest, DestroyEndsTheModuleAbortsTheLinkReleasesTheIndicatorsAndFreesTheRecord) {
    for (u32 role : {0u, 1u, 0x00010000u}) {
        SCOPED_TRACE(role);
        UseGameHeap();
        const u32 work = CreateFresh(0);
        DriverState(2); // running: it takes the abort's reset
        Call(Ov1ExchangeOpen_routine, {role});
        Call(Ov1LinkIconShow_routine, {10, 20, 2});
        ForgetCalls();
        {
            MemoryWatch watch = WatchMemory();
            Call(Ov1ExchangeDestroy_routine, {});
            // The record (a heap block, freed) has its module byte cleared; the holder forgets it.
            watch.ExpectChanges(TheirsAsLeft(watch) +
                                std::vector{At8(work + kXwModuleOpen, 0), At32(kHolder + kHolderWork, 0)});
            // The freed block's bytes are the heap's: the flag's width is seen here.
            watch.ExpectFieldWidths([work](u32 a) { return a == work + kXwModuleOpen ? 1u : 0u; });
        }
        const u32 fwd = role ? IsoForwardB_routine.address : IsoForwardA_routine.address;
        EXPECT_EQ(DriverCalls({fwd, DrvCmdSend1_routine.address, IsoCancelPeers_routine.address,
                               IsoForwardD_routine.address, IsoStop_routine.address}),
                  (std::vector<u32>{fwd, DrvCmdSend1_routine.address, IsoCancelPeers_routine.address,
                                    IsoForwardD_routine.address, IsoStop_routine.address}));
        ExpectCallsTo(fwd, {{kIsoBuffer, role ? 32u : 256u}}); // (buffer, maximum length)
        EXPECT_EQ(CallsTo(IsoCancelPeers_routine.address).at(0).r0, kDestroyMask) << "the same word on both roles";
        EXPECT_EQ(CallsTo(IsoForwardD_routine.address).at(0).r0, kDestroyWord);
        ExpectCallsTo(IsoCancelPeers_routine, {{kDestroyMask}});
        ExpectCallsTo(IsoForwardD_routine, {{kDestroyWord}});
        ExpectCallsTo(IsoStop_routine, {{}});
        EXPECT_EQ(Count(kOffScreen), 1u) << "the shown icon is hidden; the figure was not shown";
        EXPECT_EQ(Count(kReleaseEntry), 2u) << "both graphics given back";
        EXPECT_EQ(Peek32(kIsoModule + ov00::iso::kMbActive), 0u) << "the module stopped";
        for (const ov29services::Block& b : LiveBlocks()) EXPECT_NE(b.address, work) << "the record is freed";
        EXPECT_EQ(Count(DrvFinish_routine.address), 0u) << "the aborting link is busy: its buffers stay";
        EXPECT_TRUE(DriverStarted());
    }
    // A driver still idle (state 0) refuses the reset: the link fails, so
    // the shut-down ends the driver as well.
    UseGameHeap();
    CreateFresh(0);
    Call(Ov1ExchangeOpen_routine, {0});
    ForgetCalls();
    Call(Ov1ExchangeDestroy_routine, {});
    EXPECT_EQ(Count(DrvFinish_routine.address), 1u);
    EXPECT_FALSE(DriverStarted());

    // A module never opened is sent nothing: no last packet, no cancel, no
    // stop; the rest of the ending is the same.
    UseGameHeap();
    const u32 closed = CreateFresh(0);
    DriverState(2);
    Put8(closed + kXwModuleOpen, 0);
    Put8(closed + kXwModuleOpen + 1, 0xA5); // the padding behind the flag is none of it
    ForgetCalls();
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov1ExchangeDestroy_routine, {});
        watch.ExpectChanges(TheirsAsLeft(watch) + std::vector{At32(kHolder + kHolderWork, 0)});
    }
    EXPECT_EQ(DriverCalls({IsoForwardA_routine.address, IsoForwardB_routine.address, IsoCancelPeers_routine.address,
                           IsoForwardD_routine.address, IsoStop_routine.address}),
              std::vector<u32>{});
    EXPECT_EQ(Count(kReleaseEntry), 2u) << "both graphics given back";
    for (const ov29services::Block& b : LiveBlocks()) EXPECT_NE(b.address, closed) << "the record is freed";
}

TEST_F(Ov1ExchangeTest, ConnectShowsTheConnectingIconAndAsksTheLinkForTheRole) {
    for (u32 role : {0u, 1u, 0x00010000u}) {
        SCOPED_TRACE(role);
        ForgetCalls();
        LiveWork(role);
        Put8(kIconState + kIconShown, 1);
        Put16(kIconObject + kObjSeqB, 4);
        Plant32(Wk(kXwWord324), 0xA5A5A5A5);
        SetLink(kLinkIdle, kLinkIdle);
        {
            MemoryWatch watch = WatchMemory();
            Call(Ov1ExchangeConnect_routine, {kJoinFilter, 0x24, 0x99});
            watch.ExpectChanges(TheirsAsLeft(watch) + std::vector{At8(Wk(kXwPolling), 1), At32(Wk(kXwWord324), 60)});
        }
        const auto setups = CallsTo(ObjRecSetup_routine.address);
        ASSERT_EQ(setups.size(), 1u);
        EXPECT_EQ(setups[0].r1, 2u) << "the connecting animation";
        EXPECT_EQ(Target(), role ? kLinkChild : kLinkHost);
        if (role) {
            EXPECT_EQ(Peek32(kRequest + kReqJoinFilter), kJoinFilter);
        } else {
            EXPECT_EQ(Peek32(kRequest + kReqAnnounce), kJoinFilter);
            EXPECT_EQ(Peek16(kRequest + kReqAnnounceLength), 0x24u);
        }
    }
}

TEST_F(Ov1ExchangeTest, LinkStateAndReadinessFollowTheLinkAndTheDriversStateWord) {
    for (u32 s : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 0xFFFFFFFFu}) {
        Plant32(kState + kLsState, s);
        EXPECT_EQ(CallChanging(Ov1ExchangeLinkState_routine, {}, {}), s <= 5 ? s : 2u) << s;
    }
    struct Ready {
        u32 role, driver, ready;
    } ready[] = {{0, 9, 1},      {0, 5, 0},     {1, 5, 1},       {1, 9, 0},       {2, 9, 0}, {2, 5, 0},
                 {0, 10, 0},     {1, 0, 0},     {0x10000, 9, 0}, {0x10001, 5, 0}, // the role is a whole word
                 {0, 0x0109, 0}, {1, 0x0105, 0}}; // and the state a halfword: 9 or 5 in its low byte alone is neither
    for (const Ready& c : ready) {
        SCOPED_TRACE(testing::Message() << c.role << " " << c.driver);
        LiveWork(c.role);
        DriverState(c.driver);
        Put16(kDrvStatus + 2, 0x8001); // the field behind the state is none of it
        // The driver's shared data is copied onto its frame.
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1ExchangeLinkReady_routine, {}).r0, c.ready);
        watch.ExpectChanges(TheirsAsLeft(watch));
    }
}

TEST_F(Ov1ExchangeTest, ReadyTickStartsTheCountdownOnceAndReadyCheckAnswersWithinIt) {
    struct Case {
        u32 latch, countdown, driver;
        u32 after, check;
        bool asked;
    } cases[] = {
        {0, 0, 9, 30, 1, true},
        {0, 0, 5, 0, 0, true},
        {0, 5, 9, 5, 1, true},
        {0, 0xFFFFFFFF, 9, 30, 1, true},
        {1, 0, 9, 0, 1, false},
        {0, 31, 9, 31, 0, false},
        {0, 30, 5, 30, 0, true},
        {0, 0x80000000, 9, 30, 1, true},
        {0, 0xFFFFFFFF, 5, 0xFFFFFFFF, 0, true}, // a countdown below 0 on a link not ready: the check asks nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.latch << " " << static_cast<fen::s32>(c.countdown) << " " << c.driver);
        LiveWork(0);
        DriverState(c.driver);
        Put8(kWork + kXwReadyLatch, c.latch);
        Put8(kWork + kXwSendOk13, 1); // the flag beside the latch set: the latch is read as its byte alone
        Plant32(kWork + kXwCountdown, c.countdown);
        {
            MemoryWatch watch = WatchMemory();
            Call(Ov1ExchangeReadyTick_routine, {});
            watch.ExpectChanges(TheirsAsLeft(watch) + std::vector{At32(Wk(kXwCountdown), c.after)});
        }
        ForgetCalls();
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(Ov1ExchangeReadyCheck_routine, {}).r0, c.check);
            watch.ExpectChanges(TheirsAsLeft(watch));
        }
        const bool asked = Count(DrvCopySharedData_routine.address) != 0;
        EXPECT_EQ(asked, c.latch == 0 && static_cast<fen::s32>(c.after) > 0 && c.after < 31);
        // The copy lands in the whole 2000-byte buffer under both frames (8 bytes each).
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(DrvCopySharedData_routine, asked ? Rows{{kStackTop - 16 - 2000}} : Rows{});
    }
}

TEST_F(Ov1ExchangeTest, ErrorCodeAboveNineStaysAndIsLatchedIntoTheHolder) {
    // The holder's earlier word has an upper half: a latch stores the whole code over it.
    constexpr u32 kEarlier = 0x5A5A0077;
    struct Case {
        u32 code, force, afterSet, latched; // latched: the holder's word after the latch
    } cases[] = {
        {12, 0, 12, 12}, {9, 0, 2, kEarlier}, {12, 1, 2, 12},
        {10, 0, 10, 10}, {0, 0, 2, kEarlier}, {0xFFFFFFFF, 0, 2, kEarlier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " force " << c.force);
        LiveWork(0);
        Plant32(kHolder + kHolderError, kEarlier);
        Plant32(kWork + kXwError, c.code);
        EXPECT_EQ(CallChanging(Ov1ExchangeErrorGet_routine, {}, {}), c.code);
        const struct {
            const fen::Routine& routine;
            u32 arg;
            std::vector<fentest::ChangedBytes> changes;
        } steps[] = {
            {Ov1ExchangeErrorLatch_routine, 0, {fentest::At32(kHolder + kHolderError, c.latched)}},
            {Ov1ExchangeErrorSet2_routine, c.force, {fentest::At32(kWork + kXwError, c.afterSet)}},
            {Ov1ExchangeErrorClear_routine, 0, {fentest::At32(kWork + kXwError, 0)}},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(fentest::RoutineNameAt(step.routine.address));
            fentest::MemoryWatch watch = WatchMemory();
            Call(step.routine, {step.arg});
            watch.ExpectChanges(step.changes);
        }
    }
    // A clear takes the whole word, a negative code too.
    LiveWork(0);
    Plant32(kWork + kXwError, 0xFFFFFFFF);
    CallChanging(Ov1ExchangeErrorClear_routine, {}, {fentest::At32(kWork + kXwError, 0)});
    // Without a record: nothing read, nothing written.
    Plant32(kHolder + kHolderWork, 0);
    Plant32(kHolder + kHolderError, 0x77);
    Plant32(kXwError, 12); // a code above 9 where a record at 0 would keep it
    EXPECT_EQ(CallChanging(Ov1ExchangeErrorGet_routine, {}, {}), 0u);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov1ExchangeErrorSet2_routine, {1});
    Call(Ov1ExchangeErrorClear_routine, {});
    Call(Ov1ExchangeErrorLatch_routine, {});
    watch.ExpectUnchanged();
}

TEST_F(Ov1ExchangeTest, FlagAccessorsTouchOnlyTheirBytes) {
    LiveWork(1);
    Fill(kWork + 8, 16, 1);
    // Unsigned bytes past 0x7F, each its own.
    Put8(kWork + kXwConnected, 0x87);
    Put8(kWork + kXwDone, 0x93);
    Put8(kWork + kXwReadyLatch, 0xC5);
    EXPECT_EQ(CallChanging(Ov1ExchangeConnectedGet_routine, {}, {}), 0x87u);
    EXPECT_EQ(CallChanging(Ov1ExchangeDoneGet_routine, {}, {}), 0x93u);
    EXPECT_EQ(CallChanging(Ov1ExchangeReadyLatchGet_routine, {}, {}), 0xC5u);
    const struct {
        const fen::Routine& routine;
        u32 arg;
        std::vector<fentest::ChangedBytes> changes;
    } writers[] = {
        {Ov1ExchangeDoneClear_routine, 0, {fentest::At8(kWork + kXwDone, 0)}},
        {Ov1ExchangeReadyLatchClear_routine, 0, {fentest::At8(kWork + kXwReadyLatch, 0)}},
        {Ov1ExchangeSetWord316_routine,
         0x00123456, // past a halfword: the word is stored whole
         {fentest::At8(kWork + kXwFlag14, 0), fentest::At32(kWork + kXwWord316, 0x00123456)}},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(fentest::RoutineNameAt(w.routine.address));
        fentest::MemoryWatch watch = WatchMemory();
        Call(w.routine, {w.arg});
        watch.ExpectChanges(w.changes);
    }
    // The disconnect: a child asks the link; a host only its own byte.
    // Only a role word of exactly 1 is a child; 0x00010001 answers as a host.
    for (u32 role : {0u, 1u, 0x00010001u}) {
        SCOPED_TRACE(role);
        const bool child = role == 1;
        Plant32(kWork + kXwRole, role);
        Put8(kWork + kXwDisconnect, 0);
        Plant32(kStatus + kStatusDisconnect, 1);
        // A child that the link saw disconnected keeps it in its own byte.
        EXPECT_EQ(CallChanging(Ov1ExchangeDisconnectPoll_routine, {},
                               child ? std::vector{At8(Wk(kXwDisconnect), 1)} : std::vector<ChangedBytes>{}),
                  child ? 1u : 0u);
        Put8(kWork + kXwDisconnect, 1);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(Ov1ExchangeDisconnectClear_routine, {0});
            watch.ExpectChanges({fentest::At8(kWork + kXwDisconnect, 0)}); // the link's flag stays
        }
        Put8(kWork + kXwDisconnect, 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1ExchangeDisconnectClear_routine, {1});
        watch.ExpectChanges({fentest::At8(kWork + kXwDisconnect, 0), fentest::At32(kStatus + kStatusDisconnect, 0)});
    }
    // A host answers its own byte as it is, unsigned.
    Plant32(kWork + kXwRole, 0), Put8(kWork + kXwDisconnect, 0x81);
    EXPECT_EQ(CallChanging(Ov1ExchangeDisconnectPoll_routine, {}, {}), 0x81u);
    // The reset clears +8 to +22 and the link's words; the rest stays.
    Fill(kWork, kXwBytes, 0x5A);
    Plant32(kStatus + kStatusDisconnect, 1);
    Plant32(kStatus + kStatusLastError, 12);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov1ExchangeFlagsReset_routine, {});
    watch.ExpectChanges({fentest::ZerosAt(kWork + 8, 15), fentest::At32(kStatus + kStatusDisconnect, 0),
                         fentest::At32(kStatus + kStatusLastError, 0)});
}

} // namespace
} // namespace exchange_test
