// Menu kind A as its callers drive it: string menus opened, chosen by keys,
// cancelled (also from outside and with the window kept), rows replaced
// while open, and the outcome read before and after the end.
#include <optional>

#include "game/main/windows/tests/window_fixture.h"

namespace menu_a_test {
namespace {

using namespace wintest;

constexpr u32 kTemplateAt = kScratch + 0x100, kParams = kScratch + 0x200, kDescs = kScratch + 0x400,
              kTexts = kScratch + 0x600;
constexpr u32 kFlags = kFlagConfirm | kFlagCancel | kFlagSounds;
constexpr u32 kEntriesF = 408, kStateF = 412, kCancelled = 417;

class MenuATest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        TakeSlotZero();
        Plant32(0x0202A94C, MenuAUpdate_routine.address);
        Plant32(0x0202A950, Template(30, 20, 0, 0, 0, -1, MenuAUpdate_routine.address, 0, kTemplateAt));
        Plant32(0x0202AF74, 2);
        Fill(kParams, kParamsSize, 0);
    }
    // String descriptors "Alpha", "Be", ... with values 10, 20, ...; cancel value 77.
    u32 Descriptors(const std::vector<std::string>& rows, u32 at = kDescs) {
        for (u32 i = 0; i < rows.size(); i++) {
            PlantString(kTexts + 0x20 * i + (at - kDescs), rows[i]);
            Plant32(at + 8 * i, kTexts + 0x20 * i + (at - kDescs));
            Plant32(at + 8 * i + 4, 10 * (i + 1));
        }
        Plant32(at + 8 * rows.size(), 0);
        Plant32(at + 8 * rows.size() + 4, 77);
        return at;
    }
    u32 Open(const fen::Routine& opener, u32 flags = kFlags, u32 tpl = 1) {
        if (tpl == 1) tpl = Template(2, 2, 0, 0, 0, -1, 0, 0, kScratch);
        std::optional<fentest::MemoryWatch> watch;
        if (nds->openWatches == 0) watch.emplace(*nds);
        id = Call(opener, {tpl, flags, kParams, Descriptors({"Alpha", "Be", "Gamma"})}).r0;
        object = Peek32(Slot(id) + kSlotObject);
        if (watch) ExpectKindWidths(*watch); // the creator's own stores too
        return id;
    }
    void Keys(std::initializer_list<u32> frames) {
        for (u32 k : frames) {
            doubles.keys.push_back(k);
            Frame();
        }
    }
    u32 State() { return Peek32(object + kStateF); }
    // An opener's whole effect: the entry array built over the allocator's fill (each text, its value,
    // the terminator's value), the object's fields, the stay byte as given; the window module's records
    // and the heap blocks it took after the object, and the list core inside the object, as their own
    // routines left them (their tests check them).
    void OpenChanging(const fen::Routine& opener, u8 stay) {
        const u32 tpl = Template(2, 2, 0, 0, 0, -1, 0, 0, kScratch);
        const u32 descs = Descriptors({"Alpha", "Be", "Gamma"});
        PlantDistinct(kParams, kParamsSize, 21);
        const u32 entries = heapNext;
        fentest::MemoryWatch watch = WatchMemory();
        id = Call(opener, {tpl, kFlags, kParams, descs}).r0;
        object = Peek32(Slot(id) + kSlotObject);
        const std::vector<std::string> texts = {"Alpha", "Be", "Gamma", ""};
        std::vector<u8> image(4 * kEntrySizeItem, 0xA5);
        for (u32 i = 0; i < 4; i++) {
            for (u32 k = 0; k <= texts[i].size(); k++)
                image[i * kEntrySizeItem + k] = k < texts[i].size() ? static_cast<u8>(texts[i][k]) : 0;
            const u32 value = i < 3 ? 10 * (i + 1) : 77;
            for (u32 k = 0; k < 4; k++)
                image[i * kEntrySizeItem + kEntryValue + k] = static_cast<u8>(value >> (8 * k));
        }
        watch.ExpectChanges(
            watch.AsLeftWithin(
                {{kSlots, kScratch}, {object + 436, heapNext}, {object + kObjList, object + kObjFlags}}) +
            std::vector{fentest::ChangedBytes{entries, image},
                        fentest::At32(object + kObjRoutine, MenuAUpdate_routine.address),
                        fentest::At32(object + kObjFlags, kFlags),
                        fentest::ChangedBytes{object + kObjParams, Bytes(kParams, kParamsSize)},
                        fentest::At32(object + kObjParInitial, 0), // no initial flag: row 0
                        fentest::At32(object + kEntriesF, entries), fentest::At32(object + kStateF, 0),
                        fentest::At8(object + kStateF + 4, 0), fentest::At8(object + kCancelled, 0),
                        fentest::At32(object + 420, 0), fentest::At32(object + 424, 0),
                        fentest::At32(object + 428, 0), fentest::At8(object + 432, stay),
                        // no field's bytes, as allocated
                        fentest::At16(object + 418, 0xA5A5), fentest::At8(object + 433, 0xA5),
                        fentest::At16(object + 434, 0xA5A5)});
    }
    u32 Selected() { return CallChanging(MenuASelectedItem_routine, {id}, {}); }

    void Frame() { TextMenuFrame(id, object); }
    void ExpectKindWidths(fentest::MemoryWatch& watch) { ExpectTextMenuWidths(watch, id, object); }

    u32 id = 0, object = 0;
};

TEST_F(MenuATest, TheCallersCycleOpensChoosesAndCloses) {
    // Widths compare signed: a negative one never makes the widest.
    Fake(Veneer265a8_routine.address, [](u32* r) {
        return GuestText(r[0]) == "Be" ? static_cast<u32>(-40) : static_cast<u32>(6 * GuestText(r[0]).size());
    });
    callLog.calls.clear();
    Open(MenuAOpenStrings_routine);
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), (30u + 16u + 7u) / 8u) << "the widest row plus 16";
    const u32 rows = Peek32(object + kEntriesF);
    ExpectCallsTo(Veneer265a8_routine, {{rows}, {rows + 260}, {rows + 520}}); // each row, not the terminator
    EXPECT_EQ(Peek8(Slot(id) + kSlotHeight), (3u * 14u + 7u) / 8u);
    EXPECT_EQ(Peek32(object + kObjList + kListRowsPerPage), 3u);
    EXPECT_EQ(GuestText(Peek32(object + kEntriesF) + 260), "Be");
    Frame();
    EXPECT_EQ(CallChanging(MenuAIsOpen_routine, {id}, {}), 1u);
    EXPECT_EQ(Selected(), 0u);
    Keys({kInDown, kInDown, kInDown});
    EXPECT_EQ(CallChanging(MenuAResult_routine, {id}, {}), 1u) << "still choosing";
    Keys({kInA}); // wraps to row 0
    EXPECT_EQ(CallChanging(MenuAResult_routine, {id}, {}), 0u) << "chosen, still open";
    EXPECT_EQ(CallChanging(MenuAIsOpen_routine, {id}, {}), 1u);
    EXPECT_EQ(Selected(), 10u);
    EXPECT_EQ(CallChanging(MenuACursor_routine, {id}, {}), 0u);
    Frame();
    EXPECT_EQ(CallChanging(MenuAIsOpen_routine, {id}, {}), 0u);
    EXPECT_EQ(State(), 8u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusChosen);
    const u32 entries = Peek32(object + kEntriesF);
    callLog.calls.clear();
    const u32 content = Peek32(Slot(id) + kSlotContent);
    fentest::MemoryWatch close = WatchMemory();
    Call(MenuAClose_routine, {id});
    close.ExpectChanges(close.AsLeftWithin({{kSlots, kScratch}})); // the window module's close
    // The entries, the object, then the window's own buffer as the window closes.
    ExpectCallsTo(MemFree_routine, {{entries}, {object}, {content}});
}

// Attribute bytes dim the rows whose bit 1 is set; setting the index moves the
// cursor there; a choice that stays on screen draws the rows again and waits.
TEST_F(MenuATest, DimmedRowsSetIndexAndAChoiceThatStays) {
    constexpr u32 kAttrs = kScratch + 0x380;
    Put8(kAttrs, 1), Put8(kAttrs + 1, 2), Put8(kAttrs + 2, 0); // bit 0 locks a row, bit 1 dims it
    Plant32(kParams + kParAttributes, kAttrs);
    Open(MenuAOpenStrings_routine, kFlags | kFlagAttributes | kFlagStayOnChoice);
    Call(WindowShow_routine, {id, 1});
    doubles.drawn.clear();
    for (int i = 0; i < 10 && State() != 4; i++) Frame();
    ASSERT_EQ(State(), 4u);
    ExpectWholeStateWord(MenuAUpdate_routine, id, object + kStateF, 4);
    using Rows = std::vector<std::pair<std::string, u32>>;
    const auto rows = [] {
        Rows out;
        for (const Drawn& d : doubles.drawn)
            if (d.routine == TextDrawStringB_routine.address) out.push_back({d.text, d.style});
        return out;
    };
    const Rows drawn = {{"Alpha", kRowStyle}, {"Be", kRowStyleDimmed}, {"Gamma", kRowStyle}};
    EXPECT_EQ(rows(), drawn);
    const u32 list = object + kObjList;
    // Each row on the line the list gives its place.
    std::vector<s32> ys, wantYs;
    for (const Drawn& d : doubles.drawn)
        if (d.routine == TextDrawStringB_routine.address) ys.push_back(d.y);
    for (u32 row = 0; row < 3; row++) wantYs.push_back(static_cast<s32>(Call(MenuListRowY_routine, {list, row}).r0));
    EXPECT_EQ(ys, wantYs);
    EXPECT_NE(wantYs[0], wantYs[1]);
    fentest::MemoryWatch watch = WatchMemory();
    Call(MenuASetIndex_routine, {id, 2});
    watch.ExpectChanges(watch.AsLeftWithin({{list, object + kObjFlags}}));
    EXPECT_EQ(Peek32(list + kListCursor), 2u);
    Keys({kInA});
    EXPECT_EQ(Selected(), 30u);
    doubles.drawn.clear();
    for (int i = 0; i < 10 && State() != 9; i++) Frame();
    EXPECT_EQ(State(), 9u) << "done, the window left on screen";
    EXPECT_EQ(SlotState(id), kSlotStateShown);
    EXPECT_EQ(rows(), drawn) << "drawn again as it ends";
    EXPECT_EQ(CallChanging(MenuAIsOpen_routine, {id}, {}), 0u);
}

// The row drawing on its own: (window, x 13, the list's y of the row, the entry's text; style) for every
// entry to the terminator; only bit 1 of an attribute byte dims, and only under the attribute flag.
TEST_F(MenuATest, DrawItemsDrawsEachEntryOnItsRowInTheMenusWindow) {
    constexpr u32 kAttrs = kScratch + 0x380;
    Put8(kAttrs, 0xFD), Put8(kAttrs + 1, 0x02), Put8(kAttrs + 2, 0x83), Put8(kAttrs + 3, 0x02);
    Plant32(kParams + kParAttributes, kAttrs);
    Create(1, 1, 1, 1, 1); // slot 0 taken: the menu's id is no stray 0
    Through(WindowClearContent_routine.address, &WindowClearContent);
    Through(MenuListDrawFurniture_routine.address, &MenuListDrawFurniture);
    Through(WindowRewind_routine.address, &WindowRewind);
    for (const u32 flags : {kFlags | kFlagAttributes, kFlags}) {
        SCOPED_TRACE(flags);
        Open(MenuAOpenStrings_routine, flags);
        ASSERT_NE(id, 0u);
        const u32 list = object + kObjList, rows = Peek32(object + kEntriesF);
        std::vector<u32> ys;
        for (u32 row = 0; row < 3; row++) ys.push_back(Call(MenuListRowY_routine, {list, row}).r0);
        callLog.calls.clear();
        Call(MenuADrawItems_routine, {Slot(id)});
        const bool attrs = (flags & kFlagAttributes) != 0;
        ExpectCallsTo(TextDrawStringB_routine, {{id, 13, ys[0], rows, kRowStyle},
                                                {id, 13, ys[1], rows + 260, attrs ? kRowStyleDimmed : kRowStyle},
                                                {id, 13, ys[2], rows + 520, attrs ? kRowStyleDimmed : kRowStyle}});
        // The frame parts take the list first, then the window.
        ExpectCallsTo(WindowClearContent_routine, {{id}});
        ExpectCallsTo(MenuListDrawFurniture_routine, {{list, id}});
        ExpectCallsTo(WindowRewind_routine, {{id}, {id}}); // the frame parts' own, then the page's
        Call(MenuAClose_routine, {id});
    }
}

// The edge flags put the window's right or bottom edge at the template's x or y (bytes: 3 - 5 is 254),
// each leaving the other coordinate as it was.
TEST_F(MenuATest, ACallersHeightStaysBesideTheMeasuredWidth) {
    Open(MenuAOpenStrings_routine);
    const u32 width = Peek8(Slot(id) + kSlotWidth);
    Open(MenuAOpenStrings_routine, kFlags, Template(2, 2, 0, 3, 0, -1, 0, 0, kScratch));
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), width);
    EXPECT_EQ(Peek8(Slot(id) + kSlotHeight), 3u);
}

TEST_F(MenuATest, TheEdgeFlagsAnchorTheWindowAtItsCorner) {
    struct Case {
        u32 flags;
        u8 x, y, wantX, wantY;
    };
    for (const Case c :
         {Case{kFlagRightEdge, 20, 18, 15, 18}, Case{kFlagBottomEdge, 20, 18, 20, 14},
          Case{kFlagRightEdge | kFlagBottomEdge, 20, 18, 15, 14}, Case{kFlagRightEdge, 3, 18, 254, 18}}) {
        SCOPED_TRACE(testing::Message() << c.flags << " at " << +c.x);
        Open(MenuAOpenStrings_routine, kFlags | c.flags, Template(c.x, c.y, 5, 4, 0, -1, 0, 0, kScratch));
        EXPECT_EQ(Peek8(Slot(id) + kSlotX), c.wantX);
        EXPECT_EQ(Peek8(Slot(id) + kSlotY), c.wantY);
        EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), 5u);
        EXPECT_EQ(Peek8(Slot(id) + kSlotHeight), 4u);
        Call(MenuAClose_routine, {id});
    }
}

TEST_F(MenuATest, TheOpenersBuildTheEntriesAndTheObject) {
    OpenChanging(MenuAOpenStrings_routine, 0);
    Call(MenuAClose_routine, {id});
    OpenChanging(MenuAOpenStringsKeep_routine, 1); // the window stays after a cancel
    Call(MenuAClose_routine, {id});

    // Text ids are the descriptors' unsigned halfwords, whatever the halfword beside them holds: one past
    // 0x7FFF reaches the copy unextended, and the count ends at a zero halfword under a nonzero one.
    Plant32(kDescs, 0x5A5A8123), Plant32(kDescs + 4, 0x80000011);
    Plant32(kDescs + 8, 0xA5A50042), Plant32(kDescs + 12, 0x22);
    Plant32(kDescs + 16, 0x77770000), Plant32(kDescs + 20, 0xFFFFFFF0);
    AddRows({Row(MenuAOpenTextIds_routine.address, &MenuAOpenTextIds)});
    callLog.calls.clear();
    id = Call(MenuAOpenTextIds_routine, {Template(2, 2, 0, 0, 0, -1, 0, 0, kScratch), kFlags, kParams, kDescs}).r0;
    object = Peek32(Slot(id) + kSlotObject);
    const u32 entries = Peek32(object + kEntriesF);
    ExpectCallsTo(TextCopyByIdVeneer_routine, {{entries, 0x8123}, {entries + 260, 0x0042}});
    EXPECT_EQ(GuestText(entries), "T33059");
    EXPECT_EQ(Peek32(entries + 256), 0x80000011u);
    EXPECT_EQ(Peek32(entries + 260 + 256), 0x22u);
    EXPECT_EQ(Peek8(entries + 520), 0u) << "the terminator";
    EXPECT_EQ(Peek32(entries + 520 + 256), 0xFFFFFFF0u);
}

// With the initial flag the row starts on the last entry whose whole value word equals the params' initial
// word; none, the terminator's value or the flag clear start on row 0.
TEST_F(MenuATest, TheInitialFlagStartsOnTheLastRowWithTheInitialValue) {
    struct Case {
        u32 flags, initial, row;
    };
    const Case cases[] = {
        {kFlags | kFlagInitial, 0x14, 3},    // rows 1 and 3 hold it: the last wins
        {kFlags | kFlagInitial, 0x20014, 2}, // the upper half counts
        {kFlags | kFlagInitial, 0x10014, 0}, // row 0's own
        {kFlags | kFlagInitial, 0x30014, 0}, // none
        {kFlags | kFlagInitial, 77, 0},      // the terminator's is no row
        {kFlags, 0x14, 0},                   // the flag clear
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.initial);
        const u32 descs = Descriptors({"Alpha", "Be", "Gamma", "Delta"});
        const u32 values[] = {0x10014, 0x14, 0x20014, 0x14};
        for (u32 i = 0; i < 4; i++) Plant32(descs + 8 * i + 4, values[i]);
        Fill(kParams, kParamsSize, 0);
        Plant32(kParams + kParInitial, c.initial);
        id =
            Call(MenuAOpenStrings_routine, {Template(2, 2, 0, 0, 0, -1, 0, 0, kScratch), c.flags, kParams, descs}).r0;
        object = Peek32(Slot(id) + kSlotObject);
        EXPECT_EQ(Peek32(object + kObjParInitial), c.row) << "the object's initial word holds the row";
        EXPECT_EQ(Peek32(object + kObjList + kListCursor), c.row) << "the list starts on it";
        Call(MenuAClose_routine, {id});
    }
}

TEST_F(MenuATest, CancelsEndInTheirStatesAndGiveTheTerminatorsValue) {
    struct Case {
        const fen::Routine* opener;
        bool outside;
        u32 state, slotState;
    };
    // clang-format off
    const Case cases[] = {
        {&MenuAOpenStrings_routine, false, 8, kSlotStateHidden},
        {&MenuAOpenStringsKeep_routine, false, 9, kSlotStateShown},  // the window stays
        {&MenuAOpenStrings_routine, true, 8, kSlotStateHidden},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Open(*c.opener);
        Call(WindowShow_routine, {id, 1});
        EXPECT_EQ(Call(MenuACancel_routine, {id}).r0, 0u) << "still opening";
        Frame();
        if (c.outside) {
            EXPECT_EQ(Call(MenuACancel_routine, {id}).r0, 1u);
        } else {
            Keys({kInB});
        }
        Frame();
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Peek8(object + kCancelled), 1u);
        EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusCancelled);
        EXPECT_EQ(SlotState(id), c.slotState);
        EXPECT_EQ(Selected(), 77u);
        EXPECT_EQ(Call(MenuACancel_routine, {id}).r0, c.state == 9 ? 1u : 0u);
        Call(MenuAClose_routine, {id});
    }
    // A cancel from outside is taken while waiting for input, highlighting or just ended: the outcome
    // cancelled with no end keys, the slot's result, closing.
    Open(MenuAOpenStrings_routine);
    for (u32 state : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 0x10004u}) { // the state is the whole word
        SCOPED_TRACE(state);
        Plant32(object + kStateF, state);
        Put8(object + kStateF + 4, 0x77);
        Put8(object + kCancelled, 0x66);
        Plant32(object + 420, 0x5A5A5A5A);
        Plant32(Slot(id) + kSlotStatus, 0x12345678);
        const bool taken = state == 4 || state == 5 || state == 9;
        EXPECT_EQ(CallChanging(MenuACancel_routine, {id},
                               taken
                                   ? std::vector{fentest::At8(object + kStateF + 4, 1),
                                                 fentest::At8(object + kCancelled, 1), fentest::At32(object + 420, 0),
                                                 fentest::At32(Slot(id) + kSlotStatus, kStatusCancelled),
                                                 fentest::At32(object + kStateF, 7)}
                                   : std::vector<fentest::ChangedBytes>{}),
                  taken ? 1u : 0u);
    }
    Call(MenuAClose_routine, {id});

    // Closing from outside keeps the outcome empty.
    Open(MenuAOpenStrings_routine);
    Frame();
    Plant32(object + kStateF, 0x5A5A0004); // the closing state stored whole over stale upper bytes
    CallChanging(MenuAStartClose_routine, {id}, {fentest::At32(object + kStateF, 7)}); // the outcome stays
    Frame();
    EXPECT_EQ(State(), 8u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusChosen);
    EXPECT_EQ(Selected(), 0u);
}

TEST_F(MenuATest, NewRowsRestartTheMenuInTheSameWindow) {
    Open(MenuAOpenStrings_routine);
    Frame();
    Keys({kInDown});
    const u32 width = Peek8(Slot(id) + kSlotWidth), old = Peek32(object + kEntriesF);
    const u32 descs = Descriptors({"A much longer row", "B"}, kDescs + 0x100);
    // Values in both halves of the word, the second with its sign bit: each is copied whole.
    Plant32(descs + 4, 0x00C1000A), Plant32(descs + 12, 0x80020014), Plant32(descs + 20, 0x0003004D);
    Put8(object + kStateF + 4, 1);
    Put8(object + kCancelled, 1);
    Plant32(object + 420, 0x5A5A5A5A);     // end keys past a halfword: cleared whole
    Plant32(object + kStateF, 0x5A5A0004); // the state written whole over stale upper bytes
    Plant32(kMaskRecord + kRedrawMask, 0x00100100);
    Plant32(object + kObjFlags, Peek32(object + kObjFlags) | kFlagNoSecondArrow); // a flag past a halfword
    heapNext = kHeapBase + 0x10000; // the new rows' address differs from the old one in its high half too
    callLog.calls.clear();
    const u32 entries = heapNext, s = Slot(id), list = object + kObjList;
    fentest::MemoryWatch watch = WatchMemory();
    Call(MenuASetItems_routine, {id, descs});
    // The new entries over the allocator's fill (texts, values, the terminator), the object's outcome cleared
    // and its state back to the first drawing, the layer's redraw bit, the content rewound; the list is
    // its init's.
    std::vector<u8> image(3 * 260, 0xA5);
    const std::vector<std::string> texts = {"A much longer row", "B", ""};
    for (u32 i = 0; i < 3; i++) {
        for (u32 k = 0; k <= texts[i].size(); k++)
            image[i * 260 + k] = k < texts[i].size() ? static_cast<u8>(texts[i][k]) : 0;
        const u32 value = RecompRead32(descs + 8 * i + 4);
        for (u32 k = 0; k < 4; k++) image[i * 260 + 256 + k] = static_cast<u8>(value >> (8 * k));
    }
    watch.ExpectChanges(watch.AsLeftWithin({{list, object + kObjFlags}}) +
                        std::vector{fentest::ChangedBytes{entries, image}, fentest::At32(object + kEntriesF, entries),
                                    fentest::At32(object + kStateF, 3), fentest::At8(object + kStateF + 4, 0),
                                    fentest::At8(object + kCancelled, 0), fentest::At32(object + 420, 0),
                                    fentest::At32(kMaskRecord + kRedrawMask, 0x00100101),
                                    fentest::At32(s + kSlotSource, Peek32(s + kSlotContent)),
                                    fentest::At32(s + kSlotDest, Peek32(s + kSlotVram)),
                                    fentest::At32(s + kSlotPending, Peek32(s + kSlotContentSize))});
    ExpectCallsTo(MemAlloc_routine, {{3 * 260, kKindMemory}}); // two rows and the terminator
    ExpectCallsTo(MemFree_routine, {{old}});
    // The list is laid out in the menu's own window, in pixels.
    const u32 x = Peek8(s + kSlotX), y = Peek8(s + kSlotY), h = Peek8(s + kSlotHeight);
    EXPECT_EQ(Peek32(list + kListTop), 8 * y);
    EXPECT_EQ(Peek32(list + kListBottom), 8 * (y + h));
    EXPECT_EQ(Peek32(list + kListLeft), 8 * x);
    EXPECT_EQ(Peek32(list + kListRight), 8 * (x + width));
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), width);
    EXPECT_EQ(Peek32(object + kObjList + kListItemCount), 2u);
    EXPECT_EQ(Peek32(object + kObjList + kListCursor), 0u);
    EXPECT_EQ(Peek32(list + kListFlags) & kFlagNoSecondArrow, kFlagNoSecondArrow) << "the object's flags, whole";
    doubles.drawn.clear();
    Frame();
    EXPECT_EQ(TextsOf(id), (std::vector<std::string>{"A much longer row", "B"}));
    Keys({kInDown, kInA});
    EXPECT_EQ(Selected(), 0x80020014u);
}

// The reset: the restart state, the outcome and the end keys cleared, display-only dropped, no touched row;
// the entries, the delay, the countdown and the stay byte kept.
TEST_F(MenuATest, ResetRestartsTheMenuAndKeepsItsRows) {
    Open(MenuAOpenStrings_routine);
    Frame();
    const u32 o = object, list = o + kObjList;
    const u32 entries = Peek32(o + kEntriesF);
    PlantDistinct(o + kStateF, 436 - kStateF, 23);
    for (u32 i = 0; i < 4; i++) Plant32(list + kListBoxTop + 4 * i, 0x100 + i);
    const u32 flags = Peek32(o + kObjFlags) & ~kFlagDisplayOnly;
    Plant32(o + kObjFlags, flags | kFlagDisplayOnly);
    CallChanging(MenuAReset_routine, {id},
                 {At32(o + kStateF, 1), At8(o + kStateF + 4, 0), At8(o + kCancelled, 0), At32(o + 420, 0),
                  At32(o + kObjFlags, flags), At32(list + kListBoxTop, 0xFFFFFFFF),
                  At32(list + kListBoxBottom, 0xFFFFFFFF), At32(list + kListBoxLeft, 0xFFFFFFFF),
                  At32(list + kListBoxRight, 0xFFFFFFFF)});
    EXPECT_EQ(Peek32(o + kEntriesF), entries);
}

TEST_F(MenuATest, WithEveryWindowInUseTheMenuGivesBackWhatItTook) {
    for (u32 i = 1; i < kSlotCount; i++) ASSERT_EQ(WindowTest::Create(2, 2, 1, 1, 1), i); // slot 0 is taken
    heapNext = kHeapBase + 0x40000;
    callLog.calls.clear();
    EXPECT_EQ(Open(MenuAOpenStrings_routine), kNoFreeSlot);
    // The entries (three rows and the terminator), then the object; both given back in that order.
    ExpectCallsTo(MemAlloc_routine, {{4 * 260, kKindMemory}, {436, kKindMemory}});
    ExpectCallsTo(MemFree_routine, {{kHeapBase + 0x40000}, {kHeapBase + 0x40000 + 4 * 260 + 0x20}});
}

TEST_F(MenuATest, CreateOnTheDefaultTemplateKeepsItsRoutineAnchorsItAndInitialisesTheList) {
    // The default template's own routine word stays and its x and y are the right and bottom edges.
    constexpr u32 kOwnRoutine = 0x02191100, kRows = kScratch + 0x1000, kRect = kScratch + 0xF00;
    Template(30, 20, 0, 0, 0, -1, kOwnRoutine, 0, kTemplateAt);
    const std::vector<std::string> texts = {"Alpha", "Be", "Gamma"};
    for (u32 i = 0; i <= texts.size(); i++) {
        PlantString(kRows + 260 * i, i < texts.size() ? texts[i] : "");
        Plant32(kRows + 260 * i + 256, i == 1 ? 0x55 : 0x66); // the initial flag is clear: row 0 whatever
    }
    PlantDistinct(kParams, kParamsSize, 33);
    Plant32(kParams + kParInitial, 0x55);
    Through(MenuListInit_routine.address, &MenuListInit);
    callLog.calls.clear();
    id = Call(MenuACreate_routine, {0, kFlags, kParams, kRows}).r0;
    ASSERT_LT(id, kSlotCount);
    object = Peek32(Slot(id) + kSlotObject);
    EXPECT_EQ(Peek32(Slot(id) + kSlotRoutine), kOwnRoutine);
    EXPECT_EQ(Peek32(object + kObjRoutine), MenuAUpdate_routine.address);
    EXPECT_EQ(Peek32(object + kObjFlags), kFlags | kFlagRightEdge | kFlagBottomEdge);
    EXPECT_EQ(Peek32(object + kObjParInitial), 0u);
    EXPECT_EQ(Peek32(object + kEntriesF), kRows);
    // Width from the widest row ("Gamma", 30 px) plus 16; height from the three rows; anchored.
    const u32 w = (30 + 16 + 7) / 8, h = (3 * 14 + 7) / 8;
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), w);
    EXPECT_EQ(Peek8(Slot(id) + kSlotHeight), h);
    EXPECT_EQ(Peek8(Slot(id) + kSlotX), 30 - w);
    EXPECT_EQ(Peek8(Slot(id) + kSlotY), 20 - h);
    EXPECT_EQ(Peek8(Slot(id) + kSlotDepth), 3u) << "a menu's depth in the window list";
    // (list, flags, the object's params, the window's pixel rectangle; items, rows per page).
    const auto inits = CallsTo(MenuListInit_routine.address);
    ASSERT_EQ(inits.size(), 1u);
    const std::vector<u8> rect = Bytes(inits[0].r3, 16);
    ExpectCallsTo(MenuListInit_routine, {{object + kObjList, kFlags | kFlagRightEdge | kFlagBottomEdge,
                                          object + kObjParams, inits[0].r3, 3, 3}});
    Call(WindowGetPixelRect_routine, {id, kRect});
    EXPECT_EQ(rect, Bytes(kRect, 16));
}

} // namespace
} // namespace menu_a_test
