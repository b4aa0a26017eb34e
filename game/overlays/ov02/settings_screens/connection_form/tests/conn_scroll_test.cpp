// The connection form's scrolling: the row-scroll tasks run to their row
// boundary (with the real redraw, object placement and reselection), the
// scroll bar's events, the objects and background offsets at a scroll offset.
#include <gtest/gtest.h>

#include "game/overlays/ov02/settings_screens/connection_form/tests/conn_form_fixture.h"

namespace conn_form_test {
namespace {

class ConnFormScrollTest : public ConnFormTest {};

TEST_F(ConnFormScrollTest, TheReciprocalsGiveTheTruncatedQuotientsEverywhere) {
    // Drag events convert the thumb; every thumb position lands on 145 t / 55.
    for (u32 t = 0; t <= kFormThumbMax; t++) {
        Plant32(work + kCfScrollTask, 0), Put8(work + kCfDragWait, 0);
        SetThumb(t), SetEvent(2);
        if (t != 0 && t != 28 && t != kFormThumbMax) {
            Call(Ov2ConnFormScrollEvents_routine, {});
        } else {
            // A handful under a watch: the offset, the redraw's countdown and the rows redrawn.
            Put8(work + kCfBgRequest, 0);
            MemoryWatch watch = WatchMemory();
            Call(Ov2ConnFormScrollEvents_routine, {});
            ExpectEffect(watch, Redrawn(watch) + std::vector{At16(kState + kFormScroll, 145 * t / 55),
                                                             At8(work + kCfDragWait, Peek8(work + kCfDragWait))});
        }
        ASSERT_EQ(Scroll(), 145 * t / 55) << "thumb " << t;
    }
}

struct RowScroll {
    const char* name;
    bool up;
    u32 start;
    std::vector<u32> offsets; // after each run, the last ending the task
    u32 redraws, thumb, item;
};

TEST_F(ConnFormScrollTest, RowScrollTasksStopOnTheRowBoundary) {
    const RowScroll cases[] = {
        {"one row up from 58", true, 58, {52, 46, 40, 34, 29}, 1, 11, 2},
        {"one row down from 29", false, 29, {35, 41, 47, 53, 58}, 1, 22, 4},
        {"released at 45 scrolls on down", false, 45, {51, 57, 58}, 1, 22, 4},
        {"released at 44 scrolls back up", true, 44, {38, 32, 29}, 0, 11, 2},
        {"up from 3 ends at the top at once", true, 3, {0}, 0, 0, 1},
        {"up from 5 ends at the top at once", true, 5, {0}, 0, 0, 1},
    };
    // The placement runs for real; its calls show a redraw that went on to place them again.
    MarkPassThrough(Ov2ConnFormObjectsPlace_routine.address);
    Ov2Double(Ov2ConnFormObjectsPlace_routine.address, [](u32*) { fentest::RunReal(Ov2ConnFormObjectsPlace); });
    for (const RowScroll& c : cases) {
        SCOPED_TRACE(c.name);
        Flags(0, 0);
        Put8(kProfile + kWorkFlagA, 1); // row 2 shows the yes choice
        SetScroll(c.start), Select(4, 1);
        moved.clear();
        const u32 node = StartTask(c.up ? kUpTask : kDownTask);
        const u32 before = Clears();
        std::vector<u32> seen;
        for (int run = 0; run < 8 && Peek32(work + kCfScrollTask) != 0; run++) {
            Put8(work + kCfBgRequest, 0);
            const size_t placed = Count(Ov2ConnFormObjectsPlace_routine.address);
            MemoryWatch watch = WatchMemory();
            Call(c.up ? Ov2ConnFormScrollUpTask_routine : Ov2ConnFormScrollDownTask_routine, {node, 0});
            EXPECT_EQ(Count(Ov2ConnFormObjectsPlace_routine.address), placed + 1) << "placed once a run";
            // Each run: the offset, the objects placed (the background's refresh asked for); the
            // last also the task's word cleared, the row under the slot selected, a redraw when a row
            // boundary was crossed.
            std::vector<ChangedBytes> rows = RedrawnAsLeft(watch) + std::vector{At16(kState + kFormScroll, Scroll())};
            if (Peek32(work + kCfScrollTask) == 0)
                rows = rows + std::vector{At32(work + kCfScrollTask, 0), At8(kState + kFormItem, c.item)};
            ExpectEffect(watch, rows + std::vector{At8(work + kCfBgRequest, 1)});
            seen.push_back(Scroll());
            if (Peek32(work + kCfScrollTask) != 0) {
                EXPECT_TRUE(BarLocked());
            }
        }
        EXPECT_EQ(seen, c.offsets);
        EXPECT_EQ(Clears() - before, c.redraws);
        EXPECT_EQ(moved, std::vector<u32>{c.thumb});
        EXPECT_FALSE(BarLocked());
        EXPECT_EQ(Item(), c.item) << "the row under slot 1 is selected (row 2 by its flag)";
        const u32 release = Peek32(QueueAt(0) + kQueueReleaseRing);
        EXPECT_EQ(Peek32(release + kRingSlots + 4 * (Peek8(release + kRingTop) - 1)), node)
            << "the task ended itself";
    }
}

struct EventCase {
    const char* name;
    u32 event, thumb, scroll;
    u32 task;     // the scroll task started, 0 none
    u32 dragging; // W+69 after
    std::vector<u32> cues;
};

TEST_F(ConnFormScrollTest, ScrollBarEvents) {
    const EventCase cases[] = {
        {"grab", 1, 0, 58, 0, 1, {}},
        {"release on a boundary reselects", 3, 11, 29, 0, 0, {19}},
        {"release 15 past a boundary scrolls up", 3, 17, 44, kUpTask, 0, {19}},
        {"release 18 past a boundary scrolls down", 3, 18, 47, kDownTask, 0, {19}},
        {"up arrow", 4, 0, 58, kUpTask, 1, {19}},
        {"down arrow", 6, 0, 58, kDownTask, 1, {19}},
        {"an event above 7 does nothing", 8, 0, 58, 0, 1, {}},
        {"no event", 0, 0, 58, 0, 1, {}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        Plant32(work + kCfScrollTask, 0), Put8(work + kCfDragging, 1);
        SetScroll(58), Select(4, 0);
        cues.clear();
        SetThumb(c.thumb), SetEvent(c.event);
        Put8(work + kCfBgRequest, 0);
        MemoryWatch watch = WatchMemory();
        Call(Ov2ConnFormScrollEvents_routine, {});
        {
            // The offset, the drag flag and the scroll task's word as the table says; a release on a
            // boundary reselects and redraws.
            std::vector<ChangedBytes> rows =
                RedrawnAsLeft(watch) + std::vector{At16(kState + kFormScroll, c.scroll),
                                                   At8(work + kCfDragging, c.dragging),
                                                   At32(work + kCfScrollTask, Peek32(work + kCfScrollTask)),
                                                   At8(work + kCfBgRequest, Peek8(work + kCfBgRequest))};
            if (c.event == 3 && c.task == 0) rows.push_back(At8(kState + kFormItem, 1));
            ExpectEffect(watch, rows);
        }
        EXPECT_EQ(Scroll(), c.scroll);
        EXPECT_EQ(cues, c.cues);
        EXPECT_EQ(Peek8(work + kCfDragging), c.dragging);
        const u32 node = Peek32(work + kCfScrollTask);
        EXPECT_EQ(node == 0 ? 0 : Peek32(node + kTaskRoutine), c.task);
        if (c.event == 3 && c.task == 0) {
            EXPECT_EQ(Item(), 1u) << "row 1 under slot 0";
        }
    }
}

TEST_F(ConnFormScrollTest, ArrowsAtTheEndsCueOncePerHoldAndDragsRedrawEveryFourthFrame) {
    SetScroll(0);
    for (int frame = 0; frame < 3; frame++) {
        SetEvent(4);
        Call(Ov2ConnFormScrollEvents_routine, {});
    }
    SetEvent(5);
    Call(Ov2ConnFormScrollEvents_routine, {});
    SetScroll(kFormScrollMax);
    SetEvent(6);
    Call(Ov2ConnFormScrollEvents_routine, {});
    EXPECT_EQ(cues, (std::vector<u32>{9, 9}));
    EXPECT_EQ(Peek32(work + kCfScrollTask), 0u);

    // Drag: the first move redraws at once, the next ones wait out the countdown.
    cues.clear();
    SetEvent(2);
    std::vector<u32> scrolls;
    for (u32 frame = 0; frame < 6; frame++) {
        SetThumb(11 * (frame + 1) % 56);
        Call(Ov2ConnFormScrollEvents_routine, {});
        scrolls.push_back(Scroll());
    }
    EXPECT_EQ(scrolls, (std::vector<u32>{29, 29, 29, 29, 145, 145}));
    EXPECT_EQ(Clears(), 2u);
}

TEST_F(ConnFormScrollTest, ScrollEventsWaitWhileARowScrollRuns) {
    StartTask(kUpTask);
    Put8(work + kCfDragWait, 3);
    SetEvent(1);
    MemoryWatch watch = WatchMemory();
    Call(Ov2ConnFormScrollEvents_routine, {});
    ExpectEffect(watch, {}); // nothing while the row scroll runs
    EXPECT_EQ(Peek8(work + kCfDragging), 0u);
    EXPECT_EQ(Peek8(work + kCfDragWait), 3u) << "not even the countdown runs";
}

TEST_F(ConnFormScrollTest, MainStepTakesTheKeysBeforeTheScrollBarsEvent) {
    SetScroll(58), Select(4, 0);
    Plant32(work + kCfScrollTask, 0), Put8(work + kCfDragging, 0), Put8(work + kCfDragWait, 0);
    SetThumb(0), SetEvent(1);
    Keys(0, 0);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepConnFormMain_routine, {});
        ExpectEffect(watch, {At8(work + kCfDragging, 1)}); // no key: the grab taken
    }
    // R starts the upward row scroll, and the grab of the same frame waits for it.
    Put8(work + kCfDragging, 0);
    cues.clear();
    Keys(0, 0x100);
    MemoryWatch watch = WatchMemory();
    Call(Ov2StepConnFormMain_routine, {});
    ExpectEffect(watch, {At32(work + kCfScrollTask, Peek32(work + kCfScrollTask))});
    EXPECT_NE(Peek32(work + kCfScrollTask), 0u);
    EXPECT_EQ(Peek8(work + kCfDragging), 0u);
    EXPECT_EQ(cues, std::vector<u32>{19});
}

struct PlaceCase {
    u32 scroll;
    u32 markX, yes2Y, yes6Y; // 0: out of view
};

TEST_F(ConnFormScrollTest, ObjectsFollowTheScrollOffset) {
    const PlaceCase cases[] = {
        {0, 38, 52 + 58, 0},                                 // rows 0-4: row 2 in slot 2, row 6 not drawn
        {29, 256, 52 + 29, 0},                               // rows 1-5
        {40, 256, 52 - 11 + 29, 0}, {58, 256, 52, 52 + 116}, // rows 2-6
        {145, 256, 0, 52 + 29},                              // rows 5-8
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.scroll);
        SetScroll(c.scroll);
        Plant32(Object(0), 0x00CC0000 | 0x1234);                   // x 204 kept, y replaced
        Put8(work + kCfBgRequest, 0), Put8(work + kCfDragging, 1); // a drag beside the request stays
        MemoryWatch watch = WatchMemory();
        Call(Ov2ConnFormObjectsPlace_routine, {});
        // Only the eight objects (their fields below), the background request and the divider change.
        watch.ExpectChanges(std::vector<ChangedBytes>{At8(work + kCfBgRequest, 1)} +
                            watch.AsLeftWithin({{Object(0), Object(8)}, {0x04000280, 0x040002C0}}));
        const u32 y0 = 52 - c.scroll % 29;
        EXPECT_EQ(ObjX(7), c.markX);
        EXPECT_EQ(ObjY(7), y0);
        EXPECT_EQ(Peek32(Object(0)), 0x00CC0000u | 0x1200 | y0);
        for (u32 slot = 1; slot < 5; slot++) EXPECT_EQ(ObjY(slot), y0 + 29 * slot);
        EXPECT_EQ(c.yes2Y == 0 ? Peek32(Object(5)) >> 24 : ObjY(5), c.yes2Y == 0 ? 1u : c.yes2Y);
        EXPECT_EQ(c.yes6Y == 0 ? Peek32(Object(6)) >> 24 : ObjY(6), c.yes6Y == 0 ? 1u : c.yes6Y);
    }
}

TEST_F(ConnFormScrollTest, BackgroundOffsetsAreWrittenOncePerRequest) {
    SetScroll(40); // row 1, 11 pixels in
    Plant32(kBgRegister, 0xAAAA), Plant32(kBgRegister + 8, 0xAAAA);
    Put8(work + kCfDragging, 1); // the thumb dragged beside the request byte: the task runs at every blank
    // One run: these rows and the row division's operands left in the hardware divider.
    const auto run = [this](const std::vector<ChangedBytes>& rows) {
        MemoryWatch watch = WatchMemory();
        Call(Ov2ConnFormBgOffsetTask_routine, {0, 0});
        watch.ExpectChanges(rows + watch.AsLeftWithin({{0x04000280, 0x040002C0}}));
    };
    Put8(work + kCfBgRequest, 0);
    run({}); // no request
    // Both planes' offset words, then the request taken.
    Put8(work + kCfBgRequest, 1);
    run({At32(kBgRegister, ((11u - 51) << 16) & 0x01FF0000),
         At32(kBgRegister + 8, ((101u + 11 - 51) << 16) & 0x01FF0000), At8(work + kCfBgRequest, 0)});
    // The table's bytes are unsigned: 200 is no -56.
    Put8(kBgRows + 1, 200), Put8(work + kCfBgRequest, 1);
    run({At32(kBgRegister, ((11u - 51) << 16) & 0x01FF0000), At32(kBgRegister + 8, 0x00A00000),
         At8(work + kCfBgRequest, 0)});
}

TEST_F(ConnFormScrollTest, FlashCountersRedrawWhenTheyRunOut) {
    // Each counter counted down; the ones that run out redraw the rows (the last of the four among them).
    PlantBytes(work + kCfFlash, {1, 2, 0, 1});
    Put8(work + kCfFlash + 4, 1); // the next field's byte, no fifth counter
    MemoryWatch first = WatchMemory();
    Call(Ov2ConnFormFlashTask_routine, {0, 0});
    ExpectEffect(first, Redrawn(first) + std::vector{ChangedBytes{work + kCfFlash, {0, 1, 0, 0}}});
    EXPECT_EQ(Clears(), 2u) << "two counters ended in one run";
    Put8(work + kCfBgRequest, 0);
    MemoryWatch second = WatchMemory();
    Call(Ov2ConnFormFlashTask_routine, {0, 0});
    ExpectEffect(second, Redrawn(second) + std::vector{At8(work + kCfFlash + 1, 0)});
    EXPECT_EQ(Clears(), 3u);
    CallChanging(Ov2ConnFormFlashTask_routine, {0, 0}, {}); // none running: nothing
}

TEST_F(ConnFormScrollTest, CursorPlacesAroundARowInItsSlotOrAButton) {
    // Item 3 (kind 2) in slot 2: a mark pair of kind 1 (cells 22, 23) at x 12 and 202 on row 52 + 58.
    // The marks' own records only.
    Select(3, 2);
    MemoryWatch row = WatchMemory();
    Call(Ov2ConnFormCursorPlace_routine, {});
    ExpectEffect(row, {});
    EXPECT_EQ(Marks(), (std::vector<std::vector<u32>>{{12, 110, 22}, {202, 110, 22 + 1}}));
    // Item 12 (kind 4), a button: kind 3 (cells 26, 27) at x 14 and 104 on row 174.
    Select(12, 0);
    MemoryWatch button = WatchMemory();
    Call(Ov2ConnFormCursorPlace_routine, {});
    ExpectEffect(button, {});
    EXPECT_EQ(Marks(), (std::vector<std::vector<u32>>{{14, 174, 26}, {104, 174, 27}}));
    // A kind byte of 0xFF is -1, below 3: a row, from the record before the first.
    Put8(kCursorKinds + 3, 0xFF);
    Put16(kCursorRows - 8, 30), Put16(kCursorRows - 6, 60), Put16(kCursorRows - 4, 220);
    Select(3, 2);
    MemoryWatch negative = WatchMemory();
    Call(Ov2ConnFormCursorPlace_routine, {});
    ExpectEffect(negative, {});
    EXPECT_EQ(Marks(), (std::vector<std::vector<u32>>{{30, 60 + 58, 22}, {220, 60 + 58, 22 + 1}}));
}

} // namespace
} // namespace conn_form_test
