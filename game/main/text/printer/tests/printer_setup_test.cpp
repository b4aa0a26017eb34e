// Printer set-up, the setters, the start of a text, the region copy-out, the
// scanners and the one-call drawing routine.
#include "game/main/text/printer/tests/printer_fixture.h"

namespace text_test {
namespace {

TEST_F(PrinterTest, SetupCopiesTheTemplateAndResets) {
    Fill(kPrinter, pr::kSize, 0xAB);
    Plant32(kTemplate + pr::kSetupFn, kCallbacks + pr::kSetupFn);
    Stub(kCallbacks + pr::kSetupFn);
    Call(TextPrinterSetup_routine, {kPrinter, kTemplate, kUserWord});
    EXPECT_EQ(Bytes(kPrinter, pr::kTemplateSize), Bytes(kTemplate, pr::kTemplateSize));
    const auto setup = CallsTo(kCallbacks + pr::kSetupFn);
    ASSERT_EQ(setup.size(), 1u);
    EXPECT_EQ(setup[0].r0, kUserWord);
    EXPECT_EQ(setup[0].r1, kPrinter + 8);
    const struct {
        u32 off, value;
    } words[] = {{pr::kUser, kUserWord},         {pr::kFont, 0},  {pr::kDefaultWait, 120}, {pr::kKeyWait, 60},
                 {pr::kDisplayTime, 0xFFFFFFFF}, {pr::kState, 0}, {pr::kPenX, 10},         {pr::kPenY, 20}};
    for (auto w : words) EXPECT_EQ(Field(w.off), w.value) << w.off;
    EXPECT_EQ(Bytes(kPrinter + pr::kStyleSlots, 5), (std::vector<u8>{0, 0, 0, 0, 0}));
    EXPECT_EQ(Peek8(kPrinter + pr::kStyle), 0xAB) << "the style code is left";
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
    // The origin setter moves only the pen: a line break returns to the template's origin x.
    Plant32(0x02115000, 50);
    Plant32(0x02115004, 30);
    Start("A\nB", pr::kFlagFast | pr::kFlagKeepPen);
    Call(TextPrinterSetOrigin_routine, {kPrinter, 0x02115000});
    EXPECT_EQ(Field(pr::kOriginX), 10u);
    Step();
    EXPECT_EQ(Drawn(), (std::vector<Glyph>{{50, 30, 'A'}, {10, 48, 'B'}}));

    Log().clear();
    MemoryWatch style = WatchMemory();
    Call(TextPrinterSetStyle_routine, {kPrinter, 0x1234});
    style.ExpectChanges({At8(kPrinter + pr::kStyle, 0x34)});
    EXPECT_EQ(CallsTo(kCallbacks + pr::kStyleFn).at(0).r1, 0x34u);
    MemoryWatch pair = WatchMemory();
    Call(TextPrinterSetStylePair_routine, {kPrinter, 0x145, 0x24F});
    pair.ExpectChanges({At8(kPrinter + pr::kStyle, 0x45), At8(kPrinter + pr::kOverride, 0x4F)});
    EXPECT_EQ(CallsTo(kCallbacks + pr::kStyleFn).at(1).r1, 0x45u);
    EXPECT_EQ(CallsTo(kCallbacks + pr::kStyleFn).at(1).r0, kUserWord);
}

TEST_F(PrinterTest, SetTextChoosesTheNextStateAndResetsTheText) {
    const struct {
        u32 before, flags, state;
        bool penAtOrigin;
    } cases[] = {
        {pr::kFinished, 0, pr::kWaitBeforeText, true},
        {pr::kPrinting, 0, pr::kNewPage, true},
        {pr::kClosed, 0, pr::kNewPage, true},
        {pr::kFinished, pr::kFlagNewPage, pr::kNewPage, true},
        {pr::kFinished, pr::kFlagKeepPen, pr::kNewPage, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.before << " flags " << c.flags);
        Fill(kPrinter + pr::kUser + 4, pr::kSize - pr::kUser - 4, 0x77);
        SetField(pr::kState, c.before);
        SetField(pr::kPenX, 55);
        SetField(pr::kPenY, 66);
        nds->ARM9Write8(kPrinter + pr::kWaitStart, 0);
        Log().clear();
        Call(TextPrinterSetText_routine, {kPrinter, c.flags | 0xABC0000, kPrinterText});
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Peek8(kPrinter + pr::kWaitStart), c.state == pr::kWaitBeforeText ? 1u : 0u);
        EXPECT_EQ(PenX(), c.penAtOrigin ? kOriginX : 55);
        EXPECT_EQ(PenY(), c.penAtOrigin ? kOriginY : 66);
        EXPECT_EQ(Peek16(kPrinter + pr::kFlags), c.flags);
        const struct {
            u32 off, value;
        } words[] = {{pr::kTextStart, kPrinterText},
                     {pr::kCursor, kPrinterText},
                     {pr::kRegionCount, 0},
                     {pr::kPageClear, 0},
                     {pr::kPerStep, 1},
                     {pr::kCharDelay, 1},
                     {pr::kStepCount, 0},
                     {pr::kCountdown, 0},
                     {pr::kBudget, 0}};
        for (auto w : words) EXPECT_EQ(Field(w.off), w.value) << w.off;
        EXPECT_EQ(Peek16(kPrinter + pr::kCode), 0u);
        EXPECT_EQ(Peek8(kPrinter + pr::kFast), 0u);
        EXPECT_EQ(Peek8(kPrinter + pr::kStyle), 'D');
        EXPECT_EQ(Peek8(kPrinter + pr::kHiddenStyle), 0u);
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek8(kPrinter + pr::kRegions + 24 * i), 0u);
        EXPECT_EQ(Peek8(kPrinter + pr::kRegions + 1), 0x77u) << "only the kind bytes";
        EXPECT_EQ(Peek8(kPrinter + pr::kOverride), 0x77u) << "saved style codes are kept";
        ASSERT_EQ(CallsTo(kCallbacks + pr::kStyleFn).size(), 1u);
        EXPECT_EQ(CallsTo(kCallbacks + pr::kStyleFn)[0].r1, static_cast<u32>('D'));
    }
    Call(TextPrinterSetText_routine, {kPrinter, pr::kFlagFast, kPrinterText});
    EXPECT_EQ(Peek8(kPrinter + pr::kFast), 1u);
}

TEST_F(PrinterTest, CopyRegionsCopiesTheRecordedCount) {
    for (u32 i = 0; i < 96; i++) nds->ARM9Write8(kPrinter + pr::kRegions + i, static_cast<u8>(i + 1));
    for (u32 count : {0u, 2u, 0xFFFFFFFFu}) {
        Fill(0x02116000, 100, 0xEE);
        SetField(pr::kRegionCount, count);
        Call(TextPrinterCopyRegions_routine, {kPrinter, 0x02116000});
        const u32 copied = count == 2 ? 48 : 0;
        EXPECT_EQ(Bytes(0x02116000, copied), Bytes(kPrinter + pr::kRegions, copied));
        EXPECT_EQ(Peek8(0x02116000 + copied), 0xEE);
    }
}

TEST_F(PrinterTest, LineWidthOfTheRestOfALine) {
    // clang-format off
    const struct { std::string text; u32 width; } cases[] = {
        {"", 0},
        {"\nAB", 0},
        {"AB\nCD", 16},
        {"AB\x1B" "CD", 16},                 // ESC ends the measure
        {"A[SADD:5]B", 21},
        {"A[MSP:2]", 20},
        {"[MCOMMA][MCOMMA]", 12},
        {"[MGLYPH:H3]", 54},                 // coded width 10 + 44
        {"[MGLYPH:Q3]A", 8},
        {"[FNAME:UP]", 8},
        {"[FNAME:NONE]A", 8},
        {"[LREP:2:3]", 3 * 8},
        {"A[lower:5]B", 16},
        {"A[CX:5]B", 16},                     // another command adds nothing
        {"A[RET]B", 8},                       // a line-ending command ends the line
        {"A[PAGE]B", 8},
        {"A~5BSADD:5]B", 21},                // an escaped bracket starts a command here
        {"A[SADD:5", 13},                    // a command cut off by the end of the text
    };
    // clang-format on
    widths[0x3002] = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PlantString(kPrinterText, c.text);
        EXPECT_EQ(Call(TextPrinterLineWidth_routine,
                       {kPrinterText, kCallbacks + pr::kWidthFn, kCallbacks + pr::kCodedWidthFn})
                      .r0,
                  c.width);
    }
    // The repeat command measures entry N1 of the glyph table.
    widths[0x3002] = 5;
    PlantString(kPrinterText, "[LREP:2:3]");
    Log().clear();
    EXPECT_EQ(Call(TextPrinterLineWidth_routine, {kPrinterText, kCallbacks + pr::kWidthFn, 0}).r0, 15u);
    EXPECT_EQ(CallsTo(kCallbacks + pr::kWidthFn).at(0).r0, 0x3002u);
}

TEST_F(PrinterTest, NextPageFindsThePageBreakAndCounts) {
    const struct {
        std::string text;
        u32 next;
        u32 count;
    } cases[] = {
        {"AB[CLEAR]CD", 9, 0},         {"AB[PAGE]\nCD", 9, 0}, {"AB[CLEAR]\r\nCD", 10, 0},
        {"[KEY]A[KEY][PAGE]B", 17, 2}, {"A[KEY]B", 0, 1},      {"", 0, 0},
        {"[lower][CX:1]B", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PlantString(kPrinterText, c.text);
        Plant32(0x02116000, 99);
        const u32 got = Call(TextNextPage_routine, {kPrinterText, 0x02116000}).r0;
        EXPECT_EQ(got, c.next ? kPrinterText + c.next : 0u);
        EXPECT_EQ(Peek32(0x02116000), c.count);
    }
}

TEST_F(PrinterTest, RegionCopyDropsItsOpeningCommand) {
    const struct {
        std::string text;
        std::string out;
    } cases[] = {
        {"x[LOPEN:3]A[CSET:X]B~41\x82\xA0[LCLOSE]C", "A[CSET:X]B~41\x82\xA0"},
        {"x[LOPEN:3]AB", "AB"},
        {"x[LOPEN:3][LOPEN:4]A[LCLOSE]", "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PlantString(kPrinterText, c.text);
        Plant32(0x02116100 + pr::kRegionOpen, kPrinterText + 1);
        Fill(0x02116200, 64, 0xEE);
        const u32 end = Call(TextRegionCopy_routine, {0x02116200, 0x02116100}).r0;
        EXPECT_EQ(GuestString(0x02116200), c.out);
        EXPECT_EQ(end, 0x02116200 + c.out.size());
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
