// OBJ palette sets: set-up, row marking from hand-computed tables, the
// prepare phase, and uploads whole or by marked rows read back from the
// console's palette memory and VRAM.
#include "game/main/display/tests/video_memory_test.h"

namespace obj_palette_set_test {
namespace {

using namespace d2test;

constexpr u32 kSet = 0x02100000, kColours = 0x02110000;
constexpr u32 kObjPalette = 0x05000200;

class ObjPaletteSetTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        Plant32(0x0200A58C, PaletteStepPlain_routine.address);
        D2_RECORD(SysObjExtPalBeginLoad);
        D2_RECORD(SysObjExtPalEndLoad);
    }
    void Make(bool ext) {
        Call(GfxPalSetInit_routine, {kSet, ext ? 0u : 1u});
        Call(GfxPalSetInitStd_routine, {kSet, kObjPalette});
        if (ext) Call(GfxPalSetInitExt_routine, {kSet, kLcdcBankF});
    }
    // n colour records whose 15-bit colours are 0x0400 + i (blue 1, red i).
    void PlantColours(u32 n) {
        for (u32 i = 0; i < n; i++) PlantBytes(kColours + 4 * i, {static_cast<u8>((i & 31) << 3), 0, 8, 0xFF});
    }
    u32 Rows() { return Peek16(kSet + 122); }
    // The set's buffers and work records from the stand-in heap, as the call left them (their own rows checked
    // apart).
    std::vector<ChangedBytes> HeapAsLeft(MemoryWatch& watch) { return watch.AsLeftWithin({{kHeapBase, heapNext}}); }
    void FillPalette(u32 at, u32 bytes, u16 value) {
        for (u32 i = 0; i < bytes; i += 2) Put16(at + i, value);
    }
};

TEST_F(ObjPaletteSetTest, InitBuildsTheStandardAndExtendedPalettes) {
    for (u32 i = 0; i < 156; i += 4) Plant32(kSet + i, 0xFFFFFFFF);
    {
        // The whole record: cleared, then both buffers and their work records (later rows win).
        const u32 a = kHeapBase, b = a + 512 + 0x20, c = b + 1024 + 0x20, d = c + 8192 + 0x20;
        const u32 step = PaletteStepPlain_routine.address;
        MemoryWatch watch = WatchMemory();
        Make(true);
        watch.ExpectChanges(std::vector<ChangedBytes>{
                                ZerosAt(kSet, 156),          At32(kSet + 4, 256),   At32(kSet + 12, kObjPalette),
                                At32(kSet + 16, a),          At32(kSet + 20, kSet), At32(kSet + 24, 256),
                                At8(kSet + 28, 1),           At32(kSet + 40, step), At32(kSet + 44, b),
                                At32(kSet + 48, a),          At32(kSet + 60, 2),    At32(kSet + 64, 4096),
                                At32(kSet + 72, kLcdcBankF), At32(kSet + 76, c),    At32(kSet + 80, kSet + 60),
                                At32(kSet + 84, 4096),       At8(kSet + 88, 1),     At32(kSet + 100, step),
                                At32(kSet + 104, d),         At32(kSet + 108, c),   At8(kSet + 120, 2 | 4 | 8)} +
                            HeapAsLeft(watch));
    }
    EXPECT_EQ(Peek8(kSet + 120), 2u | 4u | 8u);
    EXPECT_EQ(Peek8(kSet + 121), 0u);
    EXPECT_EQ(Rows(), 0u);
    EXPECT_EQ(Halves(kSet + 124, 16), std::vector<u16>(16, 0));
    // Standard: kind 0, 256 colours to palette memory; extended: kind 2, 4096.
    EXPECT_EQ(Peek32(kSet + 0), 0u);
    EXPECT_EQ(Peek32(kSet + 4), 256u);
    EXPECT_EQ(Peek32(kSet + 12), kObjPalette);
    EXPECT_EQ(Peek32(kSet + 20), kSet);
    EXPECT_EQ(Peek32(kSet + 24), 256u);
    EXPECT_EQ(Peek32(kSet + 60), 2u);
    EXPECT_EQ(Peek32(kSet + 64), 4096u);
    EXPECT_EQ(Peek32(kSet + 72), kLcdcBankF);
    EXPECT_EQ(Peek32(kSet + 80), kSet + 60);
    EXPECT_EQ(Peek32(kSet + 84), 4096u);
    EXPECT_EQ(Peek32(kSet + 108), Peek32(kSet + 76));
    // Two bytes a colour for the buffers, four for the work, all of allocation kind 0.
    ExpectCallsTo(MemAlloc_routine, {{512, 0}, {1024, 0}, {8192, 0}, {16384, 0}});

    Make(false);
    EXPECT_EQ(Peek8(kSet + 120), 2u | 4u);
    EXPECT_EQ(Peek8(kSet + 121), 1u);
    EXPECT_EQ(Peek32(kSet + 60), 0u) << "a set without extended palettes leaves them clear";

    // Both callees of the extended set-up take their allocation kind as the frame's one stack word, stored 0
    // before each call; the frame's other word is left alone.
    MemoryWatch ext = WatchMemory();
    Call(GfxPalSetInitExt_routine, {kSet, kLcdcBankF});
    std::vector<BusStore> frame;
    for (const BusStore& st : ext.StackStores())
        if (st.address >= kStackTop - 16 && st.address < kStackTop - 8)
            frame.push_back({st.address, st.width, st.value});
    EXPECT_EQ(frame, (std::vector<BusStore>{{kStackTop - 16, 4, 0}, {kStackTop - 16, 4, 0}}));
}

// Rows of s, s + 16, ... and, for counts that are not a multiple of 16, the
// row of the last colour; a write that starts inside a row can miss one.
TEST_F(ObjPaletteSetTest, WritesMarkTheRowsTheyTouch) {
    struct Case {
        u32 start, count, rows;
    };
    // clang-format off
    const Case cases[] = {
        {0, 32, 0x0003},  {16, 20, 0x0006}, {8, 16, 0x0001}, {8, 17, 0x0003}, {8, 40, 0x0007},
        {250, 10, 0x8001}, {0, 0, 0},        {240, 16, 0x8000}, {5, 0xFFFFFFFDu, 0x0001},
    };
    // clang-format on
    Make(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << static_cast<s32>(c.count));
        // Row 14 marked before: the marks are added to the halfword, its high byte kept.
        constexpr u32 kBefore = 0x4000;
        Put16(kSet + 122, kBefore);
        Put16(kSet + 124 + 2 * 5, kBefore);
        Put8(kSet + 28, 0), Put8(kSet + 88, 0); // pending after any write, an empty one too
        {
            MemoryWatch watch = WatchMemory();
            Call(GfxPalSetWriteStd_routine, {kSet, c.start, c.count, kColours});
            watch.ExpectChanges(std::vector<ChangedBytes>{At16(kSet + 122, kBefore | c.rows), At8(kSet + 28, 1)} +
                                HeapAsLeft(watch));
        }
        EXPECT_EQ(Rows(), kBefore | c.rows);
        {
            MemoryWatch watch = WatchMemory();
            Call(GfxPalSetWriteExt_routine, {kSet, 5, c.start, c.count}, {kColours});
            watch.ExpectChanges(
                std::vector<ChangedBytes>{At16(kSet + 124 + 2 * 5, kBefore | c.rows), At8(kSet + 88, 1)} +
                HeapAsLeft(watch));
        }
        EXPECT_EQ(Peek16(kSet + 124 + 2 * 5), kBefore | c.rows);
    }
    EXPECT_EQ(Peek16(kSet + 124 + 2 * 4), 0u);
    EXPECT_EQ(Peek16(kSet + 124 + 2 * 6), 0u);
}

TEST_F(ObjPaletteSetTest, WritesLandInTheWorkRecordsAndMarkThemPending) {
    Make(true);
    PlantColours(3);
    Put8(kSet + 28, 0);
    Put8(kSet + 88, 0);
    // The bytes after the pending flags hold something: a flag stored too wide shows.
    Put8(kSet + 29, 0x5C);
    Put8(kSet + 89, 0x5D);
    const u32 stdWork = Peek32(kSet + 44), extWork = Peek32(kSet + 104);
    PlantDistinct(stdWork, 4 * 16, 3);
    PlantDistinct(extWork + 4 * (2 * 256 + 32), 4 * 16, 4);
    MemoryWatch watch = WatchMemory();
    Call(GfxPalSetWriteStd_routine, {kSet, 0x10007, 3, kColours}); // the start a halfword: 7
    Call(GfxPalSetWriteExt_routine, {kSet, 2, 40, 3}, {kColours});
    // The three records each, the pending flags and each write's row: 0 of the standard
    // palette, 2 of extended slot 2; nothing else.
    watch.ExpectChanges(std::vector<ChangedBytes>{{stdWork + 4 * 7, Bytes(kColours, 12)},
                                                  {extWork + 4 * (2 * 256 + 40), Bytes(kColours, 12)},
                                                  At8(kSet + 28, 1),
                                                  At8(kSet + 88, 1),
                                                  At16(kSet + 122, 0x0001),
                                                  At16(kSet + 124 + 2 * 2, 0x0004)});
    EXPECT_EQ(Peek8(kSet + 28), 1u);
    EXPECT_EQ(Peek8(kSet + 88), 1u);
    EXPECT_EQ(Bytes(Peek32(kSet + 44) + 4 * 7, 12), Bytes(kColours, 12));
    EXPECT_EQ(Bytes(Peek32(kSet + 104) + 4 * (2 * 256 + 40), 12), Bytes(kColours, 12));
}

TEST_F(ObjPaletteSetTest, MarkRowCallsSetOneBit) {
    Make(true);
    Put16(kSet + 122, 0x0100);
    CallChanging(GfxPalSetMarkStdRow_routine, {kSet, 0x35}, {At16(kSet + 122, 0x0108)});
    CallChanging(GfxPalSetMarkStdRow_routine, {kSet, 0xFF}, {At16(kSet + 122, 0x8108)});
    Put16(kSet + 122, 0x8008);
    EXPECT_EQ(Rows(), 0x8008u);
    Put16(kSet + 124 + 30, 0x0100);
    CallChanging(GfxPalSetMarkExtRow_routine, {kSet, 15, 0x20}, {At16(kSet + 124 + 30, 0x0104)});
    // Colour 0xF0 marks row 15, in the high byte: the halfword is stored whole.
    CallChanging(GfxPalSetMarkExtRow_routine, {kSet, 15, 0xF0}, {At16(kSet + 124 + 30, 0x8104)});
    Put16(kSet + 124 + 30, 0x0004);
    EXPECT_EQ(Peek16(kSet + 124 + 30), 0x0004u);
    EXPECT_EQ(Peek16(kSet + 124 + 28), 0u);
}

TEST_F(ObjPaletteSetTest, PrepareConvertsPendingColoursOfThePresentPalettes) {
    Make(true);
    PlantColours(16);
    Call(GfxPalSetWriteStd_routine, {kSet, 0, 16, kColours});
    Call(GfxPalSetWriteExt_routine, {kSet, 1, 0, 16}, {kColours});
    Put8(kSet + 8, 0);
    Put8(kSet + 68, 0);
    {
        // Pending cleared, dirty set; the colours converted into the buffers (read back below).
        MemoryWatch watch = WatchMemory();
        Call(GfxPalSetPrepare_routine, {kSet});
        watch.ExpectChanges(
            std::vector<ChangedBytes>{At8(kSet + 28, 0), At8(kSet + 88, 0), At8(kSet + 8, 1), At8(kSet + 68, 1)} +
            HeapAsLeft(watch));
    }
    EXPECT_EQ(Peek8(kSet + 28), 0u);
    EXPECT_EQ(Peek8(kSet + 88), 0u);
    EXPECT_EQ(Peek8(kSet + 8), 1u);
    EXPECT_EQ(Peek8(kSet + 68), 1u);
    EXPECT_EQ(Peek16(Peek32(kSet + 16) + 2 * 5), 0x0405u);
    EXPECT_EQ(Peek16(Peek32(kSet + 76) + 2 * (256 + 5)), 0x0405u);
    // Every written colour, in both palettes (extended slot 1).
    std::vector<u16> converted;
    for (u32 i = 0; i < 16; i++) converted.push_back(static_cast<u16>(0x0400 + i));
    EXPECT_EQ(Halves(Peek32(kSet + 16), 16), converted);
    EXPECT_EQ(Halves(Peek32(kSet + 76) + 2 * 256, 16), converted);

    // Without the presence bits nothing is converted.
    Call(GfxPalSetWriteStd_routine, {kSet, 0, 1, kColours});
    Put8(kSet + 120, 2);
    Put8(kSet + 8, 0);
    CallChanging(GfxPalSetPrepare_routine, {kSet}, {});
    EXPECT_EQ(Peek8(kSet + 28), 1u);
    EXPECT_EQ(Peek8(kSet + 8), 0u);
}

TEST_F(ObjPaletteSetTest, RowModeUploadsOnlyTheMarkedRows) {
    Make(false);
    const u32 data = Peek32(kSet + 16);
    for (u32 i = 0; i < 256; i++) Put16(data + 2 * i, static_cast<u16>(i + 1));
    FillPalette(kObjPalette, 512, 0x7FFF);
    Put8(kSet + 120, Peek8(kSet + 120) | 1);
    Put16(kSet + 122, 0x8001);
    Put8(kSet + 8, 1);
    Put8(kSet + 9, 0x5A); // the byte after the dirty flag: clearing the flag leaves it
    calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(GfxPalSetUpload_routine, {kSet});
        watch.ExpectChangesWithin(kFlatMemory, {At16(kSet + 122, 0), At8(kSet + 8, 0)});
        ExpectCallList({{SysDCacheFlushRange_routine.address, {data, 32}},
                        {SysDCacheFlushRange_routine.address, {data + 15 * 32, 32}}});
    }
    std::vector<u16> want(256, 0x7FFF);
    for (u32 i : {0u, 15u})
        for (u32 c = 0; c < 16; c++) want[16 * i + c] = static_cast<u16>(16 * i + c + 1);
    EXPECT_EQ(Halves(kObjPalette, 256), want);
    EXPECT_EQ(Rows(), 0u);
    EXPECT_EQ(Peek8(kSet + 8), 0u);
    ASSERT_EQ(CallsTo(SysDCacheFlushRange_routine.address).size(), 2u);
    EXPECT_EQ(calls[0].r0, data);
    EXPECT_EQ(calls[0].r1, 32u);
    EXPECT_EQ(calls[1].r0, data + 15 * 32);

    // Marks made while the buffer is clean are dropped unwritten.
    FillPalette(kObjPalette, 512, 0x7FFF);
    Put16(kSet + 122, 0x0010);
    Put8(kSet + 9, 0x5A); // the byte after the dirty flag set: the flag is a byte of its own
    calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(GfxPalSetUpload_routine, {kSet});
        watch.ExpectChangesWithin(kFlatMemory, {At16(kSet + 122, 0)});
        ExpectCallList({});
    }
    EXPECT_EQ(Halves(kObjPalette, 256), std::vector<u16>(256, 0x7FFF));
    EXPECT_EQ(Rows(), 0u);
}

// A row-mode buffer bound for an extended-palette area maps it in around
// each row's word copy.
TEST_F(ObjPaletteSetTest, RowModeOnAnExtendedAreaBracketsEachRow) {
    // Each extended kind brackets the row with its own engine's begin and end.
    struct Kind {
        u32 kind;
        const fen::Routine &begin, &end;
    } kinds[] = {{1, SysBgExtPalBeginLoad_routine, SysBgExtPalEndLoad_routine},
                 {2, SysObjExtPalBeginLoad_routine, SysObjExtPalEndLoad_routine},
                 {3, SysSubBgExtPalBeginLoad_routine, SysSubBgExtPalEndLoad_routine},
                 {4, SysSubObjExtPalBeginLoad_routine, SysSubObjExtPalEndLoad_routine}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.kind);
        Spy(k.begin.address), Spy(k.end.address);
        heapNext = kHeapBase;
        Make(false);
        const u32 data = Peek32(kSet + 16);
        for (u32 i = 0; i < 256; i++) Put16(data + 2 * i, static_cast<u16>(0x100 + i));
        Plant32(kSet + 0, k.kind);
        Plant32(kSet + 12, kLcdcBankF);
        FillPalette(kLcdcBankF, 128, 0x7FFF);
        Put8(kSet + 120, Peek8(kSet + 120) | 1);
        Put16(kSet + 122, 0x0002);
        Put8(kSet + 8, 1);
        calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(GfxPalSetUpload_routine, {kSet});
        watch.ExpectChangesWithin(kFlatMemory, {At16(kSet + 122, 0), At8(kSet + 8, 0)});
        ExpectCallList(
            {{SysDCacheFlushRange_routine.address, {data + 32, 32}}, {k.begin.address, {}}, {k.end.address, {}}});
        EXPECT_EQ(Peek16(kLcdcBankF + 30), 0x7FFFu);
        EXPECT_EQ(Halves(kLcdcBankF + 32, 16)[0], 0x110u);
        EXPECT_EQ(Halves(kLcdcBankF + 32, 16)[15], 0x11Fu);
        EXPECT_EQ(Peek16(kLcdcBankF + 64), 0x7FFFu);
    }
}

TEST_F(ObjPaletteSetTest, WholeUploadsAndTheMarksEachPaletteClears) {
    Make(true);
    const u32 data = Peek32(kSet + 16), ext = Peek32(kSet + 76);
    for (u32 i = 0; i < 256; i++) Put16(data + 2 * i, static_cast<u16>(i ^ 0x2AA));
    for (u32 i = 0; i < 4096; i++) Put16(ext + 2 * i, static_cast<u16>(i));
    Put8(kSet + 8, 1);
    Put8(kSet + 68, 1);
    Put16(kSet + 122, 0x0F0F);
    Put16(kSet + 124 + 6, 0x00F0);
    Put16(kSet + 124 + 30, 0x8000); // the last slot's mask too
    calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(GfxPalSetUpload_routine, {kSet});
        watch.ExpectChangesWithin(
            kFlatMemory, {At16(kSet + 122, 0), ZerosAt(kSet + 124, 32), At8(kSet + 8, 0), At8(kSet + 68, 0)});
        ExpectCallList({{SysDCacheFlushRange_routine.address, {data, 512}},
                        {SysDCacheFlushRange_routine.address, {ext, 8192}},
                        {SysObjExtPalBeginLoad_routine.address, {}},
                        {SysObjExtPalEndLoad_routine.address, {}}});
    }
    EXPECT_EQ(Halves(kObjPalette, 256), Halves(data, 256));
    EXPECT_EQ(Halves(kLcdcBankF, 4096), Halves(ext, 4096));
    EXPECT_EQ(Rows(), 0u);
    EXPECT_EQ(Peek16(kSet + 124 + 6), 0u);
    EXPECT_EQ(CallsTo(SysObjExtPalBeginLoad_routine.address).size(), 1u);

    // Each palette's marks stay when that palette is absent.
    for (auto [flags, stdRows, extRows] : {std::tuple{8u, 0x0F0Fu, 0u}, {4u, 0u, 0x00F0u}}) {
        SCOPED_TRACE(flags);
        Put8(kSet + 120, static_cast<u8>(flags));
        Put16(kSet + 122, 0x0F0F);
        Put16(kSet + 124 + 6, 0x00F0);
        Put16(kSet + 124 + 30, 0x8000);
        calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(GfxPalSetUpload_routine, {kSet});
        // Both buffers are clean now: only the present palette's marks go.
        watch.ExpectChangesWithin(kFlatMemory, {flags == 8 ? ZerosAt(kSet + 124, 32) : At16(kSet + 122, 0)});
        ExpectCallList({});
        EXPECT_EQ(Rows(), stdRows);
        EXPECT_EQ(Peek16(kSet + 124 + 6), extRows);
        Put16(kSet + 124 + 30, 0);
    }
}

} // namespace
} // namespace obj_palette_set_test
