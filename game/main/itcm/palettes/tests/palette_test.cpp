// Palette conversion: every entry checked against a reference conversion
// written here, with and without the lookup table, flagged groups and dirty marks.
#include "game/main/itcm/tests/itcm_fixture.h"

namespace palette_test {
namespace {

using namespace itcmtest;

constexpr u32 kRgbTo555 = ColorRgb8To15_routine.address, kMarkStd = GfxPalMarkStdRow_routine.address,
              kMarkExt = GfxPalMarkExtRow_routine.address;
constexpr u32 kRecord = 0x02100000, kTable = 0x02101000, kSource = 0x02110000, kDest = 0x02130000;
constexpr u32 kBlockPtr = 0x02102000, kBlock = 0x02102100;

u32 Ref555(u32 red, u32 green, u32 blue) { return (red >> 3) | ((green & 0xF8) << 2) | ((blue & 0xF8) << 7); }
u32 RefScale(u32 c, u32 b) { return ((c * b) >> 8) & 0xFF; }

class PaletteTest : public ItcmTest {
protected:
    void SetUp() override {
        ItcmTest::SetUp();
        Install<kRgbTo555, kMarkStd, kMarkExt>();
        On(kRgbTo555, [this](u32* r) { Wr16(r[0], Ref555(Rd8(r[1]), Rd8(r[1] + 1), Rd8(r[1] + 2))); });
        for (u32 pool : {0x01FF9E10u, 0x01FF9F7Cu, 0x01FFA38Cu}) Wr32(pool, kBlockPtr);
        Wr32(kBlockPtr, kBlock);
        Wr8(kBlock + 76, 0x18), Wr8(kBlock + 77, 0x28), Wr8(kBlock + 78, 0x38);
        PlantZero(kBlock + 81, 32); // no group (+81) and no extended slot (+97) exempt
        // Source colours that differ per entry and use all three channels.
        for (u32 i = 0; i < 16 * 256; i++) {
            Wr8(kSource + 4 * i, (i * 7 + 3) & 0xFF);
            Wr8(kSource + 4 * i + 1, (i * 13 + 100) & 0xFF);
            Wr8(kSource + 4 * i + 2, (255 - i * 5) & 0xFF);
        }
        // A table that is visibly not the identity: each channel its own map.
        for (u32 v = 0; v < 256; v++) {
            Wr8(kTable + 4 * v, 255 - v);
            Wr8(kTable + 4 * v + 1, (v * 3) & 0xFF);
            Wr8(kTable + 4 * v + 2, v ^ 0x5A);
        }
        for (u32 i = 0; i < 16 * 256; i++) Wr16(kDest + 2 * i, 0x7FFF);
    }
    void Record(u32 count, u32 brightness, u32 table) {
        Wr32(kRecord + 4, count);
        Wr16(kRecord + 10, brightness);
        Wr32(kRecord + 16, table);
        Wr32(kRecord + 24, kSource);
        Wr32(kRecord + 28, kDest);
    }
    u32 Expect(u32 i, bool table, bool scaled, u32 b) {
        u32 red = Rd8(kSource + 4 * i), green = Rd8(kSource + 4 * i + 1), blue = Rd8(kSource + 4 * i + 2);
        if (table)
            red = Rd8(kTable + 4 * red), green = Rd8(kTable + 4 * green + 1), blue = Rd8(kTable + 4 * blue + 2);
        if (scaled) red = RefScale(red, b), green = RefScale(green, b), blue = RefScale(blue, b);
        return Ref555(red, green, blue);
    }
};

TEST_F(PaletteTest, StandardPaletteScalesTintsAndForcesTheBackdrop) {
    struct Case {
        u32 brightness, table, count;
    } cases[] = {{256, 0, 256}, {128, 0, 256}, {0, 0, 256}, {200, kTable, 250}, {256, kTable, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brightness);
        SetUp();
        Record(c.count, c.brightness, c.table);
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_TRUE(Run(ItcmPaletteConvert_routine.address, {kRecord}).returned);
        // Entry 0 always the backdrop, converted from the block's colour into the destination.
        EXPECT_EQ(Rd16(kDest), Ref555(0x18, 0x28, 0x38));
        ExpectCallsTo(kRgbTo555, {{kDest, kBlock + 76}});
        std::vector<u8> entries(512);
        for (u32 i = 0; i < 256; i++) {
            const u32 v = Rd16(kDest + 2 * i);
            entries[2 * i] = static_cast<u8>(v), entries[2 * i + 1] = static_cast<u8>(v >> 8);
        }
        watch.ExpectChanges({{kDest, entries}}); // the 256 entries alone, each checked below
        for (u32 i = 1; i < 256; i++) {
            u32 want;
            if (i < 224)
                want = Expect(i, c.table != 0, true, c.brightness);
            else if (i < 240)
                want = Expect(i, false, false, c.brightness);
            else if (c.table && i < c.count)
                want = Expect(i, true, true, c.brightness);
            else
                want = 0x7FFF; // untouched
            ASSERT_EQ(Rd16(kDest + 2 * i), want) << "entry " << i;
        }
    }
}

TEST_F(PaletteTest, WhiteAtHalfBrightnessIsFifteenPerChannel) {
    for (u32 k = 0; k < 3; k++) Wr8(kSource + 4 + k, 255);
    Record(256, 128, 0);
    Run(ItcmPaletteConvert_routine.address, {kRecord});
    EXPECT_EQ(Rd16(kDest + 2), 0x3DEFu);
}

TEST_F(PaletteTest, FlaggedGroupsKeepTheirColoursAndEveryEntryIsMarked) {
    for (u32 table : {0u, kTable}) {
        SCOPED_TRACE(table);
        SetUp();
        Wr8(kBlock + 81 + 2, 1); // entries 32-47 exempt
        Record(50, 0, table);
        Run(ItcmPaletteConvertFlagged_routine.address, {kRecord});
        for (u32 i = 0; i < 50; i++) {
            const bool exempt = i >= 32 && i < 48;
            ASSERT_EQ(Rd16(kDest + 2 * i), exempt ? Expect(i, false, false, 0) : Expect(i, table != 0, true, 0))
                << "entry " << i;
        }
        EXPECT_EQ(Rd16(kDest + 100), 0x7FFFu);
        std::vector<fentest::ArgList> marks; // (colour, set 0), every entry
        for (u32 i = 0; i < 50; i++) marks.push_back({i, 0});
        ExpectCallsTo(kMarkStd, marks);
    }
}

TEST_F(PaletteTest, FlaggedWithANegativeCountDoesNothing) {
    Record(0xFFFFFFFF, 256, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Run(ItcmPaletteConvertFlagged_routine.address, {kRecord});
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallsTo(kMarkStd).empty());
}

TEST_F(PaletteTest, ExtendedWithoutTableConvertsTheFirst240OfEverySlot) {
    Wr8(kBlock + 97 + 3, 1);
    Record(0, 100, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Run(ItcmPaletteConvertExt_routine.address, {kRecord});
    std::vector<u8> image;
    for (u32 s = 0; s < 16; s++)
        for (u32 e = 0; e < 256; e++) {
            const u32 i = (s << 8) + e;
            const u32 want = e >= 240 ? 0x7FFF : Expect(i, false, s != 3, 100);
            image.push_back(static_cast<u8>(want));
            image.push_back(static_cast<u8>(want >> 8));
        }
    watch.ExpectChanges({{kDest, image}}); // the sixteen converted slots and nothing else
    std::vector<fentest::ArgList> marks;   // (slot, colour, set 0), slot by slot
    for (u32 s = 0; s < 16; s++)
        for (u32 e = 0; e < 240; e++) marks.push_back({s, e, 0});
    ExpectCallsTo(kMarkExt, marks);
}

TEST_F(PaletteTest, ExtendedWithTableRewritesOnlyTheTintedRanges) {
    Wr8(kBlock + 97 + 2, 1);
    Record(0, 300, kTable); // above 256: the product's bits 8-15 wrap
    fentest::MemoryWatch watch = WatchMemory();
    Run(ItcmPaletteConvertExt_routine.address, {kRecord});
    std::vector<u8> image;
    std::vector<std::pair<u32, u32>> want;
    for (u32 s = 0; s < 16; s++) {
        for (u32 e = 0; e < 256; e++) {
            const u32 i = (s << 8) + e;
            u32 expect = 0x7FFF;
            if (e < 16)
                expect = s == 2 ? Expect(i, false, false, 300) : Expect(i, true, true, 300);
            else if (e < 32 || (e >= 192 && e < 240))
                expect = Expect(i, true, true, 300);
            else if (e >= 240)
                expect = Expect(i, false, true, 300);
            else if (s == 0 && e >= 176)
                expect = Expect(i, true, true, 300);
            image.push_back(static_cast<u8>(expect));
            image.push_back(static_cast<u8>(expect >> 8));
        }
        for (u32 e = 0; e < 32; e++) want.push_back({s, e});
        for (u32 e = 192; e < 241; e++) want.push_back({s, e});
    }
    for (u32 e = 176; e < 192; e++) want.push_back({0, e});
    watch.ExpectChanges({{kDest, image}});
    std::vector<fentest::ArgList> marks;
    for (auto [slot, colour] : want) marks.push_back({slot, colour, 0});
    ExpectCallsTo(kMarkExt, marks);
}

} // namespace
} // namespace palette_test
