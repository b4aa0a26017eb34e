// The whole grid-state record: its fixed layout (zero word, markers at their
// offsets, the bytes past the record left alone), byte-identical rewrites,
// and the round trip: a planted grid mode written, the state cleared, read
// back through the section readers in the writer's order, written again.
#include <vector>

#include "game/overlays/ov30/tests/grid_record_fixture.h"

namespace record_writer_test {
namespace {
using namespace ov30test;
using ByteList = std::vector<u8>;

constexpr u32 kSecondBuffer = 0x02270000;
constexpr u32 kScratchWord = 0x02250800;

class GridRecordWriterTest : public GridRecordTest {
protected:
    void SetUp() override {
        GridRecordTest::SetUp();
        ReaderServicesByContract();
    }

    // A grid mode with something in every section; values whose reading back
    // is lossy (flags above 1, entity data the readers do not restore) are
    // kept out, so that a rewrite of the restored state gives the same bytes.
    void PlantGridMode() {
        // The tiles and the actors' data blocks hold only what is planted: the rest is 0.
        PlantZero(Ms(kMsTiles), kGridRows * kTileRowBytes);
        for (u32 slot : {0u, 1u, 4u, 5u}) PlantZero(ActorData(slot), kDataBytes);
        for (u32 i = 0; i < kFloorBlockBytes; i++) SetMs8(kMsFloorBlock + i, 0x20 + i);
        SetMs16(kHeaderHalf, 0xFE73); // negative, its low byte alone another sign
        for (u32 i = 0; i < 16; i++) SetMs16(kHeaderHalves + 2 * i, 0x7700 + i);
        SetMs8(kMsByte40C5, 1);
        SetMs8(kMsGridKind, 0x2B);
        SetMs16(kMsLayoutAttempt, 4);
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++) {
                const u32 t = Tile(x, y);
                Put16(t + kTrFlags, (x + y) & 3 ? 1 : 0x211);
                Put16(t + kTrDisplay, x == y ? 4 : 0);
                Put8(t + kTrFeatureCode, (x * y) & 0x1F);
                Put8(t + kTrRoom, y < 16 ? x / 8 : 0xFF);
            }
        SetMs16(kMsSpecialPos, 40);
        SetMs16(kMsSpecialPos + 2, 30);
        SetMs16(kMsTemplateTileCodes + 2 * 9, 0xFFFE);
        Put16(TemplateTile(1, 1) + kTrFlags, 0x101);
        SetMs8(kMsIconPriority, 3);
        SetMs8(kMsAllKind3Shown, 1);
        for (u32 i = 0; i < 3; i++) SetMs16(kModeHalves[i], 0x100 * (i + 1) + 7);
        SetMs32(kMsFloorListA, 0x400);
        SetMs8(kMsFormFlag, 1);
        SetMs16(kMsHalf3E3A, 0x25);
        // Actors in party slots 0 and 1 and second-list slots 0 and 1.
        for (u32 slot : {0u, 1u, 4u, 5u}) {
            const u32 e = PutActor(slot, 3);
            const u32 d = ActorData(slot);
            for (const ov30::CarriedField& field : ov30::kKind1Fields) {
                using ov30::Carry;
                const bool pair = field.carry == Carry::BytePair;
                for (u32 i = 0; i < ov30::CarriedBytes(field); i++)
                    Put8(d + field.offset + (pair ? 2 * i : i),
                         field.carry == Carry::Bool ? (i + slot) & 1 : 0x31 + slot + i);
            }
            Put8(d + kDataLeader, slot == 4);
            Put16(e + kEntTileX, 10 + slot);
            Put16(e + kEntTileY, 20 - slot);
            Put16(e + kEntSerial, 0x600 + slot);
            Plant32(Tile(10 + slot, 20 - slot) + kTrOccupant, e);
        }
        for (u32 i = 0; i < 2; i++) {
            const u32 item = Kind3(i);
            Plant32(item + kEntKind, kKindObject3);
            Plant32(item + kEntData, Ms(kMsKind3Data) + 6 * i);
            PlantBytes(Ms(kMsKind3Data) + 6 * i, {static_cast<u8>(1 + 4 * i), 0x12, 0x34, 0x56, 0x78, 0x9A});
            Put16(item + kEntTileX, 30 + i);
            Put16(item + kEntTileY, 3);
            Plant32(Tile(30 + i, 3) + kTrObject, item);
            const u32 object = Kind2(i);
            Plant32(object + kEntKind, kKindObject2);
            Plant32(object + kEntData, Ms(kMsKind2Data) + 4 * i);
            PlantBytes(Ms(kMsKind2Data) + 4 * i, {static_cast<u8>(7 + i), 0x44, 0, 0});
            Put8(object + kEntActive, i);
            Put16(object + kEntTileX, 33 + i);
            Put16(object + kEntTileY, 5);
            Plant32(Tile(33 + i, 5) + kTrObject, object);
        }
        const u32 feature = Special();
        Plant32(feature + kEntKind, kKindSpecial);
        Put8(feature + kEntActive, 1);
        Put16(feature + kEntTileX, 40);
        Put16(feature + kEntTileY, 30);
        Plant32(Tile(40, 30) + kTrObject, feature);
    }

    // The read path as the overlay's untranslated driver takes it: one
    // cursor over the record in the writer's order.
    void ReadRecord(u32 buffer) {
        Call(RecWriterInit_at_02385C8C_routine, {kCursor, buffer, ov30::kRecordBufferBytes});
        Call(RecGetBytes_routine, {kCursor, kScratchWord, 4});
        Call(RecGetMarker_routine, {kCursor});
        Call(RecGetBytes_routine, {kCursor, Ms(kMsFloorBlock), kFloorBlockBytes});
        Call(RecGetMarker_routine, {kCursor});
        Put16(Ms(kHeaderHalf), Call(RecGetS16_routine, {kCursor}).r0);
        for (u32 i = 0; i < 16; i++) Put16(Ms(kHeaderHalves) + 2 * i, Call(RecGetU16_routine, {kCursor}).r0);
        for (const fen::Routine* section :
             {&LoadGridSection_routine, &LoadModeFlagSection_routine, &LoadModeHalfwords_routine,
              &LoadKind3List_routine, &LoadKind2List_routine, &LoadKind5Entity_routine, &LoadKind1Lists_routine})
            Section(*section);
        Call(RecGetMarker_routine, {kCursor});
    }
    void WriteRecord(u32 buffer) { Call(Ov30Head_routine, {buffer, ov30::kRecordBufferBytes}); }
};

TEST_F(GridRecordWriterTest, RecordLayoutMarkersAndUntouchedTail) {
    PlantGridMode();
    WriteRecord(kBuffer);
    EXPECT_EQ(Bytes(kBuffer, 4), ByteList(4, 0));
    struct MarkerAt {
        u32 offset;
        Marker marker;
    } markers[] = {{0x0004, kMarkerA},     {0x00B8, kMarkerA}, {0x00E2, kMarkerGrid},
                   {0x2D5F, kMarkerFlags}, {0x2D7B, kMarker3}, {0x2F83, kMarker2},
                   {0x314B, kMarker5},     {0x3157, kMarker1}, {0x52F4, kMarkerEnd}};
    for (const MarkerAt& m : markers)
        EXPECT_EQ(Bytes(kBuffer + m.offset, kMarkerBytes), MarkerBytes(m.marker)) << std::hex << m.offset;
    EXPECT_EQ(Bytes(kBuffer + 12, kFloorBlockBytes), Bytes(Ms(kMsFloorBlock), kFloorBlockBytes));
    EXPECT_EQ(Bytes(kBuffer + 192, 4), (ByteList{0x73, 0xFE, 0x00, 0x77}));
    EXPECT_EQ(Bytes(kBuffer + 224, 2), (ByteList{0x0F, 0x77}));
    EXPECT_EQ(Bytes(kBuffer + 0x52FC, 0x5800 - 0x52FC), ByteList(0x5800 - 0x52FC, 0x5A))
        << "the last 1,284 bytes of the buffer";
}

TEST_F(GridRecordWriterTest, WritingTwiceGivesTheSameRecord) {
    PlantGridMode();
    WriteRecord(kBuffer);
    const ByteList first = Bytes(kBuffer, ov30::kRecordBytes);
    Fill(kBuffer, ov30::kRecordBytes, 0xA5);
    fentest::MemoryWatch watch = WatchMemory();
    WriteRecord(kBuffer);
    // The same record over the filler, and nothing else: the grid mode is only read.
    watch.ExpectChanges({{kBuffer, first}});
}

TEST_F(GridRecordWriterTest, RoundTripRestoresTheGridModeAndItsRecord) {
    PlantGridMode();
    const ByteList tile = Bytes(Tile(12, 9), kTileBytes);
    const ByteList block4 = Bytes(ActorData(4), kDataBytes);
    WriteRecord(kBuffer);
    const ByteList written = Bytes(kBuffer, ov30::kRecordBytes);

    BindModeState(0);
    LayOutTables();
    ReadRecord(kBuffer);
    EXPECT_EQ(Moved(), ov30::kRecordBytes) << "the reader consumes the record exactly";
    EXPECT_EQ(Bytes(Tile(12, 9), kTileBytes), tile);
    EXPECT_EQ(Bytes(Ms(kMsFloorBlock), kFloorBlockBytes), Bytes(kBuffer + 12, kFloorBlockBytes));
    // Every entity is back and linked into its tile.
    for (u32 slot : {0u, 1u, 4u, 5u}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(Peek32(Actor(slot) + kEntKind), kKindActor);
        EXPECT_EQ(Peek32(Tile(10 + slot, 20 - slot) + kTrOccupant), Actor(slot));
    }
    EXPECT_EQ(Peek32(Actor(2) + kEntKind), kKindFree);
    ByteList restored = Bytes(ActorData(4), kDataBytes);
    EXPECT_EQ(restored[0x4D], 7);
    restored[0x4D] = block4[0x4D];
    EXPECT_EQ(restored, block4) << "every byte the record carries, the rest was 0";
    for (u32 i = 0; i < 2; i++) {
        EXPECT_EQ(Peek32(Tile(30 + i, 3) + kTrObject), Kind3(i));
        EXPECT_EQ(Peek32(Tile(33 + i, 5) + kTrObject), Kind2(i));
    }
    EXPECT_EQ(Peek32(Tile(40, 30) + kTrObject), Special());
    EXPECT_EQ(Peek8(Special() + kEntActive), 1u);

    WriteRecord(kSecondBuffer);
    const ByteList rewritten = Bytes(kSecondBuffer, ov30::kRecordBytes);
    u32 firstDifference = ov30::kRecordBytes;
    for (u32 i = 0; i < ov30::kRecordBytes && firstDifference == ov30::kRecordBytes; i++)
        if (rewritten[i] != written[i]) firstDifference = i;
    EXPECT_EQ(firstDifference, ov30::kRecordBytes) << "the restored state writes the same record";
}

// The writer's own calls, each with its arguments: one cursor on its frame
// throughout, the header's halfword handed on sign-extended, the sixteen
// halfwords zero-extended, the sections in the record's order.
TEST_F(GridRecordWriterTest, HeadCallsItsPartsInRecordOrderWithOneCursor) {
    PlantGridMode();
    SetMs16(kHeaderHalves + 2 * 15, 0x8E0F); // past the sign bit, handed on unsigned
    // The cursor's set-up and the raw byte mover run; every other callee only records its call, so that
    // the byte mover's calls are the writer's own.
    OverlayThrough(30, RecWriterInit_routine.address, &RecWriterInit);
    OverlayThrough(30, RecPutBytes_routine.address, &RecPutBytes);
    const fen::Routine* sections[] = {
        &SaveGridSection_routine, &SaveModeFlagSection_routine, &SaveModeHalfwords_routine, &SaveKind3List_routine,
        &SaveKind2List_routine,   &SaveKind5Entity_routine,     &SaveKind1Lists_routine};
    for (const fen::Routine* callee :
         {&RecPutMarker_routine, &RecPutU16_routine, &RecPutU16_at_02385D14_routine, &Ov30Nop_routine})
        OverlayDouble(30, callee->address);
    for (const fen::Routine* section : sections) OverlayDouble(30, section->address);
    WriteRecord(kBuffer);
    const u32 frame = CallsTo(RecWriterInit_routine.address).at(0).sp, cursor = frame + 4;
    const u32 putBytes = RecPutBytes_routine.address, putMarker = RecPutMarker_routine.address;
    std::vector<fentest::CallRow> rows = {
        {RecWriterInit_routine.address, {cursor, kBuffer, ov30::kRecordBufferBytes}},
        {putBytes, {cursor, frame, 4}},
        {putMarker, {cursor, MarkerAt(kMarkerA)}},
        {putBytes, {cursor, Ms(kMsFloorBlock), kFloorBlockBytes}},
        {putMarker, {cursor, MarkerAt(kMarkerA)}},
        {RecPutU16_routine.address, {cursor, 0xFFFFFE73}},
    };
    for (u32 i = 0; i < 16; i++)
        rows.push_back({RecPutU16_at_02385D14_routine.address, {cursor, i < 15 ? 0x7700 + i : 0x8E0F}});
    for (const fen::Routine* section : sections) rows.push_back({section->address, {cursor}});
    rows.push_back({putMarker, {cursor, MarkerAt(kMarkerEnd)}});
    rows.push_back({Ov30Nop_routine.address, {cursor}});
    std::vector<u32> callees = {RecWriterInit_routine.address,
                                putBytes,
                                putMarker,
                                RecPutU16_routine.address,
                                RecPutU16_at_02385D14_routine.address,
                                Ov30Nop_routine.address};
    for (const fen::Routine* section : sections) callees.push_back(section->address);
    ExpectCallsAmong(callees, rows);
}

} // namespace
} // namespace record_writer_test
