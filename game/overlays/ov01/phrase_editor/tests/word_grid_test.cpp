// The word grid's cells and labels, a phrase as text and character codes,
// the phrase window and the cursor marker, over the phrase fixture.
#include "game/overlays/ov01/phrase_editor/tests/phrase_fixture.h"

namespace word_grid_test {
namespace {
using namespace ov01test;

// A text and its terminator.
fentest::ChangedBytes Text(u32 at, const std::string& s) {
    std::vector<u8> bytes(s.begin(), s.end());
    bytes.push_back(0);
    return {at, bytes};
}
// The text ring's and its scratch buffers' bytes a call changed.
std::vector<fentest::ChangedBytes> TextRing(fentest::MemoryWatch& watch) {
    using namespace ov29services;
    return watch.AsLeftWithin(TextScratchRanges());
}

class Ov1WordGridTest : public PhraseTest {
protected:
    void SetUp() override {
        PhraseTest::SetUp();
        // Word w's text id is 0x9000 + w (past the sign bit: read unsigned); word 7's is 1.
        for (u32 w = 0; w < 252; w++) Put16(kWordTable + 2 * w, 0x9000 + w);
        Put16(kWordTable + 14, 1);
        ov29services::texts[1] = "one";
        ov29services::texts[253] = "unfit";
        ov29services::texts[0x9000] = "tiny";
        ov29services::texts[0x9001] = "a very very long word";
        ov29services::texts[0x9002] = "nineteen characters";
        ov29services::texts[0x9003] = "eighteen character";
        PlantString(kStatics + 0x3600, "fit:%s");
        PlantString(kStatics + 0x3610, "no:%s");
        Plant32(0x023355C8, kStatics + 0x3600);
        Plant32(0x023355CC, kStatics + 0x3610);
        Plant32(0x023355D0, 0x2001);
        Plant32(0x023355D4, 0x2002);
        Plant32(0x023355D8, 0x2003);
        for (u32 id : {0x2001u, 0x2002u, 0x2003u, 256u}) ov29services::texts[id] = "cmd" + std::to_string(id);
        Spy(TextCopyByIdVeneer_routine.address,
            [](u32* r) { fentest::PutGuestString(r[0], ov29services::TextOf(r[1])); });
    }
    void Totals(u32 kinds, u32 defs) {
        Put16(kWork + kPwKindCount, kinds);
        Put16(kWork + kPwDefCount, defs);
    }
    u32 Kind(u32 n) { return Call(Ov1GridCellKind_routine, {n}).r0; }
    // The label of cell n; its whole effect is the label and its
    // terminator (the text ring's own bytes apart).
    std::string Label(u32 n, u32 list) {
        PlantString(kStatics + 0x3800, "untouched");
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1GridCellLabel_routine, {kStatics + 0x3800, n, list});
        const std::string label = String(kStatics + 0x3800);
        std::vector<fentest::ChangedBytes> changes = TextRing(watch);
        if (label != "untouched") changes.push_back(Text(kStatics + 0x3800, label));
        watch.ExpectChanges(changes);
        return label;
    }
    // A command cell's label: its text id copied into the label's buffer, and nothing else copied.
    std::string CommandLabel(u32 n, u32 list, u32 id) {
        const size_t from = fentest::callLog.calls.size();
        const std::string label = Label(n, list);
        ExpectCallsTo(TextCopyByIdVeneer_routine, {{kStatics + 0x3800, id}}, from);
        return label;
    }
};

TEST_F(Ov1WordGridTest, RowsHoldSixWordsAndTwoCommandCells) {
    struct Case {
        u32 kinds, defs, cells;
        std::vector<std::pair<u32, u32>> kinds_; // cell, kind
    } cases[] = {
        {0, 0, 336, {{335, 2}, {334, 1}, {333, 0}, {7, 2}, {6, 1}, {5, 0}, {8, 0}}},
        {1, 0, 339, {{336, 0}, {337, 1}, {338, 2}, {335, 2}, {334, 1}}},
        {3, 2, 343, {{341, 1}, {342, 2}, {340, 0}}},
        {0x100, 0x102, 1022, {}}, // counts past a byte: 766 words, 127 rows and four more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        Totals(c.kinds, c.defs);
        const size_t from = fentest::callLog.calls.size();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1GridCellCount_routine, {}).r0, c.cells);
        // (words, 6): the 252 table words with the kind and definition words, into rows of six.
        ExpectCallsTo(HookDivS32_routine, {{252 + c.kinds + c.defs, 6}}, from);
        for (const auto& [cell, kind] : c.kinds_) EXPECT_EQ(Kind(cell), kind) << cell;
        watch.ExpectUnchanged();
    }
}

TEST_F(Ov1WordGridTest, WordLabelsShowWhetherTheWordFits) {
    Totals(0, 0);
    EXPECT_EQ(Label(0, listA), "fit:tiny");
    EXPECT_EQ(Label(1, listA), "no:a very very long word") << "21 characters against 18";
    EXPECT_EQ(Label(1, listB), "fit:a very very long word");
    // One character either way of the space: the word's whole text is measured.
    EXPECT_EQ(Label(2, listA), "no:nineteen characters");
    EXPECT_EQ(Label(3, listA), "fit:eighteen character");
    EXPECT_EQ(Label(8, listA), "fit:T36870") << "cell 8 is word 6, text 0x9006";
    Insert(listA, "abcdefghijklmnopq");
    EXPECT_EQ(Label(9, listA), "fit:unfit") << "word 7 (text 1) that does not fit";
    Insert(listA, "r");
    EXPECT_EQ(Label(0, listA), "no:tiny");
}

TEST_F(Ov1WordGridTest, KindAndDefinitionWordsFollowTheTableWords) {
    Totals(2, 2);
    // A kind past a byte: the whole halfword names it.
    Put16(kKinds + 2, 0x119);
    ov29services::texts[0x221F + 0x119] = "Kind119";
    Fake(KindNameCopy_routine.address, [](u32* r) {
        EXPECT_EQ(r[1], 0x119u);
        fentest::PutGuestString(r[0], "Kind119");
        return 0u;
    });
    Put16(kWork + kPwDefIds, 0x300);
    Put16(kWork + kPwDefIds + 2, 0x301);
    Fake(IdNameWithValue_routine.address, [](u32* r) {
        EXPECT_EQ(r[2], 0u);
        fentest::PutGuestString(r[0], r[1] == 0x300 ? "[tag]Def" : "Plain");
        return 0u;
    });
    // Word 253 (kind 1) is cell 42 * 8 + 1; words 254 and 255 follow.
    const size_t kindFrom = fentest::callLog.calls.size();
    EXPECT_EQ(Label(337, listA), "fit:Kind119");
    // (buffer, kind): the buffer the label shows is the one the name went to.
    const auto kindCalls = CallsTo(KindNameCopy_routine.address, kindFrom);
    ASSERT_EQ(kindCalls.size(), 1u);
    ExpectCallsTo(KindNameCopy_routine, {{kindCalls[0].r0, 0x119}}, kindFrom);
    const size_t from = fentest::callLog.calls.size();
    EXPECT_EQ(Label(338, listA), "fit:Def") << "the leading tag is left out";
    EXPECT_EQ(Label(339, listA), "fit:Plain");
    // (name buffer, definition id, 0), the buffer at the bottom of the label routine's frame.
    const auto names = CallsTo(IdNameWithValue_routine.address, from);
    ASSERT_EQ(names.size(), 2u);
    ExpectCallsTo(IdNameWithValue_routine, {{names[0].sp, 0x300, 0}, {names[1].sp, 0x301, 0}}, from);
    EXPECT_EQ(Label(340, listA), "cmd8193") << "the first command cell";
    Totals(2, 0);
    EXPECT_EQ(Label(338, listA), "cmd8193") << "254 words: the command cells follow word 253";
    EXPECT_EQ(Label(344, listA), "untouched") << "beyond the last word nothing is written";
    // 258 words fill 43 rows: cell 344, one past the last, is word 258, right after the last definition.
    Totals(2, 4);
    EXPECT_EQ(Label(344, listA), "untouched") << "the word after the last definition is none";
    // Counts past a byte: kind word 0x101 is word 509 (cell 84 * 8 + 5), definition word 0x100 is
    // word 766 (cell 127 * 8 + 4).
    Totals(0x102, 0x105);
    Put16(kKinds + 2 * 0x101, 0x119);
    Put16(kWork + kPwDefIds + 2 * 0x100, 0x301);
    EXPECT_EQ(Label(84 * 8 + 5, listA), "fit:Kind119");
    EXPECT_EQ(Label(127 * 8 + 4, listA), "fit:Plain");
}

TEST_F(Ov1WordGridTest, ADefinitionWhoseBracketLiesBeyondItsNameIsUsedWhole) {
    Totals(0, 1);
    Put16(kWork + kPwDefIds, 0x300);
    std::string text;
    Fake(IdNameWithValue_routine.address, [&text](u32* r) {
        fentest::PutGuestString(r[0], text);
        return 0u;
    });
    // The closing bracket is looked for up to index 80 of the name.
    text = "[" + std::string(79, 'x') + "]y";
    EXPECT_EQ(Label(336, listB), "fit:y") << "a bracket at index 80 still ends the tag";
    text = "[" + std::string(80, 'x') + "]y";
    const std::string label = Label(336, listB);
    EXPECT_EQ(label.substr(0, 6), "fit:[x") << "the whole text, counted as one character";
    // The name ends before a closing bracket: a bracket the buffer still holds past its end is none of it.
    Fake(IdNameWithValue_routine.address, [](u32* r) {
        fentest::PutGuestString(r[0], "[ab");
        fentest::PutGuestString(r[0] + 4, "]zz");
        return 0u;
    });
    EXPECT_EQ(Label(336, listB), "fit:[ab");
}

TEST_F(Ov1WordGridTest, CommandCellsAndTheActivePhrase) {
    Totals(0, 0);
    EXPECT_EQ(CommandLabel(6, listA, 0x2001), "cmd8193");
    Plant32(kWork + kPwActive, 0);
    EXPECT_EQ(CommandLabel(7, listA, 0x2003), "cmd8195") << "phrase A active, a phrase empty";
    Plant32(kWork + kPwActive, 1);
    EXPECT_EQ(CommandLabel(7, listA, 256), "cmd256");
    Plant32(kWork + kPwActive, 0x10000); // not 0: the whole word counts
    EXPECT_EQ(CommandLabel(7, listA, 256), "cmd256");
    // The both-phrases text needs a word in each; one empty phrase keeps the active one's.
    struct Counts {
        u32 a, b, id;
        const char* label;
    };
    for (const Counts& c :
         {Counts{0, 1, 256, "cmd256"}, Counts{1, 0, 256, "cmd256"}, Counts{1, 1, 0x2002, "cmd8194"}}) {
        Plant32(listA + kWlCount, c.a);
        Plant32(listB + kWlCount, c.b);
        EXPECT_EQ(CommandLabel(7, listA, c.id), c.label) << c.a << "," << c.b;
    }
    Plant32(listA + kWlCount, 0);
    Plant32(listB + kWlCount, 0);
    Insert(listA, "a");
    Insert(listB, "b");
    EXPECT_EQ(Label(7, listA), "cmd8194") << "both phrases hold words";

    PlantString(kStatics + 0x3800, "untouched");
    for (u32 active : {2u, 0x10000u}) { // past 1 as a whole word: no phrase is active
        Plant32(kWork + kPwActive, active);
        fentest::MemoryWatch inactive = WatchMemory();
        EXPECT_EQ(Call(Ov1GridCellLabelActive_routine, {kStatics + 0x3800, 0}).r0, 0u) << active;
        inactive.ExpectUnchanged();
    }
    Plant32(kWork + kPwActive, 1);
    EXPECT_EQ(Call(Ov1GridCellLabelActive_routine, {kStatics + 0x3800, 1}).r0, kStatics + 0x3800);
    EXPECT_EQ(String(kStatics + 0x3800), "fit:a very very long word") << "tested against phrase B";
}

TEST_F(Ov1WordGridTest, StrPrintfTakesItsArgumentsFromRegistersAndStack) {
    PlantString(kStatics + 0x3900, "%d %d %d %d");
    fentest::MemoryWatch watch = WatchMemory();
    CallWith(Ov1StrPrintf_routine.address, {kStatics + 0x3A00, kStatics + 0x3900, 1, 2}, {3, 4});
    watch.ExpectChanges({Text(kStatics + 0x3A00, "1 2 3 4")});
}

class Ov1PhraseDrawTest : public PhraseTest {
protected:
    void SetUp() override {
        PhraseTest::SetUp();
        Fake(TextTagFormat_routine.address, [](u32* r) {
            EXPECT_EQ(r[3], 0x400u);
            EXPECT_EQ(fen::StackArg(0), 0u);
            u32 n = 0;
            for (; n + 1 < r[1]; n++) {
                const u32 c = RecompRead8(r[2] + n);
                if (!c) break;
                RecompWrite8(r[0] + n, c);
            }
            RecompWrite8(r[0] + n, 0);
            return n;
        });
        Spy(TextDrawRule_routine.address);
        // The glyphs drawn, and whether the content was cleared when the
        // first was drawn.
        Fake(TextGlyphDraw_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kPhraseWindow);
            EXPECT_EQ(fen::StackArg(0), 23u);
            glyphs.push_back({r[1], r[2], r[3]});
            if (glyphs.size() == 1 && !ContentCleared()) drawnOutOfOrder = true;
            return 0u;
        });
    }
    std::vector<std::vector<u32>> glyphs;
    bool drawnOutOfOrder = false;
};

TEST_F(Ov1PhraseDrawTest, APhraseBecomesTextAndCharacterCodes) {
    Insert(listA, "ab ");
    Insert(listA, "\x81\x40");
    Insert(listA, "c");
    ForgetCalls();
    fentest::MemoryWatch format = WatchMemory();
    EXPECT_EQ(Call(Ov1WordListFormat_routine, {kStatics + 0x3A00, listA}).r0, 6u);
    // Each word formatted after the last, into what is left of the 256 bytes: (destination, room,
    // the word, flags; stack: no parameter block).
    const u32 entries = Peek32(listA + kWlEntries);
    ExpectCallsTo(TextTagFormat_routine, {{kStatics + 0x3A00, 256, Peek32(entries), 0x400, 0},
                                          {kStatics + 0x3A03, 253, Peek32(entries + 4), 0x400, 0},
                                          {kStatics + 0x3A05, 251, Peek32(entries + 8), 0x400, 0}});
    format.ExpectChanges({Text(kStatics + 0x3A00, "ab \x81\x40"
                                                  "c")});
    fentest::MemoryWatch chars = WatchMemory();
    EXPECT_EQ(Call(Ov1WordListToChars_routine, {kStatics + 0x3B00, listA}).r0, 5u);
    const u32 codes[] = {'a', 'b', ' ', 0x8140, 'c', 0};
    std::vector<fentest::ChangedBytes> changes;
    for (u32 i = 0; i < 6; i++) changes.push_back(fentest::At16(kStatics + 0x3B00 + 2 * i, codes[i]));
    chars.ExpectChanges(changes);
    fentest::MemoryWatch none = WatchMemory();
    EXPECT_EQ(Call(Ov1WordListToChars_routine, {kStatics + 0x3B00, listB}).r0, 0u);
    none.ExpectChanges({fentest::At16(kStatics + 0x3B00, 0)}); // the terminator alone
}

TEST_F(Ov1PhraseDrawTest, ThePhraseWindowShowsBothPhrasesWithoutSpaces) {
    // A double-byte character past the sign bit in each phrase: its code goes to the glyph unsigned.
    Insert(listA, "a b\x81\x42");
    Plant32(kWork + kPwActive, 1);
    Insert(listB, "0123456789abcdefgh");
    Insert(listB, "ij k\x81\x47");
    Through(Ov1WordListToChars_routine.address, &Ov1WordListToChars);
    ForgetCalls();
    ResetWindow();
    {
        // The characters go to stack buffers: the window's content cleared
        // whole (the glyphs are the doubles'), and its slot (the marker's
        // request, the rewind) as the window routines leave it.
        const u32 content = Peek32(WindowSlot() + windows::kSlotContentSize);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1PhraseDraw_routine, {kPhraseWindow});
        watch.ExpectChanges(watch.AsLeftWithin({{ov29services::kWindowSlots, ov29services::kWindowGlobals}}) +
                            std::vector{fentest::ZerosAt(kWindowContent, content)});
    }
    std::vector<std::vector<u32>> expected = {{0, 0, 'a'}, {24, 0, 'b'}, {36, 0, 0x8142}};
    std::vector<u32> b;
    for (char c : std::string("0123456789abcdefghij k")) b.push_back(static_cast<u8>(c));
    b.push_back(0x8147);
    for (u32 i = 0; i < b.size(); i++)
        if (b[i] != ' ') expected.push_back({12 * (i % 18), 20 + 16 * (i / 18), b[i]});
    EXPECT_EQ(glyphs, expected);
    // Both phrases into the one code buffer of the frame (below six saved registers, 8 bytes above its SP).
    const u32 codes = kStackTop - 6 * 4 - (8 + 512) + 8;
    ExpectCallsTo(Ov1WordListToChars_routine, {{codes, listA}, {codes, listB}});
    // Each glyph whole: (window, x, y, code; stack: colour 23).
    std::vector<fentest::ArgList> draws;
    for (const std::vector<u32>& g : expected) draws.push_back({kPhraseWindow, g[0], g[1], g[2], 23});
    ExpectCallsTo(TextGlyphDraw_routine, draws);
    const auto rule = CallsTo(TextDrawRule_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{rule.r0, rule.r1, rule.r2, rule.r3, rule.stack[0]}),
              (std::vector<u32>{kPhraseWindow, 0, 12, 216, 23}));
    EXPECT_FALSE(drawnOutOfOrder) << "drawn on the cleared content";
    EXPECT_TRUE(Rewound()) << "the content is sent whole";
    EXPECT_FALSE(Marker().empty()) << "the marker placed";
}

TEST_F(Ov1PhraseDrawTest, PhraseBShowsAtMost36Characters) {
    Plant32(kWork + kPwActive, 1);
    Insert(listB, "0123456789abcdefghijklmnopqrstuvwxyz");
    Insert(listB, "");
    Plant32(listB + kWlLimit, 60);
    Insert(listB, "AB");
    Call(Ov1PhraseDraw_routine, {kPhraseWindow});
    ASSERT_EQ(glyphs.size(), 36u);
    EXPECT_EQ(glyphs.back(), (std::vector<u32>{12 * 17, 36, 'z'}));
    const std::string b = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::vector<fentest::ArgList> draws;
    for (u32 i = 0; i < 36; i++)
        draws.push_back({kPhraseWindow, 12 * (i % 18), 20 + 16 * (i / 18), static_cast<u8>(b[i]), 23});
    ExpectCallsTo(TextGlyphDraw_routine, draws);
}

TEST_F(Ov1PhraseDrawTest, TheMarkerFollowsTheCursorCharacters) {
    struct Case {
        u32 active, offset, x, y;
    } cases[] = {{0, 0, 20, 116},  {0, 16, 212, 116}, {0, 18, 224, 116}, {1, 5, 80, 132},
                 {1, 18, 20, 148}, {1, 34, 212, 148}, {1, 36, 224, 148}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.active << " " << c.offset);
        ForgetCalls();
        Plant32(kWork + kPwActive, c.active);
        Plant32((c.active ? listB : listA) + kWlCursorChars, c.offset);
        Call(Ov1PhraseCursorPlace_routine, {kPhraseWindow});
        EXPECT_EQ(Marker(), (std::vector<u32>{5, c.x, c.y}));
        // Phrase B's first two lines: (characters before the cursor, 18) gives its line and column.
        ExpectCallsTo(HookDivS32_routine, c.active == 1 && c.offset < 36
                                              ? std::vector<fentest::ArgList>{{c.offset, 18}}
                                              : std::vector<fentest::ArgList>{});
    }
    // No phrase active: the first value past 1, a word past a halfword and one past the sign bit. Both
    // phrases' offsets differ from the marker left above, so that a marker placed for either shows.
    Plant32(listA + kWlCursorChars, 3);
    Plant32(listB + kWlCursorChars, 5);
    for (u32 active : {2u, 3u, 0x10000u, 0x80000000u}) {
        SCOPED_TRACE(active);
        Plant32(kWork + kPwActive, active);
        CallDoingNothing(Ov1PhraseCursorPlace_routine, {kPhraseWindow}); // no marker, no division
        EXPECT_TRUE(Marker().empty());
    }
}

} // namespace
} // namespace word_grid_test
