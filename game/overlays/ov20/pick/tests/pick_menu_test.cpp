// The routines the pick list hands to its menu and windows: each line's text
// and mark over the real held records and stored list, the buttons against
// the marked count with the real confirm switch and panel redraws, the
// cancel that clears the marks first, the page heading and cursor row, and
// the count and hint windows (the text formatter a model that shows its
// parameters).
#include <string>
#include <vector>

#include "game/overlays/ov20/tests/record_dialog_fixture.h"

namespace pick_menu_test {
namespace {
using namespace ov20test;

constexpr u32 kHeadingRecs = 0x2C01, kHeadingStore = 0x2C02, kCountText = 0x2C10, kHintText = 0x2C11;
constexpr u32 kBuffer = 0x02208800, kFlag = 0x02208C00;
constexpr u32 kPanelShown = 3, kPanelDrawing = 2;
constexpr u32 kConfirmOff = 0x10000000; // the menu's flag word bit that refuses the confirm

struct Id {
    u32 kind;
    s32 index;
    u32 mark, lock;
};

class Ov20PickMenuTest : public RecordDialogTest {
protected:
    void SetUp() override {
        RecordDialogTest::SetUp();
        Plant32(0x0238CE94, kHeadingRecs);
        Plant32(0x0238CE98, kHeadingStore);
        Plant32(0x0238CF1C, kCountText);
        Plant32(0x0238CF78, kHintText);
        Fake(GameRecFormatNameA_routine.address, [](u32* r) {
            EXPECT_EQ(r[2], 0u);
            fentest::PutGuestString(r[0], "N" + std::to_string(RecompRead16(r[1] + 4)) + "x" +
                                              std::to_string(RecompRead16(r[1] + 2)));
            return 1u;
        });
        // Held record 2: id 30, value 4; stored entry 5: id 40, value 9.
        Put8(kGameState + 12 + gamestate::kGameRecFlags, 1);
        Put16(kGameState + 12 + gamestate::kGameRecValue, 4);
        Put16(kGameState + 12 + gamestate::kGameRecId, 30);
        Put16(kGameState + gamestate::kStoreIds + 10, 40);
        Put16(kGameState + gamestate::kStoreValues + 10, 9);
    }
    // A pick block over `ids` with its menu and the two windows.
    u32 MakePick(const std::vector<Id>& ids, u32 needed) {
        const u32 b = Call(MemAlloc_routine, {kPickBytes, 8}).r0;
        Plant32(kPickPtr, b);
        const u32 list = HeapList(static_cast<u32>(ids.size()), kIdEntryBytes);
        const u32 entries = Peek32(list + kListEntries);
        for (u32 i = 0; i < ids.size(); i++) {
            Plant32(entries + kIdEntryBytes * i + kIdKind, ids[i].kind);
            Put16(entries + kIdEntryBytes * i + kIdIndex, static_cast<u32>(ids[i].index));
            Put8(entries + kIdEntryBytes * i + kIdMark, ids[i].mark);
            Put8(entries + kIdEntryBytes * i + kIdLock, ids[i].lock);
        }
        Plant32(b + kPbList, list);
        Plant32(b + kPbNeeded, needed);
        Put8(b + kPbMenu, NewWindow(kMenuDObject));
        Put8(b + kPbCountWin, NewWindow(windows::kPanObjectSize));
        Put8(b + kPbHintWin, NewWindow(windows::kPanObjectSize));
        for (u32 w : {kPbCountWin, kPbHintWin}) Plant32(ObjectOf(Peek8(b + w)) + windows::kPanState, kPanelShown);
        Put8(b + kPbDescRequest, 0);
        return b;
    }
    // Its windows closed and its blocks freed.
    void FreePick(u32 b) {
        Call(MenuDClose_routine, {Peek8(b + kPbMenu)});
        for (u32 w : {kPbCountWin, kPbHintWin}) Call(WinKindHClose_routine, {Peek8(b + w)});
        Call(ListBlockFree_routine, {b + kPbList});
        Call(MemFree_routine, {b});
    }
    u32 Mark(u32 b, u32 i) { return Peek8(Peek32(Peek32(b + kPbList) + kListEntries) + kIdEntryBytes * i + kIdMark); }
    u32 PanelState(u32 b, u32 w) { return Peek32(ObjectOf(Peek8(b + w)) + windows::kPanState); }
    u32 MenuFlags(u32 b) { return Peek32(ObjectOf(Peek8(b + kPbMenu)) + windows::kObjFlags); }
    std::vector<u32> Sounds() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(kSoundTableTarget)) out.push_back(c.r0 - 0x100);
        return out;
    }
};

TEST_F(Ov20PickMenuTest, ItemTextNamesTheEntryAndReportsItsMark) {
    const u32 b = MakePick({{0, 2, 1, 0}, {1, 5, 0, 0}, {2, -1, 1, 0}, {0, 2, 0, 0}}, 1);
    constexpr u32 kHeld = kGameState + 12, kSlot = kStackTop - 16 - 8;
    struct Case {
        u32 line;
        u32 result;
        std::string text;
        u32 flag;
        u32 record; // the name's record: the held one, or the frame's slot
    } cases[] = {{0, kBuffer, "N30x4", 1, kHeld},
                 {1, kBuffer, "N40x0", 0, kSlot},
                 {2, 0, "", 0x77, 0},
                 {3, kBuffer, "N30x4", 0, kHeld}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PlantString(kBuffer, "");
        Plant32(kFlag, 0x77);
        fentest::MemoryWatch watch = WatchMemory();
        ForgetCalls();
        EXPECT_EQ(Call(Ov20PickItemText_routine, {kBuffer, c.line, kFlag}).r0, c.result);
        // Each name formatted into the caller's buffer; a stored id's record
        // built first in the frame's one slot (four words pushed, an
        // eight-byte frame) through the veneer's (record, id, 0, value).
        ExpectCallsTo(GameRecFormatNameA_routine,
                      std::vector<fentest::ArgList>(c.result ? 1 : 0, {kBuffer, c.record, 0}));
        ExpectCallsTo(kRecInitTarget, std::vector<fentest::ArgList>(c.record == kSlot ? 1 : 0, {kSlot, 40, 0, 0}));
        // The name and its terminator, the mark word; a filler line leaves both alone.
        std::vector<fentest::ChangedBytes> changes;
        if (c.result) {
            std::vector<u8> text(c.text.begin(), c.text.end());
            text.push_back(0);
            changes = {{kBuffer, text}, fentest::At32(kFlag, c.flag)};
        }
        watch.ExpectChanges(changes);
    }
    (void)b;
}

TEST_F(Ov20PickMenuTest, ButtonsToggleMarksWithinTheNeededCount) {
    struct Case {
        const char* name;
        u32 buttons, line;
        std::vector<u8> marks;
        u32 needed;
        u32 result;
        std::vector<u8> marksAfter;
        std::vector<u32> sounds;
        u32 descRequest;
        bool confirmOn;
    } cases[] = {
        {"mark", 0x400, 1, {0, 0, 0}, 2, 1, {0, 1, 0}, {6}, 0, false},
        {"mark completes", 0x400, 2, {1, 0, 0}, 2, 1, {1, 0, 1}, {6}, 0, true},
        {"full: refused", 0x400, 2, {1, 1, 0}, 2, 0, {1, 1, 0}, {2}, 0, true},
        {"full: unmarking allowed", 0x400, 0, {1, 1, 0}, 2, 1, {0, 1, 0}, {6}, 0, false},
        {"a negative need: refused (signed)", 0x400, 1, {0, 0, 0}, 0xFFFFFFFF, 0, {0, 0, 0}, {2}, 0, false},
        {"locked: nothing", 0x400, 3, {0, 0, 0, 0}, 1, 0, {0, 0, 0, 0}, {}, 0, false},
        {"both keys act as the mark key", 0x500, 1, {0, 0, 0}, 1, 1, {0, 1, 0}, {6}, 0, true},
        {"describe", 0x100, 1, {1, 0, 0}, 1, 0, {1, 0, 0}, {0}, 1, true},
        {"other keys", 0x1, 1, {0, 0, 0}, 1, 0, {0, 0, 0}, {}, 0, false},
    };
    Through(MenuDConfirmEnable_routine.address, &MenuDConfirmEnable);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        std::vector<Id> ids;
        for (u32 i = 0; i < c.marks.size(); i++)
            ids.push_back({1, static_cast<s32>(i), c.marks[i], i == 3 ? 1u : 0u});
        const u32 b = MakePick(ids, c.needed);
        Put8(b + kPbDescRequest, 1);
        Plant32(ObjectOf(Peek8(b + kPbMenu)) + windows::kObjFlags, c.confirmOn ? kConfirmOff : 0);
        MenuCursor(Peek8(b + kPbMenu), 10, 0, c.line);
        const u32 entries = Peek32(Peek32(b + kPbList) + kListEntries);
        const u32 n = static_cast<u32>(c.marks.size());
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov20PickButtons_routine, {c.buttons}).r0, c.result);
        // In the block and the entries: the marks and the description request alone.
        std::vector<fentest::ChangedBytes> rows{fentest::At8(b + kPbDescRequest, c.descRequest)};
        for (u32 i = 0; i < n; i++)
            rows.push_back(fentest::At8(entries + kIdEntryBytes * i + kIdMark, c.marksAfter[i]));
        watch.ExpectChangesWithin({{b, b + kPickBytes}, {entries, entries + kIdEntryBytes * n}}, rows);
        EXPECT_EQ(Sounds(), c.sounds);
        EXPECT_EQ(PanelState(b, kPbCountWin), c.result != 0 ? kPanelDrawing : kPanelShown);
        EXPECT_EQ((MenuFlags(b) & kConfirmOff) == 0, c.confirmOn) << "confirm enabled when the marks are complete";
        ExpectCallsTo(MenuDConfirmEnable_routine, {{Peek8(b + kPbMenu), c.confirmOn ? 1u : 0u}});
        FreePick(b);
    }
}

TEST_F(Ov20PickMenuTest, CancelClearsTheMarksBeforeTheMenuMayEnd) {
    const u32 b = MakePick({{1, 0, 1, 0}, {1, 1, 0, 0}, {0, 2, 3, 1}}, 2);
    const u32 menu = Peek8(b + kPbMenu);
    Plant32(ObjectOf(menu) + kMdState, 3);
    EXPECT_EQ(Call(Ov20PickCancel_routine, {menu}).r0, 1u);
    EXPECT_EQ(Mark(b, 0), 0u);
    EXPECT_EQ(Mark(b, 2), 0u);
    EXPECT_EQ(PanelState(b, kPbCountWin), kPanelDrawing);
    EXPECT_EQ(PanelState(b, kPbHintWin), kPanelDrawing);
    EXPECT_EQ(Peek32(ObjectOf(menu) + kMdState), 2u) << "the lines drawn again";
    Plant32(ObjectOf(menu) + kMdState, 3);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov20PickCancel_routine, {menu}).r0, 0u);
    watch.ExpectUnchanged(); // no marks left: the menu may end
}

TEST_F(Ov20PickMenuTest, PageDrawnSetsTheHeadingAndKeepsTheCursorOnADrawnLine) {
    MakePick({{1, 0, 0, 0}, {2, -1, 0, 0}, {0, 2, 0, 0}}, 1);
    constexpr u32 kCursorRecord = 0x02208900;
    struct Case {
        u32 first;
        s32 lines;
        u32 cursor;
        u32 heading, cursorAfter;
    } cases[] = {{0, 3, 1, kHeadingStore, 1}, {1, 2, 5, kHeadingStore, 1}, {2, 1, 0, kHeadingRecs, 0},
                 {2, 1, 1, kHeadingRecs, 0},  {0, 0, 4, kHeadingStore, 4}, {0, -1, 4, kHeadingStore, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.lines << " " << c.cursor);
        ForgetCalls();
        Fill(kCursorRecord, 248, 0);
        Plant32(kCursorRecord + kMcCursor, c.cursor);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov20PickPageDrawn_routine, {7, kCursorRecord, c.first, static_cast<u32>(c.lines)});
        std::vector<fentest::ChangedBytes> changes = {fentest::At16(kCursorRecord + 28, c.heading)};
        if (c.cursorAfter != c.cursor) changes.push_back(fentest::At32(kCursorRecord + kMcCursor, c.cursorAfter));
        watch.ExpectChanges(changes);
        ExpectCallList({{MenuListDrawFurniture_routine.address, {kCursorRecord, 7}}});
    }
}

TEST_F(Ov20PickMenuTest, CountAndHintWindowsDrawTheirTexts) {
    UseFormatModel();
    const u32 b = MakePick({{1, 0, 1, 0}, {1, 1, 0, 0}, {0, 2, 1, 0}}, 3);
    const u32 id = Peek8(b + kPbCountWin);
    Through(WindowRewind_routine.address, &WindowRewind);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov20PickCountDraw_routine, {id, b});
    watch.ExpectChangesWithin({{b, b + kPickBytes}}, {}); // the block is read only
    EXPECT_EQ(drawn, std::vector<std::string>{"F" + std::to_string(kCountText) + ":0/2/3"});
    {
        fentest::MemoryWatch hint = WatchMemory();
        Call(Ov20PickHintDraw_routine, {id});
        hint.ExpectChangesWithin({{b, b + kPickBytes}}, {}); // the hint reads no block
    }
    EXPECT_EQ(drawn.back(), "F" + std::to_string(kHintText) + ":0/0/0");
    // Both draws' frames lie below three saved words: the text formatted from
    // the frame's parameter block into its buffer, drawn from there.
    ExpectFormatsFromFrame(3, {kCountText, kHintText});
    ExpectCallsTo(TextDrawString_routine, {{id, 2, 2, FrameBuffer(3)}, {id, 2, 2, FrameBuffer(3)}});
    // Each draw rewinds its window after the clear and after the text.
    ExpectCallsTo(WindowRewind_routine, {{id}, {id}, {id}, {id}});
}

} // namespace
} // namespace pick_menu_test
