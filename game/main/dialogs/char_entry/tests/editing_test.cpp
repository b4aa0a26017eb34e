// The character-entry dialog's key actions and its drawing: a table of edits
// (typing, insert mode, the mode-7 first row, refusals, layout keys, confirm
// rules, deletion) checked against hand-worked texts, and the labels and
// text-field characters handed to the drawing routines.
#include "game/main/dialogs/char_entry/tests/keyboard_fixture.h"

namespace char_entry_editing_test {
namespace {

using namespace keyboardtest;

const std::string kFirst = "ABCDEFGHIJKLMNOPQR", kSecond = "abcdefghijklmnopqr", kThird = "0123456789012345";

class CharEditTest : public KeyboardTest {
protected:
    // Selects key 6 carrying `code` with the text cursor and insert mode set.
    void Select(u32 code, u32 cursor, u32 insert) {
        const u32 w = Work();
        Put8(w + 28, cursor);
        Put8(w + 21, insert);
        Put8(w + 24, 6);
        Put8(w + 25, 0x5A), Put8(w + 29, 0x6B); // the bytes beside the key and the cursor keep theirs
        Put16(KeyAddress(Peek8(w + 22), 6) + 8, code);
        ClearCalls();
    }
    // Presses it.
    u32 Press(u32 code, u32 cursor, u32 insert) {
        Select(code, cursor, insert);
        return Run(DlgA488PressKey_routine);
    }
};

TEST_F(CharEditTest, KeysEditTheText) {
    struct Case {
        const char* what;
        u32 mode;
        std::string text;
        const char* dflt;
        u32 cursor, insert, code;
        u32 result;
        std::string after;
        u32 cursorAfter;
        std::vector<u32> sounds;
    } cases[] = {
        {"overwrite", 0, "ABC", nullptr, 1, 0, 'X', 0, "AXC", 2, {0}},
        {"insert", 0, "ABC", nullptr, 1, 1, 'X', 0, "AXBC", 2, {0}},
        {"insert into a full text drops its end", 0, "ABCDEFGHIJ", nullptr, 0, 1, 'X', 0, "XABCDEFGHI", 1, {0}},
        {"mode 7 inserts within the first row",
         7,
         kFirst + kSecond,
         nullptr,
         3,
         1,
         'X',
         0,
         "ABCXDEFGHIJKLMNOPQ" + kSecond,
         4,
         {0}},
        {"mode 7 at position 17 moves nothing",
         7,
         kFirst + kSecond,
         nullptr,
         17,
         1,
         'X',
         0,
         "ABCDEFGHIJKLMNOPQX" + kSecond,
         18,
         {0}},
        {"mode 7 second row shifts to the end",
         7,
         kFirst + kSecond,
         nullptr,
         18,
         1,
         'X',
         0,
         kFirst + "X" + kSecond,
         19,
         {0}},
        {"mode 9 takes capitals only", 9, "", nullptr, 0, 0, 'a', 0, "", 0, {2}},
        {"mode 9 capital", 9, "", nullptr, 0, 0, 'Q', 0, "Q", 0, {0}},
        {"mode 9 first capital", 9, "", nullptr, 0, 0, 'A', 0, "A", 0, {0}},
        {"mode 9 last capital", 9, "", nullptr, 0, 0, 'Z', 0, "Z", 0, {0}},
        {"mode 9 refuses the code before A", 9, "", nullptr, 0, 0, '@', 0, "", 0, {2}},
        {"mode 9 refuses the code after Z", 9, "", nullptr, 0, 0, '[', 0, "", 0, {2}},
        {"restricted: the character table refuses", 5, "", nullptr, 0, 0, '!', 0, "", 0, {2}},
        {"mode 8 skips the table", 8, "", nullptr, 0, 0, '!', 0, "!", 1, {0}},
        {"code 262 types its low byte", 0, "", nullptr, 0, 0, 262, 0, "\x06", 1, {0}},
        {"back in mode 8 on an empty text ends it", 8, "", nullptr, 0, 0, 263, 2, "", 0, {2}},
        {"back in mode 0 on an empty text", 0, "", nullptr, 0, 0, 263, 0, "", 0, {2}},
        {"back deletes", 0, "ABC", nullptr, 1, 0, 263, 0, "AC", 1, {1}},
        {"the shown layout's key is refused", 0, "", nullptr, 0, 0, 260, 0, "", 0, {2}},
        {"insert toggles", 0, "", nullptr, 0, 0, 265, 0, "", 0, {4}},
        {"confirm an empty text takes the default", 0, "", "DEF", 0, 0, 264, 3, "DEF", 0, {0}},
        {"confirm an empty text without default", 0, "", nullptr, 0, 0, 264, 2, "", 0, {2}},
        {"confirm a restricted text of the wrong length", 5, "ABC", nullptr, 3, 0, 264, 3, "ABC", 3, {2}},
        {"confirm an empty restricted text", 5, "", "DEF", 0, 0, 264, 2, "", 0, {2}},
        {"confirm in mode 8 needs no full length", 8, "ABC", nullptr, 3, 0, 264, 3, "ABC", 3, {0}},
        {"confirm a name over 60 pixels", 0, "WWWWWA", nullptr, 6, 0, 264, 0, "WWWWWA", 6, {2}},
        {"mode 8 is no name: over 60 pixels is fine", 8, "WWWWWA", nullptr, 6, 0, 264, 3, "WWWWWA", 6, {0}},
        {"confirm a name of 60 pixels", 0, "AAAAAAAAAA", nullptr, 9, 0, 264, 3, "AAAAAAAAAA", 9, {0}},
        {"mode 7 pads a short first row", 7, "ABCDE", nullptr, 5, 0, 264, 0, "ABCDE" + std::string(13, ' '), 18, {2}},
        {"mode 7 pads a first row of 17 too",
         7,
         "ABCDEFGHIJKLMNOPQ",
         nullptr,
         17,
         0,
         264,
         0,
         "ABCDEFGHIJKLMNOPQ ",
         18,
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 w = Open(c.mode, c.text, 0, c.dflt);
        Fill(w + 312, 54, 0x5A);
        // The whole text (zeros behind it), the cursor, the saved copy on a confirm; the offsets and
        // widths as the re-measure left them (its own tests check those).
        std::vector<u8> text(54, 0);
        std::copy(c.after.begin(), c.after.end(), text.begin());
        std::vector<fentest::ChangedBytes> changes = {{w + 252, text}, fentest::At8(w + 28, c.cursorAfter)};
        if (c.result == 3 && c.sounds == std::vector<u32>{0}) // the text, maximum-length bytes
            changes.push_back({w + 312, std::vector<u8>(text.begin(), text.begin() + Peek8(w + 27))});
        if (c.code == 265) changes.push_back(fentest::At8(w + 21, c.insert ^ 1));
        if (c.mode == 9 && c.after.size() == 1) changes.push_back(fentest::At8(w + 24, 5)); // the last position typed
        if (c.mode == 7) changes.push_back(fentest::At16(w + 422, 0)); // the redrawn field has no title
        Select(c.code, c.cursor, c.insert);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(DlgA488PressKey_routine), c.result);
        for (const fentest::ChangedBytes& m : watch.AsLeftWithin({{w + 32, w + 248}})) changes.push_back(m);
        watch.ExpectChanges(changes);
        ExpectSounds(c.sounds);
    }
    // The insert key flips insert mode both ways and leaves the key cursor on its key.
    for (u32 insert : {0u, 1u}) {
        SCOPED_TRACE(insert);
        const u32 w = Open(0, "", 0, nullptr);
        EXPECT_EQ(Press(265, 0, insert), 0u);
        EXPECT_EQ(Peek8(w + 21), insert ^ 1);
        EXPECT_EQ(Peek8(w + 24), 6u);
    }
}

TEST_F(CharEditTest, TypingTheLastPositionMovesTheKeyCursor) {
    const u32 w = Open(0, "ABCDEFGHIJ");
    EXPECT_EQ(Press('Z', 9, 0), 0u);
    EXPECT_EQ(Text(), "ABCDEFGHIZ");
    EXPECT_EQ(Peek8(w + 28), 9u);
    EXPECT_EQ(Peek8(w + 24), 5u);
    // The layout keys: layout 1 with its default key, then back; the layout at open beside it stays.
    Put8(w + 23, 0x5B);
    EXPECT_EQ(Press(261, 0, 0), 0u);
    EXPECT_EQ(Peek8(w + 22), 1u);
    EXPECT_EQ(Peek8(w + 23), 0x5Bu);
    EXPECT_EQ(Peek8(w + 24), 2u);
    ExpectSounds(std::vector<u32>{0});
    EXPECT_EQ(Calls(WindowClearContent_routine).at(0).r0, kTextWindow + 2) << "the keyboard redrawn";
    EXPECT_EQ(Press(260, 0, 0), 0u);
    EXPECT_EQ(Peek8(w + 22), 0u);
    EXPECT_EQ(Peek8(w + 23), 0x5Bu);
    EXPECT_EQ(Peek8(w + 24), 1u);
    Put8(w + 30, 2);
    EXPECT_EQ(Press(264, 0, 0), 0u) << "confirm waits out the cooldown";
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(CharEditTest, DeletingClosesUpTheText) {
    struct Case {
        const char* what;
        u32 mode;
        std::string text;
        u32 cursor;
        u32 result;
        std::string after;
        u32 cursorAfter;
    } cases[] = {
        {"under the cursor", 0, "ABC", 1, 0, "AC", 1},
        {"behind the text: the one before", 0, "ABC", 3, 0, "AB", 2},
        {"nothing at position 0 of an empty text", 0, "", 0, 1, "", 0},
        {"mode 7: only the first row closes up", 7, kFirst + kSecond, 3, 0, "ABCEFGHIJKLMNOPQR " + kSecond, 3},
        {"mode 7: a first row the text did not reach", 7, "ABCDE", 1, 0, "ACDE", 1},
        {"mode 7 in the second row", 7, kFirst + kSecond, 20, 0, kFirst + "abdefghijklmnopqr", 20},
        {"mode 7 at position 17: blanked", 7, kFirst + kSecond, 17, 0, "ABCDEFGHIJKLMNOPQ " + kSecond, 17},
        {"mode 7 at position 18: the text closes up", 7, kFirst + kSecond, 18, 0, kFirst + "bcdefghijklmnopqr", 18},
        {"mode 7, the text ending at 17", 7, kFirst, 3, 0, "ABCEFGHIJKLMNOPQR ", 3},
        {"mode 7, the text ending before 17", 7, "ABCDEFGHIJKLMNOPQ", 3, 0, "ABCEFGHIJKLMNOPQ", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 w = Open(c.mode, c.text);
        Put8(w + 28, c.cursor);
        ClearCalls();
        // The whole text (zeros behind it) and the cursor; the re-measure's bytes as it left them.
        std::vector<u8> text(54, 0);
        std::copy(c.after.begin(), c.after.end(), text.begin());
        std::vector<fentest::ChangedBytes> changes = {{w + 252, text}, fentest::At8(w + 28, c.cursorAfter)};
        if (c.mode == 7 && c.result == 0) changes.push_back(fentest::At16(w + 422, 0)); // the field has no title
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(DlgA488DeleteChar_routine), c.result);
        for (const fentest::ChangedBytes& m : watch.AsLeftWithin({{w + 32, w + 248}})) changes.push_back(m);
        watch.ExpectChanges(changes);
        ExpectSounds(std::vector<u32>{c.result ? 2u : 1u});
        EXPECT_EQ(Count(DlgA488DrawTextField_routine) + Count(WindowRewind_routine), c.result ? 0u : 1u);
    }
}

TEST_F(CharEditTest, KeyboardLabels) {
    struct Case {
        u32 mode, layout, insert;
        std::vector<std::pair<u32, std::string>> firstLabels; // (x, label) of the first keys drawn
        u32 drawn;
    } cases[] = {
        // Layout 0 starts at key 1; layout 1's key 261 is shown highlighted; the end marker is skipped.
        {0, 0, 0, {{2, "T502"}, {2, "T33272"}, {2, "T295"}, {2, "T506"}}, 81},
        {0, 1, 1, {{2, "T503"}, {2, "T33272"}, {2, "T294"}, {2, "T506"}}, 82},
        // Layout 2 from key 3; single characters are centred in 12 pixels.
        {5, 2, 0, {{2, "T295"}, {2, "T506"}, {17 + 3, "0"}, {17 + 3, "1"}}, 80},
        // Other layouts from key 0.
        {9, 4, 0, {{2, "T500"}, {2, "T502"}, {2, "T33272"}, {2, "T295"}}, 83},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const u32 w = Open(c.mode);
        Put8(w + 22, c.layout);
        Put8(w + 21, c.insert);
        ClearCalls();
        drawn.clear();
        CallChanging(DlgA488DrawKeyboard_routine, {kTextWindow + 2}, {}); // its labels are formatted on its stack
        const auto draws = Calls(TextDrawString_routine);
        ASSERT_EQ(draws.size(), c.drawn);
        // Every label goes through one buffer, the routine's own frame below its nine saved words: copied
        // or formatted there, measured there, drawn from there.
        const u32 label = fentest::CallChecks().outerSp - 9 * 4 - 88;
        ExpectCallsTo(Veneer265a8_routine, std::vector<fentest::ArgList>(c.drawn, {label}));
        for (const fentest::Call& d : draws) EXPECT_EQ(d.r3, label);
        for (const fentest::Call& copy : CallsTo(0x02300000)) EXPECT_EQ(copy.r0, label);
        for (size_t i = 0; i < c.firstLabels.size(); i++) {
            EXPECT_EQ(draws[i].r0, kTextWindow + 2);
            EXPECT_EQ(draws[i].r1, c.firstLabels[i].first) << i;
            EXPECT_EQ(drawn[i], c.firstLabels[i].second) << i;
        }
        // Cleared first and rewound last, the window it was handed both times.
        ExpectCallsTo(WindowClearContent_routine, {{kTextWindow + 2}});
        ExpectCallsTo(WindowRewind_routine, {{kTextWindow + 2}});
        // Layout 2 outside mode 8 asks the character table of each character past key 5, by its code.
        std::vector<fentest::ArgList> asked;
        if (c.layout == 2)
            for (u32 k = 6; k < 84; k++) asked.push_back({KeyCode(2, k)});
        ExpectCallsTo(IdByteTableA_routine, asked);
    }
    // Refused and accepted characters, the blank without an argument.
    Open(9);
    Put8(Work() + 22, 0);
    Put16(KeyAddress(0, 7) + 8, ' ');
    Put16(KeyAddress(0, 8) + 8, 'a');
    Put16(KeyAddress(0, 9) + 8, 'Z'); // the last capital is one
    Put8(KeyAddress(0, 8) + 5, 0xC8); // a key low in the window: the y byte is unsigned
    ClearCalls();
    drawn.clear();
    Call(DlgA488DrawKeyboard_routine, {kTextWindow + 2});
    Put8(KeyAddress(0, 8) + 5, 13 * 2 + 3);
    const std::vector<std::string> labels = drawn;
    ASSERT_GT(Calls(TextDrawString_routine).size(), 6u);
    EXPECT_EQ(Calls(TextDrawString_routine)[6].r2, 0xC8u) << "key 8 at its own y";
    EXPECT_EQ(Calls(TextDrawString_routine)[5].r2, 13u * 1 + 3) << "key 7 at its own y";
    EXPECT_EQ(labels.at(4), "A");  // key 6
    EXPECT_EQ(labels.at(5), "-");  // key 7: refused blank
    EXPECT_EQ(labels.at(6), "-a"); // key 8: refused
    EXPECT_EQ(labels.at(7), "Z");  // key 9
    // A label wider than 12 pixels is not centred.
    EXPECT_EQ(Calls(TextDrawString_routine).at(0).r1, 2u);
    // Layout 2 past key 5: a character the table refuses (its 255) takes the refused format, the
    // ones it takes their own (key 6 is the third label, key 7 the fourth).
    Open(5);
    Put16(KeyAddress(2, 7) + 8, '!');
    drawn.clear();
    Call(DlgA488DrawKeyboard_routine, {kTextWindow + 2});
    ASSERT_GT(drawn.size(), 3u);
    EXPECT_EQ(drawn[2], "0");
    EXPECT_EQ(drawn[3], "-!");
}

TEST_F(CharEditTest, ALayoutSwitchSelectsTheDefaultKeyOfAnUnrestrictedDialog) {
    Open(0);
    const u32 w = Work();
    struct Case {
        u32 restricted, flag, layout, key;
    } cases[] = {{0, 1, 0, 1}, {0, 1, 1, 2}, {0, 1, 2, 9},         {0, 0, 0, 9},
                 {1, 1, 0, 9}, {1, 0, 1, 9}, {0, 0x00010000, 1, 2}}; // a flag word whose low half is 0 still asks
    // The bytes beside the restricted flag, the layout and the key differ: each is read and stored as a byte.
    Put8(w + 17, 0x5A), Put8(w + 23, 0x5B), Put8(w + 25, 0x5C);
    for (const Case& c : cases) {
        Put8(w + 16, c.restricted), Put8(w + 22, c.layout), Put8(w + 24, 9);
        SCOPED_TRACE(testing::Message() << c.restricted << " " << c.flag << " " << c.layout);
        MemoryWatch watch = WatchMemory();
        Run(DlgA488SelectDefaultKey_routine, {c.flag});
        watch.ExpectChanges({At8(w + 24, c.key)}); // the key cursor only
    }
}

TEST_F(CharEditTest, TextFieldCharacters) {
    // A short name, too wide: every position with the too-wide format, one rule per position. Its
    // second character has the top bit set: a character is an unsigned byte, its own glyph (not the
    // default) 0x90 wide, an unsigned advance that puts the next positions past a byte.
    Put8(kGlyphs + 28 * 0xC9 + 2, 0x90);
    u32 w = Open(0, "W\xC9WWWW");
    Put8(kTables + 0, 0x84), Put8(kTables + 16 + 0, 0x94); // the field's place: unsigned bytes
    Put16(w + 424, 0x5A5A);                                // beside the title halfword
    Put8(w + 420, 1), Put8(w + 421, 0x5B);                 // the name-entry flag and the byte before the title
    ClearCalls();
    drawn.clear();
    // Drawing re-measures the text (its own tests check the offsets) and stores nothing else.
    fentest::MemoryWatch field = WatchMemory();
    Call(DlgA488DrawTextField_routine, {kTextWindow});
    field.ExpectChanges(field.AsLeftWithin({{w + 32, w + 248}}));
    ExpectCallsTo(WindowClearContent_routine, {{kTextWindow}}); // the old text is cleared first
    auto draws = Calls(TextDrawString_routine);
    ASSERT_EQ(draws.size(), 1u + 34);
    EXPECT_EQ(drawn[0], "T280") << "the title";
    // The title copied by its id into the routine's buffer (past its first 8 bytes, below its nine saved
    // words), measured and drawn from there; the window's slot asked by the window's id.
    const u32 title = fentest::CallChecks().outerSp - 9 * 4 - 264 + 8;
    ExpectCallsTo(0x02300000, {{title, 280}});
    ExpectCallsTo(Veneer265a8_routine, {{title}});
    ExpectCallsTo(WindowSlotAddress_routine, {{kTextWindow}});
    EXPECT_EQ(draws[0].r3, title);
    EXPECT_EQ((std::vector<u32>{draws[0].r0, draws[0].r1, draws[0].r2}),
              (std::vector<u32>{kTextWindow, (8u * 28 - 24) / 2, 0}))
        << "the title, centred on the field window's top line";
    EXPECT_EQ(drawn[1], "!W");
    EXPECT_EQ((std::vector<u32>{draws[1].r0, draws[1].r1, draws[1].r2}), (std::vector<u32>{kTextWindow, 0x84, 0x94}));
    EXPECT_EQ(draws[2].r1, 11u + 0x84);
    EXPECT_EQ(drawn[2], "!\xC9");
    EXPECT_EQ(draws[3].r1, 11u + 0x90 + 0x84);
    EXPECT_EQ(draws[4].r1, 11u + 0x90 + 11 + 0x84);
    EXPECT_EQ(draws[4].r2, 0x94u);
    EXPECT_EQ(drawn[7], "!") << "empty positions too";
    ExpectCallsTo(TextDrawRule_routine, std::vector<fentest::ArgList>(34, {kTextWindow, 0x84, 0x94 + 12, 60, 23}));
    Put8(kTables + 0, 4), Put8(kTables + 16 + 0, 20);
    // Mode 3, the last of the measured name modes: the same name is too wide there too.
    Open(3, "W\xC9WWWW");
    ClearCalls();
    drawn.clear();
    Call(DlgA488DrawTextField_routine, {kTextWindow});
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn[1], "!W");
    w = Open(0, "W\xC9WWWW");
    // The width in tiles is the slot's unsigned byte +6.
    Put8(kSlots + 6, 0x90);
    ClearCalls();
    Call(DlgA488DrawTextField_routine, {kTextWindow});
    ASSERT_FALSE(Calls(TextDrawString_routine).empty());
    EXPECT_EQ(Calls(TextDrawString_routine)[0].r1, (8u * 0x90 - 24) / 2);
    // A title wider than the window starts left of it: the halving is signed.
    Put8(kSlots + 6, 2);
    ClearCalls();
    Call(DlgA488DrawTextField_routine, {kTextWindow});
    ASSERT_FALSE(Calls(TextDrawString_routine).empty());
    EXPECT_EQ(Calls(TextDrawString_routine)[0].r1, static_cast<u32>(-4));
    Put8(kSlots + 6, 28);
    // A title id past the sign bit of its halfword is an unsigned id.
    Put16(w + 422, 0x8123);
    ClearCalls();
    drawn.clear();
    Call(DlgA488DrawTextField_routine, {kTextWindow});
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0], "T33059");
    // Mode 7: no title, asterisks for empty positions at the row's y, no blank drawn.
    w = Open(7, "AB CD");
    ClearCalls();
    Put16(w + 422, 0x5A5A), Put16(w + 424, 0x5A5A);
    Put8(w + 420, 1), Put8(w + 421, 0x5B); // the bytes before the title: the clear is a halfword
    // Position 21's x and its row's y (the row's first cell) fill their halfwords; its own cell's y is not read.
    Put16(kCellsLong + 4 * 21, 0x8105), Put16(kCellsLong + 4 * 18 + 2, 0x8123);
    fentest::MemoryWatch cells = WatchMemory();
    Call(DlgA488DrawTextField_routine, {kTextWindow});
    cells.ExpectChanges(cells.AsLeftWithin({{w + 32, w + 248}}) +
                        std::vector<fentest::ChangedBytes>{At16(w + 422, 0)});
    Put16(kCellsLong + 4 * 21, 10 + 13 * 3), Put16(kCellsLong + 4 * 18 + 2, 20 + 15);
    EXPECT_EQ(Count(TextDrawString_routine), 0u);
    const auto chars = Calls(TextDrawInWindow_routine);
    ASSERT_EQ(chars.size(), 53u);
    EXPECT_EQ(chars[2].r3, 'C');
    EXPECT_EQ(chars[4].r3, '*');
    EXPECT_EQ((std::vector<u32>{chars[20].r0, chars[20].r1, chars[20].r2}),
              (std::vector<u32>{kTextWindow, 0x8105, 0x8123}))
        << "position 21 on the second row's y";
    EXPECT_EQ(chars[21].r1, 10u + 13 * 4);
    EXPECT_EQ(chars[4].stack[0], 68u);
    // One rule under the whole field, then the window rewound.
    ExpectCallsTo(TextDrawRule_routine, {{kTextWindow, 3, 29, 234, 0xB1}});
    ExpectCallsTo(WindowRewind_routine, {{kTextWindow}});
    // Mode 6: groups of five, seven and five; the underline colour follows the group.
    // The cells are u16: the first one far right and low, both top bits set.
    Open(6, std::string(34, '\xC9')); // characters with the top bit set
    Put16(kCellsSix, 0x8005), Put16(kCellsSix + 2, 0x8016);
    ClearCalls();
    Call(DlgA488DrawTextField_routine, {kTextWindow});
    Put16(kCellsSix, 12), Put16(kCellsSix + 2, 22);
    const auto six = Calls(TextDrawInWindow_routine);
    const auto sixRules = Calls(TextDrawRule_routine);
    ASSERT_EQ(six.size(), 34u);
    ASSERT_EQ(sixRules.size(), 34u);
    EXPECT_EQ((std::vector<u32>{six[0].r0, six[0].r1, six[0].r2, six[0].r3}),
              (std::vector<u32>{kTextWindow, 0x8005, 0x8016, 0xC9}));
    EXPECT_EQ((std::vector<u32>{sixRules[0].r0, sixRules[0].r1, sixRules[0].r2, sixRules[0].r3}),
              (std::vector<u32>{kTextWindow, 0x8004, 0x8016 + 12, 12}));
    for (u32 i = 0; i < 34; i++) {
        const bool middle = i % 17 >= 5 && i % 17 < 12;
        EXPECT_EQ(six[i].stack[0], middle ? 67u : 68u) << i;
        EXPECT_EQ(sixRules[i].stack[0], middle ? 0xB2u : 0xB1u) << i;
        if (i != 0) {
            EXPECT_EQ(sixRules[i].r1, 12u + 13 * (i % 17) - 1) << i;
        }
    }
    // Modes 5 and 8: rows of 18 in groups of six from the long table (u16 cells), a blank drawn as it is.
    for (u32 mode : {5u, 8u}) {
        SCOPED_TRACE(mode);
        Open(mode, "AB CD");
        Put16(kCellsLong, 0x8005), Put16(kCellsLong + 2, 0x8016);
        ClearCalls();
        Call(DlgA488DrawTextField_routine, {kTextWindow});
        Put16(kCellsLong, 10), Put16(kCellsLong + 2, 20);
        std::vector<fentest::ArgList> glyphs, marks;
        for (u32 i = 0; i < 54; i++) {
            const u32 x = i == 0 ? 0x8005 : 10 + 13 * (i % 18), y = i == 0 ? 0x8016 : 20 + 15 * (i / 18);
            const bool middle = (i % 18) / 6 == 1;
            if (i < 5) glyphs.push_back({kTextWindow, x, y, static_cast<u8>("AB CD"[i]), 68});
            marks.push_back({kTextWindow, x - 1, y + 12, 12, middle ? 0xB2u : 0xB1u});
        }
        ExpectCallsTo(TextDrawInWindow_routine, glyphs);
        ExpectCallsTo(TextDrawRule_routine, marks);
    }
    // Modes 4 and 9: each character that is not blank at the field's one cell, in colour 68, with
    // its own short rule; the cell from the mode's entries of the position tables.
    for (u32 mode : {4u, 9u}) {
        SCOPED_TRACE(mode);
        w = Open(mode, "AB CD");
        Put8(kTables + mode, 0x87 + mode), Put8(kTables + 16 + mode, 0xB0 + mode); // unsigned bytes
        ClearCalls();
        Call(DlgA488DrawTextField_routine, {kTextWindow});
        const u32 x = static_cast<u32>(PeekS16(w + 32)) + 0x87 + mode, y = 0xB0 + mode;
        std::vector<fentest::ArgList> glyphs, marks;
        for (char c : Text())
            if (c != 0 && c != ' ') glyphs.push_back({kTextWindow, x, y, static_cast<u8>(c), 68});
        for (u32 i = 0; i < 34; i++) marks.push_back({kTextWindow, x, y + 12, 12, 23});
        ExpectCallsTo(TextDrawInWindow_routine, glyphs);
        ExpectCallsTo(TextDrawRule_routine, marks);
    }
}

} // namespace
} // namespace char_entry_editing_test
