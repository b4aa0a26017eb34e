// Font files relocated and unpacked in guest memory, against the offsets the
// host builder wrote.
#include <gtest/gtest.h>

#include "game/overlays/ov02/text/fonts/tests/font_fixture.h"

namespace fonts_test {
namespace {
using namespace ov02test;

class Ov2FontFileTest : public Ov2FontTest {};

TEST_F(Ov2FontFileTest, RelocationMakesThePointersAbsoluteAndKeepsZeros) {
    FontFile file;
    const u32 info = file.Block(kKindInfo, std::vector<u8>(20, 0)); // glyph pointer 0, no widths, no maps
    const u32 other = file.Block(kKindOther, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    file.Put32(other + 8, 0x40), file.Put32(other + 12, 0x40), file.Put32(other + 16, 0x40);
    const u32 widths = file.Block(kKindWidths, std::vector<u8>(12, 0));
    file.Put32(widths + kWidthsNext, 0x30);
    file.Block(kKindMap, std::vector<u8>(14, 0)); // last map: next stays 0
    const u32 map2 = file.Block(kKindMap, std::vector<u8>(14, 0));
    file.Put32(map2 + kMapNext, 0x50);
    const u32 glyphs = file.Block(kKindGlyph, std::vector<u8>(16, 0));
    file.Put32(glyphs + 8, 0x60); // glyph data is not relocated
    PlantBytes(kFile, file.bytes);
    MemoryWatch watch = WatchMemory();
    Call(Ov2FontRelocate_routine, {kFile});
    // The glyph pointer always moves; zero widths, map and next pointers stay 0, an unknown
    // kind's words and the glyph data stay as they are.
    watch.ExpectChanges({At32(kFile + info + kInfoGlyphs, kFile), At32(kFile + widths + kWidthsNext, kFile + 0x30),
                         At32(kFile + map2 + kMapNext, kFile + 0x50)});
}

TEST_F(Ov2FontFileTest, RelocationOfTheFullFontChains) {
    FontFile file;
    const Offsets o = BuildFont(file);
    PlantBytes(kFile, file.bytes);
    Call(Ov2FontRelocate_routine, {kFile});
    EXPECT_EQ(Peek32(kFile + o.info + kInfoGlyphs), kFile + o.glyphs);
    EXPECT_EQ(Peek32(kFile + o.info + kInfoWidths), kFile + o.widthsA);
    EXPECT_EQ(Peek32(kFile + o.info + kInfoCodeMaps), kFile + o.mapDirect);
    EXPECT_EQ(Peek32(kFile + o.widthsA + kWidthsNext), kFile + o.widthsB);
    EXPECT_EQ(Peek32(kFile + o.widthsB + kWidthsNext), 0u);
    EXPECT_EQ(Peek32(kFile + o.mapTable + kMapNext), kFile + o.mapScan);
}

TEST_F(Ov2FontFileTest, RelocationReadsTheHeaderSizesAndOffsetsWhole) {
    // A header of 0x8010 bytes, 0x100 blocks: an info block of more than 64 KiB, 254 unknown
    // ones, a last widths block; offsets past 64 KiB.
    const u32 info = 0x8010, last = 0x8010 + 0x10010 + 254 * 8;
    std::vector<u8> bytes(last + 16, 0);
    const auto put = [&](u32 at, u32 v) {
        for (u32 i = 0; i < 4; i++) bytes[at + i] = static_cast<u8>(v >> 8 * i);
    };
    put(12, 0x01008010); // header size, then the block count
    put(info, kKindInfo), put(info + 4, 0x10010);
    put(info + 8 + kInfoGlyphs, 0x10100), put(info + 8 + kInfoWidths, 0x12340);
    for (u32 b = 0; b < 254; b++) put(info + 0x10010 + 8 * b, kKindOther), put(info + 0x10014 + 8 * b, 8);
    put(last, kKindWidths), put(last + 4, 16), put(last + 8 + kWidthsNext, 0x10040);
    PlantBytes(kFile, bytes);
    MemoryWatch watch = WatchMemory();
    Call(Ov2FontRelocate_routine, {kFile});
    watch.ExpectChanges({At32(kFile + info + 8 + kInfoGlyphs, kFile + 0x10100),
                         At32(kFile + info + 8 + kInfoWidths, kFile + 0x12340),
                         At32(kFile + last + 8 + kWidthsNext, kFile + 0x10040)});
}

TEST_F(Ov2FontFileTest, NoBlocksRelocateNothing) {
    FontFile file;
    file.bytes.resize(32, 0xAB); // what follows the header is not a block
    PlantBytes(kFile, file.bytes);
    MemoryWatch watch = WatchMemory();
    Call(Ov2FontRelocate_routine, {kFile});
    watch.ExpectUnchanged();
}

TEST_F(Ov2FontFileTest, UnpackAcceptsCurrentAndOlderVersions) {
    struct Case {
        u16 version;
        u8 rotation;
    };
    for (const Case c : {Case{kVersionCurrent, 3}, Case{0x0200, 3}, Case{0x0101, 0}, Case{0x0100, 0}}) {
        FontFile file(kSigFont, c.version);
        const Offsets o = BuildFont(file);
        PlantBytes(kFile, file.bytes);
        Plant32(kOut, 0xCCCCCCCC);
        EXPECT_EQ(Call(Ov2FontUnpack_routine, {kFile, kOut}).r0, 1u) << c.version;
        EXPECT_EQ(Peek32(kOut), kFile + o.info);
        EXPECT_EQ(Peek32(kFile + o.info + kInfoCodeMaps), kFile + o.mapDirect) << "relocated";
        EXPECT_EQ(Peek8(kFile + o.glyphs + kGlyphRotation), c.rotation) << std::hex << c.version;
    }
}

TEST_F(Ov2FontFileTest, UnpackWithoutAFontInfoBlockAnswersZero) {
    FontFile file;
    file.Block(kKindGlyph, std::vector<u8>(8, 0));
    PlantBytes(kFile, file.bytes);
    Plant32(kOut, 0xCCCCCCCC);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2FontUnpack_routine, {kFile, kOut}).r0, 0u);
    watch.ExpectChanges({At32(kOut, 0)});
}

TEST_F(Ov2FontFileTest, UnpackStopsTheSystemOnABadFile) {
    struct Case {
        u32 address, signature;
        u16 version;
    };
    for (const Case c : {Case{0, kSigFont, kVersionCurrent}, Case{kFile, kSigFont ^ 1, kVersionCurrent},
                         Case{kFile, kSigFont, 0x00FF}}) {
        FontFile file(c.signature, c.version);
        BuildFont(file);
        PlantBytes(kFile, file.bytes);
        EXPECT_FALSE(Finishes(Ov2FontUnpack_routine.address, {c.address, kOut}))
            << std::hex << c.address << " " << c.signature << " " << c.version;
    }
}

TEST_F(Ov2FontFileTest, ReadCharU16AdvancesByTwo) {
    Text({0x3042, 0});
    Plant32(kOut, kText);
    for (u32 i = 0; i < 2; i++) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2ReadCharU16_routine, {kOut}).r0, i == 0 ? 0x3042u : 0u) << "the end code";
        watch.ExpectChanges({At32(kOut, kText + 2 * (i + 1))});
    }
}

} // namespace
} // namespace fonts_test
