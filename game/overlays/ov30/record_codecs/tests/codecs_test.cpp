// The record cursor and its codecs: the bytes each encoder appends, what each
// decoder makes of bytes (and of the record it fills), and the cursor's
// position and count after each.
#include <string>
#include <vector>

#include "game/overlays/ov30/tests/grid_record_fixture.h"

namespace codecs_test {
namespace {
using namespace ov30test;
using ByteList = std::vector<u8>;

constexpr u32 kRecord = 0x02251000; // a record an encoder reads or a decoder fills
constexpr u32 kRecordBytes = 24;

class RecordCodecsTest : public GridRecordTest {
protected:
    void PlantRecord(const ByteList& bytes) {
        Fill(kRecord, kRecordBytes, 0xEE);
        PlantBytes(kRecord, bytes);
    }
};

TEST_F(RecordCodecsTest, BothInitialisersSetPositionEndAndCount) {
    for (const fen::Routine* init : {&RecWriterInit_routine, &RecWriterInit_at_02385C8C_routine}) {
        SCOPED_TRACE(init->address);
        Fill(kCursor, kCursorBytes + 4, 0x77);
        fentest::MemoryWatch watch = WatchMemory();
        Call(*init, {kCursor, kBuffer, 0x5800});
        watch.ExpectChanges({fentest::At32(kCursor + kCursorNext, kBuffer),
                             fentest::At32(kCursor + kCursorEnd, kBuffer + 0x5800),
                             fentest::At32(kCursor + kCursorMoved, 0)});
    }
}

TEST_F(RecordCodecsTest, EncodersAppendTheirBytesAndCountThem) {
    struct Case {
        const char* name;
        const fen::Routine& routine;
        u32 r1, r2;      // r1 a value, or kRecord for the record encoders
        ByteList record; // planted at kRecord
        ByteList appended;
    } cases[] = {
        {"u8 takes the low byte", RecPutU8_routine, 0x1234ABCD, 0, {}, {0xCD}},
        {"16-bit low byte first", RecPutU16_routine, 0xFFFF8001, 0, {}, {0x01, 0x80}},
        {"second 16-bit copy", RecPutU16_at_02385D14_routine, 0x12345678, 0, {}, {0x78, 0x56}},
        {"32-bit", RecPutU32_routine, 0x11223344, 0, {}, {0x44, 0x33, 0x22, 0x11}},
        {"32-bit B", RecPutU32_at_02385DB4_routine, 0x11223344, 0, {}, {0x44, 0x33, 0x22, 0x11}},
        {"32-bit C", RecPutU32_at_02385D94_routine, 0x11223344, 0, {}, {0x44, 0x33, 0x22, 0x11}},
        {"bool of 0", RecPutBool_routine, 0, 0, {}, {0x00}},
        {"bool of 2", RecPutBool_routine, 2, 0, {}, {0xFF}},
        {"bool of the top bit", RecPutBool_routine, 0x80000000, 0, {}, {0xFF}},
        {"raw bytes", RecPutBytes_routine, kRecord, 3, {1, 2, 3, 4}, {1, 2, 3}},
        {"raw count 0", RecPutBytes_routine, kRecord, 0, {1, 2}, {}},
        {"byte pair of -1 and 0x0102", RecPutBytePair_routine, kRecord, 0, {0xFF, 0xFF, 0x02, 0x01}, {0xFF, 0x02}},
        {"second byte pair copy",
         RecPutBytePair_at_02385E90_routine,
         kRecord,
         0,
         {0x10, 0x20, 0x30, 0x40},
         {0x10, 0x30}},
        {"half pair", RecPutHalfPair_routine, kRecord, 0, {0x34, 0x12, 0x78, 0x56}, {0x34, 0x12, 0x78, 0x56}},
        {"byte quad",
         RecPutByteQuad_routine,
         kRecord,
         0,
         {0xFF, 1, 0, 0, 2, 0, 0, 0, 3, 3, 0, 0, 4, 0, 0, 0x80},
         {0xFF, 2, 3, 4}},
        {"six-byte record", RecPutRec6_routine, kRecord, 0, {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6}},
        {"tile: room index before code",
         RecPutTile_routine,
         kRecord,
         0,
         {0x34, 0x12, 0x78, 0x56, 0x09, 0x09, 0xAB, 0xCD, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {0x34, 0x12, 0x78, 0x56, 0xCD, 0xAB}},
        {"far bytes", RecPutBytesFar_routine, kRecord, 5, {9, 8, 7, 6, 5, 4}, {9, 8, 7, 6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantRecord(c.record);
        Fill(kBuffer, 16, 0x5A);
        CursorAt(kBuffer);
        fentest::MemoryWatch watch = WatchMemory();
        Call(c.routine, {kCursor, c.r1, c.r2});
        const u32 n = static_cast<u32>(c.appended.size());
        // The value's bytes and the cursor: nothing past the value, the source only read.
        watch.ExpectChanges({{kBuffer, c.appended},
                             fentest::At32(kCursor + kCursorNext, kBuffer + n),
                             fentest::At32(kCursor + kCursorMoved, n)});
    }
}

TEST_F(RecordCodecsTest, MarkerIsItsEightBytes) {
    CursorAt(kBuffer);
    Fill(kBuffer, 16, 0x5A);
    fentest::MemoryWatch watch = WatchMemory();
    Call(RecPutMarker_routine, {kCursor, MarkerAt(kMarkerGrid)});
    // Its eight bytes, the last included, and nothing past them.
    watch.ExpectChanges({{kBuffer, {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7}},
                         fentest::At32(kCursor + kCursorNext, kBuffer + kMarkerBytes),
                         fentest::At32(kCursor + kCursorMoved, kMarkerBytes)});
}

TEST_F(RecordCodecsTest, ValueDecodersReturnWhatTheirEncodersWrote) {
    struct Case {
        const char* name;
        const fen::Routine& routine;
        ByteList bytes;
        u32 consumed, r0;
    } cases[] = {
        {"u8", RecGetU8_routine, {0x9C, 1}, 1, 0x9C},
        {"16-bit signed", RecGetS16_routine, {0xFE, 0xFF}, 2, 0xFFFFFFFE},
        {"16-bit unsigned", RecGetU16_routine, {0xFE, 0xFF}, 2, 0xFFFE},
        {"32-bit", RecGetU32_routine, {0x44, 0x33, 0x22, 0x11}, 4, 0x11223344},
        {"32-bit B", RecGetU32_at_02385F3C_routine, {0x44, 0x33, 0x22, 0x91}, 4, 0x91223344},
        {"32-bit C", RecGetU32_at_02385F24_routine, {0x44, 0x33, 0x22, 0x11}, 4, 0x11223344},
        {"bool of 0xFF", RecGetBool_routine, {0xFF}, 1, 1},
        {"bool of 2", RecGetBool_routine, {0x02}, 1, 1},
        {"bool of 0", RecGetBool_routine, {0x00}, 1, 0},
        {"marker, compared with nothing", RecGetMarker_routine, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantBytes(kBuffer, c.bytes);
        CursorAt(kBuffer);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(c.routine, {kCursor, MarkerAt(kMarkerA)}).r0, c.r0);
        watch.ExpectChanges({fentest::At32(kCursor + kCursorNext, kBuffer + c.consumed),
                             fentest::At32(kCursor + kCursorMoved, c.consumed)});
    }
}

TEST_F(RecordCodecsTest, RecordDecodersClearTheirFieldsFirst) {
    constexpr u8 E = 0xEE;
    struct Case {
        const char* name;
        const fen::Routine& routine;
        u32 r2;
        ByteList bytes;
        ByteList record; // kRecord afterwards; it held 0xEE everywhere
    } cases[] = {
        {"raw bytes", RecGetBytes_routine, 3, {7, 8, 9, 10}, {7, 8, 9, E}},
        {"raw count 0", RecGetBytes_routine, 0, {7}, {E}},
        {"byte pair: -1 comes back as 255", RecGetBytePair_routine, 0, {0xFF, 0x02}, {0xFF, 0, 0x02, 0, E}},
        {"second byte pair copy", RecGetBytePair_at_02386040_routine, 0, {0x01, 0x80}, {0x01, 0, 0x80, 0, E}},
        {"half pair", RecGetHalfPair_routine, 0, {0x34, 0x12, 0x78, 0x56}, {0x34, 0x12, 0x78, 0x56, E}},
        {"byte quad into whole words",
         RecGetByteQuad_routine,
         0,
         {1, 2, 3, 0xFF},
         {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0, 0, 0, E}},
        {"six-byte record", RecGetRec6_routine, 0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, E}},
        {"tile: the rest of the record and both pointers 0",
         RecGetTile_routine,
         0,
         {0x34, 0x12, 0x78, 0x56, 0xCD, 0xAB},
         {0x34, 0x12, 0x78, 0x56, 0, 0, 0xAB, 0xCD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, E}},
        {"far bytes", RecGetBytesFar_routine, 5, {5, 4, 3, 2, 1, 0}, {5, 4, 3, 2, 1, E}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(kRecord, kRecordBytes, E);
        PlantBytes(kBuffer, c.bytes);
        CursorAt(kBuffer);
        fentest::MemoryWatch watch = WatchMemory();
        Call(c.routine, {kCursor, kRecord, c.r2});
        const u32 consumed =
            c.routine.address == RecGetBytes_routine.address || c.routine.address == RecGetBytesFar_routine.address
                ? c.r2
                : static_cast<u32>(c.bytes.size());
        // The record's fields up to the last one (the byte after it kept),
        // the cursor moved by what was read.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kCursor + kCursorNext, kBuffer + consumed),
                                                fentest::At32(kCursor + kCursorMoved, consumed)};
        if (c.record.size() > 1) rows.push_back({kRecord, ByteList(c.record.begin(), c.record.end() - 1)});
        watch.ExpectChanges(rows);
    }
}

TEST_F(RecordCodecsTest, TheRawCopiesCarryThePositionOverA64KBoundary) {
    // A buffer whose bytes straddle 0x02260000: the position's upper half changes.
    constexpr u32 kStraddling = 0x0225FFFE;
    const ByteList bytes{0x81, 0x92, 0xA3, 0xB4};
    struct Case {
        const char* name;
        const fen::Routine& routine;
        u32 from, to;
    } cases[] = {{"put", RecPutBytes_routine, kRecord, kStraddling},
                 {"get", RecGetBytes_routine, kStraddling, kRecord}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantRecord({});
        Fill(kStraddling, 8, 0x5A);
        PlantBytes(c.from, bytes);
        CursorAt(kStraddling);
        fentest::MemoryWatch watch = WatchMemory();
        Call(c.routine, {kCursor, kRecord, 4}); // r1 the record either way
        watch.ExpectChanges({{c.to, bytes},
                             fentest::At32(kCursor + kCursorNext, kStraddling + 4),
                             fentest::At32(kCursor + kCursorMoved, 4)});
    }
}

TEST_F(RecordCodecsTest, CountRunsOnFromTheLastInitialisation) {
    Call(RecWriterInit_routine, {kCursor, kBuffer, 0x5800});
    Call(RecPutU32_routine, {kCursor, 1});
    Call(RecPutBool_routine, {kCursor, 1});
    Call(RecPutMarker_routine, {kCursor, MarkerAt(kMarkerA)});
    EXPECT_EQ(Moved(), 13u);
    EXPECT_EQ(Peek32(kCursor + kCursorNext), kBuffer + 13);
    // The reader's cursor over the same bytes consumes them in the same order.
    Call(RecWriterInit_at_02385C8C_routine, {kCursor, kBuffer, 0x5800});
    EXPECT_EQ(Call(RecGetU32_routine, {kCursor}).r0, 1u);
    EXPECT_EQ(Call(RecGetBool_routine, {kCursor}).r0, 1u);
    EXPECT_EQ(Call(RecGetMarker_routine, {kCursor}).r0, 0u);
    EXPECT_EQ(Moved(), 13u);
    EXPECT_EQ(CallChanging(Ov30Nop_routine, {kCursor, 5}, {}), kCursor) << "the last call changes nothing";
    EXPECT_EQ(Moved(), 13u);
}

} // namespace
} // namespace codecs_test
