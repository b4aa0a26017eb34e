// The printer's bracketed commands, one text per row, against hand-computed
// pens, states and callback calls.
#include <cstring>

#include "game/main/text/printer/tests/printer_fixture.h"

namespace text_test {
namespace {

// Commands that only move the pen: the text after the command is "A", drawn at the pen.
TEST_F(PrinterTest, PenCommands) {
    const struct {
        std::string text;
        s32 x, y;
    } cases[] = {
        {"[CX:40]A", 40, 20},   {"B[CADD:5]A", 23, 20},
        {"[SADD:7]A", 17, 20},  {"[MSP:2]A", 22, 20},
        {"B[HALF]A", 10, 28},   {"B[RET]A", 10, 36},
        {"[lower:9]A", 10, 20}, {"[BAR]A", 10, 23},
        {"[MCOMMA]A", 16, 20},  {"[CX:40:9:9:9:9:9]A", 40, 20},
        {"[a]A", 10, 20},       {"[zz:9]A", 10, 20}, // lower case, at both ends, is the tag formatter's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Start(c.text, pr::kFlagFast);
        EXPECT_EQ(Step(), pr::kTextEnd);
        ASSERT_FALSE(Drawn().empty());
        EXPECT_EQ(Drawn().back(), (Glyph{c.x, c.y, 'A'}));
    }
    // With line ends the line-break command ends the text after moving the pen: A is never drawn.
    Start("B[RET]A", pr::kFlagFast | pr::kFlagLineEnds);
    EXPECT_EQ(Step(), pr::kTextEnd);
    EXPECT_EQ(Drawn(), (std::vector<Glyph>{{10, 20, 'B'}}));
    EXPECT_EQ(PenX(), 10);
    EXPECT_EQ(PenY(), 36);
    EXPECT_EQ(Field(pr::kCursor), kPrinterText + 6);
    Start("[BAR]", pr::kFlagFast);
    Step();
    const auto rule = CallsTo(kCallbacks + pr::kRuleFn);
    ASSERT_EQ(rule.size(), 1u);
    EXPECT_EQ(rule[0].r0, kUserWord);
    EXPECT_EQ(rule[0].r1, 2u);
    EXPECT_EQ(rule[0].r2, static_cast<u32>(kOriginY + kLineHeight));
    EXPECT_EQ(rule[0].r3, static_cast<u32>(kRight - 4));
    Start("[MCOMMA]", pr::kFlagFast);
    SetField(pr::kStyle, 'T');
    Step();
    EXPECT_EQ(Drawn(), (std::vector<Glyph>{{10, 20, 0x2C}})) << "drawn whatever the style";
}

TEST_F(PrinterTest, CentringMeasuresTheRestOfTheLine) {
    // "AB" is 16 wide: x = (100 - 16) / 2; the line ends at the LF.
    Through(TextPrinterLineWidth_routine.address, TextPrinterLineWidth);
    Start("[CENTER]AB\nCDEF", pr::kFlagFast);
    Step();
    EXPECT_EQ(Drawn()[0], (Glyph{42, 20, 'A'}));
    // The width routines are handed on as the printer holds them, whole words.
    ExpectCallsTo(TextPrinterLineWidth_routine,
                  {{kPrinterText + 8, kCallbacks + pr::kWidthFn, kCallbacks + pr::kCodedWidthFn}});
    // A line wider than the limit gives a negative x, halved toward zero.
    widths['W'] = 101;
    Start("[CENTER]W", pr::kFlagFast);
    SetField(pr::kRightLimit, 100);
    Step();
    ASSERT_FALSE(CallsTo(kCallbacks + pr::kWidthFn).empty());
    EXPECT_EQ(CallsTo(kCallbacks + pr::kWidthFn)[0].r0, static_cast<u32>('W'));
}

TEST_F(PrinterTest, GlyphCommands) {
    Start("[FNAME:UP][FNAME:NONE][MGLYPH:H3][MGLYPH:Q3][LREP:2:0]A", pr::kFlagFast);
    SetField(pr::kStyle, 'T'); // only plain glyphs are hidden
    Step();
    EXPECT_EQ(Drawn(), (std::vector<Glyph>{{10, 20, 0x2191}}));
    EXPECT_EQ(Drawn(pr::kCodedDrawFn), (std::vector<Glyph>{{18, 20, 44}}));
    EXPECT_EQ(PenX(), 37) << "10 + 8 + 10, 1 for the empty repeat, 8 for the hidden A";
    const auto fonts = CallsTo(kCallbacks + pr::kFontFn);
    ASSERT_EQ(fonts.size(), 2u) << "after each named glyph, found or not";
    EXPECT_EQ((std::vector<u32>{fonts[0].r0, fonts[1].r0}), (std::vector<u32>{0, 0})) << "the font, each time";
    // A named glyph drawn is a character: the character delay follows it; one not found waits nothing.
    // The whole step: the step count, the end state, the budget less the glyph drawn, the countdown,
    // the cursor and code at the terminator, the pen after the glyph.
    for (auto [text, drawn] : {std::pair{"[FNAME:UP]", true}, {"[FNAME:NONE]", false}}) {
        SCOPED_TRACE(text);
        Start(text, pr::kFlagFast);
        SetField(pr::kCharDelay, 7);
        EXPECT_EQ(StepChanging({Word(pr::kStepCount, 1), Word(pr::kState, pr::kTextEnd),
                                Word(pr::kBudget, drawn ? 1023 : 1024), Word(pr::kCountdown, drawn ? 7 : 0),
                                Word(pr::kCursor, kPrinterText + static_cast<u32>(std::strlen(text))),
                                At16(kPrinter + pr::kCode, 0), Word(pr::kPenX, drawn ? 18 : 10)}),
                  pr::kTextEnd);
    }

    // A repeated table glyph wraps before a glyph that would pass the limit.
    Start("[CX:80][LREP:3:3]", pr::kFlagFast);
    Step();
    EXPECT_EQ(Drawn(), (std::vector<Glyph>{{80, 20, 0x3003}, {88, 20, 0x3003}, {10, 36, 0x3003}}));
    EXPECT_EQ(PenX(), 19);

    // A table glyph past 0x7FFF (a two-byte code) is measured and drawn as it is.
    nds->ARM9Write16(kGlyphTable + 2 * 5, 0x82A5);
    widths[0x82A5] = 12;
    Start("[LREP:5:2]", pr::kFlagFast);
    Step();
    EXPECT_EQ(Drawn(), (std::vector<Glyph>{{10, 20, 0x82A5}, {18, 20, 0x82A5}}));
    ExpectCallsTo(kCallbacks + pr::kWidthFn, {{0x82A5}, {0x82A5}});

    // The font number is a whole word; the step otherwise ends as an empty text does.
    Start("[FONT:70000]", pr::kFlagFast);
    EXPECT_EQ(StepChanging({Word(pr::kStepCount, 1), Word(pr::kState, pr::kTextEnd), Word(pr::kBudget, 1024),
                            Word(pr::kCountdown, 0), Word(pr::kCursor, kPrinterText + 12),
                            At16(kPrinter + pr::kCode, 0), Word(pr::kFont, 70000)}),
              pr::kTextEnd);
    ASSERT_FALSE(CallsTo(kCallbacks + pr::kFontFn).empty());
    EXPECT_EQ(CallsTo(kCallbacks + pr::kFontFn).back().r0, 70000u);
}

TEST_F(PrinterTest, WaitAndSoundCommandsAndTheirBypass) {
    Start("A[KEY]B", pr::kFlagFast);
    // The whole step: one glyph, the key wait's countdown and start flag, the cursor on
    // the "B" after the command.
    EXPECT_EQ(
        StepChanging({Word(pr::kStepCount, 1), Word(pr::kState, pr::kKeyWaitState), Word(pr::kBudget, 1023),
                      Word(pr::kCountdown, 60), At8(kPrinter + pr::kWaitStart, 1),
                      Word(pr::kCursor, kPrinterText + 6), At16(kPrinter + pr::kCode, '['), Word(pr::kPenX, 18)}),
        pr::kKeyWaitState);
    EXPECT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(Step(), pr::kPrinting) << "the key wait ends without flag 0x08";
    // The wait's countdown is a whole word, and the step stops on the "B" after the command.
    Start("A[WAIT:70000]B", pr::kFlagFast);
    EXPECT_EQ(StepChanging({Word(pr::kStepCount, 1), Word(pr::kState, pr::kCommandWait), Word(pr::kBudget, 1023),
                            Word(pr::kCountdown, 70000), Word(pr::kCursor, kPrinterText + 13),
                            At16(kPrinter + pr::kCode, '['), Word(pr::kPenX, 18)}),
              pr::kCommandWait);
    Start("[MSE:70000][SSE:98309]", pr::kFlagFast);
    Step();
    EXPECT_EQ(CallsTo(SndVeneer17c50_routine.address).at(0).r0, 70000u & 0xFFFF);
    EXPECT_EQ(CallsTo(SndVeneer17c80_routine.address).at(0).r0, 98309u & 0xFFFF);

    Log().clear();
    Start("A[KEY]B[WAIT:4]C[MSE:1][SSE:1]D", pr::kFlagFast | pr::kFlagNoWaits);
    EXPECT_EQ(Step(), pr::kTextEnd);
    EXPECT_EQ(Drawn().size(), 4u);
    EXPECT_TRUE(CallsTo(SndVeneer17c50_routine.address).empty());
    EXPECT_TRUE(CallsTo(SndVeneer17c80_routine.address).empty());

    // The key wait prompts at the pen.
    Start("AB[KEY]C", pr::kFlagFast | pr::kFlagWaitNeedsPoll);
    Step();
    Step();
    Step();
    const auto prompt = CallsTo(kCallbacks + pr::kPromptFn);
    ASSERT_FALSE(prompt.empty());
    EXPECT_EQ((std::vector<u32>{prompt.back().r0, prompt.back().r1, prompt.back().r2}),
              (std::vector<u32>{kUserWord, 26, 20}));
}

TEST_F(PrinterTest, PageBreakCommands) {
    const struct {
        std::string text;
        u32 flags, state, pageClear;
        s32 after;
    } cases[] = {
        {"A[CLEAR]\r\nB", 0, pr::kPageWait, 1, 9},
        {"A[PAGE]B", 0, pr::kPageWait, 0, 7},
        {"A[CLEAR]\nB", pr::kFlagLineEnds, pr::kTextEnd, 1, 9},
        {"A[CLEAR]B", pr::kFlagLineEnds, pr::kPageWait, 1, 8},
        {"A[PAGE]B", pr::kFlagPageEnds, pr::kTextEnd, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Start(c.text, pr::kFlagFast | c.flags);
        EXPECT_EQ(Step(), c.state);
        EXPECT_EQ(PenY(), kBottom);
        EXPECT_EQ(Field(pr::kPageClear), c.pageClear);
        EXPECT_EQ(Field(pr::kCursor), kPrinterText + static_cast<u32>(c.after));
    }
    // After a page break followed by CR LF only the CR is stepped over: the LF breaks the new page's first line.
    Start("A[CLEAR]\r\nB", pr::kFlagFast);
    Step();
    EXPECT_EQ(Step(), pr::kNewPage);
    Log().clear();
    Step();
    EXPECT_EQ(Drawn(), (std::vector<Glyph>{{10, 36, 'B'}}));
}

TEST_F(PrinterTest, RegionsHideTheirTextUntilClosed) {
    // The value is 16 bits: 33031 is 0x8107, both bytes set.
    Start("A[LOPEN:33031]BC[LCLOSE]D", pr::kFlagFast);
    Put8(kPrinter + pr::kStyleSlots, 'Q'); // slot 0 beside the style byte: hiding and restoring keep it
    EXPECT_EQ(Step(), pr::kTextEnd);
    EXPECT_EQ(Peek8(kPrinter + pr::kStyleSlots), 'Q');
    EXPECT_EQ(Drawn(), (std::vector<Glyph>{{10, 20, 'A'}, {34, 20, 'D'}}));
    EXPECT_EQ(Field(pr::kRegionCount), 1u);
    const u32 region = kPrinter + pr::kRegions;
    EXPECT_EQ(Peek8(region + pr::kRegionKind), 1u);
    EXPECT_EQ(Peek16(region + pr::kRegionValue), 0x8107u);
    EXPECT_EQ(Peek32(region + pr::kRegionLeft), 18u);
    EXPECT_EQ(Peek32(region + pr::kRegionTop), 20u);
    EXPECT_EQ(Peek32(region + pr::kRegionRight), 33u);
    EXPECT_EQ(Peek32(region + pr::kRegionBottom), 35u);
    EXPECT_EQ(Peek32(region + pr::kRegionOpen), kPrinterText + 1);
    EXPECT_EQ(Peek8(kPrinter + pr::kStyle), 'D');
    const auto styles = CallsTo(kCallbacks + pr::kStyleFn);
    ASSERT_EQ(styles.size(), 2u);
    EXPECT_EQ((std::vector<u32>{styles[0].r0, styles[0].r1, styles[1].r0, styles[1].r1}),
              (std::vector<u32>{kUserWord, 'T', kUserWord, 'D'}));

    // A repeat inside a region is hidden as well, and its glyphs do not advance the pen.
    Start("A[LOPEN:1][LREP:2:1][LCLOSE]D", pr::kFlagFast);
    Put8(kPrinter + pr::kStyleSlots, 'Q');
    Step();
    EXPECT_EQ(Drawn(), (std::vector<Glyph>{{10, 20, 'A'}, {19, 20, 'D'}})); // hidden: no advance, then 1

    // A style code past 0x7F is given back by the close as it is.
    Start("[CSET:\xC1]A[LOPEN:1]B[LCLOSE]D", pr::kFlagFast);
    Step();
    const auto restored = CallsTo(kCallbacks + pr::kStyleFn);
    ASSERT_FALSE(restored.empty());
    EXPECT_EQ(restored.back().r1, 0xC1u);
    EXPECT_EQ(Peek8(kPrinter + pr::kStyle), 0xC1u);

    // With flag 0x100 the text shows and closing the region ends it.
    Start("A[LOPEN:7]BC[LCLOSE]D", pr::kFlagFast | pr::kFlagRegionsShown);
    EXPECT_EQ(Step(), pr::kTextEnd);
    EXPECT_EQ(Drawn().size(), 3u);
    EXPECT_TRUE(CallsTo(kCallbacks + pr::kStyleFn).empty());
}

TEST_F(PrinterTest, StyleSetAndRestore) {
    // clang-format off
    const struct { std::string text; u8 override; u8 style, slot0, slot2, slot3, overrideAfter; } cases[] = {
        {"[CSET:X]", 0, 'X', 'D', 0, 0, 0},
        {"[CSET:2:Y]", 0, 'Y', 0, 'D', 0, 0},
        {"[CSET:X][CRES]", 0, 'D', 0, 0, 0, 0},
        {"[CSET:2:Y][CRES:2]", 0, 'D', 0, 0, 0, 0},
        {"[CSET]", 0, 'D', 0, 0, 0, 0},
        {"[CSET:1:2:3]", 0, 'D', 0, 0, 0, 0},
        {"[CSET:X]", 'O', 'D', 'O', 0, 'X', 'X'},        // the override changes instead
        {"[CSET:3:Y]", 'O', 'Y', 0, 0, 'D', 'D'},        // slot 3 is the override: it saves the style code
        {"[CSET:X][CRES]", 'O', 'D', 0, 0, 'O', 'O'},
        {"[CSET:\xC1]", 0, 0xC1, 'D', 0, 0, 0},       // a code past 0x7F, heard as it is
        {"[CSET:\xC1][CSET:1:Z][CRES:1]", 0, 0xC1, 'D', 0, 0, 0}, // and so when restored
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Start(c.text, pr::kFlagFast);
        nds->ARM9Write8(kPrinter + pr::kOverride, c.override);
        for (u32 i = 0; i < 3; i++) nds->ARM9Write8(kPrinter + pr::kStyleSlots + i, 0);
        Put8(kPrinter + pr::kWaitStart, 1); // beside the override: a wider read or store shows
        Step();
        EXPECT_EQ(Peek8(kPrinter + pr::kWaitStart), 1u);
        EXPECT_EQ(Peek8(kPrinter + pr::kStyle), c.style);
        EXPECT_EQ(Peek8(kPrinter + pr::kStyleSlots), c.slot0);
        EXPECT_EQ(Peek8(kPrinter + pr::kStyleSlots + 2), c.slot2);
        EXPECT_EQ(Peek8(kPrinter + pr::kOverride), c.overrideAfter ? c.overrideAfter : c.slot3);
        // The style callback hears the style code after every style command.
        const auto styles = CallsTo(kCallbacks + pr::kStyleFn);
        for (const Seen& s : styles) EXPECT_EQ(s.r0, kUserWord);
        if (!styles.empty()) {
            EXPECT_EQ(styles.back().r1, c.style);
        }
    }
}

TEST_F(PrinterTest, BudgetCommands) {
    // One character per step until the command gives the step the rest of the text.
    Start("A[SALL]BCD", 0);
    EXPECT_EQ(Step(), pr::kCharWait);
    EXPECT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(Step(), pr::kTextEnd);
    EXPECT_EQ(Drawn().size(), 4u);
    Start("A[SALL]B[SRESET]CD", 0);
    Step();
    EXPECT_EQ(Step(), pr::kCharWait);
    EXPECT_EQ(Drawn().size(), 3u);
}

TEST_F(PrinterTest, UnknownCommandsStopInTheFatalReport) {
    const struct {
        std::string text;
        u32 pair;
    } cases[] = {{"[CNOPE]", 244}, {"[BX]", 228}, {"[WX]", 100}, {"[Apple]", 92}, {"[7]", 84}, {"[:]", 84}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Start(c.text, pr::kFlagFast);
        Step();
        const auto calls = CallsTo(DiagnosticFormat_routine.address);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(Peek32(calls[0].r0), kDiagWord + c.pair);
        EXPECT_EQ(Peek32(calls[0].r0 + 4), kDiagWord + c.pair + 4);
        EXPECT_EQ(calls[0].r1, 0x0211FF00u);
        EXPECT_EQ(calls[0].r2, kPrinterText + 1);
        EXPECT_EQ(calls[0].r3, kPrinterText);
    }
}

TEST_F(PrinterTest, ACommandCutOffByTheEndOfTheTextEndsThere) {
    Start("A[CX:40", pr::kFlagFast);
    EXPECT_EQ(Step(), pr::kTextEnd);
    EXPECT_EQ(PenX(), 40);
    EXPECT_EQ(Field(pr::kCursor), kPrinterText + 7);
}

} // namespace
} // namespace text_test
