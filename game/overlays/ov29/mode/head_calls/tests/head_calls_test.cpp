// The head region's veneers and overlay-10 call series: what each target
// receives, that the caller's return address reaches it, and the narrowing of
// the sprite routine's stack words.
#include <vector>

#include "game/declarations/ov10.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace head_calls_test {
namespace {
using namespace ov29test;

constexpr u32 kTarget = 0x02200000; // the veneers' target double
constexpr u32 kRecord = 0x02181000;
constexpr u32 kPanelVar = 0x02182000, kPanel = 0x02183000;
constexpr u32 kPrepare = 0x022C22A0, kShowB = 0x022C14D0;

class HeadCallsTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        PlantOverlaySignature(10);
    }
};

TEST_F(HeadCallsTest, VeneersJumpThroughTheirWordWithTheCallersRegistersAndReturnAddress) {
    struct Case {
        const fen::Routine& veneer;
        u32 word;   // where the target word lies
        bool setR1; // the veneer that passes r1 = 1
    };
    const Case cases[] = {
        {ForwardToLiteralOne_routine, 0x022DC690, true}, {ForwardToLiteralF_routine, 0x022DC6D8, false},
        {ForwardToLiteralG_routine, 0x022DC6E4, false},  {ForwardToLiteralH_routine, 0x022DC774, false},
        {ForwardToLiteralI_routine, 0x022DDE2C, false},  {ForwardToLiteralJ_routine, 0x022DDFF8, false},
        {ForwardToLiteralA_routine, 0x022DEA18, false},  {ForwardToLiteralB_routine, 0x022DEBAC, false},
        {ForwardToLiteralC_routine, 0x022DEBB8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.veneer.address);
        ForgetCalls();
        Plant32(c.word, kTarget);
        Fake(kTarget, [](u32* r) { r[0] = 0x5150; });
        fentest::MemoryWatch watch = WatchMemory();
        const auto out = Call(c.veneer, {0x11, 0x22, 0x33, 0x44}, {0x55});
        watch.ExpectUnchanged();
        ExpectCallsTo(kTarget, {{0x11, c.setR1 ? 1u : 0x22u, 0x33, 0x44, 0x55}});
        const auto calls = CallsTo(kTarget);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "the target answers the veneer's caller";
        EXPECT_EQ(out.r0, 0x5150u);
    }
}

TEST_F(HeadCallsTest, SpriteRoutineGetsBytesZeroExtendedAndHalfwordsSignExtended) {
    Spy(Ov10SpriteDraw_routine.address);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov10ArgsRepack_routine, {1, 2, 3, 4},
         {0xABCD12FF, 0x00018000, 0xFFFF7FFF, 0x1234FFFF, 0x00000001, 0x77777780});
    watch.ExpectUnchanged(); // the narrowed words live on its own stack
    ExpectCallsTo(Ov10SpriteDraw_routine, {{1, 2, 3, 4, 0xFF, 0xFFFF8000, 0x7FFF, 0xFFFFFFFF, 1, 0x80}});
}

// The two set-up series prepare one local area with the flag, create the
// panel from it, then open it (the real overlay-10 opening, which finds no
// panel here and does nothing) or show the record in the other way.
TEST_F(HeadCallsTest, PanelSeriesShareOneLocalAreaAndPassTheFlag) {
    Plant32(0x022C0CC0, kPanelVar); // the opening's panel word: no panel
    Plant32(kPanelVar, 0);
    for (bool second : {false, true}) {
        for (u32 flag : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << (second ? "B" : "A") << " flag " << flag);
            fentest::callLog.Reset();
            Spy(kPrepare);
            Spy(TeamPanelCreate_routine.address);
            Spy(kShowB);
            Spy(TeamPanelOpen_routine.address);
            fentest::MemoryWatch watch = WatchMemory();
            Call(second ? Ov10WindowSequenceB_routine : Ov10WindowSequenceA_routine, {kRecord, flag});
            watch.ExpectUnchanged(); // the area lies on the series' own stack
            const auto prepare = CallsTo(kPrepare);
            ASSERT_EQ(prepare.size(), 1u);
            const u32 area = prepare[0].r0;
            EXPECT_GE(area, prepare[0].sp);
            EXPECT_LE(area + 20, kStackTop - 8) << "a 20-byte area in the series' own frame";
            // One area for both, with the flag.
            ExpectCallsTo(kPrepare, {{area, flag}});
            ExpectCallsTo(TeamPanelCreate_routine, {{area, flag}});
            using Rows = std::vector<fentest::ArgList>;
            ExpectCallsTo(kShowB, second ? Rows{{kRecord}} : Rows{});
            // A opens the panel for the record itself: no scene mode, with the fade.
            ExpectCallsTo(TeamPanelOpen_routine, second ? Rows{} : Rows{{kRecord, 0, 1}});
            EXPECT_EQ(Reg(13), kStackTop) << "the frame is given back";
        }
    }
}

// The closing series hand the caller's registers to overlay 10's closing
// routines (run for real on a planted panel with no window open, its card
// graphics holding no image) and pass their result on to the destroying
// routine.
TEST_F(HeadCallsTest, ClosingSeriesPassTheCloseResultToTheDestroyRoutine) {
    for (u32 pool : {0x022C14C8u, 0x022C1744u}) Plant32(pool, kPanelVar);
    Plant32(0x022C14CC, kPanelVar + 4);
    Plant32(kPanelVar, kPanel);
    Fill(kPanel, 0x610, 0);
    Fill(kPanel + 0x278, 13, 0xFE); // every window slot empty
    Put8(kPanel + 0x285, 1);        // the grid-mode byte both closings clear
    constexpr u32 kCard = kPanel + 0x2D8, kCardHandleBytes = 20;
    // The routine behind the real object-record veneer's word.
    constexpr u32 kVeneerTarget = 0x02189F00;
    Plant32(0x0201D734, kVeneerTarget);
    Spy(kVeneerTarget);
    Spy(TeamPanelDestroy_routine.address);
    for (const fen::Routine* series : {&Ov10WindowSequenceC_routine, &Ov10WindowSequenceD_routine}) {
        SCOPED_TRACE(testing::Message() << std::hex << series->address);
        ForgetCalls();
        Fill(kCard + 4, kCardHandleBytes - 4, 0xCC); // no image, stale handle words
        Put8(kPanel + 0x286, 1);
        Put8(kPanel + 0x5F2, 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(*series, {0x99, 0x98});
        // The closing's grid-mode byte and the card's handle; the second
        // closing also clears its bytes +0x286 and +0x5F2. Nothing else.
        std::vector<fentest::ChangedBytes> effect = {fentest::At8(kPanel + 0x285, 0),
                                                     fentest::ZerosAt(kCard, kCardHandleBytes)};
        if (series == &Ov10WindowSequenceD_routine)
            effect.insert(effect.end(), {fentest::At8(kPanel + 0x286, 0), fentest::At8(kPanel + 0x5F2, 0)});
        watch.ExpectChanges(effect);
        ExpectCallsTo(TeamPanelDestroy_routine, {{1}}); // what the closing returned
        EXPECT_EQ(Peek8(kPanel + 0x285), 0u) << "the real closing ran";
        EXPECT_EQ(Bytes(kCard, kCardHandleBytes), std::vector<u8>(kCardHandleBytes, 0))
            << "the card's handle cleared";
        Put8(kPanel + 0x285, 1);
    }
}

TEST_F(HeadCallsTest, SmallRoutines) {
    Plant32(kRecord, 0xCAFEF00D);
    EXPECT_EQ(CallChanging(LoadWord_routine, {kRecord}, {}), 0xCAFEF00Du);
    EXPECT_EQ(CallChanging(ReturnOnly_routine, {0x1234}, {}), 0x1234u);
}

} // namespace
} // namespace head_calls_test
