// The grid, mode-flag and halfword sections: the bytes each writer produces
// at its record offsets from a planted ModeState, and what each reader puts
// back into a ModeState full of other values.
#include <vector>

#include "game/overlays/ov30/tests/grid_record_fixture.h"

namespace grid_sections_test {
namespace {
using namespace ov30test;
using ByteList = std::vector<u8>;

constexpr u32 kGridSectionBytes = 11389, kFlagSectionBytes = 22, kHalfSectionBytes = 6;
// Grid-section offsets from the section's start (record offset - 226).
constexpr u32 kAtTiles = 27, kAtPositions = 10779, kAtPairs = 10785, kAtBytesCD0C = 10817, kAtQuads = 10825,
              kAtSize = 10833, kAtTemplates = 10835, kAtBlockCD38 = 11347, kAtTail = 11381;

class GridSectionsTest : public GridRecordTest {
protected:
    // A tile whose twenty bytes are all set, pointers included.
    void PlantTile(u32 tile, u32 seed) {
        for (u32 i = 0; i < kTileBytes; i++) Put8(tile + i, seed + i);
    }
    void PlantGridState() {
        const u8 flags[] = {0, 1, 2, 0xFF, 0};
        for (u32 i = 0; i < 5; i++) SetMs8(kMsByte40C4 + i, flags[i]);
        SetMs8(kMsAreaIndex, 0x9A);
        SetMs8(kMsByte40CA, 0x9B);
        SetMs32(kMsWord40CC, 0x1FF);
        SetMs32(kMsContinuedFloor, 0x12345678);
        SetMs16(kMsLayoutId, 0xFFFE);
        SetMs16(kMsLayoutId2, 0x0102);
        SetMs16(kMsHalf40D8, 29);
        SetMs8(kMsGridKind, 200);
        SetMs16(kMsLayoutAttempt, 9);
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++) PlantTile(Tile(x, y), (x * 7 + y * 3) & 0xFF);
        for (u32 i = 0; i < 6; i++) SetMs16(kMsTilePosX + 2 * i, 0xFFFF); // three pairs of -1
        for (u32 i = 0; i < 16; i++) SetMs16(kMsPairsCCEC + 2 * i, 0x1100 + i);
        for (u32 i = 0; i < 8; i++) SetMs8(kMsBytesCD0C + i, 0x30 + i);
        for (u32 i = 0; i < 4; i++) SetMs32(kMsSpecialBox + 4 * i, 0x100 + 10 + i);
        for (u32 i = 0; i < 4; i++) SetMs32(kMsFixedRoomRect + 4 * i, 20 + i);
        SetMs16(kMsFixedWidth, 0x0138);
        SetMs16(kMsFixedHeight, 0x0020);
        for (u32 a = 0; a < kTemplateTilesSide; a++)
            for (u32 b = 0; b < kTemplateTilesSide; b++) {
                PlantTile(TemplateTile(a, b), 0x40 + a * 8 + b);
                SetMs16(kMsTemplateTileCodes + a * kTemplateTileCodeColumnBytes + 2 * b, 0xFFF0 + b);
            }
        for (u32 i = 0; i < kMsEventBlockCD38Bytes; i++) SetMs8(kMsEventByteCD38 + i, 0x60 + i);
        SetMs8(kMsEventByteCD5D, 4);
        SetMs8(kMsByte12AFC, 0x71);
        SetMs8(kMsByte12AFD, 0x72);
        SetMs16(kGridHalf, 0x8001);
    }
    u8 At(u32 sectionOffset) { return Peek8(kBuffer + sectionOffset); }
    ByteList AtN(u32 sectionOffset, u32 n) { return Bytes(kBuffer + sectionOffset, n); }
    s32 MsS16(u32 field) { return static_cast<s16>(Ms16(field)); }
};

TEST_F(GridSectionsTest, GridSectionBytesAtTheirOffsets) {
    PlantGridState();
    CursorAt(kBuffer);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Section(SaveGridSection_routine);
        ExpectWritten(watch, kBuffer, kGridSectionBytes);
    }
    EXPECT_EQ(AtN(0, 8), MarkerBytes(kMarkerGrid));
    EXPECT_EQ(AtN(8, 19), (ByteList{0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x9A, 0x9B, 0xFF, 0x78, 0xFE, 0xFF, 0x02, 0x01, 29,
                                    0, 0xC8, 0x00, 9, 0}))
        << "flags, bytes, the words' low bytes, halfwords, the grid kind as a halfword, the attempt";
    struct TileAt {
        u32 x, y;
    } tiles[] = {{0, 0}, {55, 0}, {3, 2}, {0, 31}, {55, 31}};
    for (const TileAt& t : tiles) {
        SCOPED_TRACE(::testing::Message() << "tile " << t.x << "," << t.y);
        const u32 seed = (t.x * 7 + t.y * 3) & 0xFF;
        const auto b = [&](u32 i) { return static_cast<u8>(seed + i); };
        EXPECT_EQ(AtN(kAtTiles + (56 * t.y + t.x) * 6, 6), (ByteList{b(0), b(1), b(2), b(3), b(7), b(6)}));
    }
    EXPECT_EQ(AtN(kAtPositions, 6), (ByteList{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(MsS16(kMsSpecialPos), -1) << "ModeState keeps its -1";
    EXPECT_EQ(AtN(kAtPairs, 4), (ByteList{0x00, 0x11, 0x01, 0x11}));
    EXPECT_EQ(AtN(kAtPairs + 28, 4), (ByteList{0x0E, 0x11, 0x0F, 0x11}));
    EXPECT_EQ(AtN(kAtBytesCD0C, 8), (ByteList{0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37}));
    EXPECT_EQ(AtN(kAtQuads, 8), (ByteList{10, 11, 12, 13, 20, 21, 22, 23}));
    EXPECT_EQ(AtN(kAtSize, 2), (ByteList{0x38, 0x20}));
    // Template (a, b): its tile, then its code.
    for (u32 a : {0u, 7u})
        for (u32 b : {0u, 5u}) {
            SCOPED_TRACE(::testing::Message() << "template " << a << "," << b);
            const u32 seed = 0x40 + a * 8 + b;
            const auto v = [&](u32 i) { return static_cast<u8>(seed + i); };
            EXPECT_EQ(AtN(kAtTemplates + (8 * a + b) * 8, 8),
                      (ByteList{v(0), v(1), v(2), v(3), v(7), v(6), static_cast<u8>(0xF0 + b), 0xFF}));
        }
    EXPECT_EQ(AtN(kAtBlockCD38, 6), (ByteList{0x60, 0x61, 0x62, 0x63, 0x72, 0x73}))
        << "the two bytes, then +0xCD3A and +0xCD4A interleaved";
    EXPECT_EQ(AtN(kAtBlockCD38 + 30, 4), (ByteList{0x70, 0x71, 0x80, 0x81}));
    EXPECT_EQ(AtN(kAtTail, 8), (ByteList{0x82, 0x83, 0x84, 0xFF, 0x71, 0x72, 0x01, 0x80}));
}

TEST_F(GridSectionsTest, FeaturePositionsAndNone) {
    struct Case {
        const char* name;
        u32 pair;
        s32 x, y;
        u32 recordAt;
        u8 bx, by;
        s32 backX, backY;
    } cases[] = {
        {"secondary none", kMsSpecialPos, -1, -1, kAtPositions + 4, 0xFF, 0xFF, -1, -1},
        {"secondary x of 255 also means none", kMsSpecialPos, 255, 7, kAtPositions + 4, 0xFF, 7, -1, 7},
        {"secondary beyond a byte", kMsSpecialPos, 300, 2, kAtPositions + 4, 0x2C, 2, 44, 2},
        {"primary none comes back as 255", kMsAnchorX, -1, -1, kAtPositions + 2, 0xFF, 0xFF, 255, 255},
        {"extra point none comes back as 255", kMsTilePosX, -1, 3, kAtPositions, 0xFF, 3, 255, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BindModeState();
        SetMs16(c.pair, static_cast<u32>(c.x));
        SetMs16(c.pair + 2, static_cast<u32>(c.y));
        CursorAt(kBuffer);
        Section(SaveGridSection_routine);
        EXPECT_EQ(At(c.recordAt), c.bx);
        EXPECT_EQ(At(c.recordAt + 1), c.by);
        EXPECT_EQ(MsS16(c.pair), c.x);
        BindModeState(0xEE);
        CursorAt(kBuffer);
        Section(LoadGridSection_routine);
        EXPECT_EQ(MsS16(c.pair), c.backX);
        EXPECT_EQ(MsS16(c.pair + 2), c.backY);
    }
}

TEST_F(GridSectionsTest, GridSectionReadsBackIntoAnyState) {
    PlantGridState();
    CursorAt(kBuffer);
    Section(SaveGridSection_routine);
    BindModeState(0xEE);
    CursorAt(kBuffer);
    fentest::MemoryWatch loaded = WatchMemory();
    Section(LoadGridSection_routine);
    // Nothing outside the mode's state but the cursor (the state's fields
    // are checked one by one below).
    loaded.ExpectChanges(
        std::vector<fentest::ChangedBytes>{fentest::At32(kCursor + kCursorNext, kBuffer + kGridSectionBytes),
                                           fentest::At32(kCursor + kCursorMoved, kGridSectionBytes)} +
        loaded.AsLeftWithin({{Ms(0), Ms(0x30000)}}));
    EXPECT_EQ(Moved(), kGridSectionBytes);
    const u32 flags[] = {0, 1, 1, 1, 0};
    for (u32 i = 0; i < 5; i++) EXPECT_EQ(Ms8(kMsByte40C4 + i), flags[i]) << i;
    EXPECT_EQ(Ms8(kMsAreaIndex), 0x9Au);
    EXPECT_EQ(Ms8(kMsByte40CA), 0x9Bu);
    EXPECT_EQ(Ms32(kMsWord40CC), 0xFFu) << "the low byte as the whole word";
    EXPECT_EQ(Ms32(kMsContinuedFloor), 0x78u);
    EXPECT_EQ(MsS16(kMsLayoutId), -2);
    EXPECT_EQ(Ms16(kMsLayoutId2), 0x0102u);
    EXPECT_EQ(Ms16(kMsHalf40D8), 29u);
    EXPECT_EQ(Ms8(kMsGridKind), 200u);
    EXPECT_EQ(Ms8(kMsGridKind + 1), 0xEEu) << "the kind is stored as a byte";
    EXPECT_EQ(Ms16(kMsLayoutAttempt), 9u);
    // Every tile: flags, marks, code and room back; the rest, pointers
    // included, 0.
    int wrong = 0;
    for (u32 y = 0; y < kGridRows; y++)
        for (u32 x = 0; x < kGridColumns; x++) {
            const u32 seed = (x * 7 + y * 3) & 0xFF;
            ByteList want(kTileBytes, 0);
            for (u32 i : {0u, 1u, 2u, 3u, 6u, 7u}) want[i] = static_cast<u8>(seed + i);
            if (Bytes(Tile(x, y), kTileBytes) != want && ++wrong <= 3) ADD_FAILURE() << "tile " << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(Ms16(kMsPairsCCEC + 2 * i), 0x1100 + i);
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(Ms8(kMsBytesCD0C + i), 0x30 + i);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Ms32(kMsSpecialBox + 4 * i), 10 + i) << "low bytes only";
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Ms32(kMsFixedRoomRect + 4 * i), 20 + i);
    EXPECT_EQ(Ms16(kMsFixedWidth), 0x38u);
    EXPECT_EQ(Ms16(kMsFixedHeight), 0x20u);
    for (u32 a = 0; a < kTemplateTilesSide; a++)
        for (u32 b = 0; b < kTemplateTilesSide; b++) {
            SCOPED_TRACE(::testing::Message() << "template " << a << "," << b);
            const u32 seed = 0x40 + a * 8 + b;
            ByteList want(kTileBytes, 0);
            for (u32 i : {0u, 1u, 2u, 3u, 6u, 7u}) want[i] = static_cast<u8>(seed + i);
            EXPECT_EQ(Bytes(TemplateTile(a, b), kTileBytes), want);
            EXPECT_EQ(MsS16(kMsTemplateTileCodes + a * kTemplateTileCodeColumnBytes + 2 * b),
                      static_cast<s32>(b) - 16);
        }
    for (u32 i = 0; i < kMsEventBlockCD38Bytes - 1; i++) EXPECT_EQ(Ms8(kMsEventByteCD38 + i), 0x60 + i) << i;
    EXPECT_EQ(Ms8(kMsEventByteCD5D), 1u) << "read back as a flag";
    EXPECT_EQ(Ms8(kMsByte12AFC), 0x71u);
    EXPECT_EQ(Ms8(kMsByte12AFD), 0x72u);
    EXPECT_EQ(Ms16(kGridHalf), 0x8001u);
}

TEST_F(GridSectionsTest, ModeFlagSectionCarriesFourteenBytesAndDropsThePanelEntity) {
    // The twelve flags in the section's order, with a pattern that shows it.
    const u32 flags[] = {0x1A23E, 0x1A23F, 0x1A240, 0x1A242, 0x1A24F, 0x1A243,
                         0x1A24E, 0x1A250, 0x1A244, 0x1A245, 0x1A246, 0x1A248};
    const u8 values[] = {1, 0, 0, 7, 2, 0, 0xFF, 0, 0, 0, 3, 1};
    for (u32 off = 0x1A23C; off <= 0x1A250; off++) SetMs8(off, 0x55);
    SetMs8(0x1A23C, 0x9C);
    SetMs8(0x1A23D, 0x9D);
    for (u32 i = 0; i < 12; i++) SetMs8(flags[i], values[i]);
    OverlayThrough(30, RecPutU8_routine.address, &RecPutU8);
    OverlayThrough(30, RecPutBool_routine.address, &RecPutBool);
    CursorAt(kBuffer);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Section(SaveModeFlagSection_routine);
        ExpectWritten(watch, kBuffer, kFlagSectionBytes);
    }
    // Each byte handed on as it lies, a flag's included.
    ExpectCallsTo(RecPutU8_routine.address, {{kCursor, 0x9C}, {kCursor, 0x9D}});
    std::vector<fentest::ArgList> flagCalls;
    for (u8 v : values) flagCalls.push_back({kCursor, v});
    ExpectCallsTo(RecPutBool_routine.address, flagCalls);
    EXPECT_EQ(AtN(0, 8), MarkerBytes(kMarkerFlags));
    EXPECT_EQ(AtN(8, 14), (ByteList{0x9C, 0x9D, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF}));

    for (u32 off = 0x1A23C; off <= 0x1A250; off++) SetMs8(off, 0xEE);
    SetMs32(kMsFollowed, 0x02101234);
    CursorAt(kBuffer);
    fentest::MemoryWatch loaded = WatchMemory();
    Section(LoadModeFlagSection_routine);
    // The two bytes and the twelve flags (each read back as a flag), the
    // followed entity dropped whole, the cursor past the section: nothing else.
    std::vector<fentest::ChangedBytes> rows{fentest::At8(Ms(0x1A23C), 0x9C), fentest::At8(Ms(0x1A23D), 0x9D),
                                            fentest::At32(Ms(kMsFollowed), 0),
                                            fentest::At32(kCursor + kCursorNext, kBuffer + kFlagSectionBytes),
                                            fentest::At32(kCursor + kCursorMoved, kFlagSectionBytes)};
    for (u32 i = 0; i < 12; i++) rows.push_back(fentest::At8(Ms(flags[i]), values[i] != 0 ? 1 : 0));
    loaded.ExpectChanges(rows);
    EXPECT_EQ(Moved(), kFlagSectionBytes);
    EXPECT_EQ(Ms32(kMsFollowed), 0u);
    EXPECT_EQ(Ms8(0x1A23C), 0x9Cu);
    EXPECT_EQ(Ms8(0x1A23D), 0x9Du);
    for (u32 i = 0; i < 12; i++) EXPECT_EQ(Ms8(flags[i]), values[i] != 0 ? 1u : 0u) << std::hex << flags[i];
    for (u32 off : {0x1A241u, 0x1A247u, 0x1A249u, 0x1A24Au, 0x1A24Bu, 0x1A24Cu, 0x1A24Du})
        EXPECT_EQ(Ms8(off), 0xEEu) << std::hex << off << " is not carried";
}

TEST_F(GridSectionsTest, HalfwordSectionAndTheConstantBeforeItsThirdField) {
    SetMs16(kModeHalves[0], 0xFFFF);
    SetMs16(kModeHalves[1], 0x1234);
    SetMs16(kModeHalves[2], 0x8000);
    OverlayThrough(30, RecPutU16_routine.address, &RecPutU16);
    CursorAt(kBuffer);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Section(SaveModeHalfwords_routine);
        ExpectWritten(watch, kBuffer, kHalfSectionBytes);
    }
    // Sign-extended, as ModeState holds them.
    ExpectCallsTo(RecPutU16_routine.address, {{kCursor, 0xFFFFFFFF}, {kCursor, 0x1234}, {kCursor, 0xFFFF8000}});
    EXPECT_EQ(AtN(0, 6), (ByteList{0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80})) << "no marker";

    for (u32 h : kModeHalves) SetMs16(h, 0xEEEE);
    SetMs16(kModeHalves[2] - 2, 0xEEEE);
    SetMs16(kModeHalves[1] - 2, 0xEEEE);
    CursorAt(kBuffer);
    fentest::MemoryWatch loaded = WatchMemory();
    Section(LoadModeHalfwords_routine);
    loaded.ExpectChanges({fentest::At16(Ms(kModeHalves[0]), 0xFFFF), fentest::At16(Ms(kModeHalves[1]), 0x1234),
                          fentest::At16(Ms(kModeHalves[2]), 0x8000),
                          fentest::At16(Ms(kModeHalves[2] - 2), kBeforeThirdConstant),
                          fentest::At32(kCursor + kCursorNext, kBuffer + kHalfSectionBytes),
                          fentest::At32(kCursor + kCursorMoved, kHalfSectionBytes)});
    EXPECT_EQ(Moved(), kHalfSectionBytes);
    EXPECT_EQ(Ms16(kModeHalves[0]), 0xFFFFu);
    EXPECT_EQ(Ms16(kModeHalves[1]), 0x1234u);
    EXPECT_EQ(Ms16(kModeHalves[2]), 0x8000u);
    EXPECT_EQ(Ms16(kModeHalves[2] - 2), kBeforeThirdConstant) << "the pool's constant, not a value of the record";
    EXPECT_EQ(Ms16(kModeHalves[1] - 2), 0xEEEEu);
}

// The grid section's calls to the record's writers, each with its value or
// record: bytes and words handed on whole (the writer keeps their low bytes),
// halfwords sign-extended where ModeState holds them signed, unsigned where
// it does not, and the positions' copy on the section's frame.
TEST_F(GridSectionsTest, GridSectionHandsEachFieldToItsWriter) {
    PlantGridState();
    // Values past a byte's or a halfword's sign bit where the fields may hold them.
    SetMs8(kMsBytesCD0C + 7, 0xB7);
    SetMs8(kMsEventByteCD38 + 17, 0x91); // the last +0xCD3A halfword's high byte
    SetMs8(kMsEventByteCD5D, 0x84);
    SetMs16(kMsTemplateTileCodes + 7 * kTemplateTileCodeColumnBytes + 2 * 7, 0x0185);
    SetMs16(kMsSpecialPos, 300); // its y stays -1
    const struct {
        const fen::Routine& routine;
        void (*native)();
    } codecs[] = {{RecPutBool_routine, &RecPutBool},         {RecPutU8_routine, &RecPutU8},
                  {RecPutU16_routine, &RecPutU16},           {RecPutU16_at_02385D14_routine, &RecPutU16},
                  {RecPutBytePair_routine, &RecPutBytePair}, {RecPutBytePair_at_02385E90_routine, &RecPutBytePair},
                  {RecPutHalfPair_routine, &RecPutHalfPair}, {RecPutByteQuad_routine, &RecPutByteQuad},
                  {RecPutTile_routine, &RecPutTile}};
    for (const auto& codec : codecs) OverlayThrough(30, codec.routine.address, codec.native);
    CursorAt(kBuffer);
    fentest::MemoryWatch watch = WatchMemory();
    Section(SaveGridSection_routine);
    const u32 c = kCursor;
    ExpectCallsTo(RecPutBool_routine.address, {{c, 0}, {c, 1}, {c, 2}, {c, 0xFF}, {c, 0}, {c, 0x84}});
    std::vector<fentest::ArgList> bytes = {{c, 0x9A}, {c, 0x9B}, {c, 0x1FF}, {c, 0x12345678}};
    for (u32 i = 0; i < 8; i++) bytes.push_back({c, i < 7 ? 0x30 + i : 0xB7});
    for (u32 i = 0x22; i < 0x25; i++) bytes.push_back({c, 0x60 + i}); // +0xCD5A..+0xCD5C
    ExpectCallsTo(RecPutU8_routine.address, bytes);
    std::vector<fentest::ArgList> halves = {{c, 0xFFFFFFFE}, {c, 0x0102}, {c, 29}, {c, 9}};
    for (u32 a = 0; a < kTemplateTilesSide; a++)
        for (u32 b = 0; b < kTemplateTilesSide; b++)
            halves.push_back({c, a == 7 && b == 7 ? 0x0185 : 0xFFFFFFF0 + b});
    halves.push_back({c, 0xFFFF8001});
    ExpectCallsTo(RecPutU16_routine.address, halves);
    // The unsigned halfwords: the grid kind, each tile's two (through RecPutTile), the event halves.
    const auto half = [](u32 seed) { return (seed & 0xFF) | ((seed + 1) & 0xFF) << 8; };
    std::vector<fentest::ArgList> unsignedHalves = {{c, 200}};
    std::vector<fentest::ArgList> tiles;
    for (u32 y = 0; y < kGridRows; y++)
        for (u32 x = 0; x < kGridColumns; x++) {
            const u32 seed = (x * 7 + y * 3) & 0xFF;
            unsignedHalves.push_back({c, half(seed)});
            unsignedHalves.push_back({c, half(seed + 2)});
            tiles.push_back({c, Tile(x, y)});
        }
    for (u32 a = 0; a < kTemplateTilesSide; a++)
        for (u32 b = 0; b < kTemplateTilesSide; b++) {
            unsignedHalves.push_back({c, half(0x40 + a * 8 + b)});
            unsignedHalves.push_back({c, half(0x40 + a * 8 + b + 2)});
            tiles.push_back({c, TemplateTile(a, b)});
        }
    for (u32 i = 0; i < 8; i++) {
        unsignedHalves.push_back({c, i < 7 ? half(0x62 + 2 * i) : 0x9170}); // +0xCD3A
        unsignedHalves.push_back({c, half(0x72 + 2 * i)});                  // +0xCD4A, its last past the sign bit
    }
    ExpectCallsTo(RecPutU16_at_02385D14_routine.address, unsignedHalves);
    ExpectCallsTo(RecPutTile_routine.address, tiles);
    const u32 frame = CallsTo(RecPutBytePair_routine.address).at(2).sp;
    ExpectCallsTo(RecPutBytePair_routine.address, {{c, Ms(kMsTilePosX)}, {c, Ms(kMsAnchorX)}, {c, frame}});
    // The secondary feature's copy on the frame: halfwords, its none as 255.
    std::vector<fentest::BusStore> copy;
    for (const fentest::BusStore& s : watch.StackStores())
        if (s.address == frame || s.address == frame + 2) copy.push_back(s);
    EXPECT_EQ(copy, (std::vector<fentest::BusStore>{{frame, 2, 300}, {frame + 2, 2, 255}}));
    std::vector<fentest::ArgList> pairs;
    for (u32 i = 0; i < 8; i++) pairs.push_back({c, Ms(kMsPairsCCEC + 4 * i)});
    ExpectCallsTo(RecPutHalfPair_routine.address, pairs);
    ExpectCallsTo(RecPutByteQuad_routine.address, {{c, Ms(kMsSpecialBox)}, {c, Ms(kMsFixedRoomRect)}});
    ExpectCallsTo(RecPutBytePair_at_02385E90_routine.address, {{c, Ms(kMsFixedWidth)}});
}

} // namespace
} // namespace grid_sections_test
