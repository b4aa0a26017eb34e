// The message panel over the step fixture's message archive and per-kind
// tables (UseMessagePanel), with real groups, heap, task queues, archive item,
// blend and window registers and the button panel's placement.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/step_fixture.h"

namespace msg_panel_test {
namespace {
using namespace ov02test;

class Ov2MessagePanelTest : public Ov2StepTest {
protected:
    void SetUp() override {
        Ov2StepTest::SetUp();
        UseMessagePanel();
    }
    u32 Panel() { return Peek32(kPanelGlobal); }
    void Open(u32 message, u32 kind, u32 mode, u32 position, u32 digit) {
        Call(Ov2MessagePanelOpen_routine, {message, kind, mode, position}, {digit});
    }
    // The first sprite of a group: x (bits 16-24 of the first word) and priority.
    u32 GroupX(u32 group) { return Peek32(Peek32(group + kGroupEntries)) >> 16 & 0x1FF; }
    u32 GroupY(u32 group) { return Peek32(Peek32(group + kGroupEntries)) & 0xFF; }
    u32 GroupPriority(u32 group) { return Peek16(Peek32(group + kGroupEntries) + 4) >> 10 & 3; }
    // The panel's record as an open leaves it: zeroed, its pieces' handles (their values checked by
    // the tests), no answer yet (-2), the kind and the mode.
    std::vector<ChangedBytes> Record(u32 panel, u32 kind, u32 mode) {
        std::vector<ChangedBytes> rows = {ZerosAt(panel, kMsgPanelBytes)};
        for (u32 at :
             {kMsgPanelFrame, kMsgPanelEntries, kMsgPanelExtras, kMsgPanelExtras + 4, kMsgPanelCanvas, kMsgPanelTask})
            rows.push_back(At32(panel + at, Peek32(panel + at)));
        return rows + std::vector{At8(panel + kMsgPanelAnswer, 0xFE), At8(panel + kMsgPanelKind, kind),
                                  At8(panel + kMsgPanelMode, mode)};
    }
    u32 Text(u32 message, u32 k) { return Peek16(kTexts + 32 * message + 2 * k); }
};

TEST_F(Ov2MessagePanelTest, OpenBuildsThePanelAndHandsEachPieceItsPart) {
    Plant32(kMainDisplayControl, 0x00008F13);
    // The other engine's window words on memory of their own: the panel is the main engine's.
    constexpr u32 kSubWindows = 0x02118000;
    Plant32(0x0234E6F4, kSubWindows), Plant32(0x0234E6FC, kSubWindows + 2), Plant32(kSubWindows, 0xEEEEEEEE);
    Plant32(0x0234E588, kSubWindows + 4), Plant32(0x0234E58C, kSubWindows + 6), Plant32(kSubWindows + 4, 0xEEEEEEEE);
    PlantZero(kPanelGlobal, 4);
    // The real window layers, recorded: every one of the panel's windows is the main engine's.
    MarkPassThrough(Ov2WindowLayersSet_routine.address);
    Ov2Double(Ov2WindowLayersSet_routine.address, [](u32*) { fentest::RunReal(&Ov2WindowLayersSet); });
    // Kind 1's text height an unsigned halfword past 0x7FFF, its neighbour distinct.
    Put16(kTables + 0x44, 0x8040), Put16(kTables + 0x46, 0x5A5A);
    // The groups' placement for real, recorded; the position gives back nothing, so r1-r3 come
    // back spoilt, as the console's routine may leave them.
    MarkPassThrough(Ov2GroupSetPos_routine.address);
    Ov2Double(Ov2GroupSetPos_routine.address, [](u32* r) { RunRealSpoilt(r, &Ov2GroupSetPos); });
    OverlayThrough(2, Ov2GroupSetPriority_routine.address, &Ov2GroupSetPriority);
    OverlayThrough(2, Ov2GroupNew_routine.address, &Ov2GroupNew);
    ForgetCalls();
    MemoryWatch watch = WatchMemory();
    Open(24, 1, 1, 3, 7);
    // (bank 0, frame, placement 0 from the top): kind 1's frame (5), then its two extras (7, 9).
    ExpectCallsTo(Ov2GroupNew_routine, {{0, 5, 0}, {0, 7, 0}, {0, 9, 0}});
    const u32 panel = Panel();
    ASSERT_NE(panel, 0u);
    // The frame and both extras, each as a whole (index -1) at the panel's place and in front.
    const u32 placed[] = {Peek32(panel + kMsgPanelFrame), Peek32(panel + kMsgPanelExtras),
                          Peek32(panel + kMsgPanelExtras + 4)};
    std::vector<fentest::ArgList> positions, priorities;
    for (u32 group : placed) positions.push_back({group, ~0u, 0x100, 0}), priorities.push_back({group, ~0u, 0});
    // Then the button panel's two body groups, placed below the screen (its own tests check where).
    positions.push_back({ButtonGroup(0), ~0u, 0x10, 0xC0}), positions.push_back({ButtonGroup(1), ~0u, 0x18, 0xC8});
    ExpectCallsTo(Ov2GroupSetPos_routine, positions);
    ExpectCallsTo(Ov2GroupSetPriority_routine, priorities);
    // The panel's record on the heap and its word, the digit in the message, the blend, window and
    // display registers; the sprite stock, task queues and button panel as their routines left them
    // (the record's, the registers' and the pieces' values are checked below).
    watch.ExpectChanges(HeapBookkeeping() +
                        watch.AsLeftWithin({{kQueueTable, kEntryTables + 2 * 1024},
                                            {kButtonEntries, kButtonEntries + 0x40},
                                            {0x04000040, 0x04000050},
                                            {0x04000280, 0x040002C0}}) +
                        Record(panel, 1, 1) +
                        std::vector{At32(kPanelGlobal, panel), At16(kTexts + 32 * 24 + 6, '7'),
                                    At16(kBlendMain, 0x9F), At16(kBlendMain + 4, 0),
                                    At32(kMainDisplayControl, 0x00006F13)});
    // The pieces' handles whole words (the rows above take their values as read).
    watch.ExpectFieldWidths([panel](u32 at) {
        for (u32 field :
             {kMsgPanelFrame, kMsgPanelEntries, kMsgPanelExtras, kMsgPanelExtras + 4, kMsgPanelCanvas, kMsgPanelTask})
            if (at - (panel + field) < 4) return 4u;
        return 0u;
    });
    EXPECT_EQ(Peek8(panel + kMsgPanelKind), 1u);
    EXPECT_EQ(Peek8(panel + kMsgPanelMode), 1u);
    // The kind, the answer and the mode set as single bytes: the zeroed record around them would hide a
    // wider store (the allocation's own zeroing apart).
    std::vector<std::vector<u32>> byteStores;
    for (const auto& st : watch.Stores())
        for (u32 field : {kMsgPanelKind, kMsgPanelAnswer, kMsgPanelMode})
            if (st.address == panel + field && st.value != 0) byteStores.push_back({field, st.width, st.value});
    EXPECT_EQ(byteStores, (std::vector<std::vector<u32>>{
                              {kMsgPanelKind, 1, 1}, {kMsgPanelAnswer, 1, 0xFE}, {kMsgPanelMode, 1, 1}}));
    EXPECT_EQ(static_cast<s32>(Call(Ov2StepWordGet_routine, {}).r0), -2);
    EXPECT_EQ(Call(Ov2StepWordGetB_routine, {}).r0, 1u);
    EXPECT_EQ(Text(24, 3), 55u) << "the digit 7 at 16-bit position 3";
    EXPECT_EQ(Text(24, 2), 'a');
    EXPECT_EQ(Peek16(kBlendMain), 0x9Fu) << "every plane a target of the brightness effect";
    EXPECT_EQ(Peek16(kBlendMain + 4), 0u);
    for (u32 at : {kMsgPanelFrame, kMsgPanelExtras, kMsgPanelExtras + 4}) {
        const u32 group = Peek32(panel + at);
        ASSERT_NE(group, 0u) << at;
        EXPECT_EQ(GroupX(group), 0x100u);
        EXPECT_EQ(GroupY(group), 0u);
        EXPECT_EQ(GroupPriority(group), 0u);
    }
    EXPECT_EQ(Peek32(panel + kMsgPanelCanvas), kCanvas);
    const u32 entries = Peek32(panel + kMsgPanelEntries);
    ASSERT_NE(entries, 0u);
    EXPECT_EQ(Peek8(entries + kGroupCount), kCanvasEntries) << "as many entries as the text panel asked for";
    const auto open = CallsTo(Ov2ObjCanvasOpen_routine.address);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(std::vector<u32>({open[0].r0, open[0].r1, open[0].r2, open[0].r3, open[0].stack[1]}),
              std::vector<u32>({0, 0x20, 0xC, 1, 0}));
    // The count word is a local of the open's frame, above its two stack arguments.
    EXPECT_GE(open[0].stack[0], open[0].sp + 8);
    EXPECT_LT(open[0].stack[0], open[0].sp + 0x100);
    EXPECT_EQ(open[0].stack[0] % 4, 0u);
    // The message's text (archive item 24, its digit put in) in the kind's rectangle.
    ExpectCallsTo(Ov2CanvasTextInRect_routine, {{kCanvas, 0, 0, 0xF0, 0x8040, 2, 0x0030, kTexts + 32 * 24}});
    ExpectCallsTo(Ov2GroupSetupRect_routine, {{kCanvas, 0x100, 0, entries, 0}});
    ExpectCallsTo(Ov2WindowLayersSet_routine, {{0, 0, 0x1F, 0}, {0, 1, 0x1F, 1}, {0, 3, 0x1F, 1}});
    // Window 0 shows every layer, window 1 and the outside every layer with the colour effect.
    EXPECT_EQ(WinIn(), 0x3F1Fu);
    EXPECT_EQ(WinOut() & 0xFF, 0x3Fu);
    EXPECT_EQ(Peek32(kSubWindows), 0xEEEEEEEEu) << "the other engine's windows untouched";
    EXPECT_EQ(Win1H(), 0x08F8u) << "window 1 over the kind's rectangle";
    EXPECT_EQ(Win1V(), 0x10B0u);
    // The button panel placed at row 192: below the screen, hidden, window 0 without rows.
    EXPECT_EQ(ButtonGroupY(0), 192u);
    EXPECT_TRUE(ButtonGroupHidden(0));
    EXPECT_EQ(Win0H(), 0x10D8u);
    EXPECT_EQ(Win0V(), 0u);
    EXPECT_EQ(Peek32(kMainDisplayControl), 0x00006F13u) << "windows 0 and 1 on, the object window off";
    const u32 node = Peek32(panel + kMsgPanelTask);
    EXPECT_EQ(Peek32(node + kTaskRoutine), kAnswerRoutine);
    EXPECT_EQ(Peek32(node + kTaskArg), 0u);
    EXPECT_EQ(Peek8(node + kTaskPriority), 120u);
    EXPECT_EQ(Queued(1), std::vector<u32>{node});
}

TEST_F(Ov2MessagePanelTest, KindModeAndDigitChangeOnlyTheirOwnPartOfTheOpen) {
    struct Case {
        u32 kind, mode, position, routine;
        bool extras;
    } cases[] = {
        {0, 0, ~0u, kAnswerRoutine0, false}, {0, 1, ~0u, kAnswerRoutine, false}, {1, 0, 0, kAnswerRoutine0, true}};
    for (const Case& c : cases) {
        const std::vector<u32> headers = HeapHeaders();
        MemoryWatch watch = WatchMemory();
        Open(2, c.kind, c.mode, c.position, 5);
        const u32 panel = Panel();
        // The digit written only at a position of its own; the kind and mode bytes as given.
        std::vector<ChangedBytes> rows = Record(panel, c.kind, c.mode) + std::vector{At32(kPanelGlobal, panel)};
        if (c.position == 0) rows.push_back(At16(kTexts + 64, '5'));
        watch.ExpectChanges(HeapBookkeeping(kArena, headers) +
                            watch.AsLeftWithin({{kQueueTable, kEntryTables + 2 * 1024},
                                                {kButtonEntries, kButtonEntries + 0x40},
                                                {0x04000000, 0x04000050},
                                                {kBlendMain, kBlendMain + 8},
                                                {0x04000280, 0x040002C0}}) +
                            rows);
        EXPECT_EQ(Peek32(Peek32(panel + kMsgPanelTask) + kTaskRoutine), c.routine);
        EXPECT_EQ(Peek32(panel + kMsgPanelExtras) != 0, c.extras);
        EXPECT_EQ(Peek32(panel + kMsgPanelExtras + 4) != 0, c.extras);
        EXPECT_EQ(Text(2, 0), c.position == 0 ? u32{'5'} : u32{'m'});
        EXPECT_EQ(Text(2, 1), u32{'A' + 2});
        EXPECT_EQ(Peek8(Peek32(panel + kMsgPanelFrame) + kGroupCount), 1u);
        Put16(kTexts + 64, 'm');
    }
}

TEST_F(Ov2MessagePanelTest, SlotCallSwapsTheAnsweringRoutineForTheClosingOneOnTheVBlankQueue) {
    Open(24, 0, 1, ~0u, 0);
    const u32 panel = Panel(), answering = Peek32(panel + kMsgPanelTask);
    const u32 free0 = Peek8(Peek32(QueueAt(0) + kQueueRing) + kRingTop);
    const u32 Q = QueueAt(1), top = Peek8(Peek32(Q + kQueueRing) + kRingTop);
    const u32 released = Peek8(Peek32(Q + kQueueReleaseRing) + kRingTop);
    const auto posted = PostedTask(1, answering, Q + kQueueTail, kCloseRoutine, 0, 120, top);
    // The closing task's node: the top of the V-blank queue's stock.
    const u32 closing = Peek32(Peek32(Q + kQueueRing) + kRingSlots + 4 * (top - 1));
    ASSERT_NE(closing, answering);
    MemoryWatch watch = WatchMemory();
    Call(Ov2StepSlotCall_routine, {});
    // The answering task's removal asked on the V-blank queue, the closing one posted there behind
    // it (same priority) and kept in the panel, as a whole word (both nodes share their high half).
    watch.ExpectChanges(RemovalAsked(1, answering, released) + posted +
                        std::vector<ChangedBytes>{At32(panel + kMsgPanelTask, closing)});
    watch.ExpectFieldWidths([panel](u32 at) { return at - (panel + kMsgPanelTask) < 4 ? 4u : 0u; });
    Call(Ov2TaskQueueRun_routine, {1}); // the next V-blank
    EXPECT_EQ(Queued(1), std::vector<u32>{closing});
    EXPECT_EQ(Count(kAnswerRoutine), 1u) << "ran once more, in the V-blank that ended it";
    EXPECT_EQ(Count(kCloseRoutine), 1u);
    Call(Ov2TaskQueueRun_routine, {0});
    EXPECT_EQ(Peek8(Peek32(QueueAt(0) + kQueueRing) + kRingTop), free0)
        << "the V-blank queue's node does not end up in queue 0's stock";
}

TEST_F(Ov2MessagePanelTest, AnswerAndPresenceFollowThePanelRecord) {
    Open(24, 0, 1, ~0u, 0);
    for (u32 answer : {0u, 1u, 0xFFu}) {
        Put8(Panel() + kMsgPanelAnswer, answer);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2StepWordGet_routine, {}).r0, static_cast<u32>(static_cast<s8>(answer))) << "signed";
        watch.ExpectUnchanged();
    }
    Plant32(kPanelGlobal, 0);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2StepWordGetB_routine, {}).r0, 0u);
    watch.ExpectUnchanged();
}

} // namespace
} // namespace msg_panel_test
