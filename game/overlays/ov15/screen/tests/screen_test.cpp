// The amount screen's head and process routines: the head builds the state
// block, the text box and the picture window with its descriptor and enters
// menu state 0; the update runs the menu machine until it reports the end,
// prints the closing text only once the box is idle, closes the windows and
// tells overlay 11, ending the process.
#include <vector>

#include "game/overlays/ov15/tests/amount_screen_fixture.h"

namespace screen_test {
namespace {
using namespace ov15test;

constexpr u32 kConstantA = 0x00002A31, kConstantB = 0x0000BEEF;
constexpr u32 kPlaceTable = 0x02140000; // the picture descriptor's place rows
constexpr u32 kMailbox = 0x02141000;    // overlay 11's ready byte and result word

class AmountScreenFrameTest : public AmountScreenTest {
protected:
    void SetUp() override {
        AmountScreenTest::SetUp();
        Plant32(0x0238A22C, kConstantA);
        Plant32(0x0238A230, kConstantB);
        Plant32(0x0204D844, kPlaceTable);
        Put16(kPlaceTable, 0xFFF0);     // row 0: x -16
        Put16(kPlaceTable + 2, 0x0030); // y 48
        Put8(kPlaceTable + 4, 1);       // mirrored
        Plant32(0x022E6E60, kMailbox);
        Plant32(0x022E6E64, kMailbox + 4);
    }
    // The heap gives the block at kState, filled with a pattern.
    void HeapGivesState() {
        Fake(MemAlloc_routine.address, [this](u32*) {
            Fill(kState, kStateBytes, 0xA5);
            return kState;
        });
    }
};

TEST_F(AmountScreenFrameTest, HeadBuildsTheScreenAndEntersState0) {
    for (const fen::Routine* routine : {&Ov15Head_routine, &Ov15ProcStart_routine}) {
        SCOPED_TRACE(routine->address);
        ForgetCalls();
        Plant32(kStatePointer, 0);
        HeapGivesState();
        Returns(TextBoxCreate_routine.address, kTextBoxId);
        Returns(WinKindGCreate_routine.address, 0xFFFFFFF4); // a negative id shows the sign extension
        Spy(WinKindGUpdate_routine.address);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*routine, {}).r0, 1u);
        // The pointer word and the block the heap gave (0xA5 but for the fields below; the
        // parameter block and the descriptor are their record routines').
        watch.ExpectChangesWithin(
            {{kStatePointer, kStatePointer + 4}, {kState, kState + kStateBytes}},
            std::vector{fentest::At32(kStatePointer, kState),
                        fentest::ChangedBytes{kState, std::vector<u8>(kStateBytes, 0xA5)}} +
                watch.AsLeftWithin({{kState + kStParams, kState + kStParams + text::kParamBlockSize},
                                    {kState + kStDescriptor, kState + kStDescriptor + 16}}) +
                std::vector{fentest::At8(kState + kStTextBox, kTextBoxId),
                            fentest::At8(kState + kStPictureWindow, 0xF4),
                            fentest::At8(kState + kStEntryWindow, kNoWindow), fentest::At32(kState + kStCleared, 0),
                            fentest::At32(kState + kStStep, kStepStart),
                            fentest::At32(kState + kStParams + kParamNameCodes, kConstantA),
                            fentest::At32(kState + kStParams + kParamValues, kConstantB),
                            fentest::At32(kState + kStParams + kParamSpeaker, kConstantA)});

        const auto alloc = CallsTo(MemAlloc_routine.address);
        ASSERT_EQ(alloc.size(), 1u);
        EXPECT_EQ(alloc[0].r0, 0xECu);
        EXPECT_EQ(alloc[0].r1, 8u);
        EXPECT_EQ(CallsTo(TextBoxCreate_routine.address).at(0).r0, 0u) << "the default template";
        const auto picture = CallsTo(WinKindGCreate_routine.address);
        ASSERT_EQ(picture.size(), 1u);
        EXPECT_EQ(picture[0].r0, 0u);
        EXPECT_EQ(picture[0].r1, 3u);
        EXPECT_EQ(picture[0].r2, 1u);
        EXPECT_EQ(Peek32(kState + kStParams + 16), 0u) << "the parameter block initialised";
        // The descriptor: constant A's kind at place row 0.
        EXPECT_EQ(Peek16(kState + kStDescriptor), kConstantA & 0xFFFF);
        EXPECT_EQ(Peek8(kState + kStDescriptor + 2), 0u) << "variant 0";
        EXPECT_EQ(Peek8(kState + kStDescriptor + 3), 0u) << "place row 0";
        EXPECT_EQ(Peek32(kState + kStDescriptor + 4), 0xFFFFFFF0u);
        EXPECT_EQ(Peek32(kState + kStDescriptor + 8), 0x30u);
        const auto update = CallsTo(WinKindGUpdate_routine.address);
        ASSERT_EQ(update.size(), 1u);
        EXPECT_EQ(update[0].r0, 0xFFFFFFF4u);
        EXPECT_EQ(update[0].r1, kState + kStDescriptor);
        EXPECT_EQ(EnteredStates(), std::vector<u32>{kMenuOpening});
        EXPECT_EQ(CallOrder().back(), Ov15EnterState_routine.address) << "the menu is entered last";
    }
}

TEST_F(AmountScreenFrameTest, UpdateRunsTheStepsFromTheMenuToTheEndOfTheProcess) {
    Spy(WindowEraseCells_routine.address);
    Spy(MemFree_routine.address);
    Spy(WindowClose_routine.address);
    // The text box opening when its closing text is asked for; the picture
    // window shown.
    Plant32(Object(kTextBoxId) + windows::kBoxState, 1);
    Plant32(Object(kPictureId) + windows::kPicState, 2);
    Put8(Object(kPictureId) + windows::kPicShowRequest, 1);
    Plant32(kState + kStMenuState, kMenuPrompt);
    Put8(kMailbox, 0);
    Plant32(kMailbox + 4, 0x77);

    struct Frame {
        const char* what;
        u32 menuState;
        bool boxBusy;
        u32 result, step, boxState;
    } frames[] = {
        {"start", kMenuPrompt, true, 1, kStepMenu, 1},
        {"menu waits for the box", kMenuPrompt, true, 1, kStepMenu, 1},
        {"menu finished", kMenuFinished, true, 1, kStepClosingText, 1},
        {"closing text waits for the box", kMenuFinished, true, 1, kStepClosingText, 1},
        {"closing text", kMenuFinished, false, 1, kStepCloseWindows, 4},
        {"windows closed", kMenuFinished, false, 1, kStepLeave, 4},
        {"overlay 11 told", kMenuFinished, false, 4, kStepLeave, 4},
    };
    for (const Frame& fr : frames) {
        SCOPED_TRACE(fr.what);
        ForgetCalls();
        Plant32(kState + kStMenuState, fr.menuState);
        SetBoxBusy(fr.boxBusy);
        EXPECT_EQ(Call(Ov15ProcUpdate_routine, {}).r0, fr.result);
        EXPECT_EQ(Peek32(kState + kStStep), fr.step);
        EXPECT_TRUE(EnteredStates().empty()) << "the box busy or the menu finished: no state entered";
        const std::vector<u32> order = CallOrder();
        EXPECT_EQ(Peek32(Object(kTextBoxId) + windows::kBoxState), fr.boxState) << "TextBoxStepA: opening -> closing";
        EXPECT_EQ(Peek8(Object(kPictureId) + windows::kPicShowRequest), fr.boxState == 4 ? 0u : 1u) << "WinKindGSet";
        EXPECT_EQ(Peek8(Object(kPictureId) + windows::kPicCloseRequest), fr.boxState == 4 ? 1u : 0u) << "WinKindGSet";
        if (fr.step == kStepLeave && fr.result == 1) {
            EXPECT_EQ(order, (std::vector<u32>{WindowEraseCells_routine.address, MemFree_routine.address,
                                               WindowClose_routine.address, MemFree_routine.address,
                                               WindowClose_routine.address}));
            EXPECT_EQ(CallsTo(WindowEraseCells_routine.address).at(0).r0, kTextBoxId);
            const auto freed = CallsTo(MemFree_routine.address), closed = CallsTo(WindowClose_routine.address);
            EXPECT_EQ(freed.at(0).r0, Object(kPictureId)) << "the picture window first";
            EXPECT_EQ(closed.at(0).r0, kPictureId);
            EXPECT_EQ(freed.at(1).r0, Object(kTextBoxId));
            EXPECT_EQ(closed.at(1).r0, kTextBoxId);
            EXPECT_EQ(Peek8(kState + kStTextBox), kNoWindow);
        } else {
            EXPECT_TRUE(CallsTo(WindowClose_routine.address).empty());
        }
        EXPECT_EQ(Peek8(kMailbox), fr.result == 4 ? 1u : 0u) << "ScriptObjDeliverZero only at the end";
    }
    EXPECT_EQ(Peek32(kMailbox + 4), 0u) << "0 posted";
    // The picture window byte is signed: the closing text hands an id past 0x7F on sign-extended.
    Spy(WinKindGSet_routine.address), Spy(TextBoxStepA_routine.address);
    ForgetCalls();
    Put8(kState + kStTextBox, kTextBoxId), Put8(kState + kStPictureWindow, 0xFE);
    Plant32(kState + kStStep, kStepClosingText);
    SetBoxBusy(false);
    EXPECT_EQ(Call(Ov15ProcUpdate_routine, {}).r0, 1u);
    ExpectCallsTo(WinKindGSet_routine.address, {{0xFFFFFFFEu}});
    ExpectCallsTo(TextBoxStepA_routine.address, {{kTextBoxId}});
    EXPECT_EQ(Peek32(kState + kStStep), kStepCloseWindows);
}

TEST_F(AmountScreenFrameTest, UpdateWithNoStepToRunOnlyGoesOn) {
    for (u32 step : {kStepEnded, 6u, 0x80000000u, 0xFFFFFFFFu}) {
        ForgetCalls();
        Plant32(kState + kStStep, step);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov15ProcUpdate_routine, {}).r0, 1u) << step;
        watch.ExpectUnchanged();
        EXPECT_TRUE(CallOrder().empty()) << step;
    }
}

} // namespace
} // namespace screen_test
