// The character-entry dialog: opening by mode, driven by buttons and by the
// stylus to a result, the close sequence, and the touch hit test.
#include "game/main/dialogs/char_entry/tests/keyboard_fixture.h"

namespace char_entry_dialog_test {
namespace {

using namespace keyboardtest;

constexpr u32 kNone = dialogs::kNone;
constexpr u32 kTemplateA = 0x02107050, kTemplateC = 0x02107000, kFieldValue = 0x02107010, kThirdTemplate = 0x02107020,
              kValueC = 0x02107030, kValueB = 0x02107040, kKeysTemplate = 0x02107060, kKeysValue = 0x02107070;

// The update pushes r4-r8 and lr and takes 56 bytes of locals below them.
constexpr u32 kUpdateFrame = 24 + 56;

class CharEntryTest : public KeyboardTest {
protected:
    // The width of the work object's field at an offset.
    static u32 FieldWidth(u32 at) {
        if ((at >= 4 && at < 8) || (at >= 12 && at < 16) || (at >= 248 && at < 252) || (at >= 308 && at < 312))
            return 4;
        if ((at >= 8 && at < 10) || (at >= 32 && at < 248) || (at >= 422 && at < 424)) return 2;
        return 1;
    }
};

TEST_F(CharEntryTest, OpeningSetsTheModeTable) {
    struct Case {
        u32 mode, flag; // any non-zero flag stores 1
        u32 key, max, restricted, layout, title;
        std::vector<std::pair<u32, u32>> windows; // (template, value) in order
    } cases[] = {
        {0, 0, 6, 10, 0, 0, 280, {{kTemplateA, kFieldValue}, {kThirdTemplate, kValueB}, {kKeysTemplate, kKeysValue}}},
        {3, 1, 6, 10, 0, 0, 283, {{kTemplateA, kFieldValue}, {kKeysTemplate, kKeysValue}}},
        {4, 0, 6, 1, 0, 0, 284, {{kTemplateA, kFieldValue}, {kKeysTemplate, kKeysValue}}},
        {5, 0, 9, 54, 1, 2, 285, {{kTemplateC, kFieldValue}, {kThirdTemplate, kValueC}, {kKeysTemplate, kKeysValue}}},
        {6, 0, 9, 34, 1, 2, 286, {{kTemplateC, kFieldValue}, {kThirdTemplate, kValueC}, {kKeysTemplate, kKeysValue}}},
        {7, 0, 6, 54, 0, 0, 287, {{kTemplateC, kFieldValue}, {kThirdTemplate, kValueB}, {kKeysTemplate, kKeysValue}}},
        {8, 0x80000000, 6, 54, 1, 3, 287, {{kTemplateC, kFieldValue}, {kKeysTemplate, kKeysValue}}},
        {9, 0, 6, 1, 0, 4, 284, {{kTemplateA, kFieldValue}, {kKeysTemplate, kKeysValue}}},
        {10,
         0,
         6,
         10,
         0,
         0,
         281,
         {{kTemplateA, kFieldValue}, {kThirdTemplate, kValueB}, {kKeysTemplate, kKeysValue}}},
        {0x10B,
         0,
         6,
         10,
         0,
         0,
         291,
         {{kTemplateA, kFieldValue}, {kThirdTemplate, kValueB}, {kKeysTemplate, kKeysValue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ClearCalls();
        nextWindow = kTextWindow;
        fentest::MemoryWatch watch = WatchMemory();
        const u32 w = Open(c.mode, "", c.flag);
        ASSERT_EQ(Allocations(), (std::vector<std::pair<u32, u32>>{{488, 8}}));
        // Each window opened with (template, value), in order, and no other.
        std::vector<fentest::ArgList> windows;
        for (const auto& [tpl, value] : c.windows) windows.push_back({tpl, value});
        ExpectCallsTo(WinKindHOpen_routine, windows);
        const u32 count = static_cast<u32>(c.windows.size());
        // The whole block is zeroed first: every field the mode leaves at 0 shows as 0 over the
        // allocator's fill, the empty text measures one position 8 wide.
        watch.ExpectChanges(
            {fentest::At32(kGlobals, w), fentest::ZerosAt(w, 488), fentest::At8(w + 0, kTextWindow & 0xFF),
             fentest::At8(w + 1, (kTextWindow + count - 1) & 0xFF),
             fentest::At8(w + 2, count == 3 ? (kTextWindow + 1) & 0xFF : 0xFE),
             fentest::At32(w + 12, c.mode == 10 ? 1 : c.mode & 0xFF), fentest::At8(w + 16, c.restricted),
             fentest::At8(w + 17, c.flag != 0), fentest::At8(w + 18, c.flag != 0), fentest::At8(w + 22, c.layout),
             fentest::At8(w + 23, c.layout), fentest::At8(w + 24, c.key), fentest::At8(w + 27, c.max),
             fentest::At16(w + 140, 8), fentest::At32(w + 248, w + 252), fentest::At32(w + 308, w + 312),
             fentest::At16(w + 422, c.title)});
        // Over the zeroed block a store too wide leaves the same bytes: after the zeroing, every
        // store into the block has its field's width and starts at the field.
        std::vector<bool> zeroed(488);
        u32 left = 488;
        for (const BusStore& st : watch.Stores()) {
            if (st.address < w || st.address >= w + 488) continue;
            const u32 at = st.address - w;
            if (left != 0) {
                for (u32 i = at; i < at + st.width && i < 488; i++)
                    if (!zeroed[i]) zeroed[i] = true, left--;
                continue;
            }
            const u32 width = FieldWidth(at);
            EXPECT_EQ(st.width, width) << "+" << at;
            EXPECT_EQ(at % width, 0u) << "+" << at;
        }
        EXPECT_EQ(left, 0u);
    }
}

// The opening over the allocator's fill (its zeroing a double): every field the opening sets shows, the zeros and
// a halfword's upper byte too; the bytes it never sets keep the fill.
TEST_F(CharEntryTest, OpeningOverTheFillStoresEveryField) {
    Stub(MemZero8_routine);
    struct Case {
        u32 mode, flag, key, max, restricted, layout, title, windows;
    } cases[] = {
        {0, 0, 6, 10, 0, 0, 280, 3}, {4, 0, 6, 1, 0, 0, 284, 2},  {5, 0, 9, 54, 1, 2, 285, 3},
        {6, 1, 9, 34, 1, 2, 286, 2}, {7, 0, 6, 54, 0, 0, 287, 3}, {8, 1, 6, 54, 1, 3, 287, 2},
        {9, 0, 6, 1, 0, 4, 284, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ClearCalls();
        nextWindow = kTextWindow;
        const u32 w = heapNext;
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Open(c.mode, "", c.flag), w);
        ExpectCallsTo(MemZero8_routine, {{w, 488}});
        watch.ExpectChanges({fentest::At32(kGlobals, w),
                             {w, std::vector<u8>(488, 0xA5)},
                             fentest::At8(w + 0, kTextWindow & 0xFF),
                             fentest::At8(w + 1, (kTextWindow + c.windows - 1) & 0xFF),
                             fentest::At8(w + 2, c.windows == 3 ? (kTextWindow + 1) & 0xFF : 0xFE),
                             fentest::At32(w + 4, 0),
                             fentest::At16(w + 8, 0),
                             fentest::At32(w + 12, c.mode),
                             fentest::At8(w + 16, c.restricted),
                             fentest::At8(w + 17, c.flag),
                             fentest::At8(w + 18, c.flag),
                             fentest::At8(w + 21, 0),
                             fentest::At8(w + 22, c.layout),
                             fentest::At8(w + 23, c.layout),
                             fentest::At8(w + 24, c.key),
                             fentest::At8(w + 27, c.max),
                             fentest::At8(w + 28, 0),
                             fentest::At8(w + 29, 0),
                             fentest::At8(w + 30, 0),
                             fentest::At16(w + 32, 0),
                             fentest::At16(w + 140, 8),
                             fentest::At32(w + 248, w + 252),
                             fentest::ZerosAt(w + 252, 54),
                             fentest::At32(w + 308, w + 312),
                             fentest::At8(w + 366, 0),
                             fentest::At16(w + 422, c.title)});
    }
}

TEST_F(CharEntryTest, InitialAndDefaultTexts) {
    // Bytes behind the terminator are cleared in the text but kept in the saved copy; the copies
    // take the maximum length (10) and no more, the text is measured up to its first empty position.
    PlantBytes(kTexts, {'A', 'B', 0, 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K'});
    PlantString(kTexts + 0x100, "DEF");
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Run(DlgA488Open_routine, {0, kTexts, 0, kTexts + 0x100}), 1u);
    u32 w = Work();
    watch.ExpectChanges({fentest::At32(kGlobals, w),
                         fentest::ZerosAt(w, 488),
                         fentest::At8(w + 0, kTextWindow & 0xFF),
                         fentest::At8(w + 1, (kTextWindow + 2) & 0xFF),
                         fentest::At8(w + 2, (kTextWindow + 1) & 0xFF),
                         fentest::At8(w + 24, 6),
                         fentest::At8(w + 27, 10),
                         fentest::At8(w + 28, 2),
                         fentest::At16(w + 32 + 2, 6),
                         fentest::At16(w + 32 + 4, 12),
                         fentest::At16(w + 140, 6),
                         fentest::At16(w + 140 + 2, 6),
                         fentest::At16(w + 140 + 4, 8),
                         fentest::At32(w + 248, w + 252),
                         fentest::At8(w + 252, 'A'),
                         fentest::At8(w + 253, 'B'),
                         fentest::At32(w + 308, w + 312),
                         fentest::ChangedBytes{w + 312, {'A', 'B', 0, 'C', 'D', 'E', 'F', 'G', 'H', 'I'}},
                         fentest::ChangedBytes{w + 366, {'D', 'E', 'F', 0}},
                         fentest::At16(w + 422, 280)});
    // A text as long as the maximum leaves the cursor on the last position.
    w = Open(0, "ABCDEFGHIJKL");
    EXPECT_EQ(Text(), "ABCDEFGHIJ");
    EXPECT_EQ(Peek8(w + 28), 9u);
    EXPECT_NE(Peek16(w + 140 + 2 * 10), 8u) << "a full text has no empty position";
    w = Open(4, "Q");
    EXPECT_EQ(Peek8(w + 28), 0u);
}

TEST_F(CharEntryTest, ButtonsTypeDeleteMoveAndConfirm) {
    const u32 w = Open(0);
    PlantNeighbours(w);
    // The mode's text cursor place: unsigned bytes. The cursor position's offset and width, as the first
    // frame finds them: signed halfwords past a byte (the frame measures them again after placing it).
    Put8(kTables + 32, 0xA8), Put8(kTables + 48, 0x90);
    Put16(w + 32, 0xFEB0), Put16(w + 140, 0x0132);
    struct Step {
        Input in;
        u32 result;
        std::string text;
        u32 cursor, key;
    } steps[] = {
        {{.pressed = 0x1}, 0, "A", 1, 6},                // A types the selected key 'A'
        {{.repeat = 0x80}, 0, "A", 1, 7},                // Down moves the key cursor
        {{.repeat = 0x180}, 0, "A", 1, 7},               // Down with the R button's repeat: the whole mask, nothing
        {{.repeat = 0x40, .held = 0x1}, 0, "A", 1, 6},   // Up with A held moves: the repeat mask alone
        {{.repeat = 0x80, .held = 0x2}, 0, "A", 1, 7},   //
        {{.pressed = 0x1}, 0, "AB", 2, 7},               //
        {{.pressed = 0x2}, 0, "A", 1, 7},                // B deletes before the cursor
        {{.repeat = 0x20, .held = 0x100}, 0, "A", 0, 7}, // R + Left moves the text cursor
        {{.repeat = 0x10, .held = 0x100}, 0, "A", 1, 7}, // R + Right up to the text's end
        {{.repeat = 0x10, .held = 0x100}, 0, "A", 1, 7}, // refused behind the text
        {{.repeat = 0x40, .held = 0x100}, 0, "A", 1, 7}, // mode 0 has no rows: nothing
        {{.repeat = 0x20, .held = 0x100}, 0, "A", 0, 7}, //
        {{.pressed = 0x1}, 0, "B", 1, 7},                // overwrite
        {{.pressed = 0x3}, 0, "B", 1, 7},                // A and B at once: nothing
        {{.repeat = 0x90}, 0, "B", 1, 7},                // two directions at once: nothing
        {{.pressed = 0x8}, 0, "B", 1, 5},                // Start selects the confirm key
        {{.pressed = 0x4}, 0, "B", 1, 2},                // Select switches to layout 1, its default key
        {{.pressed = 0x4}, 0, "B", 1, 1},                // and back to layout 0
        {{.pressed = 0x8}, 0, "B", 1, 5},                //
        {{.pressed = 0x1}, 3, "B", 1, 5},                // confirmed
    };
    // The blink count goes up every frame and restarts at 8 when a direction moves the key cursor.
    const u32 layouts[std::size(steps)] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    u32 n = 0, blink = 0, key = Peek8(w + 24);
    for (const Step& s : steps) {
        SCOPED_TRACE(++n);
        blink = s.in.repeat != 0 && (s.in.held & 0x100) == 0 && s.key != key ? 8 : blink + 1;
        key = s.key;
        std::vector<u8> text(54, 0);
        std::copy(s.text.begin(), s.text.end(), text.begin());
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Frame(s.in), s.result);
        // The re-measured offsets and widths are the measuring routine's to check.
        std::vector<fentest::ChangedBytes> changes = watch.AsLeftWithin({{w + 32, w + 248}});
        for (const fentest::ChangedBytes& c :
             {fentest::At8(w + 20, blink), fentest::At8(w + 22, layouts[n - 1]), fentest::At8(w + 24, s.key),
              fentest::At8(w + 28, s.cursor), fentest::ChangedBytes{w + 252, text}})
            changes.push_back(c);
        if (s.result == 3) changes.push_back({w + 312, text}); // the saved copy takes the confirmed text
        watch.ExpectChanges(changes);
    }
    ExpectSounds(std::vector<u32>{0, 3, 3, 3, 0, 1, 3, 3, 2, 3, 0, 3, 4, 4, 3, 0});
    EXPECT_EQ(Peek8(w + 22), 0u);
    EXPECT_EQ(String(w + 312), "B") << "the saved copy takes the confirmed text";
    EXPECT_EQ(CallChanging(DlgA488Result_routine, {}, {}), w + 252);
    // Every frame places both cursors: the text cursor on the keyboard window, the key cursor on the field.
    const auto markers = Calls(WindowCursorSet_routine);
    ASSERT_EQ(markers.size(), 2 * std::size(steps));
    EXPECT_EQ(markers[0].r0, kTextWindow + 2) << "the keyboard window";
    EXPECT_EQ(markers[0].r1, 5u);
    EXPECT_EQ(markers[0].r2, 0xA8u - 336 + 306 / 2 + 31) << "X + offset + width / 2 + 31";
    EXPECT_EQ(markers[0].r3, 0x90u + 36);
    EXPECT_EQ(markers[1].r0, kTextWindow);
    EXPECT_EQ(markers[1].r1, 3u);
    EXPECT_EQ(markers[1].r2, 15u * 1 + 2 + 2) << "key 6's x + 2";
    EXPECT_EQ(markers[1].r3, 3u + 97);
}

TEST_F(CharEntryTest, RowModesPlaceTheTextCursorOnItsCellAndStepItByRows) {
    constexpr u32 kUp = 0x40, kDown = 0x80, kLeft = 0x20, kR = 0x100, kLength = 30;
    // x from the cursor's cell; y from its cell too, but for mode 7 from the first cell of its row.
    struct Case {
        u32 mode, n, x, y;
    } cases[] = {
        {5, 18, 0x8124 + 12, 0x81C8 + 36},
        {6, 17, 0x8125 + 12, 0x81C9 + 36},
        {7, 18, 0x8124 + 12, 0x8123 + 36},
        {8, 18, 0x8124 + 12, 0x81C8 + 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        nextWindow = kTextWindow;
        const u32 w = Open(c.mode, std::string(kLength, 'A'));
        PlantNeighbours(w);
        // Cell 20 (and the first of its row) at a place past a byte and past the sign bit: unsigned
        // halfwords, read whole.
        Put16(kCellsLong + 4 * 20, 0x8124), Put16(kCellsSix + 4 * 20, 0x8125);
        Put16(kCellsLong + 4 * 20 + 2, 0x81C8), Put16(kCellsSix + 4 * 20 + 2, 0x81C9);
        Put16(kCellsLong + 4 * 18 + 2, 0x8123);
        struct Step {
            u32 from, mask, to, sound;
        } steps[] = {
            {20, kUp, 20 - c.n, 3},                     // the marker still at 20
            {c.n, kUp, 0, 3},                           // the first row's end
            {c.n - 1, kUp, c.n - 1, 2},                 // no row above
            {kLength - 1 - c.n, kDown, kLength - 1, 3}, // onto the last character
            {kLength - c.n, kDown, kLength - c.n, 2},   // below the text's end
            {0, kLeft, 0, 2},                           // nothing left of the first position
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.from);
            Put8(w + 28, s.from);
            ClearCalls();
            const u32 blink = Peek8(w + 20);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Frame({.repeat = s.mask, .held = kR}), 0u);
            watch.ExpectChanges({fentest::At8(w + 20, (blink + 1) & 0xFF), fentest::At8(w + 28, s.to)});
            ExpectSounds(std::vector<u32>{s.sound});
            if (s.from != 20) continue;
            const auto markers = Calls(WindowCursorSet_routine);
            ASSERT_EQ(markers.size(), 2u);
            EXPECT_EQ(markers[0].r0, kTextWindow + 2) << "the keyboard window";
            EXPECT_EQ(markers[0].r1, 5u);
            EXPECT_EQ(markers[0].r2, c.x);
            EXPECT_EQ(markers[0].r3, c.y);
        }
    }
}

TEST_F(CharEntryTest, TheRowLengthIsASignedByte) {
    // A row length of -2: Up and Down step by it as a negative count, both within the text.
    Put8(kTables + 64 + 2, 0xFE);
    const u32 w = Open(2, "ABCDEFGH");
    PlantNeighbours(w);
    struct Step {
        u32 mask, to;
    } steps[] = {{0x40, 5 + 2}, {0x80, 5 - 2}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.mask);
        Put8(w + 28, 5);
        ClearCalls();
        const u32 blink = Peek8(w + 20);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Frame({.repeat = s.mask, .held = 0x100}), 0u);
        watch.ExpectChanges({fentest::At8(w + 20, (blink + 1) & 0xFF), fentest::At8(w + 28, s.to)});
        ExpectSounds(std::vector<u32>{3});
    }
}

TEST_F(CharEntryTest, KeyIndicesAreUnsignedBytes) {
    // Key 200 of layout 4 is its own neighbour in every direction: the cursor stays, with no sound.
    const u32 w = Open(9);
    // The text cursor's place: the mode's unsigned bytes and position 0's signed offset, past a byte.
    Put8(kTables + 32 + 9, 0x9C), Put8(kTables + 48 + 9, 0xB4);
    Put16(w + 32, 0xFE90);
    const u32 k = KeyAddress(4, 200);
    // Its place bytes are unsigned too.
    PlantBytes(k, {200, 200, 200, 200, 0x9A, 0x85, 0, 0});
    Put16(k + 8, 'Z');
    Put8(w + 24, 200);
    for (u32 direction : {0x40u, 0x80u, 0x20u, 0x10u}) {
        SCOPED_TRACE(direction);
        ClearCalls();
        EXPECT_EQ(Frame({.repeat = direction}), 0u);
        EXPECT_EQ(Peek8(w + 24), 200u);
        // The key cursor on the field: kind 3 at the key's x + 2, y + 97.
        ExpectCallsTo(WindowCursorSet_routine,
                      {{kTextWindow + 1, 5, 0x9Cu - 0x170 + 37, 0xB4 + 36}, {kTextWindow, 3, 0x9A + 2, 0x85 + 97}});
        EXPECT_TRUE(Sounds().empty());
        // The masks of input channel 0 (repeat and held, then pressed, held and repeat after the press
        // test) and two touch snapshots with list flags 1, each into the frame's own locals.
        ExpectChannelZeroMasks(
            kUpdateFrame,
            {{&InputRepeatStep_routine, 2, 44}, {&InputGetHeld_routine, 2, 46}, {&MaskRecordStep_routine, 1, 48}});
        const auto samples = Calls(ListInputSample_routine);
        ASSERT_EQ(samples.size(), 2u);
        for (const fentest::Call& c : samples) {
            EXPECT_EQ(c.r0, fentest::CallChecks().outerSp - kUpdateFrame + 8) << "the snapshot's local";
            EXPECT_EQ(c.r1, 1u) << "list flags";
        }
    }
    // A press with another button beside A is no press of A (the mask is compared whole); A alone
    // presses key 200 (an unsigned index), whose code types its character at the cursor.
    for (auto [pressed, typed] : {std::pair<u32, u32>{0x0101, 0}, {0x0001, 'Z'}}) {
        SCOPED_TRACE(pressed);
        ClearCalls();
        const u32 blink = Peek8(w + 20);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Frame({.pressed = pressed}), 0u);
        std::vector<fentest::ChangedBytes> changes = {fentest::At8(w + 20, (blink + 1) & 0xFF)};
        if (typed) {
            changes.push_back(fentest::At8(w + 252, typed));
            changes.push_back(fentest::At8(w + 24, 5)); // the only position typed: key 5 selected
            for (const fentest::ChangedBytes& c : watch.AsLeftWithin({{w + 32, w + 248}})) changes.push_back(c);
        }
        watch.ExpectChanges(changes);
        ExpectSounds(typed ? std::vector<u32>{0} : std::vector<u32>{});
    }
}

TEST_F(CharEntryTest, StylusHoversPressesAndWaitsOutTheCooldown) {
    const u32 w = Open(0);
    // The insert flag set beside the blink count, the touched position beside the cursor: the one-byte
    // stores and loads of the hover and the cooldown keep to their bytes.
    PlantNeighbours(w);
    Put8(w + 21, 1);
    // Key 61: column 10, row 1; key 67: column 11, row 1 (both with an x past 0x80, key 61's y too);
    // key 5 (confirm): column 0, row 5.
    Put8(KeyAddress(0, 61) + 5, 0x93);
    const Input key61{.touchFlags = 1, .x = 186, .y = 113}, press61{.touchFlags = 3, .x = 186, .y = 113},
        press67{.touchFlags = 3, .x = 201, .y = 113}, lifted{}, field1{.touchFlags = 1, .x = 27, .y = 40},
        press5{.touchFlags = 3, .x = 40, .y = 165}, key0{.touchFlags = 1, .x = 36, .y = 104};
    struct Step {
        Input in;
        u32 result;
        std::string text;
        u32 key, cooldown, hits;
    } steps[] = {
        {key61, 0, "", 61, 0, 1},     // hover selects, no sound
        {press61, 0, "D", 61, 5, 2},  // press types it and starts the cooldown
        {press67, 0, "D", 61, 4, 1},  // neither selected nor pressed
        {press67, 0, "D", 61, 3, 1},  //
        {press67, 0, "D", 61, 2, 1},  //
        {press67, 0, "D", 61, 1, 1},  //
        {press67, 0, "DD", 61, 5, 2}, // hover still refused, the press acts on the old selection
        {lifted, 0, "DD", 61, 4, 1},  //
        {lifted, 0, "DD", 61, 3, 1},  //
        {lifted, 0, "DD", 61, 2, 1},  //
        {lifted, 0, "DD", 61, 1, 1},  //
        {field1, 0, "DD", 61, 0, 1},  // the text field follows the stylus
        {field1, 0, "DD", 61, 0, 1},  // already there (the touched position 1 beside it): no sound
        {key0, 0, "DD", 0, 0, 1},     // key 0 is a key too: selected
        {press5, 3, "DD", 5, 0, 2},   // confirm: no cooldown
    };
    // The hit test runs as itself, its calls recorded: each frame asks it of the stylus's point for the
    // hover, and again for a press that comes when the cooldown runs out that frame (it counts down first).
    Through(DlgA488HitTest_routine.address, &DlgA488HitTest);
    const size_t from = fentest::callLog.calls.size();
    std::vector<fentest::ArgList> hits;
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(++n);
        EXPECT_EQ(Frame(s.in), s.result);
        EXPECT_EQ(Text(), s.text);
        EXPECT_EQ(Peek8(w + 24), s.key);
        EXPECT_EQ(Peek8(w + 30), s.cooldown);
        const fentest::ArgList point = {s.in.x, s.in.y};
        hits.insert(hits.end(), s.hits, point);
    }
    ExpectCallsTo(DlgA488HitTest_routine, hits);
    // Position 1 is both the cursor and the touched position: the cursor's store keeps to its byte.
    EXPECT_EQ(Bytes(w + 28, 2), (std::vector<u8>{1, 1}));
    EXPECT_EQ(Bytes(w + 21, 1), std::vector<u8>{1});
    EXPECT_EQ(Bytes(w + 25, 2), (std::vector<u8>{0x5C, 0x5E}));
    EXPECT_EQ(Peek8(w + 31), 0x5Fu);
    ExpectSounds(std::vector<u32>{0, 0, 3, 0});
    // The press highlights: the key's place on the keyboard window (tile 4, 12), 36 wide for keys 0-5.
    std::vector<std::vector<u32>> boxes;
    for (const fentest::Call& c : Calls(FadeBoxAdd_routine))
        boxes.push_back({c.r0, c.r1, c.r2, c.r3, c.stack[0], c.stack[1]});
    const std::vector<std::vector<u32>> want = {
        {32 + 152, 96 + 0x93, 12, 12, kPressRecord, 64},
        {32 + 167, 96 + 16, 12, 12, kPressRecord, 64},
        {16 + 4 + 6, 8 + 20, 6, 11, kPressRecord, 64}, // the text position under the stylus (one 6 wide in)
        {16 + 4 + 6, 8 + 20, 6, 11, kPressRecord, 64}, // and again the frame after
        {32 + 2, 96 + 68, 36, 12, kPressRecord, 64}};
    EXPECT_EQ(boxes, want);
    // Each box is placed in its window's slot, each id sign-extended: the keyboard window's for a key
    // pressed, the text window's for the text position; each typed character redraws the text field,
    // centring its title in the text window's slot.
    const u32 keys = kTextWindow + 2;
    ExpectCallsTo(WindowSlotAddress_routine,
                  {{keys}, {kTextWindow}, {keys}, {kTextWindow}, {kTextWindow}, {kTextWindow}, {keys}}, from);
}

TEST_F(CharEntryTest, CloseTakesSixSteps) {
    const u32 w = Open(5);
    // The two bytes behind the step are no field of it: a step stored as a word shows there.
    Put16(w + 10, 0x5AA5);
    // A step past a byte is none of the three named ones (their low byte alone is 3): it only goes on,
    // and a step whose count carries into the high byte is stored as the whole halfword.
    for (auto [step, next] : {std::pair<u32, u32>{0x0103, 0x0104}, {0x00FF, 0x0100}}) {
        SCOPED_TRACE(step);
        Put16(w + 8, step);
        ClearCalls();
        fentest::MemoryWatch past = WatchMemory();
        EXPECT_EQ(Run(DlgA488Close_routine, {}), 0u);
        past.ExpectChanges({fentest::At16(w + 8, next)});
        ExpectCallList({});
    }
    Put16(w + 8, 0);
    // The step count (a halfword) goes on; the fourth step puts the windows in their closing state,
    // the fifth closes them and marks the third window gone, the sixth frees the work and clears the
    // globals' word; then there is nothing to close. Each step's calls are compared whole: field,
    // keyboard, third (the keyboard window was created last), each id sign-extended; the two-window
    // mode has no third to set or close.
    const u32 setA = WinKindHSetA_routine.address, close = WinKindHClose_routine.address;
    for (u32 mode : {5u, 3u}) {
        SCOPED_TRACE(mode);
        u32 at = w;
        if (mode == 3) {
            nextWindow = kTextWindow;
            at = Open(mode, "", 1); // the flag leaves out the third window
            Put16(at + 10, 0x5AA5);
        }
        Put8(at + 3, 0x5A); // the byte behind the third window's id: its mark is a byte
        const bool third = mode == 5;
        const u32 keys = kTextWindow + (third ? 2 : 1);
        std::vector<fentest::CallRow> windows = {{0, {kTextWindow}}, {0, {keys}}};
        if (third) windows.push_back({0, {kTextWindow + 1}});
        auto on = [&](u32 callee) {
            std::vector<fentest::CallRow> rows = windows;
            for (fentest::CallRow& row : rows) row.address = callee;
            return rows;
        };
        const std::vector<fentest::CallRow> calls[] = {
            {}, {}, {}, on(setA), on(close), {{MemFree_routine.address, {at}}}, {}};
        for (u32 step = 0; step < 7; step++) {
            SCOPED_TRACE(step);
            std::vector<fentest::ChangedBytes> changes;
            if (step < 5) changes.push_back(fentest::At16(at + 8, step + 1));
            if (step == 4) changes.push_back(fentest::At8(at + 2, 0xFE)); // over itself without a third
            if (step == 5) changes.push_back(fentest::At32(kGlobals, 0));
            ClearCalls();
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Run(DlgA488Close_routine, {}), step < 5 ? 0u : 1u);
            watch.ExpectChanges(changes);
            // The count is stored as the halfword it is.
            watch.ExpectFieldWidths([at](u32 address) { return address == at + 8 ? 2u : 0u; });
            ExpectCallList(calls[step]);
        }
    }
}

TEST_F(CharEntryTest, HitTestMapsPointsToKeysAndPositions) {
    Plant32(0x02039078, 0x1000); // the no-touch value; outside points answer it less 0x10000
    const u32 outside = 0x1000 - 0x10000;
    struct Case {
        u32 mode;
        std::string text;
        u32 x, y, result;
        u32 flag = 0;  // the open flag: the byte beside the restricted flag
        u32 tileX = 1; // the cell rows' template column: x0 apart from y0 (8)
    } cases[] = {
        {0, "AB", 36, 104, 0},                      // y1 + 8: the keyboard's first row
        {0, "AB", 36, 103, kNone},                  // one pixel above: the text field, outside its lines
        {0, "AB", 244, 176, 83},                    // the last column and row
        {0, "AB", 10, 120, 1},                      // left of 36 clamps to the first column
        {0, "AB", 200, 110, 66},                    // (165 / 15) x 6 + 0
        {0, "AB", 40, 152, kNone},                  // key 4: blank
        {0, "AB", 40, 186, kNone},                  // below the keyboard rows
        {0, "AB", 250, 120, outside},               // right of 248
        {0, "AB", 244, 184, 83},                    // the keyboard's bottom edge, clamped to the last row
        {0, "AB", 244, 185, kNone},                 // one below it
        {0, "AB", 8, 120, 1},                       // the left edge, clamped to the first column
        {0, "AB", 7, 120, outside},                 // one left of it
        {0, "AB", 248, 120, 79},                    // the right edge, clamped to the last column
        {0, "AB", 249, 120, outside},               // one right of it
        {0, "AB", 0x1000, 120, kNone},              // the no-touch value
        {0, "AB", 20, 40, 100},                     // first character
        {0, "AB", 26, 40, 101},                     //
        {0, "AB", 32, 40, 102},                     // the first empty position
        {0, "AB", 124, 62, 102},                    // behind the text: the first empty position
        {0, "AB", 15, 40, kNone},                   // left of the line
        {0, "AB", 16, 40, 100},                     // o - 4: still the line
        {0, "AB", 20, 30, 100},                     // y0 + 22: the line's top
        {0, "AB", 20, 63, kNone},                   // below the line
        {5, std::string(54, 'A'), 3, 20, outside},  // left of x0 - 4
        {5, std::string(54, 'A'), 11, 20, 100},     // c clamps to 1
        {5, std::string(54, 'A'), 60, 39, 118 + 3}, // (49 / 13) + 18
        {5, std::string(54, 'A'), 60, 54, 136 + 3}, // + 36
        {5, "ABC", 73, 20, kNone},                  // two behind the text
        {5, "ABC", 50, 20, 103},                    // the first empty cell
        {6, std::string(34, 'A'), 89, 20, 105},     // c = 75
        {6, std::string(34, 'A'), 90, 20, 105},     // c = 76 - 4
        {6, std::string(34, 'A'), 184, 20, 112},    // c = 170 - 4
        {6, std::string(34, 'A'), 185, 20, 112},    // c = 171 - 8
        {6, std::string(34, 'A'), 242, 44, 116},    // c = 228 - 8, first row
        {6, std::string(34, 'A'), 242, 45, 133},    // second row
        {4, "Q", 20, 40, 100},                      // one position: highlighted 12 wide at offset 0
        {9, "Q", 20, 40, 100},                      //
        // Unrestricted with the open flag's bytes set beside: still the unrestricted field.
        {0, "AB", 15, 40, kNone, 1},
        {0, "AB", 16, 40, 100, 1},
        {0, "AB", 20, 30, 100, 1},
        {0, "AB", 20, 63, kNone, 1},
        // The cell rows' template three tiles in (x0 24, y0 still 8): the rows split on y0 alone.
        {6, std::string(34, 'A'), 43, 44, 101, 0, 3}, // c = 13, first row: y0 + 36
        {6, std::string(34, 'A'), 43, 45, 118, 0, 3}, // second row
        {5, std::string(54, 'A'), 40, 38, 101, 0, 3}, // c = 13, first row: y0 + 30
        {5, std::string(54, 'A'), 40, 39, 119, 0, 3}, // second row
        {5, std::string(54, 'A'), 40, 54, 137, 0, 3}, // third row: past y0 + 45
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        nextWindow = kTextWindow; // the text field on the first planted slot
        const u32 w = Open(c.mode, c.text, c.flag);
        Put8(kTemplates + 16 * 2 + 4, c.tileX);
        Put8(w + 29, 0x5A);
        // The cell modes read no offsets before the re-measure: stale ones show it.
        if (c.mode != 0) PlantDistinct(w + 32, 2 * 108, c.mode);
        ClearCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(DlgA488HitTest_routine, {c.x, c.y}), c.result);
        // A text position is recorded, the text re-measured (up to the first empty
        // position, 8 wide) and the cell highlighted; a key or nothing changes nothing.
        if (static_cast<s32>(c.result) >= 100) {
            const u32 length = static_cast<u32>(c.text.size()), max = Peek8(w + 27);
            std::vector<fentest::ChangedBytes> changes = {fentest::At8(w + 29, c.result - 100)};
            for (u32 i = 0; i < std::min(length + 1, max); i++) {
                changes.push_back(fentest::At16(w + 32 + 2 * i, 6 * i));
                changes.push_back(fentest::At16(w + 140 + 2 * i, i == length ? 8 : 6));
            }
            watch.ExpectChanges(changes);
            // Over the text-field window at tile (2, 1), Xo 4, Yo 20: the position's offset and width in the
            // line modes (offset 0, 12 wide in 4 and 9), its cell less (8, 22), 12 wide, in the cell modes.
            const u32 p = c.result - 100, x0 = 8 * 2 + 4, y0 = 8 * 1 + 20;
            u32 x = x0 + 6 * p, y = y0, width = p == c.text.size() ? 8 : 6;
            if (c.mode == 4 || c.mode == 9) x = x0, width = 12;
            if (c.mode == 5) x = x0 + 10 + 13 * (p % 18) - 8, y = y0 + 20 + 15 * (p / 18) - 22, width = 12;
            if (c.mode == 6) x = x0 + 12 + 13 * (p % 17) - 8, y = y0 + 22 + 18 * (p / 17) - 22, width = 12;
            // One box: x, y, width, height, record, duration.
            ExpectCallsTo(FadeBoxAdd_routine, {{x, y, width, 11, Peek32(0x02039084), 64}});
        } else {
            watch.ExpectUnchanged();
            EXPECT_EQ(Count(FadeBoxAdd_routine), 0u);
        }
    }
    Put8(kTemplates + 16 * 2 + 4, 1);
    // The mode's text x and y are unsigned bytes: a field offset of 0x90 places the highlight right of the
    // tile, never left of it (and keeps a line mode's touch on its line). The cells are unsigned halfwords;
    // a glyph 0x90 wide gives its position a width past a byte.
    struct Placed {
        u32 mode, x, y, result, boxX, boxY, boxWidth;
    } placed[] = {
        {5, 50, 20, 103, 8 * 2 + 0x90 + 0x8031 - 8, 8 * 1 + 0xA0 + 0x8042 - 22, 12},
        {6, 60, 20, 103, 8 * 2 + 0x90 + 0x8033 - 8, 8 * 1 + 0xA0 + 0x8044 - 22, 12},
        {0, 166, 40, 101, 8 * 2 + 0x90 + 6, 8 * 1 + 0xA0, 0x90},
    };
    Put16(kCellsLong + 4 * 3, 0x8031), Put16(kCellsLong + 4 * 3 + 2, 0x8042);
    Put16(kCellsSix + 4 * 3, 0x8033), Put16(kCellsSix + 4 * 3 + 2, 0x8044);
    Put8(kGlyphs + 28 * 'B' + 2, 0x90);
    for (const Placed& c : placed) {
        SCOPED_TRACE(c.mode);
        nextWindow = kTextWindow;
        Open(c.mode, "ABC");
        Put8(kTables + c.mode, 0x90), Put8(kTables + 16 + c.mode, 0xA0);
        ClearCalls();
        EXPECT_EQ(Run(DlgA488HitTest_routine, {c.x, c.y}), c.result);
        ExpectCallsTo(FadeBoxAdd_routine, {{c.boxX, c.boxY, c.boxWidth, 11, Peek32(0x02039084), 64}});
        Put8(kTables + c.mode, 4), Put8(kTables + 16 + c.mode, 20);
    }
    Put8(kGlyphs + 28 * 'B' + 2, 6);
    Put16(kCellsLong + 4 * 3, 10 + 13 * 3), Put16(kCellsLong + 4 * 3 + 2, 20);
    Put16(kCellsSix + 4 * 3, 12 + 13 * 3), Put16(kCellsSix + 4 * 3 + 2, 22);
    // The cooldown refuses every key.
    Open(0, "AB");
    Put8(Work() + 30, 1);
    EXPECT_EQ(Run(DlgA488HitTest_routine, {36, 104}), kNone);
    EXPECT_EQ(Run(DlgA488HitTest_routine, {20, 40}), 100u) << "the text field still answers";
    // The no-touch value is a whole word: above 0xFFFF no 16-bit point equals it, and outside points
    // answer it less 0x10000 over the whole word.
    Plant32(0x02039078, 0x0001F000);
    Put8(Work() + 30, 0);
    EXPECT_EQ(Run(DlgA488HitTest_routine, {250, 120}), 0xF000u);
    EXPECT_EQ(Run(DlgA488HitTest_routine, {0xF000, 120}), 0xF000u) << "not the no-touch value";
}

// The metrics alone, on an open work object: the text's length up to its maximum, each position's offset and
// width, a text's width, the name modes. A character past 0x7F is a code of its own (its glyph 13 wide).
TEST_F(CharEntryTest, MetricsMeasureUpToTheMaximumLength) {
    const u32 w = Open(0);
    Put8(kGlyphs + 28 * 0xC1 + 2, 13);
    const auto width = [](char c) -> u32 { return c == 'W' ? 11 : static_cast<u8>(c) == 0xC1 ? 13 : 6; };
    struct Case {
        u32 max;
        std::string text; // planted up to the maximum, 0 behind it
        u32 length;
    } cases[] = {
        {10, "", 0},
        {10, "A\xC1W", 3},
        {10, "ABCDEFGHIJ", 10},         // full: no empty position
        {1, "QR", 1},                   // the byte behind the maximum is not read
        {54, std::string(54, 'W'), 54}, // the longest maximum, its last position
        {54, std::string(53, 'A'), 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Put8(w + 27, c.max);
        std::vector<u8> text(c.text.begin(), c.text.end());
        text.resize(55, 0);
        if (c.text.size() > c.max) text.resize(c.text.size());
        PlantBytes(w + 252, text);
        if (c.max < 54) Put8(w + 252 + c.max, 'Z'); // past the maximum: never part of the text
        EXPECT_EQ(CallDoingNothing(DlgA488TextLength_routine, {0x0BADC0DE, 0x1CE}).r0, c.length);

        // Offsets and widths over distinct bytes: a width stored 0 or a byte short shows.
        PlantDistinct(w + 32, 216, c.max + c.length);
        ClearCalls();
        std::vector<fentest::ChangedBytes> rows;
        std::vector<fentest::ArgList> codes;
        u32 x = 0;
        for (u32 i = 0; i < c.length; i++) {
            const u32 wd = width(c.text[i]);
            rows.push_back(fentest::At16(w + 32 + 2 * i, x));
            rows.push_back(fentest::At16(w + 140 + 2 * i, wd));
            codes.push_back({static_cast<u8>(c.text[i])});
            x += wd;
        }
        if (c.length < c.max)
            rows.push_back(fentest::At16(w + 32 + 2 * c.length, x)),
                rows.push_back(fentest::At16(w + 140 + 2 * c.length, 8));
        fentest::MemoryWatch watch = WatchMemory();
        Run(DlgA488MeasureText_routine);
        watch.ExpectChanges(rows);
        ExpectCallsTo(TextGlyphFind_at_02025C7C_routine, codes);
    }

    // A text's width: at most n bytes (a count below 1 none), up to the first 0.
    struct Width {
        std::string text;
        u32 n, width;
        std::vector<fentest::ArgList> codes;
    } widths[] = {
        {"AWB", 3, 23, {{'A'}, {'W'}, {'B'}}},
        {"AWB", 2, 17, {{'A'}, {'W'}}},
        {std::string("A\0W", 3), 3, 6, {{'A'}}},
        {"\xC1", 1, 13, {{0xC1}}},
        {"AB", 0, 0, {}},
        {"AB", 0xFFFFFFFF, 0, {}},
    };
    for (const Width& c : widths) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.n));
        std::vector<u8> text(c.text.begin(), c.text.end());
        text.push_back(0);
        PlantBytes(kTexts, text);
        ClearCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(DlgA488TextWidth_routine, {kTexts, c.n}), c.width);
        watch.ExpectUnchanged();
        ExpectCallsTo(TextGlyphFind_at_02025C7C_routine, c.codes);
    }

    // The name modes are 0 to 3 of the whole mode word.
    for (auto [mode, name] : {std::pair{0u, 1u}, {3u, 1u}, {4u, 0u}, {9u, 0u}, {0x10002u, 0u}, {0x80000001u, 0u}}) {
        Plant32(w + 12, mode);
        EXPECT_EQ(CallDoingNothing(DlgA488IsNameMode_routine, {0x0BADC0DE}).r0, name) << mode;
    }
}

// The dialogs' variadic print front ends: the buffer and format on, the list from the third argument through
// the caller's stack words, the formatter's count back.
TEST_F(CharEntryTest, PrintFrontEndsHandTheFormatterTheirArgumentList) {
    struct Seen {
        u32 buffer = 0, format = 0;
        std::vector<u32> list;
    };
    static Seen seen;
    Stub(StrPrintFormatV_routine, [](u32* r) {
        seen.buffer = r[0], seen.format = r[1];
        seen.list.clear();
        for (u32 i = 0; i < 4; i++) seen.list.push_back(RecompRead32(r[2] + 4 * i));
        return 0x1234u;
    });
    for (const fen::Routine* rt : {&DlgA488Format_routine, &TextEntryPrintFormat_routine, &IdListPrintFormat_routine,
                                   &MemberPanelPrintFormat_routine, &Rec68PrintFormat_routine}) {
        SCOPED_TRACE(RoutineNameAt(rt->address));
        seen = {};
        ClearCalls();
        fentest::MemoryWatch watch = WatchMemory();
        const fentest::GuestCallResult out =
            Call(*rt, {0x02110000, 0x02110100, 0x11112222, 0x33334444}, {0x55556666, 0x77778888});
        watch.ExpectUnchanged();
        EXPECT_EQ(out.r0, 0x1234u);
        EXPECT_EQ(Count(StrPrintFormatV_routine), 1u);
        EXPECT_EQ(seen.buffer, 0x02110000u);
        EXPECT_EQ(seen.format, 0x02110100u);
        EXPECT_EQ(seen.list, (std::vector<u32>{0x11112222, 0x33334444, 0x55556666, 0x77778888}));
    }
}

} // namespace
} // namespace char_entry_dialog_test
