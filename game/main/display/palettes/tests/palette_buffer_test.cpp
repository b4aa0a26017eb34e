// Palette buffers on the console's palette memory and VRAM: set-up, clearing,
// whole-buffer uploads with the extended-palette brackets, and the two
// pool-routed colour accessors.
#include "game/main/display/tests/video_memory_test.h"

namespace palette_buffer_test {
namespace {

using namespace d2test;

constexpr u32 kBuf = 0x02100000;
constexpr u32 kWriterDouble = 0x02310000, kReaderDouble = 0x02310100;

class PaletteBufferTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        D2_RECORD(SysBgExtPalBeginLoad);
        D2_RECORD(SysBgExtPalEndLoad);
        D2_RECORD(SysObjExtPalBeginLoad);
        D2_RECORD(SysObjExtPalEndLoad);
        D2_RECORD(SysSubBgExtPalBeginLoad);
        D2_RECORD(SysSubBgExtPalEndLoad);
        D2_RECORD(SysSubObjExtPalBeginLoad);
        D2_RECORD(SysSubObjExtPalEndLoad);
    }
    // A buffer of `count` colours 0x0101 * (i + 1) bound for `destination`.
    u32 MakeBuffer(u32 kind, u32 count, u32 destination) {
        Call(PaletteBufInit_routine, {kBuf, kind, count, destination}, {3});
        const u32 data = Peek32(kBuf + 16);
        for (u32 i = 0; i < count; i++) Put16(data + 2 * i, static_cast<u16>(0x0101 * (i + 1) & 0x7FFF));
        return data;
    }
};

TEST_F(PaletteBufferTest, InitTakesABlackBlockFromTheHeapAndIsNotDirty) {
    PlantDistinct(kBuf, 24, 1);
    MemoryWatch watch = WatchMemory();
    Call(PaletteBufInit_routine, {kBuf, 2, 6, 0x06891234}, {3});
    const u32 data = kHeapBase;
    // The record's fields (the dirty flag a byte) and the six colours black,
    // not one past them (the heap's double fills its blocks with 0xA5).
    watch.ExpectChanges({{data, std::vector<u8>(12 + 0x20, 0xA5)},
                         At32(kBuf + 0, 2),
                         At32(kBuf + 4, 6),
                         At8(kBuf + 8, 0),
                         At32(kBuf + 12, 0x06891234),
                         At32(kBuf + 16, data),
                         ZerosAt(data, 12)});
    ExpectCallsTo(MemAlloc_routine, {{12, 3}}); // (count x 2 bytes, allocation kind)
}

// The count is compared signed: 0 and negative counts clear nothing.
TEST_F(PaletteBufferTest, ClearWritesExactlyCountEntries) {
    for (u32 count : {0u, 1u, 5u, 0xFFFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(count);
        for (u32 i = 0; i < 8; i++) Put16(0x02120000 + 2 * i, 0x1111);
        Plant32(kBuf + 4, count);
        Plant32(kBuf + 16, 0x02120000);
        MemoryWatch watch = WatchMemory();
        Call(PaletteBufClear_routine, {kBuf});
        const u32 cleared = static_cast<s32>(count) > 0 ? count : 0;
        watch.ExpectChanges({ZerosAt(0x02120000, 2 * cleared)});
    }
}

TEST_F(PaletteBufferTest, UploadCopiesADirtyBufferWholeInsideItsKindsBrackets) {
    struct Case {
        u32 kind, destination, begin, end;
    };
    const Case cases[] = {
        {0, kPalette, 0, 0},
        {1, kLcdcBankF, SysBgExtPalBeginLoad_routine.address, SysBgExtPalEndLoad_routine.address},
        {2, kLcdcBankF, SysObjExtPalBeginLoad_routine.address, SysObjExtPalEndLoad_routine.address},
        {3, kLcdcBankF, SysSubBgExtPalBeginLoad_routine.address, SysSubBgExtPalEndLoad_routine.address},
        {4, kLcdcBankF, SysSubObjExtPalBeginLoad_routine.address, SysSubObjExtPalEndLoad_routine.address},
        {7, kSubPalette, 0, 0},    // above 4: a plain copy
        {0x10001, kPalette, 0, 0}, // the kind is a word: above 4 too, though its low half is 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        heapNext = kHeapBase;
        for (u32 i = 0; i < 18; i++) Put16(c.destination + 2 * i, 0x7FFF);
        const u32 data = MakeBuffer(c.kind, 16, c.destination);
        calls.clear();
        Call(PaletteBufSetDirty_routine, {kBuf});
        MemoryWatch watch = WatchMemory();
        Call(PaletteBufUpload_routine, {kBuf});
        watch.ExpectChangesWithin(kFlatMemory, {At8(kBuf + 8, 0)}); // in RAM: only the dirty flag
        std::vector<u16> want(16);
        for (u32 i = 0; i < 16; i++) want[i] = static_cast<u16>(0x0101 * (i + 1));
        EXPECT_EQ(Halves(c.destination, 16), want);
        EXPECT_EQ(Peek16(c.destination + 32), 0x7FFFu) << "copied past the buffer";
        EXPECT_EQ(Peek8(kBuf + 8), 0u);
        std::vector<CallRow> rows{{SysDCacheFlushRange_routine.address, {data, 32}}};
        if (c.begin) rows.push_back({c.begin, {}}), rows.push_back({c.end, {}});
        ExpectCallList(rows);
    }
}

TEST_F(PaletteBufferTest, UploadOfACleanBufferNeitherFlushesNorCopies) {
    for (u32 kind : {0u, 2u}) {
        SCOPED_TRACE(kind);
        Put16(kPalette, 0x1234);
        MakeBuffer(kind, 4, kPalette);
        calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(PaletteBufUpload_routine, {kBuf});
        watch.ExpectUnchanged();
        EXPECT_TRUE(watch.Stores().empty()) << "not a store to the palette either";
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(Peek16(kPalette), 0x1234u);
    }
}

// The prepare hook has nothing to do: no byte, no call.
TEST_F(PaletteBufferTest, PrepareDoesNothing) { CallDoingNothing(PaletteBufPrepare_routine, {0x02110000, 1, 2, 3}); }

TEST_F(PaletteBufferTest, FreeGivesTheBlockBack) {
    const u32 data = MakeBuffer(0, 4, kPalette);
    calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(PaletteBufFree_routine, {kBuf});
    watch.ExpectChanges({At32(kBuf + 16, 0)});
    ExpectCallsTo(MemFree_routine, {{data}});
}

// The accessors continue in the game's colour writer and reader with the
// entry's address and the record's; the writer still finds the record in r2.
TEST_F(PaletteBufferTest, AccessorsContinueInThePoolRoutinesWithTheEntryAddress) {
    const u32 data = MakeBuffer(0, 8, kPalette);
    Plant32(0x0200A2B0, kWriterDouble);
    Plant32(0x0200A2C8, kReaderDouble);
    Spy(kWriterDouble);
    Spy(kReaderDouble);
    calls.clear();
    CallChanging(PaletteBufWrite_routine, {kBuf, 5, 0x02130000, 0x77}, {});
    CallChanging(PaletteBufRead_routine, {kBuf, 0x02130010, 3, 0x77}, {});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].address, kWriterDouble);
    EXPECT_EQ(calls[0].r0, data + 10);
    EXPECT_EQ(calls[0].r1, 0x02130000u);
    EXPECT_EQ(calls[0].r2, 0x02130000u);
    EXPECT_EQ(calls[1].address, kReaderDouble);
    EXPECT_EQ(calls[1].r0, 0x02130010u);
    EXPECT_EQ(calls[1].r1, data + 6);
    EXPECT_EQ(calls[0].r3, 0x77u);
    EXPECT_EQ(calls[1].r3, 0x77u);
    // The reader keeps the caller's index in r2 as well.
    ExpectCallList({{kWriterDouble, {data + 10, 0x02130000, 0x02130000, 0x77}},
                    {kReaderDouble, {0x02130010, data + 6, 3, 0x77}}});
}

TEST_F(PaletteBufferTest, DirtyAndPendingStoresSetByteEight) {
    for (const fen::Routine* rt : {&PaletteBufSetDirty_routine, &PaletteWorkMarkPending_routine}) {
        PlantDistinct(kBuf + 4, 12, 5);
        Put8(kBuf + 8, 0);
        MemoryWatch watch = WatchMemory();
        Call(*rt, {kBuf});
        watch.ExpectChanges({At8(kBuf + 8, 1)});
    }
}

} // namespace
} // namespace palette_buffer_test
