// Option and toggle lists driven frame by frame through the real list input
// and the window manager: starting values, value edits with their clamps and
// sounds, arrow touches, the hand-over on confirm and the drawn rows.
#include <functional>
#include <span>

#include "game/main/windows/tests/window_fixture.h"

namespace option_lists_test {
namespace {

using namespace wintest;

constexpr u32 kTemplateAt = kScratch + 0x100, kItems = kScratch + 0x200, kValueTexts = kScratch + 0x300,
              kValues = kScratch + 0x400, kParams = kScratch + 0x600, kAttributes = kScratch + 0x700,
              kOut = kScratch + 0x800, kLabels = kScratch + 0x900, kArrowTexts = kScratch + 0xA00;
constexpr u32 kFlags = kFlagConfirm | kFlagCancel | kFlagSounds | kFlagInitial | kFlagAttributes;
// Object fields of both kinds.
constexpr u32 kEntriesField = 408, kStateField = 416, kOptSize = 268;

class OptionListTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        TakeSlotZero();
        Plant32(0x0202D528, MenuOptUpdate_routine.address);
        Plant32(0x0202D52C, Template(20, 20, 0, 0, 0, -1, 0, 0, kTemplateAt));
        PlantString(kArrowTexts, "N");
        Plant32(0x0202DC38, kArrowTexts);
        Plant32(0x0202DC3C, 0x80770077); // the number's format flags
        const char* arrows[] = {"<*", "<", ">*", ">"};
        for (u32 i = 0; i < 4; i++) {
            PlantString(kArrowTexts + 0x10 * (i + 1), arrows[i]);
            Plant32(0x0202DC40 + 4 * i, kArrowTexts + 0x10 * (i + 1));
        }
        Plant32(0x0202DEE8, MenuToggleUpdate_routine.address);
        Plant32(0x0202DEEC, kTemplateAt);
        Plant32(0x0202DEF0, 7);   // "T7": off
        Plant32(0x0202DEF4, 800); // "T800": on
        Fill(kParams, kParamsSize, 0);
        Plant32(kParams + kParAttributes, kAttributes);
        Fill(kAttributes, 8, 0);
        Fill(kOut, 32, 0xEE);
    }

    // Rows: four values from a list; two of that list; 0..9; 0..2.
    u32 CreateOptions(u32 flags = kFlags, std::vector<u32> start = {3, 5, 7, 3}, u32 height = 0) {
        // Value text ids are unsigned halfwords: these have a high byte, the last its top bit.
        for (u32 i = 0; i < 5; i++) Put16(kValueTexts + 2 * i, i < 3 ? 0x301 + i : i == 3 ? 0x8304 : 0);
        struct Item {
            u32 label, count, values;
        };
        // Label ids are halfwords too: each has a high byte.
        const Item items[] = {{labelBase, 0, kValueTexts},
                              {labelBase + 1, listCap, kValueTexts},
                              {labelBase + 2, 10, 0},
                              {labelBase + 3, 3, 0},
                              {0, 0, 0}};
        for (u32 i = 0; i < 5; i++) {
            Put16(kItems + 12 * i, items[i].label);
            Plant32(kItems + 12 * i + 4, items[i].count);
            Plant32(kItems + 12 * i + 8, items[i].values);
        }
        for (u32 i = 0; i < start.size(); i++) Plant32(kValues + 4 * i, start[i]);
        const u32 tpl = Template(2, 2, 0, height, 0, -1, 0, 0, kScratch);
        const u32 entries = heapNext;
        fentest::MemoryWatch watch = WatchMemory();
        toggles = false;
        const size_t from = fentest::callLog.calls.size();
        id = Call(MenuOptCreate_routine, {tpl, flags, kParams, kItems}, {0, kValues}).r0;
        object = Peek32(Slot(id) + kSlotObject);
        // Each label into its own entry, then every value text of the two listed rows into one buffer to
        // be measured (the cap limits the values, not the measuring), ids as unsigned halfwords.
        const auto copies = CallsTo(TextCopyByIdVeneer_routine.address, from);
        EXPECT_EQ(copies.size(), 12u);
        if (copies.size() > 4) {
            const u32 buffer = copies[4].r0;
            EXPECT_TRUE(buffer + 256 <= entries || buffer >= entries + 0x10000) << std::hex << buffer;
            std::vector<fentest::ArgList> asked;
            for (u32 i = 0; i < 4; i++) asked.push_back({entries + i * kOptSize, labelBase + i});
            for (u32 row = 0; row < 2; row++)
                for (u32 text : {0x301u, 0x302u, 0x303u, 0x8304u}) asked.push_back({buffer, text});
            ExpectCallsTo(TextCopyByIdVeneer_routine, asked, from);
            // Each label measured in its entry, each listed value in the buffer it was copied to.
            std::vector<fentest::ArgList> measured;
            for (u32 i = 0; i < 4; i++) {
                measured.push_back({entries + i * kOptSize});
                if (items[i].values != 0)
                    for (u32 v = 0; v < 4; v++) measured.push_back({buffer});
            }
            ExpectCallsTo(Veneer265a8_routine, measured, from);
        }
        // Only the window's records, the entries, the object and the content buffer after them; the
        // caller's values are read, not written. (The fields themselves are checked below.)
        std::vector<fentest::ChangedBytes> rows = watch.AsLeftWithin({{kSlots, kSlots + kSlotCount * kSlotSize},
                                                                      {kEntries, kEntries + kSlotCount * kEntrySize},
                                                                      {kGlobals, kGlobals + 96},
                                                                      {entries, entries + 0x10000}});
        // Each row's label, value count and start value, and the terminator's empty label and count.
        const u32 counts[] = {4, listCap == 0 || static_cast<s32>(listCap) > 4 ? 4 : listCap, 10, 3};
        for (u32 i = 0; i < 4; i++) {
            const std::string label = "T" + std::to_string(labelBase + i);
            const u32 e = entries + i * kOptSize, v = i < start.size() ? start[i] : 0;
            const bool taken = (flags & kFlagInitial) && static_cast<s32>(v) < static_cast<s32>(counts[i]);
            rows = rows + std::vector{fentest::ChangedBytes{e, std::vector<u8>(label.begin(), label.end())},
                                      fentest::At8(e + label.size(), 0), fentest::At32(e + 256, items[i].values),
                                      fentest::At32(e + 260, counts[i]), fentest::At32(e + 264, taken ? v : 0)};
        }
        rows = rows + std::vector{fentest::At8(entries + 4 * kOptSize, 0),
                                  fentest::At32(entries + 4 * kOptSize + 256, 0),
                                  fentest::At32(entries + 4 * kOptSize + 260, 0)};
        watch.ExpectChanges(rows);
        // The entries' words and the object's own fields, each stored at its width (a flag byte stored as a
        // halfword would clear its neighbour; a word as a halfword leaves the heap's pattern above it).
        ExpectOwnFieldWidths(watch, [&](u32 a) -> u32 {
            if (a >= entries && a < entries + 5 * kOptSize) return (a - entries) % kOptSize >= 256 ? 4 : 0;
            if (a < object || a >= object + 440 || (a >= object + kObjList && a < object + kObjFlags)) return 0;
            return a == object + 420 || a == object + 421 ? 1 : 4; // the list between is its own routine's
        });
        EXPECT_EQ(object, entries + 5 * kOptSize + 0x20);
        return id;
    }
    // Every store of the creator into a field of widthOf(address) bytes is of that width; the allocator
    // model's byte fill of each new block (its 0xA5 pattern) is not the creator's.
    static void ExpectOwnFieldWidths(fentest::MemoryWatch& watch, const std::function<u32(u32)>& widthOf) {
        for (const BusStore& st : watch.Stores()) {
            const u32 width = widthOf(st.address);
            if (width != 0 && st.width != width && !(st.width == 1 && st.value == 0xA5))
                ADD_FAILURE() << "a store of " << st.width << " bytes to a field of " << width << " at 0x" << std::hex
                              << st.address << ": 0x" << st.value;
        }
    }
    // A frame of the window manager with every store into the entries' values, the object's own fields,
    // the caller's value array and the slot's status word at its field's width (a state or value word
    // stored as a halfword keeps its old upper half; a flag byte as a halfword clears its neighbour).
    void Frame() {
        if (object == 0 || nds->openWatches != 0) return WindowTest::Frame();
        fentest::MemoryWatch watch = WatchMemory();
        WindowTest::Frame();
        ExpectWindowSystemWidths(watch);
        const u32 entries = Peek32(object + kEntriesField), slot = Slot(id);
        const u32 entrySize = toggles ? 257 : kOptSize, rows = toggles ? 3 : 4, valueSize = toggles ? 1 : 4;
        ExpectOwnFieldWidths(watch, [&](u32 a) -> u32 {
            if (a >= slot + kSlotStatus && a < slot + kSlotStatus + 4) return 4;
            if (a >= kValues && a < kValues + rows * valueSize) return valueSize;
            if (a >= entries && a < entries + (rows + 1) * entrySize) {
                const u32 o = (a - entries) % entrySize;
                return toggles ? (o == 256 ? 1 : 0) : (o >= 256 ? 4 : 0);
            }
            if (a < object + 408 || a >= object + (toggles ? 948 : 440) ||
                (toggles && a >= object + 428 && a < object + 940))
                return 0;
            return a == object + 420 || a == object + 421 ? 1 : 4;
        });
    }
    u32 Entry(u32 row) { return Peek32(object + kEntriesField) + row * kOptSize; }
    s32 Value(u32 row) { return static_cast<s32>(Peek32(Entry(row) + 264)); }
    // A frame per step with its keys: the cursor row, that row's value and the last sound after it.
    struct Step {
        u32 keys, row;
        s32 value;
        u32 sound;
    };
    void PlaySteps(std::span<const Step> steps) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.keys);
            doubles.sounds.clear();
            const size_t from = fentest::callLog.calls.size();
            Keys({s.keys});
            EXPECT_EQ(Peek32(object + kObjList + kListCursor), s.row);
            EXPECT_EQ(Value(s.row), s.value);
            ASSERT_FALSE(doubles.sounds.empty());
            EXPECT_EQ(doubles.sounds.back(), s.sound);
            // Each sound the routine asks for is asked on the option list itself (the list core's
            // own cursor sounds do not come through here).
            for (const fentest::Call& asked : CallsTo(MenuListSound_routine.address, from))
                EXPECT_EQ(asked.r0, object + kObjList);
        }
    }
    void Keys(std::initializer_list<u32> frames) {
        for (u32 k : frames) {
            doubles.keys.push_back(k);
            Frame();
        }
    }
    // The centre of a row's touch box at x pixels right of the list's left edge.
    void Touch(u32 row, u32 x) {
        const u32 list = object + kObjList;
        doubles.touchFlags = 2;
        doubles.touchX = static_cast<s32>(Peek32(list + kListLeft) + x);
        doubles.touchY = static_cast<s32>(Peek32(list + kListTop) + Peek32(list + kListRow0Y) + 14 * row + 5);
    }

    u32 id = 0, object = 0;
    bool toggles = false;  // the list is a toggle list
    u32 labelBase = 0x101; // the first row's label text id
    u32 listCap = 2;       // the second row's cap on its four values
};

TEST_F(OptionListTest, CreationCountsValuesMeasuresColumnsAndTakesTheCallersValues) {
    callLog.calls.clear();
    CreateOptions();
    // The entries (four rows and the terminator), then the object, both of the window memory kind; the
    // content buffer is the window module's.
    ExpectCallsTo(MemAlloc_routine, {{5 * 268, 8}, {440, 8}, {0x1C00, 8}});
    u32 high = 0; // the measured value texts include the id with its top bit, read unsigned
    for (const fentest::Call& c : CallsTo(TextCopyByIdVeneer_routine.address)) {
        EXPECT_LE(c.r1, 0xFFFFu);
        high += c.r1 == 0x8304 ? 1 : 0;
    }
    EXPECT_GT(high, 0u);
    struct Row {
        u32 row;
        s32 count, value;
    };
    // 5 is beyond 2 values and 3 reaches the count: both start at 0.
    for (const Row r : {Row{0, 4, 3}, Row{1, 2, 0}, Row{2, 10, 7}, Row{3, 3, 0}}) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(GuestText(Entry(r.row)), "T" + std::to_string(0x101 + r.row));
        EXPECT_EQ(static_cast<s32>(Peek32(Entry(r.row) + 260)), r.count);
        EXPECT_EQ(Value(r.row), r.value);
    }
    // The caller's value is kept when below the count compared signed: -1 is.
    CreateOptions(kFlags, {3, 5, 7, 0xFFFFFFFF});
    EXPECT_EQ(Value(3), -1);
    // A cap is the smaller, signed: a negative one is the count (the helper checks it), no cap is 0.
    for (const u32 cap : {static_cast<u32>(-1), 0u, 9u}) {
        listCap = cap;
        CreateOptions();
    }
    listCap = 2;
    CreateOptions();
    EXPECT_EQ(Peek8(Entry(4)), 0u) << "terminator";
    EXPECT_EQ(Peek32(Entry(4) + 260), 0u);
    // Labels "T257".."T260" 24 pixels; values 24 pixels, raised to 48 by the numeric rows.
    EXPECT_EQ(Peek32(object + 424), 24u);
    EXPECT_EQ(Peek32(object + 428), 52u);
    EXPECT_EQ(Peek32(object + 432), 45u);
    EXPECT_EQ(Peek32(object + 436), 111u);
    EXPECT_EQ(Peek32(object + kObjFlags), kFlags | kFlagFooterA);
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), (24u + 48u + 52u + 7u) / 8u) << "label + value + 52";
    EXPECT_EQ(Peek32(Slot(id) + kSlotRoutine), MenuOptUpdate_routine.address);
    EXPECT_EQ(Peek32(object + kObjList + kListItemCount), 4u);

    // Without flag 0x20 every row starts at 0; a paged list pages by R.
    CreateOptions(kFlagConfirm | kFlagPaged);
    for (u32 row = 0; row < 4; row++) EXPECT_EQ(Value(row), 0);
    EXPECT_EQ(Peek32(object + kObjFlags) & kFlagPagesByR, kFlagPagesByR);

    // The widest label is a signed maximum: a negative width is never the widest.
    Fake(Veneer265a8_routine.address, [](u32* r) {
        const std::string text = GuestText(r[0]);
        return text == "T258" ? static_cast<u32>(-8) : static_cast<u32>(6 * text.size());
    });
    CreateOptions();
    EXPECT_EQ(Peek32(object + 424), 24u);
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), (24u + 48u + 52u + 7u) / 8u);
    // So is the widest value: a negative one before a value wider than the numeric rows' 48 leaves it widest.
    Fake(Veneer265a8_routine.address, [](u32* r) {
        const std::string text = GuestText(r[0]);
        return text == "T770" ? static_cast<u32>(-8) : text == "T33540" ? 60u : static_cast<u32>(6 * text.size());
    });
    CreateOptions();
    EXPECT_EQ(Peek32(object + 428), 64u);
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), (24u + 60u + 52u + 7u) / 8u);
}

TEST_F(OptionListTest, LeftAndRightEditTheSelectedRowWithinItsRange) {
    // The sound gate is the real one, its calls logged: each sound asked on the list core.
    Through(MenuListSound_routine.address, &MenuListSound);
    size_t soundsFrom = 0;
    CreateOptions();
    Frame(); // opens and draws
    ASSERT_EQ(Peek32(object + kStateField), 3u);
    ExpectWholeStateWord(MenuOptUpdate_routine, id, object + kStateField, 3);
    // clang-format off
    const Step steps[] = {
        {kInRight, 0, 3, kSoundRefused},          // already the last of 4
        {kInLeft, 0, 2, kSoundCursor},
        {kInDown, 1, 0, kSoundCursor},            // the cursor sound of the move
        {kInLeft, 1, 0, kSoundRefused},
        {kInRight, 1, 1, kSoundCursor},
        {kInRight, 1, 1, kSoundRefused},          // capped at 2 values
        {kInDown, 2, 7, kSoundCursor},
        {kInLeft | kInRHeld, 2, 0, kSoundCursor}, // 7 - 10 clamps at 0
        {kInRight | kInRHeld, 2, 9, kSoundCursor},// 0 + 10 clamps at 9
        {kInLeft, 2, 8, kSoundCursor},
    };
    // clang-format on
    PlaySteps(steps);
    // A row whose attribute bit 0 is set only plays the refusal.
    Put8(kAttributes + 3, 1);
    Keys({kInDown});
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    Keys({kInRight});
    EXPECT_EQ(Value(3), 0);
    EXPECT_EQ(doubles.sounds, std::vector<u32>{kSoundRefused});
    ExpectCallsTo(MenuListSound_routine, {{object + kObjList, kSoundRefused}}, soundsFrom);
    EXPECT_EQ(Peek32(kValues + 8), 7u) << "nothing handed over before a confirm";
}

// Values compare signed: a row counted -1 (its cap) cannot go right; a start of -5 cannot go left,
// goes right by one still below 0 (not clamped to the last value) and by ten to the last value.
TEST_F(OptionListTest, EditsCompareValuesAndCountsSigned) {
    listCap = static_cast<u32>(-1);
    CreateOptions(kFlags, {3, 0, 7, static_cast<u32>(-5)});
    // The values handed over whole, the negative start kept among them.
    fentest::MemoryWatch get = WatchMemory();
    Call(MenuOptValuesGet_routine, {id, kOut});
    get.ExpectChanges({fentest::At32(kOut, 3), fentest::At32(kOut + 4, 0), fentest::At32(kOut + 8, 7),
                       fentest::At32(kOut + 12, static_cast<u32>(-5))});
    Frame();
    ASSERT_EQ(Peek32(object + kStateField), 3u);
    // clang-format off
    const Step signedSteps[] = {
        {kInDown, 1, 0, kSoundCursor},
        {kInRight, 1, 0, kSoundRefused},
        {kInDown, 2, 7, kSoundCursor},
        {kInDown, 3, -5, kSoundCursor},
        {kInLeft, 3, -5, kSoundRefused},
        {kInRight, 3, -4, kSoundCursor},
        {kInRight | kInRHeld, 3, 2, kSoundCursor},
    };
    // clang-format on
    PlaySteps(signedSteps);
}

TEST_F(OptionListTest, TouchingAnArrowSelectsTheRowChangesItsValueAndHighlightsTheArrow) {
    CreateOptions();
    Frame();
    Touch(2, 111 + 5); // right arrow of row 2
    Keys({0});
    EXPECT_EQ(Peek32(object + kObjList + kListCursor), 2u);
    EXPECT_EQ(CallChanging(MenuOptCursorGet_routine, {id}, {}), 2u);
    EXPECT_EQ(Value(2), 8);
    EXPECT_EQ(Peek32(object + kObjList + kListHighlightItem), 1002u);
    // The redraw shows the highlighted right arrow on that row only.
    std::vector<std::string> arrows;
    for (const Drawn& d : doubles.drawn)
        if (d.routine == TextDrawString_routine.address) arrows.push_back(d.text);
    ASSERT_GE(arrows.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(arrows.end() - 8, arrows.end()),
              (std::vector<std::string>{"<", ">", "<", ">", "<", ">*", "<", ">"}));
    Touch(0, 45 + 2); // left arrow of row 0
    Keys({0});
    EXPECT_EQ(Peek32(object + kObjList + kListCursor), 0u);
    EXPECT_EQ(CallChanging(MenuOptCursorGet_routine, {id}, {}), 0u);
    EXPECT_EQ(Value(0), 2);
    EXPECT_EQ(Peek32(object + kObjList + kListHighlightItem), 0u);
}

TEST_F(OptionListTest, RowsDrawLabelCentredValueAndArrowsByTheirAttributes) {
    Put8(kAttributes + 1, 2); // dimmed
    Put8(kAttributes + 2, 1); // no arrows
    CreateOptions();
    Through(WindowRewind_routine.address, &WindowRewind);
    Through(MenuListDrawFurniture_routine.address, &MenuListDrawFurniture);
    callLog.calls.clear();
    Frame();
    // The clear's rewind, then the content goes up whole once the rows are drawn.
    ExpectCallsTo(WindowRewind_routine, {{id}, {id}});
    ExpectCallsTo(MenuListDrawFurniture_routine, {{object + kObjList, id}}); // (the list, its own window)
    std::vector<Drawn> rows;
    for (const Drawn& d : doubles.drawn)
        if (d.routine == TextDrawStringB_routine.address) rows.push_back(d);
    ASSERT_EQ(rows.size(), 8u);
    const u32 list = object + kObjList;
    for (u32 row = 0; row < 4; row++) {
        SCOPED_TRACE(row);
        const Drawn &label = rows[2 * row], &value = rows[2 * row + 1];
        const s32 y = static_cast<s32>(Peek32(list + kListRow0Y) + 14 * row);
        EXPECT_EQ(label.text, "T" + std::to_string(0x101 + row));
        EXPECT_EQ(label.x, 13);
        EXPECT_EQ(label.y, y);
        EXPECT_EQ(label.style, row == 1 ? 66u : 68u);
        EXPECT_EQ(value.style, label.style);
        EXPECT_EQ(value.y, y);
        // Centred in the 52-pixel value column after the left arrow, halved toward zero.
        const s32 w = 6 * static_cast<s32>(value.text.size());
        EXPECT_EQ(value.x, (52 - w) / 2 + 45 + 14);
    }
    EXPECT_EQ(rows[1].text, "T33540"); // 0x8304
    EXPECT_EQ(rows[3].text, "T769");
    EXPECT_EQ(rows[5].text.rfind("N7/", 0), 0u) << rows[5].text;
    // The numbers, rows 2 and 3: (buffer, its size, format, flags; the parameter block in the frame).
    const std::vector<fentest::Call> tags = CallsTo(TextTagFormat_routine.address);
    ASSERT_EQ(tags.size(), 2u);
    const u32 buffer = tags[0].r0;
    for (const fentest::Call& t : tags) {
        EXPECT_EQ((std::vector<u32>{t.r0, t.r1, t.r2, t.r3}),
                  (std::vector<u32>{buffer, 256, kArrowTexts, 0x80770077}));
        EXPECT_GT(t.stack[0], t.sp);
        EXPECT_TRUE(t.stack[0] + 4 <= buffer || t.stack[0] >= buffer + 256) << "the block apart from the buffer";
    }
    // The listed rows' values copied into the same buffer, their text ids unsigned.
    ExpectCallsTo(TextCopyByIdVeneer_routine, {{buffer, 0x8304}, {buffer, 0x301}});
    // The block right below the buffer; every row's value measured where it was made.
    const u32 block = buffer - text::kParamBlockSize;
    ExpectCallsTo(TextTagFormat_routine,
                  {{buffer, 256, kArrowTexts, 0x80770077, block}, {buffer, 256, kArrowTexts, 0x80770077, block}});
    ExpectCallsTo(Veneer265a8_routine, {{buffer}, {buffer}, {buffer}, {buffer}});
    // Both arrows of each row on its own y (row 2 hides its arrows), left then right.
    std::vector<s32> arrowYs;
    std::vector<std::string> arrowTexts;
    for (const Drawn& d : doubles.drawn)
        if (d.routine == TextDrawString_routine.address) {
            arrowYs.push_back(d.y);
            arrowTexts.push_back(d.text);
            EXPECT_EQ(d.x, d.text == "<" ? 45 : 111);
        }
    const s32 y0 = static_cast<s32>(Peek32(list + kListRow0Y));
    EXPECT_EQ(arrowYs, (std::vector<s32>{y0, y0, y0 + 14, y0 + 14, y0 + 42, y0 + 42}));
    EXPECT_EQ(arrowTexts, (std::vector<std::string>{"<", ">", "<", ">", "<", ">"}));
}

// The option rows' drawing on its own: bit 0 of an attribute hides the arrows, bit 1 dims; the right arrow
// is highlighted when the highlight item is the row's index + 1000; a value wider than its column is
// centred halving toward zero.
TEST_F(OptionListTest, DrawHidesArrowsByBitZeroAndCentresWideValuesTowardZero) {
    Put8(kAttributes, 0xFD), Put8(kAttributes + 1, 0x82), Put8(kAttributes + 2, 0x01), Put8(kAttributes + 3, 0);
    Create(1, 1, 1, 1, 1); // slot 0 taken: the list's id is no stray 0
    CreateOptions();
    ASSERT_NE(id, 0u);
    const u32 list = object + kObjList, entries = Peek32(object + kEntriesField);
    Plant32(list + kListHighlightItem, 1001);
    std::vector<u32> ys;
    for (u32 row = 0; row < 4; row++) ys.push_back(Call(MenuListRowY_routine, {list, row}).r0);
    // The columns are s32 words: a value column narrower than every value (odd negative halves), then
    // columns past a halfword and a left arrow left of the window.
    struct Columns {
        s32 width, left, right;
    };
    const Columns columns[] = {{5, static_cast<s32>(Peek32(object + 432)), static_cast<s32>(Peek32(object + 436))},
                               {0x12345, -0x90, 0x10071}};
    for (const Columns& c : columns) {
        SCOPED_TRACE(c.width);
        Plant32(object + 428, static_cast<u32>(c.width));
        Plant32(object + 432, static_cast<u32>(c.left));
        Plant32(object + 436, static_cast<u32>(c.right));
        const u32 left = static_cast<u32>(c.left), right = static_cast<u32>(c.right);
        fentest::callLog.calls.clear();
        doubles.drawn.clear();
        Call(MenuOptDraw_routine, {Slot(id)});
        const auto b = CallsTo(TextDrawStringB_routine.address);
        ASSERT_EQ(b.size(), 8u);
        std::vector<ArgList> want;
        for (u32 row = 0; row < 4; row++) {
            const u32 style = row == 1 ? kRowStyleDimmed : kRowStyle;
            want.push_back({id, 13, ys[row], entries + kOptSize * row, style});
            want.push_back({id, b[2 * row + 1].r1, ys[row], b[1].r3, style}); // x below; one buffer for every value
        }
        ExpectCallsTo(TextDrawStringB_routine, want);
        std::vector<s32> valueXs, wantXs;
        for (const Drawn& d : doubles.drawn)
            if (d.routine == TextDrawStringB_routine.address && d.x != 13) {
                valueXs.push_back(d.x);
                wantXs.push_back((c.width - 6 * static_cast<s32>(d.text.size())) / 2 + c.left + 14);
            }
        EXPECT_EQ(valueXs, wantXs);
        // (window, x, y, arrow text): rows 1 and 3 only; row 1's right arrow highlighted.
        ExpectCallsTo(TextDrawString_routine, {{id, left, ys[1], kArrowTexts + 0x20},
                                               {id, right, ys[1], kArrowTexts + 0x30},
                                               {id, left, ys[3], kArrowTexts + 0x20},
                                               {id, right, ys[3], kArrowTexts + 0x40}});
    }
}

TEST_F(OptionListTest, AConfirmHandsTheValuesOverAndBCancelsWithout) {
    // A footer control touched (x from the list's right edge; 0: none) acts as its key.
    struct Case {
        u32 flags, key, touchX;
        bool confirmed;
        u32 status, finalState, slotState;
    };
    constexpr u32 kFooter = kFlags | kFlagFooter | kFlagFooterA;
    // clang-format off
    const Case cases[] = {
        {kFlags, kInA, 0, true, kStatusChosen, 6, kSlotStateHidden},
        {kFlags, kInB, 0, false, kStatusCancelled, 6, kSlotStateHidden},
        {kFlags | kFlagStayOnChoice, kInA, 0, true, kStatusChosen, 7, kSlotStateShown},
        {kFlags | kFlagStayOnChoice, kInB, 0, false, kStatusCancelled, 6, kSlotStateHidden},
        {kFooter, 0, 8, false, kStatusCancelled, 6, kSlotStateHidden},   // B: right - 14 .. right - 3
        {kFooter, 0, 26, true, kStatusChosen, 6, kSlotStateHidden},      // A: right - 32 .. right - 21
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        SCOPED_TRACE(c.key);
        SCOPED_TRACE(c.touchX);
        Fill(kOut, 32, 0xEE);
        CreateOptions(c.flags, {3, 1, 7, 2, 0xEEEEEEEE});
        Call(WindowShow_routine, {id, 1});
        Frame();
        Keys({kInLeft});
        EXPECT_EQ(CallChanging(MenuOptIsChoosing_routine, {id}, {}), 1u);
        if (c.touchX != 0) {
            const u32 list = object + kObjList;
            doubles.touchFlags = 2;
            doubles.touchX = static_cast<s32>(Peek32(list + kListRight) - c.touchX);
            doubles.touchY = static_cast<s32>(Peek32(list + kListBottom) - 8);
        }
        Keys({c.key});
        // A touched control's highlight holds the close back for its frames.
        for (int i = 0; c.touchX != 0 && i < 6; i++) {
            EXPECT_EQ(Peek32(object + kStateField), 4u) << i;
            Frame();
        }
        EXPECT_EQ(CallChanging(MenuOptIsChoosing_routine, {id}, {}), 0u);
        EXPECT_EQ(Call(MenuOptConfirmed_routine, {id}).r0, c.confirmed ? 1u : 0u);
        EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), c.status);
        const std::vector<u32> edited = {2, 1, 7, 2}, before = {3, 1, 7, 2};
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek32(kValues + 4 * i), c.confirmed ? edited[i] : before[i]);
        EXPECT_EQ(Peek32(kValues + 16), 0xEEEEEEEEu) << "nothing past the last row";
        Frame();
        EXPECT_EQ(Peek32(object + kStateField), c.finalState);
        EXPECT_EQ(Call(MenuOptIsOpen_routine, {id}).r0, 0u);
        EXPECT_EQ(SlotState(id), c.slotState);
        // The four rows' values, the queries before it storing nothing.
        fentest::MemoryWatch get = WatchMemory();
        EXPECT_EQ(Call(MenuOptIsOpen_routine, {id}).r0, 0u);
        EXPECT_EQ(Call(MenuOptConfirmed_routine, {id}).r0, c.confirmed ? 1u : 0u);
        Call(MenuOptValuesGet_routine, {id, kOut});
        get.ExpectChanges({fentest::At32(kOut, edited[0]), fentest::At32(kOut + 4, edited[1]),
                           fentest::At32(kOut + 8, edited[2]), fentest::At32(kOut + 12, edited[3])});
        const u32 entries = Peek32(object + kEntriesField), content = Peek32(Slot(id) + kSlotContent);
        callLog.calls.clear();
        CallWithinWindows(MenuOptClose_routine, {id});
        const auto freed = CallsTo(MemFree_routine.address);
        ASSERT_GE(freed.size(), 2u);
        EXPECT_EQ(freed[0].r0, entries);
        EXPECT_EQ(freed[1].r0, object);
        ExpectCallsTo(MemFree_routine, {{entries}, {object}, {content}});
        EXPECT_EQ(SlotState(id), kSlotStateFree);
    }
}

TEST_F(OptionListTest, ADisplayOnlyListFinishesWithItsFirstDraw) {
    CreateOptions(kFlags | kFlagDisplayOnly);
    EXPECT_EQ(CallChanging(MenuOptIsChoosing_routine, {id}, {}), 1u);
    Frame();
    EXPECT_EQ(CallChanging(MenuOptIsChoosing_routine, {id}, {}), 0u);
    EXPECT_EQ(Call(MenuOptIsOpen_routine, {id}).r0, 0u);
    EXPECT_EQ(Call(MenuOptConfirmed_routine, {id}).r0, 1u);
    EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), kStatusChosen);
    Keys({kInLeft, kInA});
    EXPECT_EQ(Value(0), 3) << "no input";
    EXPECT_EQ(Peek32(kValues), 3u);
}

class ToggleListTest : public OptionListTest {
protected:
    u32 CreateToggles(u32 flags = kFlags, u32 height = 0) {
        for (u32 i = 0; i < 4; i++) Put16(kLabels + 2 * i, i < 3 ? labelBase + i : 0); // ids with a high byte
        Put8(kValues, 0);
        Put8(kValues + 1, 5);
        Put8(kValues + 2, 0);
        Put8(kValues + 3, 0xEE);
        const u32 tpl = Template(2, 2, 0, height, 0, -1, 0, 0, kScratch);
        const u32 entries = heapNext;
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        toggles = true;
        id = Call(MenuToggleCreate_routine, {tpl, flags, kParams, kLabels}, {3, kValues}).r0;
        object = Peek32(Slot(id) + kSlotObject);
        // The rows with their terminator, the object, the window's content: all of kind 8.
        ExpectCallsTo(MemAlloc_routine, {{4 * 257, 8}, {948, 8}, {Peek32(Slot(id) + kSlotContentSize), 8}});
        // Each label into its own row, then the off and on texts into the object by their pool ids.
        ExpectCallsTo(TextCopyByIdVeneer_routine, {{entries, labelBase},
                                                   {entries + 257, labelBase + 1},
                                                   {entries + 2 * 257, labelBase + 2},
                                                   {object + 428, 7},
                                                   {object + 684, 800}});
        // Each label measured in its row, then the off and on texts where they were copied.
        ExpectCallsTo(Veneer265a8_routine,
                      {{entries}, {entries + 257}, {entries + 2 * 257}, {object + 428}, {object + 684}});
        // Each row's label and its state (the caller's byte with the initial flag, else 0), the empty
        // terminator; the caller's bytes are read, not written; nothing outside the window's records and
        // the new blocks. (The object's fields are checked by the tests.)
        std::vector<fentest::ChangedBytes> rows = watch.AsLeftWithin({{kSlots, kSlots + kSlotCount * kSlotSize},
                                                                      {kEntries, kEntries + kSlotCount * kEntrySize},
                                                                      {kGlobals, kGlobals + 96},
                                                                      {entries, kHeapBase + 0x10000}});
        const u8 states[] = {0, 5, 0};
        for (u32 i = 0; i < 3; i++) {
            const std::string label = "T" + std::to_string(labelBase + i);
            const u32 e = entries + i * 257;
            rows = rows + std::vector{fentest::ChangedBytes{e, std::vector<u8>(label.begin(), label.end())},
                                      fentest::At8(e + label.size(), 0),
                                      fentest::At8(e + 256, (flags & kFlagInitial) ? states[i] : 0)};
        }
        rows = rows + std::vector{fentest::At8(entries + 3 * 257, 0), fentest::At8(entries + 3 * 257 + 256, 0)};
        watch.ExpectChanges(rows);
        // The state bytes and the object's own fields at their widths (the texts are the copy routine's).
        ExpectOwnFieldWidths(watch, [&](u32 a) -> u32 {
            if (a >= entries && a < entries + 4 * 257) return (a - entries) % 257 == 256 ? 1 : 0;
            if ((a >= object && a < object + kObjList) || (a >= object + kObjFlags && a < object + 428) ||
                (a >= object + 940 && a < object + 948))
                return a == object + 420 || a == object + 421 ? 1 : 4;
            return 0;
        });
        return id;
    }
    u32 State(u32 row) { return Peek8(Peek32(object + kEntriesField) + row * 257 + 256); }
};

TEST_F(ToggleListTest, ACallersHeightStaysBesideTheMeasuredWidth) {
    for (bool toggles : {false, true}) {
        SCOPED_TRACE(toggles);
        toggles ? CreateToggles() : CreateOptions();
        const u32 width = Peek8(Slot(id) + kSlotWidth);
        toggles ? CreateToggles(kFlags, 3) : CreateOptions(kFlags, {3, 5, 7, 3}, 3);
        EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), width);
        EXPECT_EQ(Peek8(Slot(id) + kSlotHeight), 3u);
    }
}

// Label text ids are unsigned halfwords: one past a signed halfword is copied by its own id.
TEST_F(ToggleListTest, LabelIdsWithTheirTopBitAreCopiedUnsigned) {
    labelBase = 0x8101;
    for (bool toggles : {false, true}) {
        SCOPED_TRACE(toggles);
        callLog.calls.clear();
        toggles ? CreateToggles() : CreateOptions();
        std::vector<u32> labels;
        for (const fentest::Call& c : CallsTo(TextCopyByIdVeneer_routine.address))
            if ((c.r1 & 0xFF00) == 0x8100) labels.push_back(c.r1);
        const std::vector<u32> ids =
            toggles ? std::vector<u32>{0x8101, 0x8102, 0x8103} : std::vector<u32>{0x8101, 0x8102, 0x8103, 0x8104};
        EXPECT_EQ(labels, ids);
    }
}

// As in the option list, a negative label width is never the widest: the column and the window keep
// the widest real label.
TEST_F(ToggleListTest, TheWidestLabelIsASignedMaximum) {
    CreateToggles();
    const u32 width = Peek8(Slot(id) + kSlotWidth);
    Fake(Veneer265a8_routine.address, [](u32* r) {
        const std::string text = GuestText(r[0]);
        return text == "T258" ? static_cast<u32>(-8) : static_cast<u32>(6 * text.size());
    });
    CreateToggles();
    EXPECT_EQ(Peek32(object + 424), 24u);
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), width);
}

// With every window in use both kinds give back the rows and the object, the rows first, and hand the
// window module's -2 on; no list is set up.
TEST_F(ToggleListTest, WithEveryWindowInUseTheListGivesBackWhatItTook) {
    for (u32 i = 1; i < kSlotCount; i++) ASSERT_EQ(WindowTest::Create(2, 2, 1, 1, 1), i); // slot 0 is taken
    Put16(kItems, labelBase), Plant32(kItems + 4, 3), Plant32(kItems + 8, 0), Put16(kItems + 12, 0);
    Put16(kLabels, labelBase), Put16(kLabels + 2, 0);
    Plant32(kValues, 1);
    struct Case {
        fen::Routine create;
        u32 items, entrySize, objectSize;
    };
    const Case cases[] = {{MenuOptCreate_routine, kItems, kOptSize, 440},
                          {MenuToggleCreate_routine, kLabels, 257, 948}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectSize);
        const u32 entries = heapNext, objectAt = entries + ((2 * c.entrySize + 3) & ~3u) + 0x20; // the heap's words
        callLog.calls.clear();
        EXPECT_EQ(
            Call(c.create, {Template(2, 2, 0, 0, 0, -1, 0, 0, kScratch), kFlags, kParams, c.items}, {0, kValues}).r0,
            kNoFreeSlot);
        ExpectCallsTo(MemAlloc_routine, {{2 * c.entrySize, 8}, {c.objectSize, 8}});
        ExpectCallsTo(MemFree_routine, {{entries}, {objectAt}});
        EXPECT_TRUE(CallsTo(MenuListInit_routine.address).empty());
    }
}

TEST_F(ToggleListTest, XSelectAndTouchFlipRowsAndAConfirmWritesTheBytes) {
    // The sound gate is the real one, its calls logged: each sound asked on the list core.
    Through(MenuListSound_routine.address, &MenuListSound);
    size_t soundsFrom = 0;
    Put8(kAttributes + 2, 1); // row 2 cannot be flipped or confirmed
    CreateToggles();
    EXPECT_EQ(Peek32(object + 424), 24u);
    EXPECT_EQ(GuestText(object + 428), "T7");
    EXPECT_EQ(GuestText(object + 684), "T800");
    EXPECT_EQ(Peek32(object + 940), 12u);
    EXPECT_EQ(Peek32(object + 944), 24u);
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), (24u + 64u + 7u) / 8u);
    EXPECT_EQ(State(0), 0u);
    EXPECT_EQ(State(1), 5u);
    Frame();
    ASSERT_EQ(Peek32(object + kStateField), 3u);
    ExpectWholeStateWord(MenuToggleUpdate_routine, id, object + kStateField, 3);
    struct Step {
        u32 keys, touchRow, row, state, sound;
    };
    // clang-format off
    const Step steps[] = {
        {kInX, 9, 0, 1, kSoundCursor},
        {kInDown, 9, 1, 5, kSoundCursor},
        {kInSelect, 9, 1, 0, kSoundCursor},
        {0, 1, 1, 1, kSoundCursor},          // a touched row acts as X
        {0, 0, 0, 0, kSoundCursor},          // on another row: the cursor moves there first
        {kInX, 9, 0, 1, kSoundCursor},
        {kInDown, 9, 1, 1, kSoundCursor},
        {kInDown, 9, 2, 0, kSoundCursor},
        {kInX, 9, 2, 0, kSoundRefused},
    };
    // clang-format on
    Through(MenuListTouchRow_routine.address, &MenuListTouchRow); // the real row pick, its calls logged
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keys);
        doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
        if (s.touchRow != 9) Touch(s.touchRow, 40);
        const size_t from = callLog.calls.size();
        Keys({s.keys});
        // A frame without keys asks for a touched row: (list, the frame's snapshot, a touch that landed (2),
        // x0 0; x1 0, highlight on).
        const auto touched = CallsTo(MenuListTouchRow_routine.address, from);
        if (s.keys == 0) {
            ASSERT_EQ(touched.size(), 1u);
            EXPECT_TRUE(touched[0].r1 >= touched[0].sp && touched[0].r1 < touched[0].sp + 0x100) << "in the frame";
            ExpectCallsTo(MenuListTouchRow_routine, {{object + kObjList, touched[0].r1, 2, 0, 0, 1}}, from);
        } else {
            EXPECT_TRUE(touched.empty());
        }
        EXPECT_EQ(Peek32(object + kObjList + kListCursor), s.row);
        EXPECT_EQ(State(s.row), s.state);
        ASSERT_FALSE(doubles.sounds.empty());
        EXPECT_EQ(doubles.sounds.back(), s.sound);
        const auto gate = CallsTo(MenuListSound_routine.address, soundsFrom);
        ASSERT_FALSE(gate.empty());
        EXPECT_EQ((std::vector<u32>{gate.back().r0, gate.back().r1}), (std::vector<u32>{object + kObjList, s.sound}));
    }
    // A on the locked row is refused silently; on another row it confirms.
    doubles.sounds.clear(), soundsFrom = fentest::callLog.calls.size();
    Keys({kInA});
    EXPECT_TRUE(doubles.sounds.empty());
    ExpectCallsTo(MenuListSound_routine, {}, soundsFrom);
    EXPECT_EQ(Call(MenuOptIsChoosing_at_0202DF44_routine, {id}).r0, 1u);
    EXPECT_EQ(Peek8(kValues), 0u);
    soundsFrom = fentest::callLog.calls.size();
    Keys({kInUp, kInA});
    // The move's sound on the list, then the confirm's (0).
    ExpectCallsTo(MenuListSound_routine, {{object + kObjList, kSoundCursor}, {object + kObjList, 0}}, soundsFrom);
    EXPECT_EQ(Call(MenuOptConfirmed_at_0202DF64_routine, {id}).r0, 1u);
    EXPECT_EQ(Bytes(kValues, 4), (std::vector<u8>{1, 1, 0, 0xEE}));
    for (int i = 0; i < 8; i++) Frame(); // the touch highlight runs out first
    EXPECT_EQ(Call(MenuOptIsOpen_at_0202DF24_routine, {id}).r0, 0u);
    const u32 entries = Peek32(object + kEntriesField), content = Peek32(Slot(id) + kSlotContent);
    callLog.calls.clear();
    CallWithinWindows(MenuToggleClose_routine, {id});
    // The rows first, then the object, then the window's closing gives back its content.
    ExpectCallsTo(MemFree_routine, {{entries}, {object}, {content}});
    EXPECT_EQ(SlotState(id), kSlotStateFree);
}

// The footer's controls act as their keys: B cancels with the bytes untouched, A
// writes the flipped rows, each once its touch highlight has run.
TEST_F(ToggleListTest, FooterControlsCancelOrConfirm) {
    struct Case {
        u32 touchX; // from the list's right edge
        u32 confirmed;
        std::vector<u8> bytes;
    };
    for (const Case& c : {Case{8, 0, {0, 5, 0, 0xEE}}, Case{26, 1, {1, 5, 0, 0xEE}}}) {
        SCOPED_TRACE(c.touchX);
        CreateToggles(kFlags | kFlagFooter | kFlagFooterA);
        Frame();
        Keys({kInX}); // row 0 on, not yet written
        const u32 list = object + kObjList;
        doubles.touchFlags = 2;
        doubles.touchX = static_cast<s32>(Peek32(list + kListRight) - c.touchX);
        doubles.touchY = static_cast<s32>(Peek32(list + kListBottom) - 8);
        Keys({0});
        doubles.touchFlags = 0;
        EXPECT_EQ(Call(MenuOptIsChoosing_at_0202DF44_routine, {id}).r0, 0u);
        EXPECT_EQ(Call(MenuOptConfirmed_at_0202DF64_routine, {id}).r0, c.confirmed);
        EXPECT_EQ(Peek32(Slot(id) + kSlotStatus), c.confirmed ? kStatusChosen : kStatusCancelled);
        EXPECT_EQ(Bytes(kValues, 4), c.bytes);
        for (int i = 0; i < 8; i++) Frame();
        EXPECT_EQ(Call(MenuOptIsOpen_at_0202DF24_routine, {id}).r0, 0u);
        CallWithinWindows(MenuToggleClose_routine, {id});
    }
}

// The toggle rows' drawing on its own: (window, x, y, text; style) for each label and state text; only
// bit 1 of an attribute byte dims; a state text wider than its column is centred halving toward zero.
TEST_F(ToggleListTest, DrawCentresStateTextsWiderThanTheColumnTowardZero) {
    Put8(kAttributes, 0x01), Put8(kAttributes + 1, 0xFD), Put8(kAttributes + 2, 0x82);
    Create(1, 1, 1, 1, 1); // slot 0 taken: the list's id is no stray 0
    CreateToggles();
    ASSERT_NE(id, 0u);
    const u32 list = object + kObjList, labels = Peek32(object + kEntriesField);
    std::vector<u32> ys;
    for (u32 row = 0; row < 3; row++) ys.push_back(Call(MenuListRowY_routine, {list, row}).r0);
    // The widths are s32 words: (label, off, on) with halves -3 and 0, then past a halfword and negative.
    struct Widths {
        s32 label, off, on, offHalf, onHalf;
    };
    const Widths widths[] = {{static_cast<s32>(Peek32(object + 424)), 55, 49, -3, 0},
                             {0x10018, 0x10037, -0x10031, -0x8003, 0x8030}};
    for (const Widths& w : widths) {
        SCOPED_TRACE(w.label);
        Plant32(object + 424, static_cast<u32>(w.label));
        Plant32(object + 940, static_cast<u32>(w.off));
        Plant32(object + 944, static_cast<u32>(w.on));
        const u32 x = static_cast<u32>(w.label + 13);
        fentest::callLog.calls.clear();
        Call(MenuToggleDraw_routine, {Slot(id)});
        ExpectCallsTo(TextDrawStringB_routine, {{id, 13, ys[0], labels, kRowStyle},
                                                {id, x + w.offHalf, ys[0], object + 428, kRowStyle},
                                                {id, 13, ys[1], labels + 257, kRowStyle},
                                                {id, x + w.onHalf, ys[1], object + 684, kRowStyle},
                                                {id, 13, ys[2], labels + 514, kRowStyleDimmed},
                                                {id, x + w.offHalf, ys[2], object + 428, kRowStyleDimmed}});
    }
}

TEST_F(ToggleListTest, RowsShowOnOrOffCentredInTheStateColumn) {
    Put8(kAttributes + 1, 2);
    CreateToggles();
    Through(WindowClearContent_routine.address, &WindowClearContent);
    fentest::callLog.calls.clear();
    Frame();
    ExpectCallsTo(WindowClearContent_routine, {{id}}); // (slot id): the menu's own window
    std::vector<Drawn> rows;
    for (const Drawn& d : doubles.drawn)
        if (d.routine == TextDrawStringB_routine.address) rows.push_back(d);
    ASSERT_EQ(rows.size(), 6u);
    for (const Drawn& d : rows) EXPECT_EQ(d.window, id) << d.text; // labels and states in the menu's window
    // Off "T7" (12 px) at 24 + 13 + 18, on "T800" (24 px) at 24 + 13 + 12.
    EXPECT_EQ(rows[1].text, "T7");
    EXPECT_EQ(rows[1].x, 55);
    EXPECT_EQ(rows[3].text, "T800");
    EXPECT_EQ(rows[3].x, 49);
    EXPECT_EQ(rows[3].style, 66u);
    EXPECT_EQ(rows[2].style, 66u);
    EXPECT_EQ(rows[5].style, 68u);
    EXPECT_EQ(rows[3].y, rows[2].y);
}

} // namespace
} // namespace option_lists_test
