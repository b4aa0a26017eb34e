// The wireless driver workers on the real heap, task queues, fill, compare and
// owner profile; overlay 0's driver interface and the link control's two
// driver commands run in the interpreter and stand as scripted doubles per
// their contracts: the shared data's state word reaches 2 after a number of
// polls. The tick count is a double (the kernel's timer state is the start-up's).
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/step_fixture.h"

namespace wl_workers_test {
namespace {
using namespace ov02test;

class Ov2WlWorkersTest : public Ov2StepTest {
protected:
    static constexpr u32 kGlobalA = 0x0211A000, kGlobalB = 0x0211A004, kTemplate = 0x0211A100;
    static constexpr u32 kTag = 0x0211A200, kCompare = 0x0211A210, kProfile = 0x0211A300, kRoutineB = 0x0234B300;
    static constexpr u32 kValueA = 0x0234B400, kValueB = 0x0234B500, kStopValueA = 0x55, kStopValueB = 0x66;
    const u32 kForward = DrvForwardD_routine.address, kShared = DrvCopySharedData_routine.address,
              kSend1 = DrvCmdSend1_routine.address, kSend2 = DrvCmdSend2_routine.address,
              kMac = DrvScanTimeFromMac_routine.address, kStatus = DrvStatusWord_routine.address;

    void SetUp() override {
        Ov2StepTest::SetUp();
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
        for (u32 i = 0; i < 5; i++) Put16(kProfile + 6 + 2 * i, 'K' + i);
        Put8(kProfile + 26, 5);
        Fake(SysTickGet_routine.address, [](u32* r) {
            r[1] = 0x12;
            return 0x345678u;
        });
        Returns(kMac, 0xBEEF);
        UseDriver(0);
    }
    // The driver's state word turns 2 on the `polls`-th copy of its shared data.
    void UseDriver(u32 polls) {
        copies = 0;
        Fake(kShared, [this, polls](u32* r) { RecompWrite16(r[0], ++copies >= polls ? 2 : 1); });
    }
    u32 Used() { return static_cast<u32>(Blocks(Peek32(kHeapHandle) + kHeapUsedList).size()); }
    u32 A() { return Peek32(kGlobalA); }
    u32 B() { return Peek32(kGlobalB); }
    u32 copies = 0;
};

TEST_F(Ov2WlWorkersTest, BlockAIsAllocatedOnceAndFreedWhenTheDriverIsNoLongerReady) {
    Call(Ov2WlBlockFreeA_routine, {});
    EXPECT_EQ(Count(kStatus), 0u) << "no block: nothing to wait for";
    Call(Ov2WlBlockAllocA_routine, {});
    const u32 block = A();
    Call(Ov2WlBlockAllocA_routine, {});
    EXPECT_EQ(A(), block);
    EXPECT_EQ(Used(), 1u);
    EXPECT_EQ(block % 32, 0u);
    u32 polls = 0;
    Fake(kStatus, [&](u32*) { return ++polls == 3 ? 0x8000u : 0u; });
    Call(Ov2WlBlockFreeA_routine, {});
    EXPECT_EQ(Count(kStatus), 3u);
    EXPECT_EQ(A(), 0u);
    EXPECT_EQ(Used(), 0u);
}

TEST_F(Ov2WlWorkersTest, StartAWaitsForTheReadyDriverAndReportsTheSearchCommand) {
    struct Case {
        u32 forward, command, polls, result;
    } cases[] = {{1, 1, 1, 0}, {2, 0, 3, 0}, {2, 7, 3, 1}, {2, 1, 1, 1}};
    for (const Case& c : cases) {
        ForgetCalls();
        Call(Ov2WlBlockAllocA_routine, {});
        const u32 a = A();
        Fill(a + kWlStations, 840, 0xAA);
        Returns(kForward, c.forward);
        Ov2Fake(Ov2WlDrvCmd38A_routine.address, [&](u32*) { return c.command; });
        UseDriver(c.polls);
        EXPECT_EQ(Call(Ov2WlDriverStartA_routine, {}).r0, c.result) << c.forward << " " << c.command;
        EXPECT_EQ(Bytes(a + kWlStations, 840), std::vector<u8>(840, 0));
        const auto forward = CallsTo(kForward);
        ASSERT_EQ(forward.size(), 1u);
        EXPECT_EQ(std::vector<u32>({forward[0].r0, forward[0].r1, forward[0].r2}), std::vector<u32>({a, kValueA, 3}));
        if (c.forward != 2) {
            EXPECT_EQ(Count(kShared), 0u);
            EXPECT_EQ(Count(Ov2WlDrvCmd38A_routine.address), 0u);
            continue;
        }
        EXPECT_EQ(Count(kShared), c.polls);
        for (const auto& call : CallsTo(kShared)) EXPECT_EQ(call.r0, a + kWlSharedA);
        EXPECT_EQ(Peek32(a + kWlParamsA), a + kWlBuffer);
        EXPECT_EQ(Peek32(a + kWlParamsA + 4), 0x87868584u);
        EXPECT_EQ(Peek16(a + kWlParamsA + kWlParamsMac), 0xBEEFu);
        EXPECT_EQ(Peek32(a + kWlParamsA + 64), 0xC3C2C1C0u);
        EXPECT_EQ(CallsTo(kMac)[0].r0, a + kWlMacArea);
    }
}

TEST_F(Ov2WlWorkersTest, StopABringsTheDriverToReadyThenSendsTheStop) {
    struct Case {
        u32 polls, send1, send2, result, sent1, sent2;
    } cases[] = {
        {1, 0, 2, 1, 0, 1}, // already ready: no first command
        {1, 0, 3, 0, 0, 1}, // the stop refused
        {4, 1, 2, 0, 1, 0}, // the first command refused
        {4, 2, 2, 1, 1, 1}, // waits for ready after the first command
    };
    Call(Ov2WlBlockAllocA_routine, {});
    for (const Case& c : cases) {
        ForgetCalls();
        UseDriver(c.polls);
        Returns(kSend1, c.send1), Returns(kSend2, c.send2);
        Put8(A() + kWlStopFlagA, 0);
        EXPECT_EQ(Call(Ov2WlDriverStopA_routine, {}).r0, c.result) << c.polls << " " << c.send1 << " " << c.send2;
        EXPECT_EQ(Peek8(A() + kWlStopFlagA), 1u);
        EXPECT_EQ(Count(kSend1), c.sent1);
        EXPECT_EQ(Count(kSend2), c.sent2);
        for (const auto& call : CallsTo(kSend1)) EXPECT_EQ(call.r0, kStopValueA);
        for (const auto& call : CallsTo(kSend2)) EXPECT_EQ(call.r0, kStopValueA);
        if (c.sent1 && c.send1 == 2) {
            EXPECT_EQ(Count(kShared), c.polls);
        }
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
        EXPECT_EQ(Call(Ov2WlStationCount_routine, {kRecord}).r0, c.count);
        EXPECT_EQ(Peek32(kRecord), A() + kWlStations);
    }
}

TEST_F(Ov2WlWorkersTest, StartBRunsTheLinkOrFreesItsBlockAgain) {
    struct Case {
        u32 forward, command, result;
    } cases[] = {{1, 1, 0}, {2, 0, 0}, {2, 1, 1}};
    for (const Case& c : cases) {
        ForgetCalls();
        Returns(kForward, c.forward);
        Ov2Fake(Ov2WlDrvCmd38B_routine.address, [&](u32* r) {
            const u32 b = B();
            EXPECT_EQ(Peek32(b + kWlArgB), 0x0234C000u);
            EXPECT_EQ(Peek32(b + kWlTicksB), 0x345678u);
            EXPECT_EQ(Peek32(b + kWlTicksB + 4), 0x12u);
            EXPECT_EQ(Peek32(b + kWlParamsB), b + kWlBuffer);
            EXPECT_EQ(Peek16(b + kWlParamsB + kWlParamsMac), 0xBEEFu);
            EXPECT_EQ(Bytes(b + kWlTagB, 8), (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8}));
            EXPECT_EQ(Peek8(b + kWlFlagB), 1u);
            for (u32 i = 0; i < 5; i++) EXPECT_EQ(Peek16(b + kWlOwnerNameB + 2 * i), 'K' + i);
            EXPECT_EQ(Peek16(b + kWlOwnerNameB + 10), 0xABAAu) << "the template's byte after the name";
            return c.command;
        });
        UseDriver(2);
        EXPECT_EQ(Call(Ov2WlDriverStartB_routine, {0x0234C000}).r0, c.result);
        EXPECT_EQ(Count(kShared), c.forward == 2 ? 2u : 0u) << "a refused start leaves the driver alone";
        if (c.result) {
            const u32 node = Peek32(B() + kWlTaskB);
            EXPECT_EQ(Queued(0), std::vector<u32>{node});
            EXPECT_EQ(Peek32(node + kTaskRoutine), kRoutineB);
            EXPECT_EQ(Peek8(node + kTaskPriority), 120u);
        } else {
            EXPECT_EQ(B(), 0u);
            EXPECT_EQ(Used(), 0u);
        }
    }
}

TEST_F(Ov2WlWorkersTest, StopBKeepsTheBlockWhenRefusedAndFreesItOnceTheDriverSideIsDone) {
    Returns(kForward, 2);
    Ov2Fake(Ov2WlDrvCmd38B_routine.address, [](u32*) { return 1u; });
    UseDriver(1);
    ASSERT_EQ(Call(Ov2WlDriverStartB_routine, {0}).r0, 1u);
    const u32 b = B();
    Returns(kSend2, 0);
    EXPECT_EQ(Call(Ov2WlDriverStopB_routine, {}).r0, 0u);
    EXPECT_EQ(B(), b);
    EXPECT_EQ(Peek8(b + kWlStopStateB), 1u);
    EXPECT_EQ(Queued(0).size(), 1u) << "its routine keeps running";

    Returns(kSend2, 2);
    int slices = 0;
    nds->arm9.R[13] = kStackTop;
    const auto out = CallOnGame(Ov2WlDriverStopB_routine.address, {}, {}, [&](int) {
        if (++slices == 20) RecompWrite8(b + kWlStopStateB, 2); // the driver side has finished
    });
    ASSERT_TRUE(out.returned);
    EXPECT_EQ(out.r0, 1u);
    EXPECT_GE(slices, 20) << "it waited for the driver side";
    EXPECT_EQ(B(), 0u);
    Call(Ov2TaskQueueRun_routine, {0});
    EXPECT_TRUE(Queued(0).empty());
    EXPECT_EQ(Used(), 0u);
    Plant32(kGlobalB, 0x0211B000);
    Call(Ov2WlSetArgB_routine, {0x77});
    EXPECT_EQ(Peek32(0x0211B000 + kWlArgB), 0x77u);
}

} // namespace
} // namespace wl_workers_test
