// The sliding button panel over real object groups, window registers, blend,
// input checks, task queues and heap, and its text panel's close over a
// planted range channel and panel ring.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace button_panel_test {
namespace {
using namespace ov02test;

class Ov2PanelTest : public Ov2Test {
protected:
    static constexpr u32 kPanelVar = 0x02100E00, kTables = 0x02130000, kGroups = 0x02131000, kEntries = 0x02131400;
    static constexpr u32 kBounds = 0x02100E40, kBlendA = 0x02100E60, kBlendB = 0x02100E70;
    static constexpr u32 kLock = 0x02100E80, kHolder = 0x02100E90, kInput = 0x02100EC0;
    static constexpr u32 kBankTable = 0x02132000, kBank = 0x02132100, kTask = 0x02100F80;
    static constexpr u32 kPage = 1;
    // Tables by their words, each at its own 0x40 in kTables.
    static constexpr u32 kTableWords[] = {0x02349BC0, 0x02349BC4, 0x02349BC8, 0x02349BCC, 0x02349BD0, 0x02349BD4,
                                          0x0234985C, 0x023499AC, 0x023499B0, 0x023499B4, 0x023499B8, 0x023499BC,
                                          0x023499C0, 0x02349D14, 0x02349D18, 0x02349D1C, 0x02349D20, 0x02349EF4};
    static u32 TableOf(u32 word) {
        for (u32 i = 0; i < std::size(kTableWords); i++)
            if (kTableWords[i] == word) return kTables + 0x40 * i;
        return 0;
    }
    static u32 Group(u32 g) { return kGroups + 16 * g; } // 0 A, 1 B, 2.. buttons
    static u32 Entry(u32 g, u32 i) { return kEntries + 0x40 * g + 8 * i; }

    void SetUp() override {
        Ov2Test::SetUp();
        CreateHeap();
        panel = Call(Ov2AllocZero_routine, {0x20, 4}).r0;
        Plant32(0x02349EF8, kPanelVar), Plant32(kPanelVar, panel);
        for (u32 w : kTableWords) Plant32(w, TableOf(w));
        Fill(kTables, 0x40 * std::size(kTableWords), 0);
        // Page 1: column 40, y-base 100, two buttons (layouts 1 and 0), height 50, width 100, rest row 100.
        Put16(TableOf(0x02349BC0) + 4, 40), Put16(TableOf(0x02349BC0) + 6, 100);
        Put8(TableOf(0x02349BC4) + 1, 2);
        Put8(TableOf(0x02349BC8) + 2, 1), Put8(TableOf(0x02349BC8) + 3, 0);
        Put16(TableOf(0x02349BCC) + 8, 60), Put16(TableOf(0x02349BCC) + 10, 90);    // layout 0
        Put16(TableOf(0x02349BCC) + 12, 120), Put16(TableOf(0x02349BCC) + 14, 130); // layout 1
        Put16(TableOf(0x02349BD0) + 4, 50), Put16(TableOf(0x02349BD4) + 4, 100);
        Put16(TableOf(0x0234985C) + 4, 100);
        // The groups: two objects each, object 1 eight pixels right of and below object 0.
        Plant32(0x0234D5BC, 0x01FF0000), Plant32(0x0234D528, 0xFE00FF00), Plant32(0x0234D52C, 0x01FF0000);
        Plant32(0x0234D3BC, 0xC1FFFCFF), Plant32(0x0234D6A8, kBankTable);
        for (u32 g = 0; g < 4; g++) {
            Fill(Group(g), 16, 0);
            Plant32(Group(g) + kGroupEntries, Entry(g, 0));
            Put8(Group(g) + kGroupCount, 2);
            Plant32(Entry(g, 0), 0x200), Plant32(Entry(g, 1), 0x200 | 8 << 16 | 8); // hidden at first
            Plant32(Entry(g, 0) + 4, 0x0C00), Plant32(Entry(g, 1) + 4, 0x0C00);     // priority 3
            Plant32(panel + 4 * g, Group(g));
        }
        Put8(panel + 0x1C, kPage);
        // Window 0 of the engine that is not 1, and the two blend registers.
        Plant32(0x0234E590, kBounds);
        Plant32(0x0234978C, kBlendA), Plant32(0x02349E44, kBlendB);
        // Input: the lock and the input holder as the touch and key checks' words name them.
        for (u32 w : {0x0234ED84u, 0x0234EBF4u}) Plant32(w, kLock);
        for (u32 w : {0x0234ED88u, 0x0234EBF8u}) Plant32(w, kHolder);
        Put16(kLock, 0), Plant32(kHolder + 4, kInput), Fill(kInput, 64, 0);
        // The next steps and task routines, each its own word's address.
        for (u32 w :
             {0x02349790u, 0x02349D5Cu, 0x02349DE8u, 0x02349DECu, 0x02349E48u, 0x02349860u, 0x02349864u, 0x02349A2Cu})
            Plant32(w, w);
        PlantQueues(4);
        Plant32(0x0234FB5C, Ov2RingPush_routine.address); // Ov2TaskRemove's target
        Fill(kTask, 20, 0);
    }
    // What placing the panel at row y leaves: every object of the body, its shadow and both
    // buttons moved with its group and hidden or shown by its row, window 0 around the panel.
    // x, button 0's column and the height are page 1's table values.
    std::vector<ChangedBytes> Placed(u32 y, u32 x = 40, u32 button0 = 120, u32 height = 50) {
        const struct {
            u32 group, x;
            s32 dy;
        } groups[] = {{0, x, 0}, {1, x + 8, 8}, {2, button0, 30}, {3, 60, -10}};
        std::vector<ChangedBytes> out;
        for (const auto& g : groups)
            for (u32 i = 0; i < 2; i++) {
                const u32 row = (y + g.dy + 8 * i) & 0xFF;
                const bool hidden = static_cast<s32>(row) < static_cast<s32>(y) || row >= 192;
                out.push_back(At32(Entry(g.group, i), ((g.x + 8 * i) & 0x1FF) << 16 | row | (hidden ? 0x200 : 0)));
            }
        const u32 t = y & 0xFF, top = t < 192 ? t : 0, bottom = t < 192 ? std::min(t + height, 192u) : 0;
        out.push_back(At16(kBounds, (x & 0xFF) << 8 | ((x + 100) & 0xFF)));
        out.push_back(At16(kBounds + 4, top << 8 | bottom));
        return out;
    }
    u32 X(u32 g, u32 i) { return (Peek32(Entry(g, i)) >> 16) & 0x1FF; }
    u32 Y(u32 g, u32 i) { return Peek32(Entry(g, i)) & 0xFF; }
    bool Hidden(u32 g, u32 i) { return (Peek32(Entry(g, i)) & 0x300) == 0x200; }
    u32 Installed() { return Peek32(kTask + kTaskRoutine); }
    std::vector<u32> Released(u32 q) {
        std::vector<u32> out;
        const u32 ring = Peek32(QueueAt(q) + kQueueReleaseRing);
        for (u32 i = 0; i < Peek8(ring + kRingTop); i++) out.push_back(Peek32(ring + kRingSlots + 4 * i));
        return out;
    }
    u32 panel = 0;
};

TEST_F(Ov2PanelTest, PlaceMovesTheGroupsClipsTheRowsAndSetsTheWindow) {
    // At 100 button 1 (rows 90, 98) is above the panel's row; at 160 button 0's second object
    // (row 198) is below the screen and the window is cut at 192; at 162 its first object sits
    // on row 192 itself; at 200 everything is hidden and the window empty. Each row once more
    // after another, so that hidden objects show again. At -10 (slid above the top) only the rows
    // that wrapped past 192 hide: the clip compares signed.
    for (u32 y : {100u, 160u, 162u, 200u, 160u, 100u, static_cast<u32>(-10)}) {
        SCOPED_TRACE(y);
        MemoryWatch watch = WatchMemory();
        Call(Ov2PanelPlace_routine, {y});
        watch.ExpectChanges(Placed(y));
    }
    // Whole halfwords of the tables: columns past 255 keep their ninth bit in the objects, a
    // height of 0x110 or 0xFF10 runs past the screen's foot; the byte beside the page is not it.
    // The halfwords after the height and the width (the next page's) are not theirs.
    Put8(panel + 0x1D, 0x83);
    Put16(TableOf(0x02349BC0) + 4, 0x128), Put16(TableOf(0x02349BCC) + 12, 0x1F0);
    Put16(TableOf(0x02349BD0) + 6, 0x5A3C), Put16(TableOf(0x02349BD4) + 6, 0x5A3C);
    for (u32 height : {50u, 0x110u, 0xFF10u}) {
        SCOPED_TRACE(height);
        Put16(TableOf(0x02349BD0) + 4, height);
        Call(Ov2PanelPlace_routine, {static_cast<u32>(-10)});
        MemoryWatch watch = WatchMemory();
        Call(Ov2PanelPlace_routine, {100});
        watch.ExpectChanges(Placed(100, 0x128, 0x1F0, height));
    }
    // The rectangle it builds: four whole halfwords (only their low 16 bits), nothing around them.
    const u32 rect = 0x02190000;
    PlantDistinct(rect - 4, 16, 0x3C);
    MemoryWatch watch = WatchMemory();
    Call(Ov2RectStore_routine, {0x11234, 0x28765, 0xFFFFA9CB, 0x80C0}, {rect});
    watch.ExpectChanges({At16(rect, 0x1234), At16(rect + 2, 0x8765), At16(rect + 4, 0xA9CB), At16(rect + 6, 0x80C0)});
}

TEST_F(Ov2PanelTest, PlaceHandsItsCalleesTheTablesHalfwordsWhole) {
    // Every table halfword past its sign bit and past a byte: the objects keep only 9 and 8 bits
    // of them, so what the calls are given is where a sign-extended or narrow read shows.
    Put16(TableOf(0x02349BC0) + 4, 0x8028), Put16(TableOf(0x02349BC0) + 6, 0x8164);   // x, y-base
    Put16(TableOf(0x02349BCC) + 8, 0x813C), Put16(TableOf(0x02349BCC) + 10, 0x815A);  // layout 0
    Put16(TableOf(0x02349BCC) + 12, 0x8178), Put16(TableOf(0x02349BCC) + 14, 0x8182); // layout 1
    Put16(TableOf(0x02349BD4) + 4, 0x8164);                                           // width
    Through(Ov2GroupSetPos_routine.address, &Ov2GroupSetPos);
    Through(Ov2PanelRowClip_routine.address, &Ov2PanelRowClip);
    Through(Ov2RectStore_routine.address, &Ov2RectStore);
    Through(Ov2WindowRectSet_routine.address, &Ov2WindowRectSet);
    ForgetCalls();
    Call(Ov2PanelPlace_routine, {100});
    // The rectangle is the frame's second local word: one above the fifth argument.
    const std::vector<fentest::Call> stored = CallsTo(Ov2RectStore_routine.address);
    ASSERT_EQ(stored.size(), 1u);
    const u32 rect = stored[0].sp + 4, none = 0xFFFFFFFF;
    ExpectCallList({{Ov2GroupSetPos_routine.address, {Group(0), none, 0x8028, 100}},
                    {Ov2GroupSetPos_routine.address, {Group(1), none, 0x8030, 108}},
                    {Ov2PanelRowClip_routine.address, {Group(0), 100}},
                    {Ov2PanelRowClip_routine.address, {Group(1), 100}},
                    {Ov2GroupSetPos_routine.address, {Group(2), none, 0x8178, 130}},
                    {Ov2PanelRowClip_routine.address, {Group(2), 100}},
                    {Ov2GroupSetPos_routine.address, {Group(3), none, 0x813C, 90}},
                    {Ov2PanelRowClip_routine.address, {Group(3), 100}},
                    {Ov2RectStore_routine.address, {0x8028, 100, 0x8028 + 0x8164, 150, rect}},
                    {Ov2WindowRectSet_routine.address, {0, 0, rect}}});
}

TEST_F(Ov2PanelTest, FadesMoveOneLevelAStepToTheirEnds) {
    // The blend registers in brightening mode (bits 6-7 at 2) with a brightness of 5.
    for (u32 reg : {kBlendA, kBlendB}) Put16(reg, 0x9F), Put16(reg + 4, 5);
    Put8(panel + 0x1A, 0);
    for (u32 step = 1; step <= 13; step++) {
        SCOPED_TRACE(step);
        Plant32(kTask + kTaskRoutine, 0);
        MemoryWatch watch = WatchMemory();
        Call(Ov2PanelFadeOut_routine, {kTask});
        // Darker by one, the darkening mode from the first step on; the next step from -12 on.
        watch.ExpectChanges({At8(panel + 0x1A, -static_cast<s32>(step)), At16(kBlendA, 0xDF), At16(kBlendA + 4, step),
                             At32(kTask + kTaskRoutine, step >= 12 ? 0x02349790 : 0)});
    }
    // From a brighter level one step out is not the darkest: the level compares signed.
    Put8(panel + 0x1A, 3), Put16(kBlendA, 0xDF), Plant32(kTask + kTaskRoutine, 0);
    MemoryWatch brighter = WatchMemory();
    Call(Ov2PanelFadeOut_routine, {kTask});
    brighter.ExpectChanges({At8(panel + 0x1A, 2), At16(kBlendA, 0x9F), At16(kBlendA + 4, 2)});
    Put8(panel + 0x1A, 0xFD); // -3
    Put16(kBlendB, 0xDF);
    const u32 levels[] = {2, 1, 0, 1};
    for (u32 step = 1; step <= 4; step++) {
        SCOPED_TRACE(step);
        Plant32(kTask + kTaskRoutine, 0);
        MemoryWatch watch = WatchMemory();
        Call(Ov2PanelFadeIn_routine, {kTask});
        const s32 level = -3 + static_cast<s32>(step);
        // From level 0 on the register is back in brightening mode, and the next step installed.
        watch.ExpectChanges({At8(panel + 0x1A, level), At16(kBlendB, level < 0 ? 0xDF : 0x9F),
                             At16(kBlendB + 4, levels[step - 1]),
                             At32(kTask + kTaskRoutine, level >= 0 ? 0x02349E48 : 0)});
    }
}

TEST_F(Ov2PanelTest, SlidesStopAtTheRestingRowAndOffTheScreen) {
    Call(Ov2PanelPlace_routine, {150});
    MemoryWatch up = WatchMemory();
    Call(Ov2PanelSlideIn_routine, {kTask});
    up.ExpectChanges(Placed(138)); // 12 rows up, still short of the resting row
    // An overshoot (from 104) and a slide that lands on it (from 112) are placed at the resting row;
    // page 1's task posted behind any earlier one and kept, the slide ends itself. A resting row
    // of 0x8164 is above every row the slide reaches (it reads unsigned and whole). From row 8 to a
    // resting row 0 the row less 12 is below 0: it stays a whole signed word. The next page's
    // resting row beside page 1's is not it.
    Put16(TableOf(0x0234985C) + 6, 0x5A3C);
    const struct { u32 from, rest; } slides[] = {{104, 100}, {112, 100}, {150, 0x8164}, {8, 0}};
    for (const auto& [from, rest] : slides) {
        SCOPED_TRACE(from);
        Put16(TableOf(0x0234985C) + 4, rest);
        Call(Ov2PanelPlace_routine, {from});
        const u32 Q = QueueAt(0), top = Peek8(Peek32(Q + kQueueRing) + kRingTop);
        const u32 node = Peek32(Peek32(Q + kQueueRing) + kRingSlots + 4 * (top - 1));
        const std::vector<u32> queued = Queued(0);
        const u32 prev = queued.empty() ? Q + kQueueHead : queued.back();
        const u32 released = static_cast<u32>(Released(1).size());
        MemoryWatch resting = WatchMemory();
        Call(Ov2PanelSlideIn_routine, {kTask});
        resting.ExpectChanges(Placed(rest) + PostedTask(0, prev, Q + kQueueTail, 0x02349864, 0, 120, top) +
                              std::vector<ChangedBytes>{At32(panel + 0x14, node)} + RemovalAsked(1, kTask, released));
    }
    // Down: at 180 + 12 the panel is off the screen and the exit flag (a byte; the one after it is
    // not part of it) picks the step.
    Put8(panel + 0x1F, 0x5A);
    for (u32 exit : {0u, 1u}) {
        SCOPED_TRACE(exit);
        Put8(panel + 0x1E, exit);
        Call(Ov2PanelPlace_routine, {168});
        Plant32(kTask + kTaskRoutine, 0);
        MemoryWatch down = WatchMemory();
        Call(Ov2PanelSlideOut_routine, {kTask});
        down.ExpectChanges(Placed(180));
        MemoryWatch off = WatchMemory();
        Call(Ov2PanelSlideOut_routine, {kTask});
        off.ExpectChanges(Placed(192) +
                          std::vector<ChangedBytes>{At32(kTask + kTaskRoutine, exit ? 0x02349DE8 : 0x02349DEC)});
    }
}

TEST_F(Ov2PanelTest, WaitAndTimeOutCount) {
    for (u32 step = 1; step <= 8; step++) {
        SCOPED_TRACE(step);
        MemoryWatch watch = WatchMemory();
        Call(Ov2PanelWait_routine, {kTask});
        watch.ExpectChanges({At8(panel + 0x1D, step), At32(kTask + kTaskRoutine, step == 8 ? 0x02349D5C : 0)});
    }
    // The count is a halfword that wraps: 0xFFFF + 1 is 0, not above 119, so the task stays.
    Put16(panel + 0x18, 0xFFFF);
    Put8(panel + 0x1B, 1);
    MemoryWatch wrap = WatchMemory();
    Call(Ov2PanelTimeout_routine, {kTask});
    wrap.ExpectChanges({At8(panel + 0x1B, 0xFF), At16(panel + 0x18, 0)});
    Put16(panel + 0x18, 118);
    Put8(panel + 0x1B, 1);
    MemoryWatch first = WatchMemory();
    Call(Ov2PanelTimeout_routine, {kTask});
    first.ExpectChanges({At8(panel + 0x1B, 0xFF), At16(panel + 0x18, 119)});
    Put8(panel + 0x1B, 1);
    const u32 Q = QueueAt(1), top = Peek8(Peek32(Q + kQueueRing) + kRingTop);
    const u32 node = Peek32(Peek32(Q + kQueueRing) + kRingSlots + 4 * (top - 1));
    MemoryWatch out = WatchMemory();
    Call(Ov2PanelTimeout_routine, {kTask});
    // At 120 the time-out ends itself on queue 0 and posts its successor on queue 1.
    out.ExpectChanges(
        std::vector<ChangedBytes>{At8(panel + 0x1B, 0xFF), At16(panel + 0x18, 120), At32(panel + 0x14, node)} +
        RemovalAsked(0, kTask, 0) + PostedTask(1, Q + kQueueHead, Q + kQueueTail, 0x02349A2C, 0, 120, top));
}

TEST_F(Ov2PanelTest, ButtonsAreChosenByTouchThenKeysAndHighlighted) {
    // Touch rectangles on page 1: layout 0 at (10, 10), layout 1 at (20, 20), both 30 x 30;
    // A chooses button 1, B button 0. Highlighted: button i's cell, column 0x1C8 + 4k, row 50 + k.
    Put16(TableOf(0x023499B0) + 8, 10), Put16(TableOf(0x023499B0) + 10, 10);
    Put16(TableOf(0x023499B0) + 12, 20), Put16(TableOf(0x023499B0) + 14, 20);
    Put16(TableOf(0x023499B8) + 4, 30), Put16(TableOf(0x023499B8) + 6, 30);
    Put8(TableOf(0x023499AC) + 1, 2);
    Put8(TableOf(0x023499B4) + 2, 1), Put8(TableOf(0x023499B4) + 3, 0);
    Put8(TableOf(0x023499BC) + 2, 1), Put8(TableOf(0x023499C0) + 2, 0);
    Put8(TableOf(0x02349D14) + 2, 4), Put8(TableOf(0x02349D14) + 3, 5);
    Put8(TableOf(0x02349D18) + 2, 1), Put8(TableOf(0x02349D18) + 3, 0);
    for (u32 k = 0; k < 2; k++)
        Put16(TableOf(0x02349D1C) + 8 + 4 * k, 0x1C8 + 4 * k), Put16(TableOf(0x02349D20) + 8 + 4 * k, 50 + k);
    // Bank 0: one triple a cell, its number in the first halfword's high byte.
    Plant32(kBankTable, kBank);
    for (u32 cell = 0; cell < 8; cell++) Put16(kBank + 8 * cell, 1), Plant32(kBank + 8 * cell + 4, 0x100 + 8 * cell);
    for (u32 cell = 0; cell < 8; cell++)
        Put16(kBank + 0x100 + 8 * cell, 0x1000 + (cell << 8)), Put16(kBank + 0x102 + 8 * cell, 0x2200),
            Put16(kBank + 0x104 + 8 * cell, 0x0C00);
    const struct {
        u32 x, y, flags, keys, selected, group;
    } cases[] = {
        {25, 25, 2, 0, 0, 2},      // inside both rectangles: the lower-numbered button
        {15, 15, 2, 0, 1, 3},      // only button 1's rectangle (layout 0: 10 to 40; layout 1 starts at 20)
        {25, 25, 2, 1, 1, 3},      // A overrides the touch
        {25, 25, 2, 3, 0, 2},      // B over A
        {100, 100, 2, 0, 0xFF, 0}, // nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " keys " << c.keys);
        for (u32 g = 2; g < 4; g++) Plant32(Entry(g, 0) + 4, 0x0C00), Plant32(Entry(g, 1) + 4, 0x0C00);
        Put16(kInput + 40, c.x), Put16(kInput + 42, c.y), Put8(kInput + 56, c.flags), Put16(kInput + 50, c.keys);
        Put8(panel + 0x1B, 0xFF);
        Put8(panel + 0x1A, 0xF6); // the level beside the choice, not the hit's
        MemoryWatch watch = WatchMemory();
        Call(Ov2PanelButtonHit_routine, {});
        // Of the panel record only the choice byte (the highlight's objects are checked below).
        watch.ExpectChangesWithin({{panel, panel + 0x20}}, {At8(panel + 0x1B, c.selected)});
        EXPECT_EQ(Peek8(panel + 0x1B), c.selected);
        if (c.group != 0) {
            const u32 i = c.group - 2, k = i == 0 ? 1 : 0;
            EXPECT_EQ(X(c.group, 0), 0x1C8 + 4 * k);
            EXPECT_EQ(Y(c.group, 0), 50 + k);
            EXPECT_EQ(Peek16(Entry(c.group, 0) + 4) & 0xC00, 0u) << "priority 0";
            EXPECT_EQ(Peek16(Entry(c.group, 1) + 4) & 0xC00, 0u);
            EXPECT_EQ(Peek16(Entry(c.group, 0)) & 0xFF00, 0x1000u + ((i == 0 ? 5u : 6u) << 8))
                << "the highlighted cell's first object";
        }
    }
    // A touch only in the rectangle of a third layout just past page 1's count of two: never tested, so
    // the choice byte is stored once, with none.
    Put8(TableOf(0x023499B4) + 4, 2);
    Put16(TableOf(0x023499B0) + 16, 60), Put16(TableOf(0x023499B0) + 18, 60);
    Put16(kInput + 40, 70), Put16(kInput + 42, 70), Put8(kInput + 56, 2), Put16(kInput + 50, 0);
    Put8(panel + 0x1B, 0xFF);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2PanelButtonHit_routine, {});
        watch.ExpectChangesWithin({{panel, panel + 0x20}}, {At8(panel + 0x1B, 0xFF)});
        std::vector<u32> choices;
        for (const auto& st : watch.Stores())
            if (st.address == panel + 0x1B) choices.push_back(st.value);
        EXPECT_EQ(choices, std::vector<u32>{0xFF});
    }
    Put8(TableOf(0x023499BC) + 2, 5); // A chooses a button the page does not have
    Put16(kInput + 50, 1), Put8(kInput + 56, 0);
    MemoryWatch watch = WatchMemory();
    Call(Ov2PanelButtonHit_routine, {});
    watch.ExpectChanges({At8(panel + 0x1B, 0xFF)}); // A's choice stored, then no button: none
}

TEST_F(Ov2PanelTest, CloseReleasesEverythingAndFreesTheRecord) {
    // The groups belong to sprite pool 0 and sit in its list.
    PlantSpritePools();
    Plant32(0x0234D300, 0xFFFFFCFF), Plant32(0x0234D304, kPoolTableGlobal);
    const u32 head = PoolAt(0) + kPoolHead, tail = PoolAt(0) + kPoolTail;
    std::vector<u32> groups;
    for (u32 g = 0; g < 4; g++) groups.push_back(Call(Ov2RingPop_routine, {Peek32(PoolAt(0) + kPoolRing)}).r0);
    for (u32 g = 0; g < 4; g++) {
        Call(Ov2IrqMaskedA_routine, {tail, groups[g]});
        Plant32(groups[g] + kGroupEntries, Entry(g, 0)), Put8(groups[g] + kGroupCount, 2);
        Plant32(panel + 4 * g, groups[g]);
    }
    // The resource: an OBJ text panel whose character range is the one node of range channel 0;
    // the text state's panel ring empty.
    constexpr u32 kCanvasRec = 0x02100FF0, kRangesVar = 0x02133000, kChannel = 0x02133100, kRangeRingAt = 0x02133300,
                  kStateVar = 0x02133400, kTextState = 0x02133800, kPanelRingAt = 0x02133500;
    const u32 node = kChannel, rangeHead = kChannel + kRangeHead, rangeTail = kChannel + kRangeTail;
    Plant32(kRangePoolsReleasePool, kRangesVar), Plant32(kRangesVar, kChannel);
    Fill(kChannel, 2 * kRangePoolBytes, 0);
    Plant32(rangeHead + kLinkNext, node), Plant32(node + kLinkPrev, rangeHead);
    Plant32(node + kLinkNext, rangeTail), Plant32(rangeTail + kLinkPrev, node);
    PlantRing(kRangeRingAt, 9, {}), Plant32(kChannel + kRangeRing, kRangeRingAt);
    Plant32(kStateObjClosePool, kStateVar), Plant32(kStateVar, kTextState);
    PlantRing(kPanelRingAt, 33, {}), Plant32(kTextState + kStatePanelRing, kPanelRingAt);
    Plant32(kCanvasRec + kPanelLink, node);
    Plant32(panel + 0x10, kCanvasRec);
    Put8(TableOf(0x02349EF4) + 1, 2);
    Plant32(panel + 0x08, 0); // button 0 has no group: the last button's is still released
    for (u32 g = 0; g < 4; g++) Plant32(Entry(g, 0), 0), Plant32(Entry(g, 1), 0);
    Plant32(0x04000000, 0x0001E123);
    const size_t used = Blocks(Peek32(kHeapHandle) + kHeapUsedList).size();
    const std::vector<u32> headers = HeapHeaders();
    const u32 groupRing = Peek32(PoolAt(0) + kPoolRing), groupTop = Peek8(groupRing + kRingTop);
    MemoryWatch watch = WatchMemory();
    Call(Ov2PanelClose_routine, {kTask});
    EXPECT_EQ(Peek32(head + kGroupNext), groups[2]) << "the body and the last button unlinked";
    EXPECT_EQ(Peek32(groups[2] + kGroupNext), tail);
    EXPECT_EQ(Peek32(rangeHead + kLinkNext), rangeTail) << "the text panel's range unlinked";
    // Windows off; groups A, B and button 1 hidden and back on the pool's ring in that order,
    // button 0's entries untouched; the text panel's range back in channel 0's pool and the panel
    // on its ring; the task's removal asked on queue 1; the record freed and its word cleared.
    std::vector<ChangedBytes> rows{At32(0x04000000, 0x00010123), At32(kPanelVar, 0)};
    for (u32 g : {0u, 1u, 3u}) rows.push_back(At32(Entry(g, 0), 0x200)), rows.push_back(At32(Entry(g, 1), 0x200));
    for (u32 k = 0; k < 3; k++)
        rows.push_back(At32(groupRing + kRingSlots + 4 * (groupTop + k), groups[std::array<u32, 3>{0, 1, 3}[k]]));
    rows.push_back(At8(groupRing + kRingTop, groupTop + 3));
    rows.push_back(At32(kRangeRingAt + kRingSlots, node)), rows.push_back(At8(kRangeRingAt + kRingTop, 1));
    rows.push_back(At32(kPanelRingAt + kRingSlots, kCanvasRec)), rows.push_back(At8(kPanelRingAt + kRingTop, 1));
    watch.ExpectChanges(rows + RemovalAsked(1, kTask, 0) + HeapBookkeeping(kArena, headers) +
                        watch.AsLeftWithin({{PoolAt(0), PoolAt(0) + kPoolBytes},
                                            {kChannel, kChannel + 2 * kRangePoolBytes},
                                            {0x04000280, 0x040002C0}}));
    EXPECT_EQ(Released(1), std::vector<u32>{kTask});
    EXPECT_EQ(Blocks(Peek32(kHeapHandle) + kHeapUsedList).size(), used - 1);
}

} // namespace
} // namespace button_panel_test
