// The storage screen as a process: the start over the real heap, mark
// routines and sequencer (with and without process parameters), the exit,
// and the update's phases around the handlers, down to the hand-back to the
// script mode or to the caller's routine.
#include <vector>

#include "game/overlays/ov23/tests/storage_screen_fixture.h"

namespace ov23_process_test {
namespace {
using namespace ov23test;

class Ov23ProcessTest : public StorageScreenTest {};

TEST_F(Ov23ProcessTest, StartTakesTheBlockTheMarksAndTheParameters) {
    struct Case {
        u32 mode;
        bool parameters;
        u32 modeAfter, entered, flags;
        bool printed;
    } cases[] = {
        {0, false, 0, 0, 0, true},       {3, true, 3, 0, 0, true},     {1, false, 1, 0, 0, false},
        {2, true, 1, 255, 0x101, false}, {2, false, 1, 255, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        UseGameHeap();
        UseWindowSlots();
        made.clear();
        printed.clear();
        Fill(kG01, 20, 0x33);
        Fill(kRecListGlobals, 12, 0);
        Plant32(kSequencer + proc::kParamWord, 0);
        if (c.parameters) ProcessParameters(0x101, kEndRoutine, 0x4321);
        Plant32(kModeWord, c.mode);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov23Start_routine, {}).r0, 1u);
        const u32 w = W();
        // The block over the heap's 0xA5: every field the start and state 0's entry set,
        // the rest left (the parameter blocks and the descriptor are their routines').
        std::vector<fentest::ChangedBytes> rows =
            watch.AsLeftWithin({{w + kWParams, w + kWParams + text::kParamBlockSize},
                                {w + kWPanelDesc, w + kWPanelDesc + 16},
                                {w + kWParamBlock, w + kWParamBlock + 152}}) +
            std::vector{fentest::At32(w + kWMode, c.modeAfter),
                        fentest::At32(w + kWEntered, c.entered),
                        fentest::At32(w + kWLastChoice, 0),
                        fentest::At32(w + kW44, 0),
                        fentest::At32(w + kW48, 0),
                        fentest::At32(w + kWSettle, 0),
                        fentest::At32(w + kWPhase, kPhaseFirst),
                        fentest::At32(w + kPSpeaker, kSpeakerPanel),
                        fentest::At32(w + kPWord0, kSpeakerPanel),
                        fentest::ZerosAt(w + kWAttributes, 5),
                        fentest::At8(w + kWList, kNoWindow),
                        fentest::At8(w + kWView, kNoWindow),
                        fentest::At32(w + kWState, kStateOpen),
                        fentest::At8(w + kWBox, Box()),
                        fentest::At8(w + kWPanel, Panel()),
                        fentest::At16(w + kWPanelDesc, kSpeakerPanel),
                        fentest::At8(w + kWPanelVariant, 1)};
        if (c.mode == 2) rows.push_back(fentest::At32(w + kWParamFlags, c.flags));
        watch.ExpectChangesWithin({{w, w + kWorkBytes}}, rows);
        ExpectWorkWidths(watch);
        // The block: 600 bytes of kind 8, and both mark arrays, cleared.
        bool found = false;
        for (const auto& b : LiveBlocks()) {
            if (b.address == w) {
                found = true;
                EXPECT_EQ(b.size, kWorkBytes);
                EXPECT_EQ(b.tag, kWorkHeapKind);
            }
        }
        EXPECT_TRUE(found);
        ASSERT_NE(G01Marks(), 0u);
        ASSERT_NE(RecListMarks(), 0u);
        EXPECT_EQ(Bytes(G01Marks(), 1000), std::vector<u8>(1000, 0));
        EXPECT_EQ(Bytes(RecListMarks(), 200), std::vector<u8>(200, 0));
        EXPECT_EQ(Peek32(kG01 + 16), 9u) << "the storage list's counter";
        EXPECT_EQ(Peek16(kG01 + 0), 0u);
        // Its fields.
        EXPECT_EQ(Peek32(w + kWMode), c.modeAfter);
        EXPECT_EQ(Peek32(w + kWEntered), c.entered);
        for (u32 field : {kWLastChoice, kW44, kW48, kWSettle}) EXPECT_EQ(Peek32(w + field), 0u) << field;
        EXPECT_EQ(Peek32(w + kWPhase), kPhaseFirst);
        EXPECT_EQ(Peek32(w + kPSpeaker), kSpeakerPanel);
        EXPECT_EQ(Peek32(w + kPWord0), kSpeakerPanel);
        EXPECT_EQ(Peek32(w + kWParams + 4), 0u) << "the parameter block initialised";
        EXPECT_EQ(Bytes(w + kWAttributes, 5), std::vector<u8>(5, 0));
        EXPECT_EQ(Peek8(w + kWList), kNoWindow);
        EXPECT_EQ(Peek8(w + kWView), kNoWindow);
        if (c.mode == 2) {
            EXPECT_EQ(Peek32(w + kWParamFlags), c.flags);
            EXPECT_EQ(Peek32(w + kWEndRoutine), c.parameters ? kEndRoutine : 0xA5A5A5A5u)
                << "the parameters copied only when the sequencer holds them";
            EXPECT_EQ(Peek32(w + kWEndArgument), c.parameters ? 0x4321u : 0xA5A5A5A5u);
        } else {
            EXPECT_EQ(Peek32(w + kWParamFlags), 0xA5A5A5A5u) << "no parameters taken";
        }
        // State 0 entered: the text box, the panel with its descriptor, the opening text.
        EXPECT_EQ(Peek32(w + kWState), kStateOpen);
        ASSERT_EQ(MadeBy(TextBoxCreate_routine.address).size(), 1u);
        EXPECT_EQ(MadeBy(TextBoxCreate_routine.address)[0].r0, 0u) << "the default template";
        ASSERT_EQ(MadeBy(WinKindGCreate_routine.address).size(), 1u);
        const Made panel = MadeBy(WinKindGCreate_routine.address)[0];
        EXPECT_EQ(std::vector<u32>({panel.r0, panel.r1, panel.r2}), std::vector<u32>({0, 3, 1}));
        EXPECT_EQ(Box(), MadeBy(TextBoxCreate_routine.address)[0].id);
        EXPECT_EQ(Panel(), panel.id);
        EXPECT_EQ(Peek16(w + kWPanelDesc), kSpeakerPanel);
        EXPECT_EQ(Peek8(w + kWPanelVariant), 1u);
        if (c.printed) {
            ASSERT_EQ(printed.size(), 1u);
            EXPECT_EQ(printed[0].text, 792u);
            EXPECT_EQ(printed[0].flags, kFlagsPrompt);
            EXPECT_EQ(printed[0].params, w + kWParams);
            EXPECT_EQ(Peek8(Object(panel.id) + windows::kPicPending + 2), 1u) << "the panel shows variant 1";
        } else {
            EXPECT_TRUE(printed.empty()) << "mode 1 prints nothing";
            EXPECT_EQ(Peek8(Object(panel.id) + windows::kPicPending + 2), 0xFEu) << "nor touches the panel";
        }
    }
}

TEST_F(Ov23ProcessTest, ExitFreesTheBlockOnce) {
    Start();
    const size_t live = LiveBlocks().size();
    fentest::MemoryWatch exit = WatchMemory();
    Call(Ov23Exit_routine, {});
    ov29services::ExpectChangesWithHeap(exit, {fentest::At32(kPointer, 0)});
    EXPECT_EQ(LiveBlocks().size(), live - 1);
    fentest::MemoryWatch again = WatchMemory();
    Call(Ov23Exit_routine, {});
    again.ExpectUnchanged();
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

TEST_F(Ov23ProcessTest, TheFirstFrameOnlyMovesToThePhaseOfTheHandlers) {
    const u32 w = Start();
    ReadText(Box());
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(Peek32(w + kWPhase), kPhaseRun);
    EXPECT_EQ(State(), kStateOpen) << "no handler ran";
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(State(), kStateMainMenu) << "the handler of state 0 on the second frame";
}

TEST_F(Ov23ProcessTest, LeavingClosesTheWindowsThenHandsTheEndBack) {
    struct Case {
        u32 entered, flags;
        bool delivered, routine;
    } cases[] = {{0, 0x100, true, false}, {255, 0x100, false, true}, {255, 0x0FF, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        UseWindowSlots();
        made.clear();
        ForgetCalls();
        Spy(kEndRoutine);
        const u32 w = Start();
        const u32 box = Box(), panel = Panel();
        Plant32(w + kWEntered, c.entered);
        Plant32(w + kWParamFlags, c.flags);
        Plant32(w + kWEndRoutine, kEndRoutine);
        Plant32(w + kWEndArgument, 0x80125150); // a whole word, past the sign bit
        Put8(kReady, 0);
        Plant32(kPosted, 0xDEAD);
        // State 4's handler: overlay 11 told, the box and panel reset, the phase of the close.
        InState(kStateLeave);
        ForgetCalls();
        EXPECT_EQ(Frame(), 1u);
        EXPECT_EQ(Count(Ov11WorkFlagSet_routine.address), 1u);
        EXPECT_EQ(Peek32(w + kWPhase), kPhaseClose);
        ASSERT_EQ(CallsTo(TextBoxStepA_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(TextBoxStepA_routine.address)[0].r0, box);
        ASSERT_EQ(CallsTo(WindowEraseCells_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(WindowEraseCells_routine.address)[0].r0, box);
        EXPECT_EQ(Peek8(Object(panel) + windows::kPicShowRequest), 0u) << "the panel reset";
        // Phase 2: the marks freed, the box and the panel closed.
        const u32 marks = G01Marks(), recMarks = RecListMarks();
        EXPECT_EQ(Frame(), 1u);
        EXPECT_EQ(Peek32(w + kWPhase), kPhaseEnd);
        EXPECT_EQ(G01Marks(), 0u);
        EXPECT_EQ(RecListMarks(), 0u);
        for (const auto& b : LiveBlocks()) {
            EXPECT_NE(b.address, marks);
            EXPECT_NE(b.address, recMarks);
        }
        EXPECT_TRUE(Closed(box));
        EXPECT_TRUE(Closed(panel));
        // Phase 3: the end handed back, and the process ends.
        EXPECT_EQ(Frame(), 4u);
        EXPECT_EQ(PostedReady(), c.delivered);
        EXPECT_EQ(Posted(), c.delivered ? 0u : 0xDEADu);
        const auto calls = CallsTo(kEndRoutine);
        ASSERT_EQ(calls.size(), c.routine ? 1u : 0u);
        if (c.routine) {
            EXPECT_EQ(calls[0].r0, 0x80125150u);
            EXPECT_EQ(calls[0].r1, 0u);
        }
        Call(Ov23Exit_routine, {});
    }
}

TEST_F(Ov23ProcessTest, APhaseOutsideTheFourDoesNothing) {
    const u32 w = Start();
    // The box done with its text: a handler run in its place would go on from the opening state.
    Put8(Object(Box()) + windows::kBoxBusy, 0);
    for (u32 phase : {4u, 0x80000000u}) {
        Plant32(w + kWPhase, phase);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Frame(), 1u);
        watch.ExpectUnchanged();
        EXPECT_TRUE(fentest::callLog.calls.empty());
    }
}

} // namespace
} // namespace ov23_process_test
