// End to end: a text of a small synthetic text file fetched by id into the
// scratch ring, printed in one call by the one-call drawing routine, with a
// draw callback that renders the synthetic font into the canvas bitmap; the
// pixels are read back through the independent tile reader.
#include "game/main/text/tests/canvas_fixture.h"

namespace text_test {
namespace {

namespace pr = text::printer;

constexpr u32 kTextFile = 0x02160000, kTemplateAt = 0x02161000, kCallbackBase = 0x02198000;

class PrintedTextTest : public TextCanvasTest {
protected:
    // The synthetic text file: u32 offsets, text n running from entry n - 1 to entry n.
    void PlantTextFile(const std::vector<std::string>& texts) {
        std::vector<u32> offsets;
        u32 at = 4 * static_cast<u32>(texts.size() + 1);
        offsets.push_back(at);
        for (const std::string& t : texts) offsets.push_back(at += static_cast<u32>(t.size()) + 1);
        for (u32 i = 0; i < offsets.size(); i++) Plant32(kTextFile + 4 * i, offsets[i]);
        for (u32 i = 0; i < texts.size(); i++) PlantString(kTextFile + offsets[i], texts[i]);
    }

    void SetUp() override {
        TextCanvasTest::SetUp();
        Plant32(0x020258B0, 0x02122000);
        Plant32(0x020258B4, 0x02124000);
        Put16(0x02122000 + 4, 0); // the scratch ring at its first buffer
        // The game's lookup: seek to ((id - 1) & 0xFFFF) * 4, two offsets, copy the bytes between.
        Stub(TextLoadById_routine, [](u32* r) {
            const u32 entry = kTextFile + ((r[1] - 1) & 0xFFFF) * 4;
            const u32 first = RecompRead32(entry), second = RecompRead32(entry + 4);
            for (u32 i = first; i < second; i++) RecompWrite8(r[0] + i - first, RecompRead8(kTextFile + i));
        });
        // Printer template: origin (8, 16), limit 240, bottom 180, line height 24.
        const u32 words[] = {8, 16, 240, 180, 0, 24};
        for (u32 i = 0; i < 6; i++) Plant32(kTemplateAt + 4 * i, words[i]);
        for (u32 o = pr::kHurryFn; o <= pr::kPromptFn; o += 4) {
            Plant32(kTemplateAt + o, kCallbackBase + o);
            Stub(kCallbackBase + o);
        }
        Plant32(kTemplateAt + pr::kSetupFn, 0);
        Stub(kCallbackBase + pr::kWidthFn, [this](u32* r) { r[0] = Glyph(r[0])->advance; });
        // The draw callback renders the glyph cell into the canvas bitmap, pixel by pixel.
        Stub(kCallbackBase + pr::kDrawFn, [this](u32* r) {
            const Font& g = *Glyph(r[3]);
            for (s32 row = 0; row < 24; row++)
                for (s32 col = 0; col < 24; col++) {
                    const s32 x = static_cast<s32>(r[1]) + col, y = static_cast<s32>(r[2]) + row;
                    if (x < 0 || x >= 256 || y < 0 || y >= 192 || !g.cell[row * 24 + col]) continue;
                    const u32 a = kBitmap + ((y / 8) * 32 + x / 8 + kTiles) * 32 + (y % 8) * 4;
                    RecompWrite32(a, RecompRead32(a) | u32{g.cell[row * 24 + col]} << (4 * (x % 8)));
                }
            r[0] = g.advance;
        });
        Plant32(0x02025EE4, kTemplateAt);
        Stub(TextPrinterInit_routine, [](u32* r) {
            const u32 record = r[0];
            RecompWrite8(record, r[1]);
            r[0] = record + 4;
            r[1] = RecompRead32(0x02025EE4);
            r[2] = record;
            RecompCallAddress(TextPrinterSetup_routine.address);
        });
        Plant32(0x02026264, pr::kFlagFast | pr::kFlagKeepPen);
        // The C group's keywords up to CX: the printer compares a tag with each in turn.
        PlantPooled(0x02021EDC, 0x02162030, "CSET");
        PlantPooled(0x02021EE0, 0x02162040, "CRES");
        PlantPooled(0x02021EE4, 0x02162050, "CENTER");
        PlantPooled(0x02021EE8, 0x02162060, "CLEAR");
        PlantPooled(0x02021EEC, 0x02162000, "CX");
        PlantPooled(0x02021F00, 0x02162010, "KEY");
        PlantPooled(0x02021F28, 0x02162020, "RET");
    }
};

TEST_F(PrintedTextTest, TextByIdPrintsAtItsPositionsInTheBitmap) {
    PlantTextFile({"unused", "AB[CX:100]I~42\nA[RET]BB[KEY]AAAA", "x"});
    const u32 text = Call(TextByIdToScratch_routine, {2}).r0;
    EXPECT_EQ(GuestString(text), "AB[CX:100]I~42\nA[RET]BB[KEY]AAAA");
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TextDrawString_routine, {0x101, 20, 30, text}).r0, pr::kKeyWaitState);
    ExpectOnlyCanvasTiles(watch);
    const auto init = CallsTo(TextPrinterInit_routine.address);
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].r1, 1u) << "the window, a byte";
    Screen want = Blank();
    // Line 1 from the start position (20, 30); the command moves the pen to x = 100.
    Put(want, *Glyph('A'), 20, 30);
    Put(want, *Glyph('B'), 32, 30);
    Put(want, *Glyph('I'), 100, 30);
    Put(want, *Glyph('B'), 105, 30);
    // Lines 2 and 3 start at the template's origin x; the key wait stops the drawing.
    Put(want, *Glyph('A'), 8, 54);
    Put(want, *Glyph('B'), 8, 78);
    Put(want, *Glyph('B'), 18, 78);
    ExpectScreen(want);
}

TEST_F(PrintedTextTest, LongLinesWrapAtTheRightLimit) {
    // Twenty 12-pixel glyphs from x = 8: the nineteenth ends at 236, the twentieth would pass 240.
    PlantTextFile({std::string(20, 'A')});
    const u32 text = Call(TextByIdToScratch_routine, {1}).r0;
    MemoryWatch watch = WatchMemory();
    Call(TextDrawString_routine, {0, 8, 16, text});
    ExpectOnlyCanvasTiles(watch);
    Screen want = Blank();
    for (s32 i = 0; i < 19; i++) Put(want, *Glyph('A'), 8 + 12 * i, 16);
    Put(want, *Glyph('A'), 8, 40);
    ExpectScreen(want);
}

} // namespace
} // namespace text_test
