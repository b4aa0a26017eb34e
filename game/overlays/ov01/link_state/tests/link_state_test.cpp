// The link record's set-up and shut-down over the real heap and the real
// driver (its start on the link's work area and its end), its accessors, and
// the command hub's three ways: sharing end refused, command taken, command
// refused.
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov01/tests/link_fixture.h"

namespace link_state_test {
namespace {
using namespace ov01link;
using fentest::At16;
using fentest::At32;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

// The sharing ring's station mask and port (SharedDataRing, overlay 0).
constexpr u32 kRingMask = 2062, kRingPort = 2070;

class Ov1LinkStateTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        UseRealDriver(2);
        ov00test::PlantDmaFillLiterals(*nds); // the driver's start-up fills its work through them
    }
    void Config(u32 hostSend, u32 childSend, u32 children) {
        Put16(kConfig + kCfgHostSendSize, hostSend);
        Put16(kConfig + kCfgChildSendSize, childSend);
        Put16(kConfig + kCfgChildren, children);
        Put16(kConfig + kCfgChildren + 2, 0x0104); // the next halfword: a wider load of the count takes it in
    }
    // The memory of the real heap and driver (the heap's record and region with the blocks it
    // hands out, the driver's interface, FIFO and staging block, the sharing ring the driver
    // ends, the I/O registers) as a watched call left it: their own tests check it.
    std::vector<ChangedBytes> TheirsAsLeft(MemoryWatch& watch) {
        return watch.AsLeftWithin({{ov29services::kHeapRecord, ov29services::kHeapRegion + ov29services::kHeapBytes},
                                   {ov00test::kDrvTestInterface, ov00test::kDrvTestInterface + 0x2000},
                                   {ov00test::kDrvTestFifoCallbacks, ov00test::kDrvTestFifoCallbacks + 0x200},
                                   {ov00test::kDrvTestFifoShared, ov00test::kDrvTestFifoShared + 0x1000},
                                   {kDrvStaging, kDrvStaging + ov00::kDrvStagingBytes},
                                   {kShare1At, kShare1At + 2112},
                                   {0x04000000, 0x04001000}});
    }
    // Every word of the link record and status the set-up writes, the blocks as the heap gave
    // them (each aligned pointer from its block), the sizes as computed.
    std::vector<ChangedBytes> InitRows(u32 sharing, u32 word12, u32 mode, u32 send, u32 receive) {
        std::vector<ChangedBytes> rows{
            At32(kStatus + kStatusDisconnect, 0),  At32(kStatus + kStatusLastError, 0),
            At32(kState + kLsState, kLinkStopped), At16(kState + kLsOwnSlot, 0),
            At16(kState + kLsSharingMode, mode),   At32(kState + kLsSharing, sharing),
            At32(kState + kLsSharingOn, 0),        At32(kState + kLsWord12, word12),
            At32(kState + kLsConfig, kConfig),     At32(kState + kLsSendReady, 0),
            At32(kState + kLsRecvHandler, 0),      At32(kState + kLsEventHandler, 0),
            At32(kState + kLsScanMode, 0),         At32(kState + kLsSendSize, send),
            At32(kState + kLsRecvSize, receive),   At32(kState + kLsDriverWork, Peek32(kState + kLsDriverWork))};
        std::vector<std::pair<u32, u32>> pairs = {{kLsHostParamsBlock, kLsHostParams},
                                                  {kLsScanParamsBlock, kLsScanParams},
                                                  {kLsScanResultBlock, kLsScanResult},
                                                  {kLsSendBlock, kLsSendBuf},
                                                  {kLsRecvBlock, kLsRecvBuf}};
        if (sharing) pairs.insert(pairs.end(), {{kLsShare1Block, kLsShare1}, {kLsShare2Block, kLsShare2}});
        for (auto [raw, aligned] : pairs) {
            const u32 block = Peek32(kState + raw);
            rows.push_back(At32(kState + raw, block));
            rows.push_back(At32(kState + aligned, (block + 31) & ~31u));
        }
        return rows;
    }
    // The block the heap holds at `address`: its size and kind, or {0, 0}.
    std::pair<u32, u32> BlockAt(u32 address) {
        for (const ov29services::Block& b : LiveBlocks())
            if (b.address == address) return {b.size, b.tag};
        return {0, 0};
    }
};

TEST_F(Ov1LinkStateTest, SetUpRecordsItsArgumentsAllocatesEveryBlockAndStartsTheDriver) {
    // The sharing word is whole: one set only in its upper half shares.
    for (u32 sharing : {0u, 1u, 0x10000u}) {
        SCOPED_TRACE(sharing);
        UseGameHeap();
        Fill(kState, 0x80, 0xEE);
        // Old status words past a halfword: both are cleared whole.
        Plant32(kStatus + kStatusLastError, 0x00090009);
        Plant32(kStatus + kStatusDisconnect, 0x00010001);
        Config(100, 20, 3);
        UnstartDriver();
        EXPECT_EQ(Call(Ov1LinkInit_routine, {kConfig, sharing, 0xCAFE, 0x10007}).r0, 0u)
            << "the driver's start-up result";
        EXPECT_TRUE(DriverStarted());
        // A second start is the driver's refusal, passed on.
        EXPECT_EQ(Call(Ov1LinkInit_routine, {kConfig, sharing, 0xCAFE, 0x10007}).r0, 3u);
        UnstartDriver();
        UseGameHeap();
        {
            MemoryWatch watch = WatchMemory();
            ASSERT_EQ(Call(Ov1LinkInit_routine, {kConfig, sharing, 0xCAFE, 0x10007}).r0, 0u);
            // The sharing mode a halfword; send and receive sizes as below.
            watch.ExpectChanges(TheirsAsLeft(watch) + InitRows(sharing, 0xCAFE, 7, 128, 320));
        }
        EXPECT_EQ(Peek32(kStatus + kStatusLastError), 0u);
        EXPECT_EQ(Peek32(kStatus + kStatusDisconnect), 0u);
        EXPECT_EQ(State(), kLinkStopped);
        EXPECT_EQ(Peek16(kState + kLsOwnSlot), 0u);
        EXPECT_EQ(Peek16(kState + kLsSharingMode), 7u) << "a halfword";
        EXPECT_EQ(Peek32(kState + kLsSharing), sharing);
        EXPECT_EQ(Peek32(kState + kLsWord12), 0xCAFEu);
        EXPECT_EQ(Peek32(kState + kLsConfig), kConfig);
        for (u32 off : {kLsSharingOn, kLsSendReady, kLsRecvHandler, kLsEventHandler, kLsScanMode})
            EXPECT_EQ(Peek32(kState + off), 0u) << off;
        // send = max(align32(104), align32(22)) = 128;
        // receive = max(2 * align32(34 * 3 + 10), 2 * align32(154)) = max(256, 320) = 320.
        EXPECT_EQ(Peek32(kState + kLsSendSize), 128u);
        EXPECT_EQ(Peek32(kState + kLsRecvSize), 320u);
        struct Pair {
            u32 raw, aligned, size;
        };
        std::vector<Pair> pairs = {{kLsHostParamsBlock, kLsHostParams, 96},
                                   {kLsScanParamsBlock, kLsScanParams, 64},
                                   {kLsScanResultBlock, kLsScanResult, 224},
                                   {kLsSendBlock, kLsSendBuf, 128 + 32},
                                   {kLsRecvBlock, kLsRecvBuf, 320 + 32}};
        if (sharing) {
            pairs.push_back({kLsShare1Block, kLsShare1, 2112});
            pairs.push_back({kLsShare2Block, kLsShare2, 544});
        }
        for (const Pair& p : pairs) {
            const u32 raw = Peek32(kState + p.raw), aligned = Peek32(kState + p.aligned);
            EXPECT_EQ(BlockAt(raw), std::make_pair(p.size, kWorkHeapKind)) << p.raw;
            EXPECT_EQ(aligned, (raw + 31) & ~31u) << p.aligned;
        }
        const u32 drvWork = Peek32(kState + kLsDriverWork);
        EXPECT_EQ(BlockAt(drvWork), std::make_pair(3872u, kWorkHeapKind));
        const u32 staging = Peek32(kDrvInterface + ov00::kDiStaging);
        EXPECT_EQ(staging, (drvWork + 31) & ~31u) << "the driver works in the aligned work area";
        EXPECT_EQ(Peek16(staging + ov00::kDsDmaChannel), 2u);
        EXPECT_EQ(LiveBlocks().size(), sharing ? 8u : 6u);
        if (!sharing) {
            EXPECT_EQ(Peek32(kState + kLsShare1Block), 0xEEEEEEEEu) << "no sharing block is asked for";
        }
    }
}

TEST_F(Ov1LinkStateTest, BufferSizesTakeTheLargerOfTheirTwoRoundedTerms) {
    struct Case {
        u32 hostSend, childSend, children, send, receive;
    } cases[] = {
        {0, 0, 0, 32, 128},               // align32(4), align32(2); 2 * align32(10) = 64, 2 * align32(54) = 128
        {200, 0, 0, 224, 512},            // no children: the host's term, 2 * align32(254)
        {12, 30, 15, 32, 1344},           // align32(16), align32(32); 2 * align32(44 * 15 + 10) = 2 * 672
        {28, 29, 1, 32, 192},             // 2 * align32(53) = 128 against 2 * align32(82) = 192
        {300, 0, 0, 320, 768},            // 2 * align32(354): the host's size past a byte
        {508, 510, 2, 512, 2176},         // align32(512) each; 2 * align32(1058) against 2 * align32(562)
        {12, 0x8000, 0, 0x8020, 192},     // sizes are unsigned halfwords: the children's 0x8000 is the larger
        {0x8000, 0, 0, 0x8020, 0x10080},  // the host's past the sign bit: 2 * align32(0x8036)
        {12, 0x8000, 1, 0x8020, 0x10040}, // a child's past it: 2 * align32(0x800E + 10)
        {0, 16, 5, 32, 320},              // 30 * 5 + 10 = 160 is aligned already: 2 * 160
        {0, 15, 3, 32, 256},              // 29 * 3 + 10 = 97, one past 96: 2 * 128
        // The children's term past 0x7FFFFFFF (0x8000 * 0x8000 + 10, doubled) is negative: the host's wins.
        {0, 0x7FF2, 0x8000, 0x8000, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hostSend << " " << c.childSend << " " << c.children);
        UseGameHeap();
        Config(c.hostSend, c.childSend, c.children);
        UnstartDriver();
        Fill(kState, 0x80, 0xEE);
        MemoryWatch watch = WatchMemory();
        Call(Ov1LinkInit_routine, {kConfig, 0, 0x5A5A5A5A, 0xFFFF0001});
        watch.ExpectChanges(TheirsAsLeft(watch) + InitRows(0, 0x5A5A5A5A, 1, c.send, c.receive));
        EXPECT_EQ(BlockAt(Peek32(kState + kLsSendBlock)), std::make_pair(c.send + 32, kWorkHeapKind));
        EXPECT_EQ(BlockAt(Peek32(kState + kLsRecvBlock)), std::make_pair(c.receive + 32, kWorkHeapKind));
    }
}

TEST_F(Ov1LinkStateTest, ShutDownFreesEveryBlockOnlyWhenStoppedOrFailedAndTheDriverEnds) {
    // The driver ends only from its state 0; in state 2 it refuses (3).
    struct Case {
        u32 state, sharing, driverState;
        bool frees;
    } cases[] = {
        {kLinkStopped, 1, 0, true},
        {kLinkError, 0, 0, true},
        {kLinkStopped, 0, 2, false},
        {kLinkIdle, 1, 0, false},
        {kLinkBusy, 0, 0, false},
        {kLinkHost, 0, 0, false},
        {kLinkStopped, 0x10000, 0, true},      // sharing set in the word's upper half: its blocks freed too
        {kLinkStopped | 0x10000, 0, 0, false}, // the state is a word: stopped in its low half alone is not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " sharing " << c.sharing << " driver "
                                        << c.driverState);
        UseGameHeap();
        Config(64, 16, 2);
        UnstartDriver();
        ASSERT_EQ(Call(Ov1LinkInit_routine, {kConfig, c.sharing, 0, 1}).r0, 0u);
        const u32 staging = Peek32(kDrvInterface + ov00::kDiStaging);
        DriverState(c.driverState);
        Plant32(staging + ov00::kDsPortCallbacks + 4 * kLinkPort, kRecvHandler);
        Plant32(kState + kLsState, c.state);
        Plant32(kStatus + kStatusLastError, 0x000C000C); // an old error past a halfword
        {
            // Of its own: the last error cleared once everything is freed.
            MemoryWatch watch = WatchMemory();
            Call(Ov1LinkShutdown_routine, {});
            watch.ExpectChanges(TheirsAsLeft(watch) + (c.frees ? std::vector{At32(kStatus + kStatusLastError, 0)}
                                                               : std::vector<ChangedBytes>{}));
        }
        EXPECT_EQ(Peek32(staging + ov00::kDsPortCallbacks + 4 * kLinkPort), 0u) << "the port routine is cleared";
        const bool down = c.state == kLinkStopped || c.state == kLinkError;
        EXPECT_EQ(DriverStarted(), !(down && c.driverState == 0)) << "the driver ends with the link";
        EXPECT_EQ(LiveBlocks().empty(), c.frees);
        EXPECT_EQ(Peek32(kStatus + kStatusLastError), c.frees ? 0u : 0x000C000Cu);
    }
}

TEST_F(Ov1LinkStateTest, AccessorsReadAndWriteTheirOwnWords) {
    PlantDistinct(kStatus, 0x10, 1);
    PlantDistinct(kState, 0x80, 2);
    Plant32(kStatus + kStatusDisconnect, 1);
    Plant32(kStatus + kStatusLastError, 7);
    Plant32(kState + kLsState, 4);
    Plant32(kState + kLsOwnSlot, 0xAAAA0003);
    EXPECT_EQ(CallChanging(Ov1Head_routine, {}, {}), 1u);
    EXPECT_EQ(CallChanging(Ov1LastErrorGet_routine, {}, {}), 7u);
    EXPECT_EQ(CallChanging(Ov1LinkStateGet_routine, {}, {}), 4u);
    EXPECT_EQ(CallChanging(Ov1OwnSlotGet_routine, {}, {}), 3u) << "a halfword";
    Plant32(kState + kLsOwnSlot, 0x5A5A8103);
    EXPECT_EQ(CallChanging(Ov1OwnSlotGet_routine, {}, {}), 0x8103u) << "unsigned, its high byte too";
    // Each writer stores its own word, whole, and nothing else.
    const struct {
        const fen::Routine& routine;
        u32 arg, at, value;
    } writers[] = {
        {Ov1DisconnectFlagClear_routine, 0, kStatus + kStatusDisconnect, 0},
        {Ov1LastErrorClear_routine, 0, kStatus + kStatusLastError, 0},
        {Ov1SetReceiveHandler_routine, kRecvHandler, kState + kLsRecvHandler, kRecvHandler},
        {Ov1SetEventHandler_routine, kEventHandler, kState + kLsEventHandler, kEventHandler},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(fentest::RoutineNameAt(w.routine.address));
        MemoryWatch watch = WatchMemory();
        Call(w.routine, {w.arg});
        watch.ExpectStores({{w.at, 4, w.value}});
    }
}

TEST_F(Ov1LinkStateTest, CommandHubEndsSharingFirstMarksBusyAndFailsOnRefusal) {
    // The sharing ring at the first sharing buffer ends while it has
    // stations (else the driver answers 3); command 1 is taken by an active
    // driver (state 2) and refused (3) by one in state 1.
    struct Case {
        u32 sharingOn, ringStations, state, driverState, result, stateAfter;
        bool issued, sent;
    } cases[] = {
        {0, 0, kLinkHost, 2, 1, kLinkBusy, true, true},        // straight to command 1
        {1, 3, kLinkChild, 2, 1, kLinkBusy, true, true},       // sharing ended first
        {0x10000, 3, kLinkChild, 2, 1, kLinkBusy, true, true}, // sharing on in its word's upper half
        {1, 0, kLinkHost, 2, 0, kLinkHost, false, false},      // sharing end refused: nothing else
        {0, 0, kLinkError, 2, 1, kLinkError, true, true},      // the error state is kept
        {0, 0, kLinkError, 1, 0, kLinkError, true, false},
        {0, 0, kLinkIdle, 1, 0, kLinkError, true, false}, // refused: the link fails
        {0, 0, kLinkBusy, 2, 1, kLinkBusy, true, true},
        {0, 0, kLinkBusy | 0x10000, 2, 1, kLinkBusy, true, true}, // the state a word: busy in its low half is not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sharing " << c.sharingOn << " state " << c.state << " driver "
                                        << c.driverState);
        RestartDriver(c.driverState);
        ForgetCalls();
        Plant32(kState + kLsSharingOn, c.sharingOn);
        Plant32(kState + kLsState, c.state);
        Put16(kShare1At + kRingMask, c.ringStations);
        Put16(kShare1At + kRingPort, kSharingPort);
        Plant32(kDrvStaging + ov00::kDsPortCallbacks + 4 * kSharingPort, kRecvHandler);
        Through(DrvCmdSend1_routine.address, &DrvCmdSend1, [&](u32* r) {
            EXPECT_EQ(r[0], Ov1OnResetDone_routine.address);
            EXPECT_EQ(State(), c.state == kLinkError ? kLinkError : kLinkBusy) << "busy before the command";
        });
        {
            // Of its own: sharing off once ended, the state (busy, or failed on a refusal).
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(Ov1DrvCmdIssue_routine, {}).r0, c.result);
            std::vector<ChangedBytes> rows{At32(kState + kLsState, c.stateAfter)};
            if (c.sharingOn && c.ringStations) rows.push_back(At32(kState + kLsSharingOn, 0));
            watch.ExpectChanges(TheirsAsLeft(watch) + rows);
            // The state a word, whatever small state it replaces.
            watch.ExpectFieldWidths([](u32 a) { return a == kState + kLsState ? 4u : 0u; });
        }
        EXPECT_EQ(Peek16(kShare1At + kRingMask), 0u) << "no stations left";
        EXPECT_EQ(Peek32(kDrvStaging + ov00::kDsPortCallbacks + 4 * kSharingPort),
                  c.sharingOn && c.ringStations ? 0u : kRecvHandler)
            << "an ended ring lets its port go";
        const auto issued = CallsTo(DrvCmdSend1_routine.address);
        ASSERT_EQ(issued.size(), c.issued ? 1u : 0u);
        if (c.issued) {
            EXPECT_EQ(issued[0].r0, Ov1OnResetDone_routine.address) << "the reset's completion routine";
        }
        const std::vector<u32> sent = Arm7Received();
        EXPECT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (!sent.empty()) {
            EXPECT_EQ(Peek16(sent[0] + ov00::kDrCommand), 1u);
            EXPECT_EQ(DriverCallback(1), Ov1OnResetDone_routine.address);
        }
        EXPECT_EQ(Peek32(kState + kLsSharingOn), c.sharingOn && c.ringStations == 0 ? 1u : 0u);
        EXPECT_EQ(State(), c.stateAfter);
    }
}

} // namespace
} // namespace link_state_test
