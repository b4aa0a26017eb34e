// Printer set-up, the setters, the start of a text, the region copy-out, the
// scanners and the one-call drawing routine.
#include "game/main/text/printer/tests/printer_fixture.h"

namespace text_test {
namespace {

TEST_F(PrinterTest, SetupCopiesTheTemplateAndResets) {
    Fill(kPrinter, pr::kSize, 0xAB);
    Plant32(kTemplate + pr::kSetupFn, kCallbacks + pr::kSetupFn);
    Stub(kCallbacks + pr::kSetupFn);
    MemoryWatch watch = WatchMemory();
    Call(TextPrinterSetup_routine, {kPrinter, kTemplate, kUserWord});
    // The style code +152 and the rest of the record are left.
    watch.ExpectChanges({{kPrinter, Bytes(kTemplate, pr::kTemplateSize)},
                         At32(kPrinter + pr::kUser, kUserWord),
                         At32(kPrinter + pr::kFont, 0),
                         At32(kPrinter + pr::kState, pr::kIdle),
                         At32(kPrinter + pr::kDefaultWait, 120),
                         At32(kPrinter + pr::kKeyWait, 60),
                         At32(kPrinter + pr::kDisplayTime, 0xFFFFFFFF),
                         At32(kPrinter + pr::kPenX, kOriginX),
                         At32(kPrinter + pr::kPenY, kOriginY),
                         ZerosAt(kPrinter + pr::kStyleSlots, 5)});
    ExpectCallsTo(kCallbacks + pr::kSetupFn, {{kUserWord, kPrinter + pr::kRightLimit}});
    // A zero set-up callback calls nothing.
    Plant32(kTemplate + pr::kSetupFn, 0);
    Log().clear();
    Call(TextPrinterSetup_routine, {kPrinter, kTemplate, kUserWord});
    EXPECT_TRUE(Log().empty());
}

TEST_F(PrinterTest, PitchOriginAndStyleSetters) {
    Plant32(0x02115000, 12);
    Plant32(0x02115004, 18);
    MemoryWatch pitch = WatchMemory();
    Call(TextPrinterSetPitch_routine, {kPrinter, 0x02115000});
    pitch.ExpectChanges({At32(kPrinter + pr::kFixedAdvance, 12), At32(kPrinter + pr::kLineHeight, 18)});
    // Both are whole words.
    Plant32(0x02115000, 0x8001000C);
    Plant32(0x02115004, 0x80020012);
    MemoryWatch wide = WatchMemory();
    Call(TextPrinterSetPitch_routine, {kPrinter, 0x02115000});
    wide.ExpectChanges(
        {At32(kPrinter + pr::kFixedAdvance, 0x8001000C), At32(kPrinter + pr::kLineHeight, 0x80020012)});
    Plant32(0x02115000, 12);
    Plant32(0x02115004, 18);
    Call(TextPrinterSetPitch_routine, {kPrinter, 0x02115000});
    // The pen's words are whole: a negative y, an x past a halfword.
    Plant32(0x02115000, 0x12345);
    Plant32(0x02115004, static_cast<u32>(-7));
    CallChanging(TextPrinterSetOrigin_routine, {kPrinter, 0x02115000},
                 {At32(kPrinter + pr::kPenX, 0x12345), At32(kPrinter + pr::kPenY, static_cast<u32>(-7))});
    // The origin setter moves only the pen: a line break returns to the template's origin x.
    Plant32(0x02115000, 50);
    Plant32(0x02115004, 30);
    Start("A\nB", pr::kFlagFast | pr::kFlagKeepPen);
    CallChanging(TextPrinterSetOrigin_routine, {kPrinter, 0x02115000},
                 {At32(kPrinter + pr::kPenX, 50), At32(kPrinter + pr::kPenY, 30)});
    Step();
    EXPECT_EQ(Drawn(), (std::vector<Glyph>{{50, 30, 'A'}, {10, 48, 'B'}}));

    Log().clear();
    MemoryWatch style = WatchMemory();
    Call(TextPrinterSetStyle_routine, {kPrinter, 0x1234});
    style.ExpectChanges({At8(kPrinter + pr::kStyle, 0x34)});
    MemoryWatch pair = WatchMemory();
    Call(TextPrinterSetStylePair_routine, {kPrinter, 0x145, 0x24F});
    pair.ExpectChanges({At8(kPrinter + pr::kStyle, 0x45), At8(kPrinter + pr::kOverride, 0x4F)});
    ExpectCallsTo(kCallbacks + pr::kStyleFn, {{kUserWord, 0x34}, {kUserWord, 0x45}});
    // A code past 0x7F is heard as it is, not with the saved slot beside it.
    Log().clear();
    Put8(kPrinter + pr::kStyleSlots, 0x51);
    CallChanging(TextPrinterSetStylePair_routine, {kPrinter, 0x2C6, 0x3A0},
                 {At8(kPrinter + pr::kStyle, 0xC6), At8(kPrinter + pr::kOverride, 0xA0)});
    ExpectCallsTo(kCallbacks + pr::kStyleFn, {{kUserWord, 0xC6}});
}

TEST_F(PrinterTest, SetTextChoosesTheNextStateAndResetsTheText) {
    const struct {
        u32 before, flags, state;
        bool penAtOrigin;
    } cases[] = {
        {pr::kFinished, 0, pr::kWaitBeforeText, true},
        {pr::kPrinting, 0, pr::kNewPage, true},
        {pr::kClosed, 0, pr::kNewPage, true},
        {pr::kIdle, 0, pr::kNewPage, true},
        {pr::kFinishedAfterWait, 0, pr::kNewPage, true},
        {pr::kFinished, pr::kFlagNewPage, pr::kNewPage, true},
        {pr::kFinished, pr::kFlagKeepPen, pr::kNewPage, false},
        {pr::kFinished, pr::kFlagFast, pr::kWaitBeforeText, true},
        {pr::kPrinting, 0xFFFF & ~pr::kFlagKeepPen, pr::kNewPage, true},
        // A state word past a halfword is not finished, and is replaced whole.
        {pr::kFinished | 0x10000, 0, pr::kNewPage, true},
        {pr::kFinished | 0x10000, pr::kFlagNewPage, pr::kNewPage, true},
        {pr::kFinished | 0x10000, pr::kFlagKeepPen, pr::kNewPage, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.before << " flags " << c.flags);
        Fill(kPrinter + pr::kUser + 4, pr::kSize - pr::kUser - 4, 0x77);
        SetField(pr::kState, c.before);
        SetField(pr::kPenX, 55);
        SetField(pr::kPenY, 66);
        Log().clear();
        MemoryWatch watch = WatchMemory();
        Call(TextPrinterSetText_routine, {kPrinter, c.flags | 0xABC0000, kPrinterText});
        // Only the kind bytes of the regions; the saved style codes and +157 are kept
        // but where the wait before the text starts.
        std::vector<ChangedBytes> rows = {At16(kPrinter + pr::kFlags, c.flags),
                                          At8(kPrinter + pr::kFast, c.flags & pr::kFlagFast ? 1 : 0),
                                          At32(kPrinter + pr::kState, c.state),
                                          At32(kPrinter + pr::kTextStart, kPrinterText),
                                          At32(kPrinter + pr::kCursor, kPrinterText),
                                          At16(kPrinter + pr::kCode, 0),
                                          At32(kPrinter + pr::kRegionCount, 0),
                                          At8(kPrinter + pr::kHiddenStyle, 0),
                                          At8(kPrinter + pr::kStyle, 'D'),
                                          At32(kPrinter + pr::kPageClear, 0),
                                          At32(kPrinter + pr::kPerStep, 1),
                                          At32(kPrinter + pr::kCharDelay, 1),
                                          At32(kPrinter + pr::kStepCount, 0),
                                          At32(kPrinter + pr::kCountdown, 0),
                                          At32(kPrinter + pr::kBudget, 0)};
        for (u32 i = 0; i < 4; i++) rows.push_back(At8(kPrinter + pr::kRegions + pr::kRegionSize * i, 0));
        if (c.state == pr::kWaitBeforeText) rows.push_back(At8(kPrinter + pr::kWaitStart, 1));
        if (c.penAtOrigin)
            rows = rows + std::vector<ChangedBytes>{At32(kPrinter + pr::kPenX, kOriginX),
                                                    At32(kPrinter + pr::kPenY, kOriginY)};
        watch.ExpectChanges(rows);
        // The old state's upper half is 0: only the width shows a state stored as a halfword.
        watch.ExpectFieldWidths([](u32 a) { return a == kPrinter + pr::kState ? 4u : 0u; });
        ExpectCallsTo(kCallbacks + pr::kStyleFn, {{kUserWord, 'D'}});
    }
    // The pen goes to the whole origin words: a negative x, a y past a halfword; the reset does the same.
    SetField(pr::kOriginX, static_cast<u32>(-6));
    SetField(pr::kOriginY, 0x12345);
    SetField(pr::kState, pr::kIdle);
    Call(TextPrinterSetText_routine, {kPrinter, 0, kPrinterText});
    EXPECT_EQ(Field(pr::kPenX), static_cast<u32>(-6));
    EXPECT_EQ(Field(pr::kPenY), 0x12345u);
    SetField(pr::kPenX, 55), SetField(pr::kPenY, 66);
    // Its whole effect over a busy printer: the state idle (over one past a halfword), the wait-start byte
    // and the four style slots cleared, the bytes beside them kept.
    SetField(pr::kState, 0x00010003);
    for (u32 at = pr::kStyle; at < pr::kPageClear; at++) Put8(kPrinter + at, 0x80 + at);
    MemoryWatch watch = WatchMemory();
    Call(TextPrinterReset_routine, {kPrinter});
    watch.ExpectChanges({At32(kPrinter + pr::kState, pr::kIdle), At32(kPrinter + pr::kPenX, static_cast<u32>(-6)),
                         At32(kPrinter + pr::kPenY, 0x12345), ZerosAt(kPrinter + pr::kStyleSlots, 4),
                         At8(kPrinter + pr::kWaitStart, 0)});
    EXPECT_EQ(Field(pr::kPenX), static_cast<u32>(-6));
    EXPECT_EQ(Field(pr::kPenY), 0x12345u);
}

TEST_F(PrinterTest, CopyRegionsCopiesTheRecordedCount) {
    for (u32 i = 0; i < 96; i++) nds->ARM9Write8(kPrinter + pr::kRegions + i, static_cast<u8>(i + 1));
    for (u32 count : {0u, 1u, 2u, 4u, 0xFFFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(count);
        Fill(0x02116000, 100, 0xEE);
        SetField(pr::kRegionCount, count);
        const u32 copied = count <= 4 ? 24 * count : 0;
        CallChanging(TextPrinterCopyRegions_routine, {kPrinter, 0x02116000},
                     {{0x02116000, Bytes(kPrinter + pr::kRegions, copied)}});
    }
}

TEST_F(PrinterTest, LineWidthOfTheRestOfALine) {
    // The width routines hear every code measured, the coded one its coded glyphs.
    // clang-format off
    const struct { std::string text; u32 width; std::vector<ArgList> codes, coded; } cases[] = {
        {"", 0, {}, {}},
        {"\nAB", 0, {}, {}},
        {"AB\nCD", 16, {{'A'}, {'B'}}, {}},
        {"AB\rCD", 16, {{'A'}, {'B'}}, {}},
        {"AB~0DCD", 16, {{'A'}, {'B'}}, {}},             // so does an escaped carriage return
        {"AB\x1B" "CD", 16, {{'A'}, {'B'}}, {}},       // ESC ends the measure
        {"A[SADD:5]B", 21, {{'A'}, {'B'}}, {}},
        {"A[MSP:2]", 20, {{'A'}}, {}},
        {"[MCOMMA][MCOMMA]", 12, {}, {}},
        {"[MGLYPH:H3]", 54, {}, {{44}}},                  // coded width 10 + 44
        {"[MGLYPH:Q3]A", 8, {{'A'}}, {}},
        {"[FNAME:UP]", 8, {{0x2191}}, {}},
        {"[FNAME:NONE]A", 8, {{'A'}}, {}},
        {"[LREP:2:3]", 3 * 8, {{0x3002}}, {}},
        {"A[lower:5]B", 16, {{'A'}, {'B'}}, {}},
        {"A[CX:5]B", 16, {{'A'}, {'B'}}, {}},            // another command adds nothing
        {"A[RET]B", 8, {{'A'}}, {}},                      // a line-ending command ends the line
        {"A[CLEAR]B", 8, {{'A'}}, {}},
        {"A[PAGE]B", 8, {{'A'}}, {}},
        {"A[KEY]B", 8, {{'A'}}, {}},
        {"A~5BSADD:5]B", 21, {{'A'}, {'B'}}, {}},        // an escaped bracket starts a command here
        {"A[SADD:5", 13, {{'A'}}, {}},                    // a command cut off by the end of the text
    };
    // clang-format on
    widths[0x3002] = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PlantString(kPrinterText, c.text);
        Log().clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TextPrinterLineWidth_routine,
                       {kPrinterText, kCallbacks + pr::kWidthFn, kCallbacks + pr::kCodedWidthFn})
                      .r0,
                  c.width);
        watch.ExpectUnchanged();
        ExpectCallsTo(kCallbacks + pr::kWidthFn, c.codes);
        ExpectCallsTo(kCallbacks + pr::kCodedWidthFn, c.coded);
    }
    // The repeat command measures entry N1 of the glyph table, a code past the sign bit as it is.
    nds->ARM9Write16(kGlyphTable + 2 * 2, 0x8302);
    widths[0x8302] = 5;
    PlantString(kPrinterText, "[LREP:2:3]");
    Log().clear();
    EXPECT_EQ(Call(TextPrinterLineWidth_routine, {kPrinterText, kCallbacks + pr::kWidthFn, 0}).r0, 15u);
    ExpectCallsTo(kCallbacks + pr::kWidthFn, {{0x8302}});
    // A command across a 64 KiB line: the cursor word past it keeps its carry.
    PlantString(0x0211FFF9, "A[SADD:5]B");
    Log().clear();
    EXPECT_EQ(
        Call(TextPrinterLineWidth_routine, {0x0211FFF9, kCallbacks + pr::kWidthFn, kCallbacks + pr::kCodedWidthFn})
            .r0,
        21u);
    ExpectCallsTo(kCallbacks + pr::kWidthFn, {{'A'}, {'B'}});
}

TEST_F(PrinterTest, NextPageFindsThePageBreakAndCounts) {
    const struct {
        std::string text;
        u32 next;
        u32 count;
        u32 at = kPrinterText;
    } cases[] = {
        {"AB[CLEAR]CD", 9, 0},
        {"AB[PAGE]\nCD", 9, 0},
        {"AB[CLEAR]\r\nCD", 10, 0},
        {"[KEY]A[KEY][PAGE]B", 17, 2},
        {"A[KEY]B", 0, 1},
        {"", 0, 0},
        {"[lower][CX:1]B", 0, 0},
        // A command that opens below a 64 KiB line and closes above it: the scan goes on after its close.
        {"A[KEY]B[PAGE]C", 13, 1, 0x0212FFFC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PlantString(c.at, c.text);
        Plant32(0x02116000, 0x12345678); // a stale count past a halfword: cleared whole
        MemoryWatch watch = WatchMemory();
        const u32 got = Call(TextNextPage_routine, {c.at, 0x02116000}).r0;
        EXPECT_EQ(got, c.next ? c.at + c.next : 0u);
        watch.ExpectChanges({At32(0x02116000, c.count)});
    }
}

TEST_F(PrinterTest, RegionCopyDropsItsOpeningCommand) {
    const struct {
        std::string text;
        std::string out;
        u32 src = kPrinterText, dst = 0x02116200;
    } cases[] = {
        {"x[LOPEN:3]A[CSET:X]B~41\x82\xA0[LCLOSE]C", "A[CSET:X]B~41\x82\xA0"},
        {"x[LOPEN:3]AB", "AB"},
        {"x[LOPEN:3][LOPEN:4]A[LCLOSE]", "A"},
        {"x[LOPEN:3][LCLOSE]A", ""},
        // Cursors across a 64 KiB line: a plain character, then an opening command, then a copied command
        // straddling it, so each cursor word keeps its carry.
        {"x[LOPEN:3]A[CSET:X]B[LCLOSE]", "A[CSET:X]B", 0x0211FFF5, 0x0212FFFE},
        {"x[LOPEN:3]AB[LCLOSE]", "AB", 0x0211FFF9, 0x0212FFF0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PlantString(c.src, c.text);
        Plant32(0x02116100 + pr::kRegionOpen, c.src + 1);
        Fill(c.dst, 64, 0xEE);
        std::vector<u8> out(c.out.begin(), c.out.end());
        out.push_back(0);
        MemoryWatch watch = WatchMemory();
        const u32 end = Call(TextRegionCopy_routine, {c.dst, 0x02116100}).r0;
        watch.ExpectChanges({{c.dst, out}});
        EXPECT_EQ(end, c.dst + c.out.size());
    }
}

// The window printer of the one-call drawing: set up as the game's initialiser does.
class DrawStringTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        Plant32(0x02025EE4, kTemplate);
        Stub(TextPrinterInit_routine, [](u32* r) {
            const u32 record = r[0];
            RecompWrite8(record, r[1]);
            RecompWrite32(record + 272, 23);
            RecompWrite32(record + 276, 19);
            r[0] = record + 4;
            r[1] = RecompRead32(0x02025EE4);
            r[2] = record;
            RecompCallAddress(TextPrinterSetup_routine.address);
        });
    }
};

TEST_F(DrawStringTest, DrawsOnceFromTheGivenPosition) {
    // The game's mode word keeps the pen where the routine put it.
    Plant32(0x02026264, pr::kFlagFast | pr::kFlagKeepPen);
    PlantString(kPrinterText, "AB[KEY]CD");
    checkUser = false;
    for (int run = 0; run < 2; run++) {
        Log().clear();
        const auto out = Call(TextDrawString_routine, {0x305, 40, 50, kPrinterText});
        EXPECT_EQ(out.r0, pr::kKeyWaitState);
        EXPECT_EQ(Drawn(), (std::vector<Glyph>{{40, 50, 'A'}, {48, 50, 'B'}})) << "run " << run;
        const auto init = CallsTo(TextPrinterInit_routine.address);
        ASSERT_EQ(init.size(), 1u);
        EXPECT_EQ(init[0].r1, 5u) << "the window byte";
        EXPECT_EQ(init[0].r3, kPrinterText);
        EXPECT_EQ(Peek8(init[0].r0), 5u);
        // The user word of every callback is the window printer record.
        EXPECT_EQ(CallsTo(kCallbacks + pr::kDrawFn).at(0).r0, init[0].r0);
        EXPECT_EQ(Peek32(init[0].r0 + 4 + pr::kUser), init[0].r0);
        EXPECT_EQ(Reg(fen::SP), kStackTop);
    }
}

} // namespace
} // namespace text_test
