// The wireless driver workers on the real heap, task queues, fill, compare and
// owner profile, over overlay 0's real driver: a worker's start runs the
// driver on its own block, and the ARM7's end, played between the game's
// slices, brings the driver's state word to 2 (ready) some slices later while
// the worker polls the shared data. The search and link commands of the
// overlay (untranslated) are doubles, and so is the tick count (the kernel's
// timer state is the start-up's).
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov02/tests/step_fixture.h"
#include "game/overlays/ov02/tests/wl_link_fixture.h"

namespace wl_workers_test {
namespace {
using namespace ov02test;

class Ov2WlWorkersTest : public Ov2DriverOn<Ov2StepTest> {
protected:
    static constexpr u32 kGlobalA = 0x0211A000, kGlobalB = 0x0211A004, kTemplate = 0x0211A100;
    static constexpr u32 kTag = 0x0211A200, kCompare = 0x0211A210, kProfile = 0x0211A300, kRoutineB = 0x0234B300;
    static constexpr u32 kNameChar = 0x3041;
    static constexpr u32 kValueA = 0x0234B400, kValueB = 0x0234B500, kStopValueA = 0x55, kStopValueB = 0x66;
    static constexpr u32 kScanMix = 0x0211A500;
    // The scan time the driver derives for the search parameters: ((mix + 356,
    // the byte sum of the rig's address) x 13) mod 65536 mod 10 + 30.
    static constexpr u32 kScanTime = 33;

    // The workers start the driver themselves.
    bool StartsDriver() const override { return false; }
    void SetUp() override {
        Ov2DriverOn<Ov2StepTest>::SetUp();
        for (u32 pool : {kWlBlockAAllocPool, kWlBlockAFreePool, kWlStartAPool, kWlStopAPool, kWlCountAPool})
            Plant32(pool, kGlobalA);
        for (u32 pool : {kWlStartBPool, kWlStartBFreePool, kWlStopBPool, kWlStopBFreePool, kWlSetArgBPool})
            Plant32(pool, kGlobalB);
        Plant32(kGlobalA, 0), Plant32(kGlobalB, 0);
        Plant32(kWlBlockASizePool, 7776), Plant32(kWlBlockBSizePool, 7064);
        Plant32(kWlStartAValuePool, kValueA), Plant32(kWlStartBValuePool, kValueB);
        Plant32(kWlStopAValuePool, kStopValueA), Plant32(kWlStopBValuePool, kStopValueB);
        Plant32(kWlStartATemplatePool, kTemplate), Plant32(kWlStartBTemplatePool, kTemplate);
        for (u32 i = 0; i < 68; i++) Put8(kTemplate + i, 0x80 + i);
        Plant32(kWlStartBTagPool, kTag), PlantBytes(kTag, {1, 2, 3, 4, 5, 6, 7, 8});
        Plant32(kWlStartBRoutinePool, kRoutineB);
        Ov2Double(kRoutineB);
        Plant32(kWlCountIdPool, kCompare);
        // The owner's profile: a nickname of 5 characters.
        Plant32(0x0207BA88, kProfile);
        Fill(kProfile, 112, 0);
        for (u32 i = 0; i < 5; i++) Put16(kProfile + 6 + 2 * i, kNameChar + i); // a high byte: the name is 16-bit
        Put8(kProfile + 26, 5);
        Fake(SysTickGet_routine.address, [](u32* r) {
            r[1] = 0x12;
            fentest::SetsResults(1u << 1);
            return 0x345678u;
        });
        // The scan time's words: the mixing word and 2^34 / 10 rounded up.
        Plant32(0x022BF80C, kScanMix), Plant32(0x022BF810, 0x66666667);
        Plant32(kScanMix, static_cast<u32>(1 - 356));
    }
    // Runs a worker on a game fiber while the ARM7's end plays: from the end of
    // slice `readyAfter` on, a running driver reports `state` (2: ready);
    // `slices` counts the slices the call took.
    fentest::GuestCallResult RunWithDriver(const fen::Routine& routine, const std::vector<u32>& args, int readyAfter,
                                           u32 state = kDrvStateReady) {
        slices = 0;
        nds->arm9.R[13] = kStackTop;
        const fentest::GuestCallResult out = CallOnGame(
            routine.address, args, {},
            [&](int) {
                if (++slices >= readyAfter && Staging() != 0 && Peek16(StatusBlock()) != state) SetDriverState(state);
            },
            3000);
        EXPECT_TRUE(out.returned) << "the worker never came back";
        return out;
    }
    // The requests of each command sent since the last look (none answered).
    std::vector<u32> Sent() {
        std::vector<u32> commands;
        for (u32 block : Requests()) commands.push_back(Command(block));
        return commands;
    }
    // No free request block: the driver refuses the next command with 8.
    void RequestBlocksBusy() {
        for (u32 i = 0; i < ov00::kDrvRequestCount; i++) Put16(Rig::Block(i) + ov00::kDrCommand, 0);
    }
    u32 Used() { return static_cast<u32>(Blocks(Peek32(kHeapHandle) + kHeapUsedList).size()); }
    // The parameter record a start builds at `params` from the template: the block's buffer
    // first, the scan time at +8.
    std::vector<ChangedBytes> Params(u32 block, u32 params) {
        std::vector<u8> bytes;
        for (u32 i = 0; i < kWlParamsBytes; i++) bytes.push_back(static_cast<u8>(0x80 + i));
        ChangedBytes record{params, bytes};
        for (u32 i = 0; i < 4; i++) record.bytes[i] = static_cast<u8>((block + kWlBuffer) >> (8 * i));
        record.bytes[kWlParamsMac] = kScanTime, record.bytes[kWlParamsMac + 1] = 0;
        return {record};
    }
    // The driver's shared data as its copy left it in a block: the copy's own tests check it.
    static std::vector<ChangedBytes> SharedAsLeft(MemoryWatch& watch, u32 shared) {
        return watch.AsLeftWithin({{shared, shared + ov00::kDrvSharedCopyBytes}});
    }
    // The real copy of the shared data, recorded; from copy `readyAtCopy` on (0: never) a running
    // driver reports ready, so a poll loop makes exactly that many copies.
    void CopiesTurnReady() {
        OverlayThrough(0, DrvCopySharedData_routine.address, &DrvCopySharedData, [this](u32*) {
            if (readyAtCopy != 0 && ++copies >= readyAtCopy && Staging() != 0) SetDriverState(kDrvStateReady);
        });
    }
    u32 A() { return Peek32(kGlobalA); }
    u32 B() { return Peek32(kGlobalB); }
    int slices = 0, copies = 0, readyAtCopy = 0;
    // No slice of a run turns the driver ready by itself.
    static constexpr int kNever = 1 << 30;
};

TEST_F(Ov2WlWorkersTest, BlockAIsAllocatedOnceAndFreedWhenTheDriverIsNoLongerReady) {
    // No block: nothing to wait for, though the driver is up.
    StartDriver();
    SetDriverState(kDrvStateReady);
    {
        MemoryWatch watch = WatchMemory();
        RunWithDriver(Ov2WlBlockFreeA_routine, {}, 0);
        watch.ExpectUnchanged();
    }
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlBlockAllocA_routine, {});
        const u32 block = A();
        ExpectAllocation(block, 7776, 32);
        watch.ExpectChanges(HeapBookkeeping() + std::vector{At32(kGlobalA, block), ZerosAt(block, 7776)});
    }
    const u32 block = A();
    CallChanging(Ov2WlBlockAllocA_routine, {}, {});
    EXPECT_EQ(Used(), 1u);
    // The free waits until the driver's interface has gone down (its status word 0x8000).
    slices = 0;
    nds->arm9.R[13] = kStackTop;
    const std::vector<u32> headers = HeapHeaders();
    MemoryWatch watch = WatchMemory();
    const auto out = CallOnGame(Ov2WlBlockFreeA_routine.address, {}, {}, [&](int) {
        if (++slices == 20) {
            SetDriverState(0);
            fentest::GuestCall(DrvFinish_routine.address, {});
        }
    });
    ASSERT_TRUE(out.returned);
    EXPECT_GE(slices, 20) << "it waited for the driver to go down";
    watch.ExpectChanges(DriverAsLeft(watch) + HeapBookkeeping(kArena, headers) + std::vector{At32(kGlobalA, 0)});
    EXPECT_EQ(Used(), 0u);
    EXPECT_NE(block, 0u);
}

TEST_F(Ov2WlWorkersTest, StartAWaitsForTheReadyDriverAndReportsTheSearchCommand) {
    struct Case {
        const char* what;
        bool driverUp;
        u32 command;
        int readyAtCopy;
        u32 result;
    } cases[] = {
        {"the driver refuses: it runs already", true, 1, 1, 0},
        {"the search command fails", false, 0, 10, 0},
        {"another search answer", false, 7, 10, 1},
        {"ready at once", false, 1, 1, 1},
    };
    // The real fill and driver calls, recorded.
    Through(SysCpuFill16_routine.address, &SysCpuFill16);
    OverlayThrough(0, DrvForwardD_routine.address, &DrvForwardD);
    OverlayThrough(0, DrvScanTimeFromMac_routine.address, &DrvScanTimeFromMac);
    CopiesTurnReady();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        if (Staging() != 0) StopDriver();
        if (c.driverUp) StartDriver();
        Call(Ov2WlBlockAllocA_routine, {});
        const u32 a = A();
        Fill(a + kWlStations, 840, 0xAA);
        Fill(a + kWlSharedA, 2, 0xEE);
        Ov2Fake(Ov2WlDrvCmd38A_routine.address, [&](u32*) { return c.command; });
        copies = 0, readyAtCopy = c.readyAtCopy;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunWithDriver(Ov2WlDriverStartA_routine, {}, kNever).r0, c.result);
        std::vector<ChangedBytes> rows = std::vector{ZerosAt(a + kWlStations, 840)};
        if (!c.driverUp) rows = rows + Params(a, a + kWlParamsA) + SharedAsLeft(watch, a + kWlSharedA);
        watch.ExpectChanges(DriverAsLeft(watch, c.driverUp ? Rig::kStaging : a) + rows);
        // The found stations cleared; the start on block A with its completion value.
        ExpectCallsTo(SysCpuFill16_routine, {{0, a + kWlStations, 840}});
        ExpectCallsTo(DrvForwardD_routine, {{a, kValueA, 3}});
        if (c.driverUp) {
            ExpectCallsTo(DrvCopySharedData_routine, {});
            ExpectCallsTo(DrvScanTimeFromMac_routine, {});
            EXPECT_EQ(Staging(), Rig::kStaging) << "the running driver stays";
            EXPECT_TRUE(Sent().empty());
            EXPECT_EQ(Count(Ov2WlDrvCmd38A_routine.address), 0u);
            continue;
        }
        // Every poll copies into block A's shared data, up to the one that finds it ready; the scan
        // time from its hardware address area.
        ExpectCallsTo(DrvCopySharedData_routine, std::vector<fentest::ArgList>(c.readyAtCopy, {a + kWlSharedA}));
        ExpectCallsTo(DrvScanTimeFromMac_routine, {{a + kWlMacArea}});
        // The driver runs on block A with the value as command 0's completion.
        EXPECT_EQ(Staging(), a);
        EXPECT_EQ(CallbackOf(0), kValueA);
        EXPECT_EQ(Sent(), std::vector<u32>{0});
        EXPECT_EQ(Peek16(a + kWlSharedA), kDrvStateReady) << "the shared data it polled";
        EXPECT_EQ(Peek32(a + kWlParamsA), a + kWlBuffer);
        EXPECT_EQ(Peek32(a + kWlParamsA + 4), 0x87868584u);
        EXPECT_EQ(Peek16(a + kWlParamsA + kWlParamsMac), kScanTime);
        EXPECT_EQ(Peek32(a + kWlParamsA + 64), 0xC3C2C1C0u);
        EXPECT_EQ(Count(Ov2WlDrvCmd38A_routine.address), 1u);
    }
}

TEST_F(Ov2WlWorkersTest, StopABringsTheDriverToReadyThenSendsTheStop) {
    struct Case {
        const char* what;
        u32 driverState;
        bool blocksBusy;
        u32 result;
        std::vector<u32> sent;
        bool first, stop; // the driver's first command and stop tried (refused or not)
        int copies;       // the looks at the shared data; ready at the last
    } cases[] = {
        {"already ready: no first command", kDrvStateReady, false, 1, {2}, false, true, 1},
        {"the stop refused", kDrvStateReady, true, 0, {}, false, true, 1},
        {"the first command refused", 1, false, 0, {}, true, false, 1},
        {"waits for ready after the first command", 5, false, 1, {1, 2}, true, true, 4},
    };
    // The driver's commands run for real; the rows see each one tried, refused or not.
    OverlayThrough(0, DrvCmdSend1_routine.address, &DrvCmdSend1);
    OverlayThrough(0, DrvCmdSend2_routine.address, &DrvCmdSend2);
    CopiesTurnReady();
    StartDriver();
    Call(Ov2WlBlockAllocA_routine, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StopDriver();
        StartDriver();
        SetDriverState(c.driverState);
        if (c.blocksBusy) RequestBlocksBusy();
        Put8(A() + kWlStopFlagA, 0);
        ForgetCalls();
        copies = 0, readyAtCopy = c.copies > 1 ? c.copies : 0;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunWithDriver(Ov2WlDriverStopA_routine, {}, kNever).r0, c.result);
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(DrvCmdSend1_routine, c.first ? Rows{{kStopValueA}} : Rows{});
        ExpectCallsTo(DrvCmdSend2_routine, c.stop ? Rows{{kStopValueA}} : Rows{});
        // Each look at the driver's state copies into block A's shared data.
        ExpectCallsTo(DrvCopySharedData_routine, std::vector<fentest::ArgList>(c.copies, {A() + kWlSharedA}));
        watch.ExpectChanges(DriverAsLeft(watch) + SharedAsLeft(watch, A() + kWlSharedA) +
                            std::vector{At8(A() + kWlStopFlagA, 1)});
        EXPECT_EQ(Sent(), c.sent);
        for (u32 command : c.sent) EXPECT_EQ(CallbackOf(command), kStopValueA);
    }
}

TEST_F(Ov2WlWorkersTest, StationCountCountsIdentifiersOtherThanTheComparisonValue) {
    Call(Ov2WlBlockAllocA_routine, {});
    constexpr u32 kRecord = 0x0211A400;
    struct Case {
        std::vector<u8> compare;
        std::vector<u32> matching;
        u32 count;
    } cases[] = {{{0, 0, 0, 0, 0, 0}, {}, 0}, {{1, 2, 3, 4, 5, 6}, {}, 20}, {{1, 2, 3, 4, 5, 6}, {3, 19}, 18}};
    for (const Case& c : cases) {
        Fill(A() + kWlStations, 840, 0);
        PlantBytes(kCompare, c.compare);
        for (u32 i : c.matching) PlantBytes(A() + kWlStations + 42 * i + 32, c.compare);
        PlantDistinct(kRecord, 8, 0x2D);
        // The record's first word names the station table; nothing else is written.
        EXPECT_EQ(CallChanging(Ov2WlStationCount_routine, {kRecord}, {At32(kRecord, A() + kWlStations)}), c.count);
    }
}

TEST_F(Ov2WlWorkersTest, StartBRunsTheLinkOrFreesItsBlockAgain) {
    struct Case {
        const char* what;
        bool driverUp;
        u32 command, result;
    } cases[] = {
        {"the driver refuses: it runs already", true, 1, 0},
        {"the link command fails", false, 0, 0},
        {"the link runs", false, 1, 1},
    };
    // The real driver start and owner profile copy, recorded.
    OverlayThrough(0, DrvForwardD_routine.address, &DrvForwardD);
    Through(SysOwnerInfoGet_routine.address, &SysOwnerInfoGet);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        if (Staging() != 0) StopDriver();
        if (c.driverUp) StartDriver();
        Ov2Fake(Ov2WlDrvCmd38B_routine.address, [&](u32* r) {
            const u32 b = B();
            EXPECT_EQ(Peek32(b + kWlArgB), 0x0234C000u);
            EXPECT_EQ(Peek32(b + kWlTicksB), 0x345678u);
            EXPECT_EQ(Peek32(b + kWlTicksB + 4), 0x12u);
            EXPECT_EQ(Peek32(b + kWlParamsB), b + kWlBuffer);
            EXPECT_EQ(Peek16(b + kWlParamsB + kWlParamsMac), kScanTime);
            EXPECT_EQ(Bytes(b + kWlTagB, 8), (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8}));
            EXPECT_EQ(Peek8(b + kWlFlagB), 1u);
            for (u32 i = 0; i < 5; i++) EXPECT_EQ(Peek16(b + kWlOwnerNameB + 2 * i), kNameChar + i);
            EXPECT_EQ(Peek16(b + kWlOwnerNameB + 10), 0xABAAu) << "the template's byte after the name";
            EXPECT_EQ(Staging(), b) << "the driver runs on block B";
            EXPECT_EQ(Peek16(b + kWlSharedB), kDrvStateReady) << "started after the ready state";
            return c.command;
        });
        // The block the start allocated, seen where it reads the ticks.
        u32 b = 0;
        Fake(SysTickGet_routine.address, [&](u32* r) {
            b = B();
            r[1] = 0x12;
            fentest::SetsResults(1u << 1);
            return 0x345678u;
        });
        const std::vector<u32> headers = HeapHeaders();
        const u32 top = Peek8(Peek32(QueueAt(0) + kQueueRing) + kRingTop);
        const std::vector<ChangedBytes> posted =
            PostedTask(0, QueueAt(0) + 12, QueueAt(0) + 32, kRoutineB, 0, 120, top);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunWithDriver(Ov2WlDriverStartB_routine, {0x0234C000}, 5).r0, c.result);
        EXPECT_EQ(Count(Ov2WlDrvCmd38B_routine.address), c.driverUp ? 0u : 1u) << "a refused start goes no further";
        ExpectCallsTo(SysTickGet_routine, {{}});
        ASSERT_NE(b, 0u);
        // The start on block B with its completion value.
        ExpectCallsTo(DrvForwardD_routine, {{b, kValueB, 3}});
        // The profile copied into the routine's own frame, below its four saved registers.
        if (c.driverUp)
            ExpectCallsTo(SysOwnerInfoGet_routine, {});
        else
            ExpectCallsTo(SysOwnerInfoGet_routine, {{kStackTop - 16 - 84}});
        // Allocated zeroed (the driver's staging area and shared data as the driver left them), the
        // argument and the ticks stored before the driver is asked.
        std::vector<ChangedBytes> rows =
            std::vector{ZerosAt(b, 7064)} + DriverAsLeft(watch, c.driverUp ? Rig::kStaging : b) +
            SharedAsLeft(watch, b + kWlSharedB) +
            std::vector{At32(b + kWlArgB, 0x0234C000), At32(b + kWlTicksB, 0x345678), At32(b + kWlTicksB + 4, 0x12)};
        if (!c.driverUp) {
            ChangedBytes name{b + kWlOwnerNameB, {}};
            for (u32 i = 0; i < 5; i++)
                name.bytes.push_back(static_cast<u8>(kNameChar + i)), name.bytes.push_back(kNameChar >> 8);
            rows = rows + Params(b, b + kWlParamsB) +
                   std::vector{ChangedBytes{b + kWlTagB, {1, 2, 3, 4, 5, 6, 7, 8}}, At8(b + kWlFlagB, 1), name};
        }
        if (c.result) {
            const u32 node = Peek32(B() + kWlTaskB);
            EXPECT_EQ(Queued(0), std::vector<u32>{node});
            watch.ExpectChanges(rows + HeapBookkeeping() + posted +
                                std::vector{At32(kGlobalB, b), At32(b + kWlTaskB, node)});
        } else {
            // The block's header and the one split off behind it stay as the free left them.
            EXPECT_EQ(Used(), 0u);
            watch.ExpectChanges(
                rows + HeapBookkeeping(kArena, headers) +
                watch.AsLeftWithin({{b - kMemHeaderBytes, b}, {b + 7064, b + 7064 + kMemHeaderBytes}}) +
                std::vector{At32(kGlobalB, 0)});
        }
    }
}

TEST_F(Ov2WlWorkersTest, StopBKeepsTheBlockWhenRefusedAndFreesItOnceTheDriverSideIsDone) {
    Ov2Fake(Ov2WlDrvCmd38B_routine.address, [](u32*) { return 1u; });
    ASSERT_EQ(RunWithDriver(Ov2WlDriverStartB_routine, {0}, 1).r0, 1u);
    const u32 b = B();
    Sent();
    // The driver's commands run for real; the rows see each one tried, refused or not.
    OverlayThrough(0, DrvCmdSend1_routine.address, &DrvCmdSend1);
    OverlayThrough(0, DrvCmdSend2_routine.address, &DrvCmdSend2);
    using Rows = std::vector<fentest::ArgList>;
    // No free request block: the stop is refused; not yet ready, the first command is refused
    // and no stop is tried.
    RequestBlocksBusy();
    for (u32 state : {kDrvStateReady, 1u}) {
        SCOPED_TRACE(state);
        SetDriverState(state);
        Put8(b + kWlStopStateB, 0);
        const bool ready = state == kDrvStateReady;
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunWithDriver(Ov2WlDriverStopB_routine, {}, 0, state).r0, 0u);
        watch.ExpectChanges(DriverAsLeft(watch, b) + SharedAsLeft(watch, b + kWlSharedB) +
                            std::vector{At8(b + kWlStopStateB, 1)});
        ExpectCallsTo(DrvCmdSend1_routine, ready ? Rows{} : Rows{{kStopValueB}});
        ExpectCallsTo(DrvCmdSend2_routine, ready ? Rows{{kStopValueB}} : Rows{});
        EXPECT_EQ(Queued(0).size(), 1u) << "its routine keeps running";
    }

    StopDriver();
    StartDriver();
    SetDriverState(kDrvStateReady);
    int waited = 0;
    nds->arm9.R[13] = kStackTop;
    Put8(b + kWlStopStateB + 1, 0xA5); // the stop state a byte: the one after it set
    const u32 node = Peek32(b + kWlTaskB);
    const std::vector<u32> headers = HeapHeaders();
    const std::vector<ChangedBytes> removal =
        RemovalAsked(0, node, Peek8(Peek32(QueueAt(0) + kQueueReleaseRing) + kRingTop));
    ForgetCalls();
    MemoryWatch watch = WatchMemory();
    const auto out = CallOnGame(Ov2WlDriverStopB_routine.address, {}, {}, [&](int) {
        if (++waited == 20) Put8(b + kWlStopStateB, 2); // the driver side has finished
    });
    ASSERT_TRUE(out.returned);
    EXPECT_EQ(out.r0, 1u);
    watch.ExpectChanges(DriverAsLeft(watch) + SharedAsLeft(watch, b + kWlSharedB) + HeapBookkeeping(kArena, headers) +
                        removal + std::vector{At8(b + kWlStopStateB, 2), At32(kGlobalB, 0)});
    EXPECT_GE(waited, 20) << "it waited for the driver side";
    EXPECT_EQ(Sent(), std::vector<u32>{2});
    ExpectCallsTo(DrvCmdSend2_routine, {{kStopValueB}});
    EXPECT_EQ(CallbackOf(2), kStopValueB);
    EXPECT_EQ(B(), 0u);
    Call(Ov2TaskQueueRun_routine, {0});
    EXPECT_TRUE(Queued(0).empty());
    EXPECT_EQ(Used(), 0u);
    Plant32(kGlobalB, 0x0211B000);
    CallChanging(Ov2WlSetArgB_routine, {0x77}, {At32(0x0211B000 + kWlArgB, 0x77)});
}

} // namespace
} // namespace wl_workers_test
