// The list window kind on the real window module and the real list core B:
// the opener's sizing and record, the frame routine from opening through
// input to the answer and the close, touched rows, the extra page, and the
// row drawing with its attribute bytes. Item texts come from a host item
// routine; the input sampler and the text routines are the window fixture's.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/declarations/ov10.h"
#include "game/main/windows/tests/window_fixture.h"
#include "game/overlays/ov10/layout.h"

namespace list_window_frames_test {
namespace {

using namespace wintest;
namespace lw = ov10;

constexpr u32 kDefaultTemplate = kScratch + 0x100, kCallerTemplate = kScratch + 0x120, kBlock = kScratch + 0x200,
              kAttributes = kScratch + 0x400;
constexpr u32 kItemRoutine = 0x02190100, kInitTail = 0x02190110;
constexpr u32 kTouchMask = 0x2, kValue = 0x5EED0123; // the item routine's value is a whole word
constexpr u32 kRowX = 7, kExtraRowX = 14, kNormal = 0x44, kSecond = 0x42;

// What the item routine was asked for.
struct ItemCall {
    u32 index, value;
};
struct Items {
    std::vector<std::string> texts; // "" = an item without text
    std::vector<ItemCall> calls;
    // Where set: the window's and the list core's flags words as the item routine sees them.
    u32 windowFlags = 0, listFlags = 0;
    std::vector<std::pair<u32, u32>> flagsSeen;
};
Items items;

class Ov10ListKindTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        items = Items{};
        PlantOverlaySignature(10);
        // The list core runs for real: no host models of its routines.
        for (const fen::Routine* model :
             {&ListCoreBOnExtraPage_routine, &ListCoreHasPages_routine, &ListCoreHasPages_at_0203336C_routine,
              &ListCoreBTitleWidth_routine, &ListCoreBFooterWidth_routine, &ListCorePageCount_routine})
            RemoveRow(model->address);
        // A page turn of list core B goes on with its own re-pagination.
        for (u32 pool : {0x020332A8u, 0x020332C8u, 0x020332ECu, 0x02033308u})
            Plant32(pool, ListCoreBPaginate_routine.address);
        Plant32(0x02031910, kInitTail);
        Spy(kInitTail);
        Template(20, 20, 0, 0, 0, -1, ListWindowUpdate_routine.address, 0, kDefaultTemplate);
        Plant32(0x022BCC58, kDefaultTemplate);
        Plant32(0x022BCC5C, ListWindowUpdate_routine.address); // the kind word: its frame routine
        Plant32(0x022BD228, kTouchMask);
        Fill(kBlock, kParamsSize, 0);
        // The caller's item routine: (1024-byte buffer, index, value) -> text or 0.
        Fake(kItemRoutine, [this](u32* r) {
            items.calls.push_back({r[1], r[2]});
            if (items.listFlags) items.flagsSeen.push_back({Peek32(items.windowFlags), Peek32(items.listFlags)});
            if (r[1] >= items.texts.size() || items.texts[r[1]].empty()) return 0u;
            PutGuestText(r[0], items.texts[r[1]]);
            return r[0];
        });
    }

    u32 Open(u32 tpl, u32 flags, u32 block, u32 count, u32 rows, u32 byte = 0) {
        std::optional<fentest::MemoryWatch> watch;
        if (!nds->StoreLog()) watch.emplace(*nds);
        id = Call(Ov10WindowOpen_routine, {tpl, flags, block, kItemRoutine}, {kValue, count, rows, byte}).r0;
        object = Peek32(Slot(id) + kSlotObject);
        list = object + lw::kLwinList;
        if (watch) ExpectFieldWidths(*watch);
        return id;
    }
    // The record's scalar fields and the slot's status word with their widths:
    // most hold small values (a state, a flag), whose bytes a store of another
    // width would leave the same, so every store into one is checked for it.
    void ExpectFieldWidths(fentest::MemoryWatch& watch) {
        const std::pair<u32, u32> fields[] = {
            {object + lw::kLwinKind, 4},      {object + lw::kLwinFlags, 4},      {object + lw::kLwinItemRoutine, 4},
            {object + lw::kLwinItemValue, 4}, {object + lw::kLwinState, 4},      {object + lw::kLwinAnswered, 1},
            {object + lw::kLwinCancelled, 1}, {object + lw::kLwinWindowByte, 1}, {object + lw::kLwinTimedOut, 1},
            {list + kListFlags, 4},           {Slot(id) + kSlotStatus, 4}};
        // A byte-wise clear or copy (four or more byte stores in a row, rising)
        // is a fill loop's, not a field's.
        const std::vector<fentest::BusStore> stores = watch.Stores();
        std::vector<bool> fill(stores.size());
        for (size_t from = 0, to; from < stores.size(); from = to) {
            for (to = from + 1; to < stores.size() && stores[to].width == 1 && stores[from].width == 1 &&
                                stores[to].address == stores[from].address + (to - from);
                 to++) {
            }
            if (to - from >= 4) std::fill(fill.begin() + from, fill.begin() + to, true);
        }
        for (size_t i = 0; i < stores.size(); i++) {
            const fentest::BusStore& s = stores[i];
            if (fill[i]) continue;
            for (auto [at, width] : fields)
                if (s.address < at + width && s.address + s.width > at) {
                    EXPECT_TRUE(s.address == at && s.width == width)
                        << "a field of " << width << " bytes at 0x" << std::hex << at << " stored at 0x" << s.address
                        << " as " << s.width << " bytes";
                }
        }
    }
    // The window manager's frame, checking the widths of the list window's
    // stores where no watch of the test's own runs.
    void Frame() {
        if (nds->StoreLog() || !object) return WindowTest::Frame();
        fentest::MemoryWatch watch = WatchMemory();
        WindowTest::Frame();
        ExpectFieldWidths(watch);
    }
    u32 State() { return Peek32(object + lw::kLwinState); }
    u32 Result() { return Peek32(Slot(id) + kSlotStatus); }
    s32 Field(u32 f) { return static_cast<s32>(Peek32(list + f)); }
    // One frame with one word from the input sampler.
    void Keys(u32 bits) {
        doubles.keys.push_back(bits);
        Frame();
    }
    std::vector<Drawn> Rows() {
        std::vector<Drawn> out;
        for (const Drawn& d : doubles.drawn)
            if (d.routine == TextDrawStringB_routine.address) out.push_back(d);
        return out;
    }

    u32 id = 0, object = 0, list = 0;
};

TEST_F(Ov10ListKindTest, OpenSizesTheWindowAndFillsTheRecord) {
    struct Case {
        const char* name;
        bool caller, block;
        u32 flags;
        std::vector<std::string> texts;
        u32 count, rows;
        u32 x, y, w, h;   // the slot's tiles
        u32 callerW = 10; // the caller's template's width
    };
    // The default template lies at (20, 20), its x and y the right and bottom
    // edges; texts are 6 pixels a character, rows 14 pixels unless the block
    // gives 20.
    // clang-format off
    const Case cases[] = {
        {"widest text", false, false, 0, {"AB", "ABCDEF", ""}, 3, 8, 13, 14, 7, 6},       // (36 + 16 + 7) / 8, 3 rows
        {"no texts", false, false, 0, {"", ""}, 2, 8, 18, 16, 2, 4},                      // 16 pixels: 2 tiles
        {"rows kept", false, false, kFlagNoRowLimit, {"AB"}, 1, 8, 16, 6, 4, 14},         // 8 rows of 14
        {"block's row height", false, true, kFlagRowHeight, {"A", "B"}, 2, 8, 17, 15, 3, 5},
        {"caller's template", true, false, 0, {"ABCDEFGHIJ"}, 1, 8, 4, 5, 10, 3},         // as given
        // Its width open: measured, the height beside it kept.
        {"caller's open width", true, false, 0, {"AB", "ABCDEF", ""}, 3, 8, 4, 5, 7, 3, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        items.texts = c.texts;
        Template(4, 5, c.callerW, 3, 0, -1, 0xDEAD, 0, kCallerTemplate);
        for (u32 i = 0; i < kParamsSize; i += 4) Plant32(kBlock + i, 0xB0000000 + i);
        Plant32(kBlock + kParRowHeight, 20);
        const size_t from = fentest::callLog.calls.size();
        Open(c.caller ? kCallerTemplate : 0, c.flags, c.block ? kBlock : 0, c.count, c.rows, 0);
        const u32 s = Slot(id);
        // The record's allocation (then WindowCreate's own, sized by the window module), each item asked for
        // into one buffer, each text returned measured.
        ExpectCallsTo(MemAlloc_routine.address, {{420, 8}, {CallsTo(MemAlloc_routine.address, from).at(1).r0, 8}},
                      from);
        // The text buffer is the routine's own, in its frame: below the four stack arguments, nine saved
        // registers and a 1076-byte frame, 48 bytes up.
        constexpr u32 kBuffer = kStackTop - 4 * 4 - 9 * 4 - 1076 + 48;
        const std::vector<fentest::Call> asks = CallsTo(kItemRoutine, from);
        std::vector<fentest::ArgList> askRows, measured;
        for (u32 i = 0; i < asks.size(); i++) {
            askRows.push_back({kBuffer, i, kValue});
            if (i < c.texts.size() && !c.texts[i].empty()) measured.push_back({kBuffer});
        }
        ExpectCallsTo(kItemRoutine, askRows, from);
        ExpectCallsTo(Veneer265a8_routine.address, measured, from);
        EXPECT_EQ(Peek8(s + kTplX), c.x);
        EXPECT_EQ(Peek8(s + kTplY), c.y);
        EXPECT_EQ(Peek8(s + kTplWidth), c.w);
        EXPECT_EQ(Peek8(s + kTplHeight), c.h);
        EXPECT_EQ(Peek32(s + kTplRoutine), ListWindowUpdate_routine.address);
        // The texts are measured only when the width is open, each index once.
        std::vector<u32> asked, expected;
        for (const ItemCall& call : items.calls) {
            asked.push_back(call.index);
            EXPECT_EQ(call.value, kValue);
        }
        for (u32 i = 0; i < c.count && (!c.caller || c.callerW == 0); i++) expected.push_back(i);
        EXPECT_EQ(asked, expected);
        // The record: every field written (the heap hands out a pattern).
        EXPECT_EQ(Peek32(object + lw::kLwinKind), ListWindowUpdate_routine.address);
        EXPECT_EQ(Peek32(object + lw::kLwinFlags), c.flags | (c.caller ? 0 : kFlagDefaultEdges));
        EXPECT_EQ(Peek32(object + lw::kLwinItemRoutine), kItemRoutine);
        EXPECT_EQ(Peek32(object + lw::kLwinItemValue), kValue);
        EXPECT_EQ(State(), lw::kLwinStateOpening);
        for (u32 b : {lw::kLwinAnswered, lw::kLwinCancelled, lw::kLwinWindowByte, lw::kLwinTimedOut})
            EXPECT_EQ(Peek8(object + b), 0u) << b;
        if (c.block) {
            for (u32 i = 0; i < kParamsSize; i += 4)
                EXPECT_EQ(Peek32(object + lw::kLwinParams + i), Peek32(kBlock + i));
        }
        // The list core took the record's flags and copy and the window's rectangle.
        EXPECT_EQ(Peek32(list + kListFlags), Peek32(object + lw::kLwinFlags));
        EXPECT_EQ(Field(kListTop), static_cast<s32>(8 * c.y));
        EXPECT_EQ(Field(kListRight), static_cast<s32>(8 * (c.x + c.w)));
        EXPECT_EQ(Field(kListItemCount), static_cast<s32>(c.count));
        EXPECT_EQ(Field(kListRowsPerPage), static_cast<s32>(c.count)); // not paged
        EXPECT_EQ(Field(kListPitch), (c.block ? 20 : 14) * 256);
    }
}

TEST_F(Ov10ListKindTest, FramesOpenDrawTakeTheAnswerAndClose) {
    struct Case {
        const char* name;
        u32 flags, attribute, keys;
        std::vector<u32> sounds;
        u32 state, result;           // after the input frame
        u32 finalState, finalResult; // once no frame changes anything
        u32 timedOut;
    };
    constexpr u32 kBase = kFlagConfirm | kFlagCancel | kFlagSounds;
    constexpr u32 kRun = kStatusChoosing, kChosen = kStatusChosen, kCancelled = kStatusCancelled;
    // clang-format off
    const Case cases[] = {
        {"confirm", kBase, 0, kInA, {kSoundConfirm}, lw::kLwinStateAnswered, kChosen, lw::kLwinStateClosed, kChosen, 0},
        {"silent confirm", kBase | lw::kLwinNoConfirmSound, 0, kInA, {}, lw::kLwinStateAnswered, kChosen,
         lw::kLwinStateClosed, kChosen, 0},
        {"refused confirm", kBase | kFlagAttributes, 1, kInA, {kSoundRefused}, lw::kLwinStateInput, kRun,
         lw::kLwinStateInput, kRun, 0},
        {"cancel", kBase, 0, kInB, {kSoundCancel}, lw::kLwinStateAnswered, kCancelled, lw::kLwinStateClosed,
         kCancelled, 0},
        {"kept open", kBase | lw::kLwinKeepOpen, 0, kInA, {kSoundConfirm}, lw::kLwinStateAnswered, kChosen,
         lw::kLwinStateKept, kChosen, 0},
        {"kept open, cancelled", kBase | lw::kLwinKeepOpen, 0, kInB, {kSoundCancel}, lw::kLwinStateAnswered,
         kCancelled, lw::kLwinStateClosed, kCancelled, 0},
        {"timed action", kBase | lw::kLwinAllowTimed, 0, kInY, {kSoundSelect}, lw::kLwinStateTimed, kChosen,
         lw::kLwinStateInput, kChosen, 1},
        {"Y without the timed action", kBase, 0, kInY, {}, lw::kLwinStateInput, kRun, lw::kLwinStateInput, kRun, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        items.texts = {"ONE", "TWO"};
        Put8(kAttributes, static_cast<u8>(c.attribute));
        Plant32(kBlock + kParAttributes, kAttributes);
        Open(0, c.flags, kBlock, 2, 2);
        EXPECT_EQ(Result(), kStatusChoosing);
        // The first frame opens the window and draws it at once.
        Frame();
        EXPECT_EQ(State(), lw::kLwinStateInput);
        EXPECT_EQ(Peek8(object + lw::kLwinAnswered), 0u);
        EXPECT_EQ(Rows().size(), 2u);
        doubles.sounds.clear();
        Keys(c.keys);
        EXPECT_EQ(doubles.sounds, c.sounds);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Result(), c.result);
        EXPECT_EQ(Peek8(object + lw::kLwinAnswered), c.state == lw::kLwinStateInput ? 0u : 1u);
        EXPECT_EQ(Peek8(object + lw::kLwinCancelled), c.result == kCancelled ? 1u : 0u);
        for (int frame = 0; frame < 8; frame++) Frame();
        EXPECT_EQ(State(), c.finalState);
        EXPECT_EQ(Result(), c.finalResult);
        EXPECT_EQ(Call(Ov10SlotTakeFlag_routine, {id}).r0, c.timedOut);
        EXPECT_EQ(Call(Ov10SlotTakeFlag_routine, {id}).r0, 0u);
    }
}

TEST_F(Ov10ListKindTest, AFrameBeforeTheWindowHasOpenedOnlyAsksAgain) {
    items.texts = {"ONE", "TWO"};
    Open(0, kFlagConfirm, kBlock, 2, 2);
    Returns(kOpenRoutine, 0); // still opening
    fentest::callLog.calls.clear();
    doubles.drawn.clear();
    MemoryWatch watch = WatchMemory();
    Call(ListWindowUpdate_routine, {Slot(id)});
    watch.ExpectUnchanged();
    ExpectCallList({{kOpenRoutine, {id, 1}}}); // (window id, 1): the open step, nothing drawn
    EXPECT_TRUE(Rows().empty());
    Returns(kOpenRoutine, 1);
    Frame();
    EXPECT_EQ(State(), lw::kLwinStateInput);
    EXPECT_EQ(Rows().size(), 2u) << "drawn in the frame it opened";
}

TEST_F(Ov10ListKindTest, ARewoundWindowIsMarkedForRedrawAndDrawnTheFrameAfter) {
    items.texts = {"ONE", "TWO"};
    Open(0, kFlagConfirm, kBlock, 2, 2);
    Frame();
    ASSERT_EQ(State(), lw::kLwinStateInput);
    const u32 slot = Slot(id), layer = Peek8(slot + kSlotLayer);
    ASSERT_LT(layer, 32u);
    Plant32(object + lw::kLwinState, lw::kLwinStateRewind);
    // The working words differ from their base values, and the screen's redraw bit is clear.
    u32 base[3];
    for (u32 k = 0; k < 3; k++) base[k] = Peek32(slot + 20 + 4 * k), Plant32(slot + 36 + 4 * k, ~base[k]);
    const u32 mask = Peek32(kMaskRecord + kRedrawMask) & ~(1u << layer);
    Plant32(kMaskRecord + kRedrawMask, mask);
    doubles.drawn.clear();
    MemoryWatch watch = WatchMemory();
    Call(ListWindowUpdate_routine, {slot});
    watch.ExpectChanges({At32(object + lw::kLwinState, lw::kLwinStateDraw), At32(slot + 36, base[0]),
                         At32(slot + 40, base[1]), At32(slot + 44, base[2]),
                         At32(kMaskRecord + kRedrawMask, mask | 1u << layer)});
    EXPECT_TRUE(Rows().empty()) << "drawn only in the next frame";
    Frame();
    EXPECT_EQ(State(), lw::kLwinStateInput);
    EXPECT_EQ(Rows().size(), 2u);
}

// States 7 and 8, one past them and a word whose low half is the input state do nothing: no
// input read, nothing drawn, no byte changed (the timed-action flag cleared and set back).
TEST_F(Ov10ListKindTest, FinishedAndUnknownStatesDoNothing) {
    for (u32 state :
         {lw::kLwinStateClosed, lw::kLwinStateKept, lw::kLwinStateKept + 1, 0x10000 | lw::kLwinStateInput}) {
        SCOPED_TRACE(state);
        SetUp();
        items.texts = {"ONE", "TWO"};
        Open(0, kFlagConfirm | kFlagCancel | lw::kLwinAllowTimed, kBlock, 2, 2);
        Frame();
        ASSERT_EQ(State(), lw::kLwinStateInput);
        Plant32(object + lw::kLwinState, state);
        doubles.keys.push_back(kInA); // a confirm, were the input read
        doubles.drawn.clear(), doubles.sounds.clear();
        const size_t keys = doubles.keys.size();
        MemoryWatch watch = WatchMemory();
        Call(ListWindowUpdate_routine, {Slot(id)});
        watch.ExpectChanges({watch.Kept(object + lw::kLwinFlags, 4), watch.Kept(list + kListFlags, 4)});
        EXPECT_EQ(doubles.keys.size(), keys) << "no input is read";
        EXPECT_TRUE(doubles.drawn.empty());
        EXPECT_TRUE(doubles.sounds.empty());
    }
}

TEST_F(Ov10ListKindTest, AShowOnlyListIsAnsweredOnItsFirstDrawing) {
    items.texts = {"ONE"};
    Open(0, kFlagConfirm | lw::kLwinShowOnly, 0, 1, 1);
    Frame();
    EXPECT_EQ(State(), lw::kLwinStateKept);
    EXPECT_EQ(Peek8(object + lw::kLwinAnswered), 1u);
    EXPECT_EQ(Peek8(object + lw::kLwinCancelled), 0u);
    EXPECT_EQ(Result(), kStatusChosen);
    Keys(kInB);
    EXPECT_EQ(State(), lw::kLwinStateKept);
    EXPECT_EQ(doubles.keys.size(), 1u) << "no input is read";
}

TEST_F(Ov10ListKindTest, ATouchedRowIsSelectedAndConfirmed) {
    // Three rows opened with `flags`, a touch with `touchFlags` at `dy` below the list's top, one frame of `keys`.
    u32 heldResult = 0;
    size_t soundsBefore = 0;
    const auto TouchRow = [&](u32 flags, u32 touchFlags, u32 dy, u32 keys) {
        items.texts = {"ONE", "TWO", "THREE"};
        Open(0, flags, 0, 3, 3);
        Frame();
        doubles.touchFlags = touchFlags;
        doubles.touchX = Field(kListLeft) + 10;
        doubles.touchY = Field(kListTop) + dy;
        doubles.drawn.clear();
        heldResult = Result(), soundsBefore = doubles.sounds.size();
        Keys(keys);
    };
    const u32 touchRows = kFlagSounds | kFlagNoCentring | lw::kLwinTouchRows;
    struct Case {
        const char* name;
        u32 flags, touchFlags, dy, keys;
        s32 cursor;
        bool answered;
    };
    // Row 1 spans y 14 to 26 below the list's top edge.
    const Case cases[] = {
        {"row 1 touched and confirmed", touchRows, kTouchMask, 20, 0, 1, true},
        {"row 0, the cursor's own, is a hit too", touchRows, kTouchMask, 6, 0, 0, true},
        // Bit 0 is the list's confirm flag too: without it the same touch selects nothing.
        {"no touch-rows flag", kFlagSounds | kFlagNoCentring, kTouchMask, 20, 0, 0, false},
        // A report holding a key already (only a bit past its low halfword) takes no touched row.
        {"a key in the report", touchRows, kTouchMask, 20, kInFooterA, 0, false},
        {"a flag outside the pool's mask", touchRows, 0x1, 20, 0, 0, false},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) SetUp();
        first = false;
        TouchRow(c.flags, c.touchFlags, c.dy, c.keys);
        EXPECT_EQ(Field(kListCursor), c.cursor);
        EXPECT_EQ(State(), c.answered ? lw::kLwinStateAnswered : lw::kLwinStateInput);
        if (c.answered) {
            EXPECT_EQ(Result(), kStatusChosen);
            EXPECT_EQ(doubles.sounds.back(), kSoundConfirm);
            EXPECT_EQ(Rows().size(), 3u) << "the selection redraws the rows";
        } else {
            EXPECT_EQ(Result(), heldResult);
            const std::vector<u32> played(doubles.sounds.begin() + soundsBefore, doubles.sounds.end());
            EXPECT_EQ(std::count(played.begin(), played.end(), kSoundConfirm), 0) << "no confirm sound";
        }
    }
}

TEST_F(Ov10ListKindTest, RowsAreDrawnFromThePageTopWithTheirAttributeBytes) {
    // Items 5 to 9 on the second page; the attribute pointer moves on with
    // every row, text or none: item 6 has no text, and items 7 to 9 still
    // read their own bytes.
    items.texts = {"I0", "I1", "I2", "I3", "I4", "I5", "", "I7", "I8", "I9", "I10", "I11"};
    const u8 attrs[12] = {0, 0, 0, 0, 0, 2, 0, 2, 0, 2, 0, 0};
    for (u32 i = 0; i < 12; i++) Put8(kAttributes + i, attrs[i]);
    Template(0, 0, 0, 0, 0, 0, 0, 0, kCallerTemplate); // every field 0: no frame routine, no style
    Plant32(kBlock + kParAttributes, kAttributes);
    Put8(Slot(0) + kSlotState, 1); // slot 0 taken: the window's id is not the first row's y
    Open(kCallerTemplate, kFlagPaged | kFlagNoCentring | kFlagAttributes, kBlock, 12, 5);
    ASSERT_EQ(id, 1u);
    Call(ListCoreBSelect_routine, {list, 7});
    items.calls.clear();
    doubles.drawn.clear();
    Spy(MenuListTwinDrawFurniture_routine.address); // no title or footer flag: the real one draws nothing
    const size_t from = fentest::callLog.calls.size();
    fentest::MemoryWatch watch = WatchMemory();
    Call(ListWindowRedraw_routine, {Slot(id)});
    // A redraw reads the window's object and the attribute bytes only.
    watch.ExpectChangesWithin({{object, object + lw::kLwinBytes}, {kAttributes, kAttributes + 12}}, {});
    ExpectCallsTo(MenuListTwinDrawFurniture_routine, {{list, id}}); // (list, window id)
    struct Row {
        std::string text;
        s32 y;
        u32 colour;
    };
    const std::vector<Row> expected = {
        {"I5", 0, kSecond}, {"I7", 28, kSecond}, {"I8", 42, kNormal}, {"I9", 56, kSecond}};
    // Item 6 had no text: no row at y 14, but its byte was taken.
    const std::vector<Drawn> rows = Rows();
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].window, id);
        EXPECT_EQ(rows[i].x, static_cast<s32>(kRowX));
        EXPECT_EQ(rows[i].y, expected[i].y);
        EXPECT_EQ(rows[i].text, expected[i].text);
        EXPECT_EQ(rows[i].style, expected[i].colour);
    }
    std::vector<u32> asked;
    for (const ItemCall& call : items.calls) asked.push_back(call.index);
    EXPECT_EQ(asked, (std::vector<u32>{5, 6, 7, 8, 9}));
    // Whole: (buffer, index, value) into one buffer on the frame, then (window, x, y, text, colour)
    // with the text the item routine's answer, the buffer itself.
    const auto asks = CallsTo(kItemRoutine, from);
    ASSERT_EQ(asks.size(), 5u);
    const u32 buffer = asks[0].r0;
    EXPECT_GE(buffer, asks[0].sp) << "on the redraw's frame, above the callee's";
    EXPECT_LT(buffer, asks[0].sp + 0x500) << "on the redraw's frame";
    ExpectCallsTo(
        kItemRoutine,
        {{buffer, 5, kValue}, {buffer, 6, kValue}, {buffer, 7, kValue}, {buffer, 8, kValue}, {buffer, 9, kValue}},
        from);
    ExpectCallsTo(TextDrawStringB_routine,
                  {{id, kRowX, 0, buffer, kSecond},
                   {id, kRowX, 28, buffer, kSecond},
                   {id, kRowX, 42, buffer, kNormal},
                   {id, kRowX, 56, buffer, kSecond}},
                  from);
}

TEST_F(Ov10ListKindTest, TheExtraPageShowsOneRowAndHoldsTheTimedActionOff) {
    items.texts = {"A", "B", "C", "D", "E", "LAST"};
    constexpr u32 kFlags = kFlagPaged | kFlagNoCentring | kFlagSounds | lw::kLwinAllowTimed;
    Template(4, 5, 10, 8, 0, -1, 0, 0, kCallerTemplate);
    Put8(Slot(0) + kSlotState, 1); // slot 0 taken: the window's id is not 0, the extra row's y
    Open(kCallerTemplate, kFlags, 0, 5, 5, 1);
    ASSERT_EQ(id, 1u);
    EXPECT_EQ(Peek8(object + lw::kLwinWindowByte), 1u);
    EXPECT_EQ(Field(kListPageCount), 2);
    Frame();
    // Paging onto the extra page with the timed action allowed: the list is
    // drawn again on the next frame.
    Keys(kInRight);
    EXPECT_EQ(Field(kListPage), 1);
    EXPECT_EQ(State(), lw::kLwinStateDraw);
    doubles.drawn.clear();
    items.calls.clear();
    items.windowFlags = object + lw::kLwinFlags, items.listFlags = list + kListFlags;
    const size_t from = fentest::callLog.calls.size();
    Frame();
    // While the extra page is drawn the timed bit is off in both flags words.
    ASSERT_EQ(items.flagsSeen.size(), 1u);
    EXPECT_EQ(items.flagsSeen[0].first & lw::kLwinAllowTimed, 0u);
    EXPECT_EQ(items.flagsSeen[0].second & lw::kLwinAllowTimed, 0u);
    items.listFlags = 0;
    const std::vector<Drawn> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].window, id);
    EXPECT_EQ(rows[0].x, static_cast<s32>(kExtraRowX));
    EXPECT_EQ(rows[0].y, 0);
    EXPECT_EQ(rows[0].text, "LAST");
    EXPECT_EQ(rows[0].style, kNormal);
    ASSERT_EQ(items.calls.size(), 1u);
    EXPECT_EQ(items.calls[0].index, 5u);
    const auto asks = CallsTo(kItemRoutine, from);
    ASSERT_EQ(asks.size(), 1u);
    ExpectCallsTo(kItemRoutine, {{asks[0].r0, 5, kValue}}, from); // (buffer, the page's first item, value)
    ExpectCallsTo(TextDrawStringB_routine, {{id, kExtraRowX, 0, asks[0].r0, kNormal}}, from);
    // Y does nothing there, and the flag is back after the frame.
    doubles.sounds.clear();
    Keys(kInY);
    EXPECT_EQ(State(), lw::kLwinStateInput);
    EXPECT_EQ(doubles.sounds, std::vector<u32>{});
    EXPECT_EQ(Peek32(object + lw::kLwinFlags) & lw::kLwinAllowTimed, lw::kLwinAllowTimed);
    EXPECT_EQ(Peek32(list + kListFlags) & lw::kLwinAllowTimed, lw::kLwinAllowTimed);
    // Without the timed action a page change onto it is not drawn again.
    SetUp();
    items.texts = {"A", "B", "C", "D", "E", "LAST"};
    Template(4, 5, 10, 8, 0, -1, 0, 0, kCallerTemplate);
    Open(kCallerTemplate, kFlags & ~lw::kLwinAllowTimed, 0, 5, 5, 1);
    Frame();
    Keys(kInRight);
    EXPECT_EQ(Field(kListPage), 1);
    EXPECT_EQ(State(), lw::kLwinStateInput);
}

TEST_F(Ov10ListKindTest, TheChoiceOpenerBuildsTheBlockAndPicksTemplateAndFlags) {
    struct Case {
        u32 sel, plain;
        u32 x, flags; // the template's x tells which template was taken
        s32 count, rowsPerPage;
    };
    constexpr u32 kShort = kFlagConfirm, kLong = kFlagConfirm | kFlagPaged;
    // clang-format off
    const Case cases[] = {
        {1, 1, 1, kShort,                         1, 1},
        {1, 0, 2, kShort | lw::kLwinAllowTimed,   1, 1},
        {2, 1, 3, kLong,                          9, 8},
        {5, 0, 4, kLong | lw::kLwinAllowTimed,    9, 8},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        SetUp();
        // Short template A, short flags, short template B, then the long ones.
        const u32 pools[6] = {kScratch + 0x140, kShort, kScratch + 0x150, kScratch + 0x160, kLong, kScratch + 0x170};
        for (u32 i = 0; i < 6; i++) Plant32(0x022BD554 + 4 * i, pools[i]);
        for (u32 i = 0; i < 4; i++) Template(1 + i, 2, 12, 8, 0, -1, 0, 0, kScratch + 0x140 + 0x10 * i);
        Returns(GameRecCapacity_routine.address, c.sel);
        items.texts = {"A"};
        fentest::MemoryWatch watch = WatchMemory();
        id = Call(Ov10WindowOpenParams_routine, {9, c.plain, 0x1234, kAttributes}, {kItemRoutine, 77, 3}).r0;
        // The four templates are read only; the parameter block lies in the frame.
        watch.ExpectChangesWithin({{kScratch + 0x140, kScratch + 0x180}}, {});
        object = Peek32(Slot(id) + kSlotObject);
        list = object + lw::kLwinList;
        EXPECT_EQ(Peek8(Slot(id) + kTplX), c.x);
        EXPECT_EQ(Peek32(object + lw::kLwinFlags), c.flags);
        EXPECT_EQ(Peek32(object + lw::kLwinItemRoutine), kItemRoutine);
        EXPECT_EQ(Peek32(object + lw::kLwinItemValue), 77u);
        EXPECT_EQ(Peek8(object + lw::kLwinWindowByte), 3u);
        EXPECT_EQ(Field(kListItemCount), c.count);
        EXPECT_EQ(Field(kListRowsPerPage), c.rowsPerPage);
        const u32 block = object + lw::kLwinParams;
        EXPECT_EQ(Peek32(block + 0x00), 0x1234u);
        EXPECT_EQ(Peek32(block + 0x04), 13u);
        EXPECT_EQ(Peek16(block + 0x08), 0x8E0u);
        EXPECT_EQ(Peek32(block + 0x0C), 16u);
        EXPECT_EQ(Peek32(block + kParAttributes), kAttributes);
        EXPECT_EQ(Peek32(block + 0x74), 0u);
        EXPECT_EQ(Peek32(block + 0x7C), 0u);
    }
}

} // namespace
} // namespace list_window_frames_test
