// Background tile maps: cell offsets per map size, the scroll word written
// every frame, and the DMA upload read back from the console's VRAM.
#include "game/main/display/tests/video_memory_test.h"

namespace bg_map_test {
namespace {

using namespace d2test;

constexpr u32 kMap = 0x02100000, kPos = 0x02100040, kSizes = 0x02180000;
constexpr u32 kScrollRegister = 0x04000014; // BG1HOFS: HOFS in the low half, VOFS in the high

// The DMA service stand-in: a 32-bit copy of the request, done at once.
void DmaCopyAtOnce() {
    const u32* r = recomp.regs;
    LogCall(DmaRequest_routine.address);
    const u32 size = fen::StackArg(0);
    for (u32 i = 0; i < size; i += 4) RecompWrite32(r[2] + i, RecompRead32(r[3] + i));
    fen::ReturnToLr();
}

class BgMapTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        const u32 sizes[] = {2048, 4096, 4096, 8192};
        for (u32 k = 0; k < 4; k++) Plant32(kSizes + 4 * k, sizes[k]);
        Plant32(0x0200B310, kSizes);
        Plant32(0x0200B3BC, 0x1FF);
        Double(DmaRequest_routine.address, DmaCopyAtOnce);
        D2_RECORD(DmaChannelWaitIdle);
    }
    void Make(u32 kind) { Call(BgMapInit_routine, {kMap, kind, kScrollRegister, kBgVram + 0x800}, {4}); }
    // Stores a cell; its whole effect is `rows`.
    void PutCell(u32 x, u32 y, u16 cell, const std::vector<ChangedBytes>& rows) {
        Plant32(kPos, x);
        Plant32(kPos + 4, y);
        CallChanging(BgMapPutCell_routine, {kMap, kPos, cell}, rows);
    }
};

TEST_F(BgMapTest, InitTakesAClearedBufferOfTheKindsSize) {
    const u32 sizes[] = {2048, 4096, 4096, 8192};
    for (u32 kind = 0; kind < 4; kind++) {
        SCOPED_TRACE(kind);
        heapNext = kHeapBase;
        calls.clear();
        // A distinct record: +2 and +3 are not the map's, and the cleared buffer ends at its size.
        PlantDistinct(kMap, 32, kind);
        const u32 buffer = heapNext;
        MemoryWatch watch = WatchMemory();
        Make(kind);
        watch.ExpectChanges({At8(kMap + 0, kind),
                             At8(kMap + 1, 0),
                             At32(kMap + 4, 0),
                             At32(kMap + 8, 0),
                             At32(kMap + 12, kScrollRegister),
                             At32(kMap + 16, kBgVram + 0x800),
                             At32(kMap + 20, sizes[kind]),
                             At32(kMap + 24, buffer),
                             ZerosAt(buffer, sizes[kind]),
                             {buffer + sizes[kind], std::vector<u8>(0x20, 0xA5)}}); // the stand-in heap's fill
        ExpectCallList({{MemAlloc_routine.address, {sizes[kind], 4}}});             // (size, kind)
        EXPECT_EQ(CallChanging(BgMapGetBuffer_routine, {kMap}, {}), buffer);
    }
}

// The fill alone over a distinct buffer: size / 2 halfwords from the buffer word, an odd last byte kept, a size
// word past 16 bits taken whole; the record itself untouched.
TEST_F(BgMapTest, FillClearsHalfTheSizeInHalfwords) {
    constexpr u32 kBuffer = 0x02140000;
    for (const u32 size : {0u, 6u, 7u, 0x10004u}) {
        SCOPED_TRACE(size);
        PlantDistinct(kMap, 32, size);
        Plant32(kMap + 20, size);
        Plant32(kMap + 24, kBuffer);
        PlantDistinct(kBuffer, size + 16, size + 1);
        calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(BgMapFill_routine, {kMap, 0x5A5A, 0x0BAD0001, 0x0BAD0002});
        if (size / 2 == 0)
            watch.ExpectUnchanged();
        else
            watch.ExpectChanges({ZerosAt(kBuffer, size & ~1u)});
        ExpectCallList({});
    }
}

TEST_F(BgMapTest, PutCellPlacesCellsByTheScreenBlockLayout) {
    struct Case {
        u32 kind, x, y, offset;
    };
    // clang-format off
    const Case cases[] = {
        {0, 31, 31, 31 * 64 + 62},
        {2, 3, 50, 50 * 64 + 6},
        {1, 10, 5, 5 * 64 + 20},
        {1, 40, 3, 0x8D0},
        {1, 31, 3, 3 * 64 + 62},    // the last column of the left block
        {1, 32, 3, 0x800 + 3 * 64}, // the first of the right one
        {3, 5, 40, 0xA0A},          // rows 32 to 63 take the upper blocks' formula
        {3, 0, 32, 0x800},          // ... and land where column 32 of row 0 lies
        {3, 33, 33, 0x1042},
        {3, 31, 63, 63 * 64 + 62},    // the last row before the row compare's 64
        {3, 32, 63, 0x800 + 63 * 64},
        {3, 32, 64, 0x1800 + 32 * 64}, // the first column past 31 at the row of 64
        {3, 2, 70, 0x1000 + 38 * 64 + 4},
        {3, 31, 64, 0x1000 + 32 * 64 + 62},
        {3, 33, 64, 0x1800 + 32 * 64 + 2}, // past the 8192 bytes: no range is checked
        // The column and row compares are signed: a negative one is below 32 and 64.
        {1, 0xFFFFFFFF, 3, 3 * 64 - 2},
        {3, 0xFFFFFFFE, 70, 0x1000 + 38 * 64 - 4},
        {3, 0, 0xFFFFFFFF, 0xFFFFFFC0}, // the row before the buffer
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.x << "," << c.y);
        heapNext = kHeapBase;
        Make(c.kind);
        const u32 buffer = Peek32(kMap + 24), size = Peek32(kMap + 20);
        Put8(kMap + 1, 1); // the dirty byte beside the size kind set: the kind is read alone, the flag left
        PutCell(c.x, c.y, 0xBEEF, {At16(buffer + c.offset, 0xBEEF)}); // the one cell, marked nowhere
        if (c.offset >= size) continue;                               // the watch saw the one store past the buffer
        std::vector<u8> want(size, 0);
        want[c.offset] = 0xEF, want[c.offset + 1] = 0xBE;
        EXPECT_EQ(Bytes(buffer, size), want);
        EXPECT_EQ(Peek8(kMap + 1), 1u) << "put leaves the dirty flag";
    }
}

TEST_F(BgMapTest, PutCellOnAnUnknownSizeKindWritesNothing) {
    Make(0);
    const u32 buffer = Peek32(kMap + 24);
    Put8(kMap, 4);
    PutCell(0, 0, 0x1234, {});
    PutCell(1, 1, 0x1234, {});
    EXPECT_EQ(Bytes(buffer, 2048), std::vector<u8>(2048, 0));
}

TEST_F(BgMapTest, UploadWritesTheScrollWordAlwaysAndTheCellsWhenDirty) {
    Make(1);
    const u32 buffer = Peek32(kMap + 24);
    // Whole words, each with its own high half: kept as given, only the upload masks them.
    PlantBytes(kPos, {0xFF, 0x03, 0x01, 0x80, 0xFF, 0x02, 0xFE, 0x7F}); // x 0x800103FF, y 0x7FFE02FF
    MemoryWatch scroll = WatchMemory();
    Call(BgMapSetScroll_routine, {kMap, kPos});
    scroll.ExpectChanges({At32(kMap + 4, 0x800103FF), At32(kMap + 8, 0x7FFE02FF)});
    for (u32 i = 0; i < 4096 + 4; i += 2) Put16(kBgVram + 0x800 + i, 0x5555);
    PutCell(40, 3, 0x0123, {At16(buffer + 0x8D0, 0x0123)});
    calls.clear();
    // The prepare phase has nothing to do for a map, dirty or not.
    MemoryWatch prepare = WatchMemory();
    Call(BgMapPrepare_routine, {kMap});
    prepare.ExpectStores({});
    prepare.ExpectUnchanged();

    MemoryWatch clean = WatchMemory();
    Call(BgMapUpload_routine, {kMap});
    clean.ExpectChanges({At32(kScrollRegister, (0x2FFu & 0x1FF) << 16 | (0x3FF & 0x1FF))});
    EXPECT_TRUE(calls.empty()) << "a clean map sends no cells";
    EXPECT_EQ(Reg(13), kStackTop) << "its frame dropped";

    Plant32(kScrollRegister, 0);
    Plant32(0x0200B3BC, 0xFF); // the x mask is the pool word's; y keeps 0x1FF
    MemoryWatch mark = WatchMemory();
    Call(BgMapMarkDirty_routine, {kMap});
    mark.ExpectChanges({At8(kMap + 1, 1)});
    const std::vector<u8> cells = Bytes(buffer, 4096);
    MemoryWatch dirty = WatchMemory();
    Call(BgMapUpload_routine, {kMap});
    // Video memory sits behind the console's real bus here, out of the watch's sight: read back whole.
    dirty.ExpectChangesWithin(kFlatMemory, {At32(kScrollRegister, 0x00FF00FF), At8(kMap + 1, 0)});
    EXPECT_EQ(Bytes(kBgVram + 0x800, 4096), cells);
    ExpectCallList(
        {{SysDCacheFlushRange_routine.address, {buffer, 4096}},
         {DmaRequest_routine.address, {3, 1, kBgVram + 0x800, buffer, 4096}}, // channel, flags, to, from; size
         {DmaChannelWaitIdle_routine.address, {3}}});
    EXPECT_EQ(Peek16(kBgVram + 0x800 + 0x8D0), 0x0123u);
    EXPECT_EQ(Peek16(kBgVram + 0x800 + 4096), 0x5555u) << "the copy ends at the size";
}

TEST_F(BgMapTest, FreeGivesTheBufferBack) {
    Make(0);
    const u32 buffer = Peek32(kMap + 24);
    calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(BgMapFree_routine, {kMap});
    ExpectCallList({{MemFree_routine.address, {buffer}}});
    watch.ExpectChanges({At32(kMap + 24, 0)});
}

} // namespace
} // namespace bg_map_test
