// Window cursors: the request writers and when they leave the blink phase
// alone, requests from a list (rows, start delay, page arrows, the moved
// mark), and the cursor state's blink and drawing per mode on the cursor
// objects.
#include "game/main/windows/tests/window_fixture.h"

namespace cursor_test {
namespace {

using namespace wintest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kRequest = kScratch + 0x100, kState = kScratch + 0x200, kList = kScratch + 0x400;

struct Tick {
    u32 object;
    s16 x, y;
    u16 flags;
};
std::vector<Tick> ticks;

class WindowCursorTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        TakeSlotZero();
        ticks.clear();
        Fake(ObjRecTick_routine.address, [](u32* r) {
            ticks.push_back({r[0], static_cast<s16>(RecompRead16(r[0] + kObjRecX)),
                             static_cast<s16>(RecompRead16(r[0] + kObjRecY)),
                             static_cast<u16>(RecompRead16(r[0] + 2))});
        });
        Fill(kRequest, 36, 0);
        Fill(kState, 40, 0);
        Put16(kState + kCurSequence, 0xFFFF);
    }
    u32 Req(u32 field) { return Peek32(kRequest + field); }
    // A list of `rows` rows on a rectangle at (40, 24), pitch 14, cursor row 2.
    void PlantList(u32 rows, u32 flags = 0, u32 pages = 1) {
        Fill(kList, kListSize, 0);
        Plant32(kList + kListTop, 24);
        Plant32(kList + kListBottom, 120);
        Plant32(kList + kListLeft, 40);
        Plant32(kList + kListRight, 160);
        Plant32(kList + kListFlags, flags);
        Plant32(kList + kListRow0Y, 3);
        Plant32(kList + kListPitch, 14 * 256);
        Plant32(kList + kListCursor, 2);
        Plant32(kList + kListCursorX, 5);
        Plant32(kList + kListRowsOnPage, rows);
        Plant32(kList + kListPageCount, pages);
    }
};

TEST_F(WindowCursorTest, RequestsAreRewrittenOnlyWhenSomethingDiffersOrForced) {
    struct Step {
        u32 force, mode, active, a, b;
        u32 changed, storedMode;
    };
    // clang-format off
    const Step steps[] = {
        {0, 3, 1, 0xFFFFFFF6, 0x80010014, 1, 3},
        {0, 3, 1, 0xFFFFFFF6, 0x80010014, 0, 3},   // the same: the mark as the state left it
        {1, 3, 1, 0xFFFFFFF6, 0x80010014, 1, 3},   // forced
        {0, 3, 1, 0x0000FFF6, 0x80010014, 1, 3},   // x differs in its upper halfword only
        {0, 3, 1, 0x0000FFF6, 0x00010014, 1, 3},   // y differs in its top bit only
        {0, 1, 0, 0x0000FFF6, 0x00010014, 1, 2},   // inactive list cursor: steady
        {0, 1, 0, 0x0000FFF6, 0x00010014, 0, 2},   // compared as mode 2
    };
    // clang-format on
    for (const Step& s : steps) {
        SCOPED_TRACE(s.mode);
        Put8(kRequest + kReqChanged, 0);
        Plant32(kRequest + kReqX2, 0x80070077);
        Plant32(kRequest + kReqY2, 0xFFFF0066);
        MemoryWatch watch = WatchMemory();
        Call(WindowCursorRequestSet_routine, {kRequest, s.force, s.mode, s.active}, {s.a, s.b});
        // A write zeroes the second point.
        if (s.changed)
            watch.ExpectChanges({At32(kRequest + kReqMode, s.storedMode), At8(kRequest + kReqChanged, 1),
                                 At32(kRequest + kReqX, s.a), At32(kRequest + kReqY, s.b), At32(kRequest + kReqX2, 0),
                                 At32(kRequest + kReqY2, 0)});
        else
            watch.ExpectUnchanged();
    }
    // The four-point writer compares all four (the last one too) in full and keeps mode 1.
    struct Step4 {
        u32 force, x, y, x2, y2;
        bool written;
    };
    // clang-format off
    const Step4 steps4[] = {
        {0, 0xFFFFFFF8, 0x00010002, 0x80000003, 0xFFFF0004, true},
        {0, 0xFFFFFFF8, 0x00010002, 0x80000003, 0xFFFF0004, false},
        {1, 0xFFFFFFF8, 0x00010002, 0x80000003, 0xFFFF0004, true},
        {0, 0x0000FFF8, 0x00010002, 0x80000003, 0xFFFF0004, true},  // upper halfword of x only
        {0, 0x0000FFF8, 0x00000002, 0x80000003, 0xFFFF0004, true},  // of y only
        {0, 0x0000FFF8, 0x00000002, 0x00000003, 0xFFFF0004, true},  // top bit of the second x only
        {0, 0x0000FFF8, 0x00000002, 0x00000003, 0x00000004, true},  // upper halfword of the second y only
        {0, 0x0000FFF8, 0x00000002, 0x00000003, 0x00000004, false},
    };
    // clang-format on
    for (const Step4& s : steps4) {
        SCOPED_TRACE(s.y2);
        Put8(kRequest + kReqChanged, 0);
        MemoryWatch watch = WatchMemory();
        Call(WindowCursorRequestSet4_routine, {kRequest, s.force, 1, 0}, {s.x, s.y, s.x2, s.y2});
        if (s.written)
            watch.ExpectChanges({At32(kRequest + kReqMode, 1), At8(kRequest + kReqChanged, 1),
                                 At32(kRequest + kReqX, s.x), At32(kRequest + kReqY, s.y),
                                 At32(kRequest + kReqX2, s.x2), At32(kRequest + kReqY2, s.y2)});
        else
            watch.ExpectUnchanged();
    }

    // The slot-id form takes the active flag from the status word (-1 only) and never forces.
    const u32 id = Create(2, 2, 4, 4, 0);
    const u32 request = Slot(id) + kSlotCursor;
    for (u32 status : {kStatusChoosing, 0xFFFFFFFEu, kStatusChosen}) {
        SCOPED_TRACE(status);
        Plant32(Slot(id) + kSlotStatus, status);
        PlantDistinct(request, 36, 7);
        const u32 mode = status == kStatusChoosing ? 1 : 2;
        CallChanging(WindowCursorSet_routine, {id, 1, 30, 40},
                     {At32(request + kReqMode, mode), At8(request + kReqChanged, 1), At32(request + kReqX, 30),
                      At32(request + kReqY, 40), At32(request + kReqX2, 0), At32(request + kReqY2, 0)});
        Put8(request + kReqChanged, 0);
        CallChanging(WindowCursorSet_routine, {id, 1, 30, 40}, {});
    }
}

TEST_F(WindowCursorTest, AListRequestFollowsTheCursorRowAndShowsPageArrows) {
    // Both forms, each through its own aliases of the list routines.
    for (const fen::Routine* from : {&WindowCursorReqFromList_routine, &WindowCursorReqFromListB_routine}) {
        SCOPED_TRACE(RoutineNameAt(from->address));
        PlantList(4, kFlagPaged, 3);
        Put8(kList + kListCursorMoved, 1);
        PlantDistinct(kRequest, 36, 5);
        MemoryWatch first = WatchMemory();
        Call(*from, {kRequest, kList, 1});
        // Row 2's y, the cursor column; the moved mark consumed; both arrows at the rectangle's top right.
        first.ExpectChanges({At32(kRequest + kReqMode, 1), At8(kRequest + kReqChanged, 1), At32(kRequest + kReqX, 45),
                             At32(kRequest + kReqY, 24 + 3 + 28), At32(kRequest + kReqX2, 0),
                             At32(kRequest + kReqY2, 0), At8(kList + kListCursorMoved, 0),
                             At8(kRequest + kReqArrowOn, 1), At8(kRequest + kReqArrowBack, 1),
                             At32(kRequest + kReqArrowX, 158), At32(kRequest + kReqArrowY, 22)});
        // The moved mark forces a rewrite of an unchanged cursor.
        Put8(kRequest + kReqChanged, 0);
        Call(*from, {kRequest, kList, 1});
        EXPECT_EQ(Peek8(kRequest + kReqChanged), 0u);
        Put8(kList + kListCursorMoved, 1);
        Call(*from, {kRequest, kList, 1});
        EXPECT_EQ(Peek8(kRequest + kReqChanged), 1u);

        // While the list hides its cursor, the mode and point stay; the arrows are refreshed.
        PlantList(4, kFlagNoCursor, 1);
        Plant32(kList + kListCursor, 0);
        Call(*from, {kRequest, kList, 1});
        EXPECT_EQ(Req(kReqMode), 1u);
        EXPECT_EQ(Req(kReqY), 55u);
        EXPECT_EQ(Peek8(kRequest + kReqArrowOn), 0u);
        EXPECT_EQ(Req(kReqArrowX), 158u) << "kept without arrows";

        // No rows (the count is signed): no cursor and no arrows, the list untouched.
        for (u32 rows : {0u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(rows);
            PlantList(rows, kFlagPaged, 3);
            Put8(kList + kListCursorMoved, 1);
            PlantDistinct(kRequest, 36, 9);
            MemoryWatch none = WatchMemory();
            Call(*from, {kRequest, kList, 1});
            none.ExpectChanges({At32(kRequest + kReqMode, 0), At8(kRequest + kReqChanged, 0),
                                At8(kRequest + kReqArrowOn, 0), At8(kRequest + kReqArrowBack, 0)});
        }
    }

    // A point relative to the list's rectangle.
    // (request, list, active, mode; stack x, y): the moved mark forces the write and is consumed.
    PlantList(4);
    Put8(kList + kListCursorMoved, 1);
    Put8(kList + kListExtraPage, 0x80); // the byte after the moved mark: the mark is a byte
    Put8(kRequest + kReqArrowOn, 1);
    Put8(kRequest + kReqArrowBack, 1);
    Plant32(kRequest + kReqX2, 0x77);
    Plant32(kRequest + kReqY2, 0x66);
    const std::vector<ChangedBytes> noArrows = {At8(kList + kListCursorMoved, 0), At8(kRequest + kReqArrowOn, 0),
                                                At8(kRequest + kReqArrowBack, 0)};
    MemoryWatch at = WatchMemory();
    Call(WindowCursorReqAtPos_routine, {kRequest, kList, 1, 4}, {7, 9});
    at.ExpectChanges(noArrows + std::vector{At32(kRequest + kReqMode, 4), At8(kRequest + kReqChanged, 1),
                                            At32(kRequest + kReqX, 47), At32(kRequest + kReqY, 33),
                                            At32(kRequest + kReqX2, 0), At32(kRequest + kReqY2, 0)});
    // An inactive list cursor is drawn steady.
    MemoryWatch steady = WatchMemory();
    Call(WindowCursorReqAtPos_routine, {kRequest, kList, 0, 1}, {7, 9});
    steady.ExpectChanges(noArrows + std::vector{At32(kRequest + kReqMode, 2), At8(kRequest + kReqChanged, 1),
                                                At32(kRequest + kReqX, 47), At32(kRequest + kReqY, 33),
                                                At32(kRequest + kReqX2, 0), At32(kRequest + kReqY2, 0)});
    // The same cursor again is rewritten only when the list's moved mark forces it.
    for (u8 moved : {0, 1}) {
        SCOPED_TRACE(moved);
        Put8(kRequest + kReqChanged, 0);
        Put8(kList + kListCursorMoved, moved);
        Call(WindowCursorReqAtPos_routine, {kRequest, kList, 0, 1}, {7, 9});
        EXPECT_EQ(Peek8(kRequest + kReqChanged), moved);
        EXPECT_EQ(Peek8(kList + kListCursorMoved), 0u);
    }
    Put8(kList + kListCursorMoved, 1);
    MemoryWatch at4 = WatchMemory();
    Call(WindowCursorReqAtPos4_routine, {kRequest, kList, 0, 7}, {1, 2, 3, 4});
    at4.ExpectChanges(noArrows + std::vector{At32(kRequest + kReqMode, 7), At8(kRequest + kReqChanged, 1),
                                             At32(kRequest + kReqX, 41), At32(kRequest + kReqY, 26),
                                             At32(kRequest + kReqX2, 43), At32(kRequest + kReqY2, 28)});
    // A rectangle above and left of the screen's corner: its edges are whole signed words.
    Plant32(kList + kListLeft, 0xFFFFFFF8), Plant32(kList + kListTop, 0xFFFFFFF0);
    for (const bool four : {false, true}) {
        SCOPED_TRACE(four);
        Put8(kRequest + kReqArrowOn, 1), Put8(kRequest + kReqArrowBack, 1), Put8(kRequest + kReqChanged, 0);
        Plant32(kRequest + kReqMode, 0), Plant32(kRequest + kReqX2, 0x77), Plant32(kRequest + kReqY2, 0x66);
        Put8(kList + kListCursorMoved, 1);
        MemoryWatch negative = WatchMemory();
        if (four) {
            Call(WindowCursorReqAtPos4_routine, {kRequest, kList, 0, 7}, {1, 2, 3, 4});
        } else {
            Call(WindowCursorReqAtPos_routine, {kRequest, kList, 0, 7}, {1, 2});
        }
        negative.ExpectChanges(noArrows + std::vector{At32(kRequest + kReqMode, 7), At8(kRequest + kReqChanged, 1),
                                                      At32(kRequest + kReqX, 0xFFFFFFF9),
                                                      At32(kRequest + kReqY, 0xFFFFFFF2),
                                                      At32(kRequest + kReqX2, four ? 0xFFFFFFFBu : 0u),
                                                      At32(kRequest + kReqY2, four ? 0xFFFFFFF4u : 0u)});
    }
    // A list that hides its cursor only refreshes the arrows.
    PlantList(4, kFlagNoCursor, 1);
    Put8(kList + kListCursorMoved, 1);
    for (const fen::Routine* form : {&WindowCursorReqAtPos_routine, &WindowCursorReqAtPos4_routine}) {
        Put8(kRequest + kReqArrowOn, 1);
        Put8(kRequest + kReqArrowBack, 1);
        MemoryWatch hidden = WatchMemory();
        Call(*form, {kRequest, kList, 1, 4}, {7, 9, 1, 1});
        hidden.ExpectChanges({At8(kRequest + kReqArrowOn, 0), At8(kRequest + kReqArrowBack, 0)});
    }
}

TEST_F(WindowCursorTest, TheSlotIdFormsWriteTheSlotsRequestWithItsActiveFlag) {
    PlantList(4);
    const u32 id = Create(2, 2, 4, 4, 0);
    const u32 request = Slot(id) + kSlotCursor;
    // Each form's whole effect: the slot's request (one page, so the arrows are cleared and left
    // where they were) and the list's moved mark consumed (it forces the write).
    const auto written = [&](u32 mode, u32 x, u32 y, u32 x2, u32 y2) {
        return std::vector{
            At32(request + kReqMode, mode), At8(request + kReqChanged, 1),   At32(request + kReqX, x),
            At32(request + kReqY, y),       At32(request + kReqX2, x2),      At32(request + kReqY2, y2),
            At8(request + kReqArrowOn, 0),  At8(request + kReqArrowBack, 0), At8(kList + kListCursorMoved, 0)};
    };
    const auto call = [&](const fen::Routine& form, std::initializer_list<u32> args, std::initializer_list<u32> stack,
                          const std::vector<ChangedBytes>& rows) {
        SCOPED_TRACE(form.address);
        PlantDistinct(request, 36, 11);
        Put8(kList + kListCursorMoved, 1);
        MemoryWatch watch = WatchMemory();
        Call(form, args, stack);
        watch.ExpectChanges(rows);
    };
    for (u32 status : {kStatusChoosing, 0xFFFFFFFEu, kStatusChosen}) {
        SCOPED_TRACE(status);
        const u32 listMode = status == kStatusChoosing ? 1 : 2;
        Plant32(Slot(id) + kSlotStatus, status);
        for (const fen::Routine* form : {&WindowCursorFromList_routine, &WindowCursorFromListB_routine})
            call(*form, {id, kList}, {}, written(listMode, 45, 24 + 3 + 28, 0, 0));
        call(WindowCursorSetPos_routine, {id, kList, 1, 7}, {9}, written(listMode, 47, 33, 0, 0));
        // The four-point form keeps its mode whatever the flag.
        call(WindowCursorSetPos4_routine, {id, kList, 3, 1}, {2, 5, 6}, written(3, 41, 26, 45, 30));
    }
    // The veneer hands the request, the slot and the slot table to the routine behind its pool word.
    Spy(kRequestRoutine);
    CallChanging(WindowCursorRequestVeneer_routine, {id}, {});
    ExpectCallsTo(kRequestRoutine, {{request, Slot(id), kSlots}});
}

TEST_F(WindowCursorTest, TheStateBlinksFifteenOnSixteenOffAndDrawsByMode) {
    // Mode 1 from a request: drawn for frames 1..15, hidden 16..31, shown 32..47.
    Plant32(kRequest + kReqMode, 1);
    Plant32(kRequest + kReqX, 30);
    Plant32(kRequest + kReqY, 50);
    Put8(kRequest + kReqChanged, 1);
    Plant32(kRequest + kReqX2, 0x44);
    PlantDistinct(kState, kCurSequence, 3); // every field the copy must reach
    const auto arrows = [](u32 on, u32 back, u32 x, u32 y) {
        return std::vector{At8(kState + kCurArrowOn, on), At8(kState + kCurArrowBack, back),
                           At32(kState + kCurArrowX, x), At32(kState + kCurArrowY, y)};
    };
    MemoryWatch sync = WatchMemory();
    Call(WindowCursorStateSync_routine, {kState, kRequest});
    sync.ExpectChanges(arrows(0, 0, 0, 0) + std::vector{At32(kState + kCurMode, 1), At8(kRequest + kReqChanged, 0),
                                                        At32(kState + kCurCounter, 0), At32(kState + kCurX, 30),
                                                        At32(kState + kCurY, 50), At32(kState + kCurX2, 0x44),
                                                        At32(kState + kCurY2, 0)});
    std::vector<int> shown;
    for (int frame = 1; frame <= 48; frame++) {
        ticks.clear();
        Call(WindowCursorStateDraw_routine, {kState});
        if (!ticks.empty()) shown.push_back(frame);
    }
    std::vector<int> expected;
    for (int frame = 1; frame <= 48; frame++)
        if ((frame & 16) == 0) expected.push_back(frame);
    EXPECT_EQ(shown, expected);
    // A changed request restarts the phase; an unchanged one does not, but the arrows follow it.
    EXPECT_EQ(Peek32(kState + kCurCounter), 48u);
    Put8(kRequest + kReqArrowBack, 1);
    Plant32(kRequest + kReqArrowX, 158);
    Plant32(kRequest + kReqArrowY, 0xFFFFFFFE);
    Plant32(kRequest + kReqY, 51);
    MemoryWatch unchanged = WatchMemory();
    Call(WindowCursorStateSync_routine, {kState, kRequest});
    unchanged.ExpectChanges(arrows(0, 1, 158, 0xFFFFFFFE));
    Put8(kRequest + kReqChanged, 1);
    Plant32(kRequest + kReqY2, 0xFFFFFFF6); // a place above the screen: the words pass on whole
    MemoryWatch changed = WatchMemory();
    Call(WindowCursorStateSync_routine, {kState, kRequest});
    changed.ExpectChanges(arrows(0, 1, 158, 0xFFFFFFFE) +
                          std::vector{At8(kRequest + kReqChanged, 0), At32(kState + kCurCounter, 0),
                                      At32(kState + kCurX, 30), At32(kState + kCurY, 51), At32(kState + kCurX2, 0x44),
                                      At32(kState + kCurY2, 0xFFFFFFF6)});
    // The blink counter is a whole word: a cursor on screen past 0xFFFF frames keeps counting.
    Plant32(kState + kCurCounter, 0x1FFFF);
    Call(WindowCursorStateDraw_routine, {kState});
    EXPECT_EQ(Peek32(kState + kCurCounter), 0x20000u);
    Plant32(kState + kCurCounter, 0);
    // Mode 0 on both sides copies nothing, even when marked changed.
    Plant32(kRequest + kReqMode, 0);
    Plant32(kState + kCurMode, 0);
    Put8(kRequest + kReqChanged, 1);
    MemoryWatch off = WatchMemory();
    Call(WindowCursorStateSync_routine, {kState, kRequest});
    off.ExpectChanges(arrows(0, 1, 158, 0xFFFFFFFE));
    // With no mode the frame neither counts nor draws.
    ticks.clear();
    callLog.calls.clear();
    MemoryWatch idle = WatchMemory();
    Call(WindowCursorStateDraw_routine, {kState});
    idle.ExpectUnchanged();
    ExpectCallList({});
    EXPECT_TRUE(ticks.empty());
    Put8(kRequest + kReqArrowBack, 0);
    Plant32(kRequest + kReqY, 50);
    Plant32(kRequest + kReqX2, 0);
    Plant32(kRequest + kReqMode, 1);
    Call(WindowCursorStateSync_routine, {kState, kRequest});
    // The layer is a byte: the one past it holds a value, and layer 0 still draws on the main engine.
    ASSERT_EQ(Peek8(kState + kCurLayer), 0u);
    Put8(kState + kCurLayer + 1, 0x5A);

    struct Mode {
        u32 mode;
        u32 frames; // of 40 on which the object was ticked
        std::vector<std::pair<s16, s16>> points;
    };
    const Mode modes[] = {
        {2, 40, {{30, 50}}}, // steady
        {3, 24, {{30, 50}}}, {4, 24, {{26, 46}}},           {6, 24, {{26, 46}}},
        {5, 24, {{26, 34}}}, {7, 48, {{26, 66}, {26, 34}}}, // second y 70
    };
    std::vector<u32> params; // lives as long as the double that fills it
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.mode);
        Plant32(kRequest + kReqMode, m.mode);
        Plant32(kRequest + kReqY2, 70);
        Call(WindowCursorStateSync_routine, {kState, kRequest});
        ticks.clear();
        callLog.calls.clear();
        // The six parameter halfwords as the object takes them, read while the frame holds them.
        params.clear();
        Fake(ObjRecSetParams6_routine.address, [&params](u32* r) {
            for (u32 i = 0; i < 6; i++) params.push_back(RecompRead16(r[1] + 2 * i));
        });
        // One frame whole: the blink count (a steady cursor keeps none), the object's place as last
        // written over an old one with high bytes, its parameter flag set and cleared again in a flags
        // halfword with a high byte and its top bit.
        PlantDistinct(kCursorObjMain, 32, 20 + m.mode);
        Put16(kCursorObjMain + kObjRecFlags, 0xC381);
        MemoryWatch watch = WatchMemory();
        Call(WindowCursorStateDraw_routine, {kState});
        std::vector<ChangedBytes> rows = {fentest::At16(kCursorObjMain + kObjRecX, m.points.back().first),
                                          fentest::At16(kCursorObjMain + kObjRecY, m.points.back().second)};
        if (m.mode != 2) rows.push_back(At32(kState + kCurCounter, 1));
        if (m.mode == 5 || m.mode == 7) rows.push_back(watch.Kept(kCursorObjMain + kObjRecFlags, 2));
        watch.ExpectChanges(rows);
        // The object takes the arrow (0) or the mark (1): (object, sequence, 0, base; palette, 4, 1, engine).
        ExpectCallsTo(ObjRecSetup_routine, {{kCursorObjMain, m.mode <= 3 ? 0u : 1u, 0, 1016, 15, 4, 1, 0}});
        // Modes 5 and 7 hand the object (v, v, v, 0, 0x2000, 0) from the frame, v the pool word's low half.
        const bool marked = m.mode == 5 || m.mode == 7;
        const auto set = CallsTo(ObjRecSetParams6_routine.address);
        ASSERT_EQ(set.size(), marked ? 1u : 0u);
        if (marked) {
            EXPECT_TRUE(set[0].r1 >= set[0].sp && set[0].r1 + 12 <= set[0].sp + 0x40) << "in the draw's frame";
            ExpectCallsTo(ObjRecSetParams6_routine, {{kCursorObjMain, set[0].r1}});
            EXPECT_EQ(params, (std::vector<u32>{0x1800, 0x1800, 0x1800, 0, 0x2000, 0}));
        }
        for (int frame = 1; frame < 40; frame++) Call(WindowCursorStateDraw_routine, {kState});
        EXPECT_EQ(ticks.size(), m.frames);
        ASSERT_GE(ticks.size(), m.points.size());
        for (size_t i = 0; i < m.points.size(); i++) {
            EXPECT_EQ(ticks[i].object, kCursorObjMain);
            EXPECT_EQ(ticks[i].x, m.points[i].first);
            EXPECT_EQ(ticks[i].y, m.points[i].second);
        }
        if (m.mode == 5) {
            EXPECT_EQ(ticks[0].flags & 0x20, 0x20) << "parameter flag during the tick";
        }
        EXPECT_EQ(Peek16(kCursorObjMain + 2) & 0x20, 0u);
    }
    // The sub-engine layer draws with the other object.
    Put8(kState + kCurLayer, 1);
    ticks.clear();
    Plant32(kState + kCurCounter, 0);
    Call(WindowCursorStateDraw_routine, {kState});
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks[0].object, kCursorObjSub);
    // A mode past the last (7) counts the frame and draws nothing, one just past it and one past a signed word.
    for (u32 mode : {8u, 0x80000001u}) {
        SCOPED_TRACE(mode);
        Plant32(kState + kCurMode, mode);
        Plant32(kState + kCurCounter, 0);
        ticks.clear();
        callLog.calls.clear();
        MemoryWatch past = WatchMemory();
        Call(WindowCursorStateDraw_routine, {kState});
        past.ExpectChanges({At32(kState + kCurCounter, 1)});
        ExpectCallList({});
    }
}

TEST_F(WindowCursorTest, SelectingASequenceSetsUpTheLayersObject) {
    Spy(ObjRecSetup_routine.address);
    Put16(kState + kCurSequence, 1);
    MemoryWatch watch = WatchMemory(); // the set-up is the object's: nothing of the state is written
    Call(WindowCursorObjSelect_routine, {kState, 1});
    Call(WindowCursorObjSelect_routine, {kState, 0xFFFFFFFF});
    // The sequence in use is a signed halfword: -2 is the sequence -2 asked for.
    Put16(kState + kCurSequence, 0xFFFE);
    Call(WindowCursorObjSelect_routine, {kState, 0xFFFFFFFE});
    Put16(kState + kCurSequence, 0x0102); // and a sequence past a byte, whole
    Call(WindowCursorObjSelect_routine, {kState, 0x0102});
    EXPECT_TRUE(CallsTo(ObjRecSetup_routine.address).empty());
    Put16(kState + kCurSequence, 1);
    Call(WindowCursorObjSelect_routine, {kState, 0});
    Put8(kState + kCurLayer, 1);
    Call(WindowCursorObjSelect_routine, {kState, 2});
    // (object, id, 0, base; stack palette, 4, 1, engine)
    ExpectCallsTo(ObjRecSetup_routine,
                  {{kCursorObjMain, 0, 0, 1016, 15, 4, 1, 0}, {kCursorObjSub, 2, 0, 124, 14, 4, 1, 1}});
    watch.ExpectChanges({At8(kState + kCurLayer, 1)}); // the test's own layer switch; the sequence as planted
}

TEST_F(WindowCursorTest, ObjectInitZeroesItsBlockLoadsBothGraphicsAndSetsUpBothObjects) {
    Fill(kCursorBlock, 24, 0xAA);
    Plant32(kCursorBlock + 0x18, 0x02345600); // the resource table pointer
    Put16(kCursorObjMain + 56, 0x5555), Put16(kCursorObjSub + 56, 0x5555);
    u32 loads = 0;
    // Handles past a signed halfword: each is read back as the unsigned halfword it is.
    Spy(Res56Load_routine.address, [&loads](u32* r) { r[0] = loads++ == 0 ? 0x9221 : 0xB422; });
    Spy(ObjRecSetup_routine.address);
    for (u32 a :
         {AnimObjActivate_routine.address, AnimObjSetSequence_routine.address, AnimObjSetBit15_routine.address})
        Spy(a);
    MemoryWatch watch = WatchMemory();
    Call(WindowCursorObjInit_routine, {});
    // 21 bytes of the block, both graphics indices, both objects' word +56; nothing else.
    watch.ExpectChanges({fentest::ZerosAt(kCursorBlock, 21), fentest::At16(kCursorResRecord + 2, 0x9221),
                         fentest::At16(kCursorResRecord, 0xB422), fentest::At16(kCursorObjMain + 56, 0),
                         fentest::At16(kCursorObjSub + 56, 0)});
    EXPECT_EQ(Bytes(kCursorBlock, 22),
              (std::vector<u8>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA}))
        << "21 bytes zeroed";
    ExpectCallsTo(Res56Load_routine, {{0x02345600, kStrings + 0x10, 0}, {0x02345600, kStrings + 0x20, 0}});
    EXPECT_EQ(Peek16(kCursorResRecord + 2), 0x9221u) << "the main engine's graphics";
    EXPECT_EQ(Peek16(kCursorResRecord), 0xB422u);
    // (handle, base, palette, 1; stack 1, screen)
    ExpectCallsTo(Res56Fn1d9c8_routine, {{0x9221, 1016, 15, 1, 1, 0}, {0xB422, 124, 14, 1, 1, 1}});
    const u32 objects[] = {kCursorObjMain, kCursorObjSub}, sequences[] = {0x9221, 0xB422}, bases[] = {1016, 124},
              palettes[] = {15, 14};
    std::vector<fentest::ArgList> activate, sequence, setup, bit15;
    for (u32 i = 0; i < 2; i++) {
        activate.push_back({objects[i]});
        sequence.push_back({objects[i], sequences[i]});
        setup.push_back({objects[i], 0, 0, bases[i], palettes[i], 4, 1, i});
        bit15.push_back({objects[i]});
        EXPECT_EQ(Peek16(objects[i] + 56), 0u) << i;
    }
    ExpectCallsTo(AnimObjActivate_routine, activate);
    ExpectCallsTo(AnimObjSetSequence_routine, sequence);
    ExpectCallsTo(ObjRecSetup_routine, setup);
    ExpectCallsTo(AnimObjSetBit15_routine, bit15);
}

} // namespace
} // namespace cursor_test
