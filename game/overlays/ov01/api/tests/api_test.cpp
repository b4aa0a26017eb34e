// The byte sum against a host sum, the record check's answers and their
// order, the auxiliary flag with and without its record, the shared mode-code
// update, the two call-throughs' registers and the notice step's phases.
#include "game/overlays/ov01/tests/front_fixture.h"

namespace api_test {
namespace {
using namespace ov01fronttest;

constexpr u32 kBuffer = 0x02210001; // odd: the sum reads bytes
constexpr u32 kForwardATarget = 0x02260000, kForwardAArg = 0x0226AA00, kForwardBTarget = 0x02260100;
constexpr u32 kPhaseWord = 0x02211000, kPromptForwardTarget = 0x02260200;

class Ov1ApiTest : public FrontLayerTest {
protected:
    u32 Sum(u32 address, u32 length) { return CallChanging(Ov1ByteSum8_routine, {address, length}, {}); }
    // A kind-tagged record with a 20-byte payload and the payload's right sum.
    void PlantRecord(u32 at, u32 kind) {
        Put8(at + 0, kind);
        Put8(at + 1, 0xEE);
        Put8(at + 2, 0xEE);
        u32 sum = 0;
        for (u32 i = 0; i < 20; i++) {
            Put8(at + 4 + i, 0x30 + 7 * i);
            sum += 0x30 + 7 * i;
        }
        Put8(at + 3, sum & 0xFF);
    }
};

TEST_F(Ov1ApiTest, ByteSumIsTheBytesModulo256AndZeroForNoLength) {
    Fill(kBuffer, 256, 0xFF);
    EXPECT_EQ(Sum(kBuffer, 256), 0x00u) << "256 x 0xFF";
    EXPECT_EQ(Sum(kBuffer, 255), 0x01u);
    PlantString(kBuffer + 0x200, "abc");
    EXPECT_EQ(Sum(kBuffer + 0x200, 3), 0x26u);
    EXPECT_EQ(Sum(kBuffer, 0), 0u);
    EXPECT_EQ(Sum(kBuffer, 0xFFFFFFFF), 0u) << "a negative length sums nothing";
    EXPECT_EQ(Sum(kBuffer, 0x80000000), 0u);
    std::vector<u8> bytes;
    u32 host = 0;
    for (u32 i = 0; i < 333; i++) {
        bytes.push_back(static_cast<u8>(i * 37 + 11));
        host += bytes.back();
    }
    PlantBytes(kBuffer + 0x400, bytes);
    EXPECT_EQ(Sum(kBuffer + 0x400, 333), host & 0xFF);
}

TEST_F(Ov1ApiTest, RecordCheckTestsTheKindBeforeTheSumOverTwentyPayloadBytes) {
    constexpr u32 kRecord = 0x02212000;
    struct Case {
        const char* name;
        u32 kind;
        u32 poke, value; // a byte changed after the record is built (0: none)
        u32 result;
    } cases[] = {
        {"valid", 0x11, 0, 0, 1},
        {"kind 0x12 with the right sum", 0x12, 0, 0, 2},
        {"kind 0x10", 0x10, 0, 0, 2},
        {"kind 0x14", 0x14, 0, 0, 2},
        {"last payload byte changed", 0x11, 23, 0, 3},
        {"first payload byte changed", 0x11, 4, 0xFF, 3},
        {"wrong kind and wrong sum", 0x12, 10, 0, 2},
        {"bytes 1 and 2 are not read", 0x11, 1, 0x77, 1},
        {"the byte after the payload is not summed", 0x11, 24, 0x99, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(kRecord, 32, 0);
        PlantRecord(kRecord, c.kind);
        if (c.poke != 0) Put8(kRecord + c.poke, c.value);
        EXPECT_EQ(CallChanging(Ov1RecordCheck17_routine, {kRecord}, {}), c.result);
    }
}

TEST_F(Ov1ApiTest, AuxFlagIsOneWithoutItsRecordAndSetWritesOnlyARecordThatExists) {
    Put8(kAux + kAwFlag, 0);
    Put8(kAux + kAwFlag + 1, 0x5A); // the byte after the flag is none of it
    EXPECT_EQ(CallChanging(Ov1AuxFlagGet_routine, {}, {}), 0u);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1AuxFlagSet_routine, {0x1C3});
        watch.ExpectChanges({fentest::At8(kAux + kAwFlag, 0xC3)}); // the low byte, alone
    }
    EXPECT_EQ(CallChanging(Ov1AuxFlagGet_routine, {}, {}), 0xC3u);
    Call(Ov1AuxFlagSet_routine, {0});
    EXPECT_EQ(Call(Ov1AuxFlagGet_routine, {}).r0, 0u);

    Plant32(kAuxHandle + kHandleRecord, 0);
    EXPECT_EQ(CallChanging(Ov1AuxFlagGet_routine, {}, {}), 1u) << "no record";
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov1AuxFlagSet_routine, {7});
    watch.ExpectUnchanged();
}

TEST_F(Ov1ApiTest, SharedLinkUpdateSavesTheModeOnlyWhenGoingLocal) {
    struct Case {
        u32 shared, byte;
        u32 mode, saved, linkByte;
    } cases[] = {
        {0, 5, 11, 0x10013, 5},
        {1, 0, 13, 0xABCD, 0},
        {0x80000000, 0x1234, 13, 0xABCD, 0x34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shared);
        Plant32(kShared + kShMode, 0x10013); // the mode saved whole
        Plant32(kShared + kShSavedMode, 0xABCD);
        Put8(kShared + kShLinkByte, 0xEE);
        Put8(kShared + kShLinkByte + 1, 0xEE);
        // The link byte alone (its neighbour stays); the saved mode only when going local.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kShared + kShMode, c.mode),
                                                fentest::At8(kShared + kShLinkByte, c.linkByte)};
        if (c.shared == 0) rows.push_back(fentest::At32(kShared + kShSavedMode, c.saved));
        CallChanging(Ov1SharedLinkUpdate_routine, {c.shared, c.byte}, rows);
    }
}

TEST_F(Ov1ApiTest, CallThroughsReachTheirTargetsWhichReturnToTheCaller) {
    Plant32(0x0233989C, kForwardATarget);
    Plant32(0x023398A0, kForwardAArg);
    Plant32(0x023398AC, kForwardBTarget);
    Returns(kForwardATarget, 0x61);
    Returns(kForwardBTarget, 0x62);
    EXPECT_EQ(CallChanging(Ov1ForwardA_routine, {1, 2, 3, 4}, {}), 0x61u);
    ASSERT_EQ(CallsTo(kForwardATarget).size(), 1u);
    const fentest::Call a = CallsTo(kForwardATarget)[0];
    EXPECT_EQ((std::vector<u32>{a.r0, a.r1, a.r2, a.r3}), (std::vector<u32>{28, kForwardAArg, 0, 4}));
    EXPECT_EQ(a.lr, fentest::kTestReturn) << "a jump: the target returns to the caller";
    EXPECT_EQ(a.sp, kStackTop);
    ExpectCallsTo(kForwardATarget, {{28, kForwardAArg, 0, 4}});

    EXPECT_EQ(CallChanging(Ov1ForwardB_routine, {9, 8, 7, 6}, {}), 0x62u);
    ASSERT_EQ(CallsTo(kForwardBTarget).size(), 1u);
    const fentest::Call b = CallsTo(kForwardBTarget)[0];
    EXPECT_EQ((std::vector<u32>{b.r0, b.r1, b.r2, b.r3}), (std::vector<u32>{9, 8, 7, 6}));
    EXPECT_EQ(b.lr, fentest::kTestReturn);
    ExpectCallsTo(kForwardBTarget, {{9, 8, 7, 6}}); // the caller's registers, all four
}

TEST_F(Ov1ApiTest, NoticeStepStartsOnceThenPollsUntilTheSecondForwarderAnswers) {
    Plant32(0x0233AE60, kPhaseWord);
    Plant32(kPhaseWord, 0);
    Plant32(0x0233989C, kForwardATarget);
    Plant32(0x023398A0, kForwardAArg);
    Plant32(0x023398AC, kForwardBTarget);
    Plant32(0x02046D28, kPromptForwardTarget); // ForwardPromptA's target
    Spy(kForwardATarget);
    Script<kForwardBTarget>({0, 0, 7, 0, 1});
    Spy(kPromptForwardTarget);
    Spy(Ovl0GameCall23_routine.address);
    std::vector<u32> results;
    // The phase word is set on the first call, as a word; the polls store nothing.
    {
        fentest::MemoryWatch watch = WatchMemory();
        results.push_back(Call(Ov1NoticeStep_routine, {}).r0);
        watch.ExpectChanges({fentest::At32(kPhaseWord, 1)});
        watch.ExpectFieldWidths([](u32 a) { return a == kPhaseWord ? 4u : 0u; });
    }
    for (int i = 1; i < 4; i++) results.push_back(CallChanging(Ov1NoticeStep_routine, {}, {}));
    EXPECT_EQ(results, (std::vector<u32>{1, 1, 1, 4}));
    EXPECT_EQ(Peek32(kPhaseWord), 1u);
    EXPECT_EQ(Count(kForwardATarget), 1u) << "the start runs on the first call only";
    EXPECT_EQ(Count(kForwardBTarget), 3u);
    ASSERT_EQ(CallsTo(Ovl0GameCall23_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(Ovl0GameCall23_routine.address)[0].r0, 23u);
    EXPECT_EQ(CallOrder().back(), Ovl0GameCall23_routine.address);
    EXPECT_EQ(CallOrder()[CallOrder().size() - 2], kPromptForwardTarget) << "the prompt forwarder first";
    ExpectCallsTo(kForwardATarget, {{28, kForwardAArg, 0}});
    ExpectCallsTo(Ovl0GameCall23_routine, {{23}});

    // The phase stays 1: later calls poll again.
    EXPECT_EQ(CallChanging(Ov1NoticeStep_routine, {}, {}), 1u);
    EXPECT_EQ(CallChanging(Ov1NoticeStep_routine, {}, {}), 4u);
    EXPECT_EQ(Count(kForwardATarget), 1u);

    // Any other phase only reports running.
    ForgetCalls();
    for (u32 phase : {2u, 0xFFFFFFFFu}) {
        Plant32(kPhaseWord, phase);
        EXPECT_EQ(CallChanging(Ov1NoticeStep_routine, {}, {}), 1u) << phase;
        EXPECT_TRUE(CallOrder().empty());
    }
}

} // namespace
} // namespace api_test
