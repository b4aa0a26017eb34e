// The display set: creation and destruction order over the 2D services
// (recording doubles), the per-frame commit running the transfer queue, the
// layer accessors and the loading of image files into a layer.
#include "game/main/variables/tests/shared_tables_fixture.h"

namespace display_set_test {
namespace {
using namespace tablestest;
using namespace smalltables;

constexpr u32 kSetCell = 0x02210000;
constexpr u32 kEngine1Target = 0x05000400;

class DisplaySetTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        for (u32 pool :
             {0x02051B3Cu, 0x02051C20u, 0x02051D64u, 0x02051FECu, 0x02051DCCu, 0x02051DF8u, 0x02051E1Cu, 0x02051E5Cu,
              0x02051E88u, 0x02051EB4u, 0x02051ED0u, 0x02051EECu, 0x02051D84u, 0x02051FB0u, 0x020522E4u})
            Plant32(pool, kSetCell);
        Plant32(kSetCell, 0);
        Plant32(0x02051B40, kEngine1Target);
        // VRAM base and map word per (engine, layer).
        const u32 words[][2] = {
            {0x06009000, 0x0400000A}, {0x06002000, 0x0400000C}, {0x06209000, 0x0400100A}, {0x06202000, 0x0400100C}};
        const u32 pools[] = {0x020519B0, 0x020519B8, 0x020519C0, 0x020519C8};
        for (u32 i = 0; i < 4; i++) Plant32(pools[i], words[i][0]), Plant32(pools[i] + 4, words[i][1]);
        for (const fen::Routine* r :
             {&PaletteBufInit_routine, &PaletteWorkInit_routine, &BgMapInit_routine, &BgMapFill_routine,
              &BgMapMarkDirty_routine, &BgMapFree_routine, &PaletteWorkFree_routine, &PaletteBufFree_routine,
              &ResourceMaskAcquire_routine, &ResourceMaskRelease_routine, &BgMapUpload_routine,
              &PaletteWorkApply_routine, &PaletteBufUpload_routine, &BgMapSetScroll_routine,
              &PaletteWorkMarkPending_routine, &FileBufferFree_routine})
            Spy(r->address);
        Spy(BgMapPutCell_routine.address, [this](u32* r) {
            cells.push_back({RecompRead32(r[1]), RecompRead32(r[1] + 4), r[2], r[0]});
        });
        Spy(PaletteWorkSetColour_routine.address, [this](u32* r) {
            colours.push_back({r[0], r[1], RecompRead32(r[2])});
        });
    }
    u32 Set() { return Peek32(kSetCell); }
    u32 Create() {
        Call(DisplaySetCreate_routine, {0xFFFF, 4});
        return Set();
    }
    struct Cell {
        u32 x, y, value, map;
        bool operator==(const Cell&) const = default;
    };
    struct Colour {
        u32 table, index, bytes;
        bool operator==(const Colour&) const = default;
    };
    std::vector<Cell> cells;
    std::vector<Colour> colours;
};

TEST_F(DisplaySetTest, CreateBuildsPalettesThenLayersWithTheirMaps) {
    MemoryWatch watch = WatchMemory();
    const u32 set = Create();
    ASSERT_EQ(allocs.size(), 5u);
    EXPECT_EQ(set, allocs[0].address);
    // Per engine and layer: the VRAM base and map word; the map's base lies 0x2000 (layer 0) or 0x9000 below.
    const u32 vram[2][2] = {{0x06002000, 0x06009000}, {0x06202000, 0x06209000}};
    const u32 word[2][2] = {{0x0400000C, 0x0400000A}, {0x0400100C, 0x0400100A}};
    std::vector<CallRow> want = {{MemAlloc_routine.address, {kSetSize, 4}},
                                 {PaletteBufInit_routine.address, {set + 420, 0, 256, 0x05000000, 0}},
                                 {PaletteWorkInit_routine.address, {set + 460, set + 420, 0, 256, 0}},
                                 {PaletteBufInit_routine.address, {set + 440, 0, 256, kEngine1Target, 0}},
                                 {PaletteWorkInit_routine.address, {set + 500, set + 440, 0, 256, 0}}};
    std::vector<ChangedBytes> bytes = {ZerosAt(set, kSetSize), At32(kSetCell, set)};
    for (u32 e = 0; e < 2; e++) {
        want.push_back({MemAlloc_routine.address, {28, 0}});
        want.push_back({MemAlloc_routine.address, {28, 0}});
        for (u32 l = 0; l < 2; l++) {
            const u32 map = allocs[1 + 2 * e + l].address, layer = set + 48 * e + 24 * l;
            want.push_back({BgMapInit_routine.address, {map, 1, word[e][l], vram[e][l] - (l ? 0x9000 : 0x2000), 0}});
            want.push_back({BgMapFill_routine.address, {map}});
            want.push_back({BgMapMarkDirty_routine.address, {map}});
            bytes.insert(bytes.end(), {At32(layer + kLayerNumber, l), At32(layer + kLayerEngine, e),
                                       At32(layer + kLayerMap, map), At32(layer + kLayerPalTable, set + 460 + 40 * e),
                                       At32(layer + kLayerVram, vram[e][l]), At8(layer + kLayerOwnsMap, 1)});
        }
    }
    ExpectCallList(want);
    watch.ExpectChanges(bytes);
}

TEST_F(DisplaySetTest, MapInitRefusesALayerNumberOtherThan0Or1) {
    const u32 layer = 0x02220000;
    PlantDistinct(layer, 24, 5);
    for (u32 engine : {0u, 1u})
        for (u32 n : {2u, 0xFFFFFFFFu}) {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(DisplayLayerMapInit_routine, {layer, n, engine}).r0, 0u) << engine << " " << n;
            watch.ExpectUnchanged();
        }
    EXPECT_TRUE(callLog.calls.empty());
}

TEST_F(DisplaySetTest, LayerInitBindsAnOldRecordWhole) {
    const u32 layer = 0x02220000, table = 0x02231000;
    PlantDistinct(layer, 24, 3);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(DisplayLayerInit_routine, {layer, table, 1, 1}).r0, 1u);
    ASSERT_EQ(allocs.size(), 1u);
    ExpectCallsTo(MemAlloc_routine, {{28, 0}});
    // Number and engine are whole words over old contents; the flag a byte; VRAM and padding stay.
    watch.ExpectChanges(std::vector<ChangedBytes>{At32(layer + kLayerNumber, 1), At32(layer + kLayerEngine, 1),
                                                  At32(layer + kLayerMap, allocs[0].address),
                                                  At32(layer + kLayerPalTable, table),
                                                  At8(layer + kLayerOwnsMap, 1)} +
                        watch.AsLeftWithin({{allocs[0].address, allocs[0].address + 28}}));
}

TEST_F(DisplaySetTest, DestroyReleasesMapsBeforeLayersAndClearsThePointer) {
    const u32 set = Create();
    // Engine 1 layer 1 gives its map record back and no longer owns it; a second release finds nothing to free.
    // The ownership flag is a byte: the one after it is not part of it and stays.
    Put8(set + 72 + kLayerOwnsMap + 1, 0x5A);
    for (u32 pass = 0; pass < 2; pass++) {
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DisplayLayerRelease_routine, {set + 72}).r0, 0u);
        ExpectCallsTo(MemFree_routine, pass == 0 ? std::vector<ArgList>{{Peek32(set + 80)}} : std::vector<ArgList>{});
        watch.ExpectChanges(pass == 0 ? std::vector<ChangedBytes>{At8(set + 72 + kLayerOwnsMap, 0)}
                                      : std::vector<ChangedBytes>{});
    }
    frees.clear(), callLog.calls.clear();
    const u32 map[] = {Peek32(set + 8), Peek32(set + 32), Peek32(set + 56), Peek32(set + 80)};
    MemoryWatch watch = WatchMemory();
    Call(DisplaySetDestroy_routine, {});
    // Per engine both maps, then the map records of the layers that own theirs; the set itself last.
    ExpectCallList({{BgMapFree_routine.address, {map[0]}},
                    {BgMapFree_routine.address, {map[1]}},
                    {MemFree_routine.address, {map[0]}},
                    {MemFree_routine.address, {map[1]}},
                    {BgMapFree_routine.address, {map[2]}},
                    {BgMapFree_routine.address, {map[3]}},
                    {MemFree_routine.address, {map[2]}},
                    {PaletteWorkFree_routine.address, {set + 460}},
                    {PaletteWorkFree_routine.address, {set + 500}},
                    {PaletteBufFree_routine.address, {set + 420}},
                    {PaletteBufFree_routine.address, {set + 440}},
                    {MemFree_routine.address, {set}}});
    watch.ExpectChanges({At8(set + kLayerOwnsMap, 0), At8(set + 24 + kLayerOwnsMap, 0),
                         At8(set + 48 + kLayerOwnsMap, 0), At32(kSetCell, 0)});
}

TEST_F(DisplaySetTest, CommitUploadsThenRunsTheQueueAndEmptiesIt) {
    const u32 set = Create();
    // The copy's and the fill's size words have bits above a halfword: they are read whole.
    const u32 src = 0x02234000, dst = 0x02248000, zero = 0x02260000, block = 0x02233000, size = 0x10010;
    const u32 zeros = 0x10008;
    for (u32 i = 0; i < size; i += 4) Plant32(src + i, 0x11111111u * (i / 4 + 1) + i);
    Fill(dst, size + 16, 0xEE), Fill(zero, zeros + 24, 0xEE);
    // Each append fills its whole entry; a release keeps only the block.
    PlantDistinct(set + kSetQueue, 80, 6);
    // The count is a halfword: the two bytes after it stay as they were.
    Put16(set + kSetQueueCount + 2, 0xA5C3);
    struct Append {
        u32 dst, src, size, mode;
        std::array<u32, 5> entry; // size, source, destination, mode, argument
    } appends[] = {
        {dst, src, size, 0, {size, src, dst, 0, 0}},
        {zero, 0, zeros, 2, {zeros, 0, zero, 2, 0}},           // source 0: a zero fill whatever the mode
        {0x1234, block, 99, 1, {0, block, 0, 1, 0}},           // release: only the block is kept
        {dst + size, src, 16, 7, {16, src, dst + size, 7, 0}}, // unknown mode: dropped by the commit
        // The mode is a whole word: these are neither a copy nor a release.
        {dst + size, src, 16, 0x10000, {16, src, dst + size, 0x10000, 0}},
        {dst + size, block + 0x40, 16, 0x10001, {16, block + 0x40, dst + size, 0x10001, 0}},
    };
    for (u32 n = 0; n < std::size(appends); n++) {
        const Append& a = appends[n];
        const u32 e = set + kSetQueue + 20 * n;
        MemoryWatch watch = WatchMemory();
        Call(DisplayQueueTransfer_routine, {a.dst, a.src, a.size, a.mode});
        watch.ExpectChanges({At32(e, a.entry[0]), At32(e + 4, a.entry[1]), At32(e + 8, a.entry[2]),
                             At32(e + 12, a.entry[3]), At32(e + 16, a.entry[4]), At16(set + kSetQueueCount, n + 1)});
        // A count below 256 leaves its high byte 0 at either width: only the store's width shows it.
        watch.ExpectFieldWidths([&](u32 address) -> u32 {
            return address == set + kSetQueueCount ? 2 : address >= e && address < e + 20 ? 4 : 0;
        });
    }
    frees.clear(), callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(DisplaySetCommit_routine, {});
    ExpectCallList({{ResourceMaskAcquire_routine.address, {8}},
                    {BgMapUpload_routine.address, {Peek32(set + 8)}},
                    {BgMapUpload_routine.address, {Peek32(set + 56)}},
                    {BgMapUpload_routine.address, {Peek32(set + 32)}},
                    {BgMapUpload_routine.address, {Peek32(set + 80)}},
                    {PaletteWorkApply_routine.address, {set + 460}},
                    {PaletteWorkApply_routine.address, {set + 500}},
                    {PaletteBufUpload_routine.address, {set + 420}},
                    {PaletteBufUpload_routine.address, {set + 440}},
                    {MemFree_routine.address, {block}},
                    {ResourceMaskRelease_routine.address, {8}}});
    watch.ExpectChanges({{dst, Bytes(src, size)}, ZerosAt(zero, zeros), At16(set + kSetQueueCount, 0)});
    watch.ExpectFieldWidths([&](u32 address) -> u32 { return address == set + kSetQueueCount ? 2 : 0; });
    // The next commit finds nothing queued.
    frees.clear();
    Call(DisplaySetCommit_routine, {});
    EXPECT_TRUE(frees.empty());
}

TEST_F(DisplaySetTest, AppendTakesModeAndArgumentFromTheStack) {
    // A queue of its own, three entries in: the fourth is written whole, the count is a halfword.
    const u32 queue = 0x02240000, entry = queue + 60;
    struct Case {
        u32 mode, arg;
        std::array<u32, 5> entry; // size, source, destination, mode, argument
    } cases[] = {
        {0, 0x12345, {0x10203, 0x02235000, 0x06201000, 0, 0x2345}}, // the argument's low halfword only
        {5, 0xFFFF, {0x10203, 0x02235000, 0x06201000, 5, 0xFFFF}},
        {1, 0x12345, {0, 0x02235000, 0, 1, 0}}, // a release keeps only the block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        PlantDistinct(entry, 20, 9);
        Put16(queue + 320, 3), Put16(queue + 322, 0x7E81);
        MemoryWatch watch = WatchMemory();
        Call(DisplayQueueAppend_routine, {queue, 0x06201000, 0x02235000, 0x10203}, {c.mode, c.arg});
        watch.ExpectChanges({At32(entry, c.entry[0]), At32(entry + 4, c.entry[1]), At32(entry + 8, c.entry[2]),
                             At32(entry + 12, c.entry[3]), At32(entry + 16, c.entry[4]), At16(queue + 320, 4)});
        watch.ExpectFieldWidths([&](u32 address) -> u32 {
            return address == queue + 320 ? 2 : address >= entry && address < entry + 20 ? 4 : 0;
        });
    }
    EXPECT_TRUE(callLog.calls.empty());
}

TEST_F(DisplaySetTest, CommitWithoutASetTouchesNothing) {
    MemoryWatch watch = WatchMemory();
    Call(DisplaySetCommit_routine, {});
    watch.ExpectUnchanged();
    EXPECT_TRUE(callLog.calls.empty());
}

TEST_F(DisplaySetTest, LayerAccessorsAddressTheirLayer) {
    const u32 set = Create();
    std::vector<std::pair<u32, u32>> scrolls;
    Spy(BgMapSetScroll_routine.address, [&scrolls](u32* r) {
        scrolls.push_back({RecompRead32(r[1]), RecompRead32(r[1] + 4)});
    });
    callLog.calls.clear();
    // The accessors hand their layer's map on; they store nothing but on their own stack.
    MemoryWatch watch = WatchMemory();
    Call(DisplayLayerPutCell_routine, {5, 9, 0x12345, 1}, {1});
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0], (Cell{5, 9, 0x2345, Peek32(set + 80)}));
    EXPECT_EQ(Call(DisplayLayerMap_routine, {0, 1}).r0, Peek32(set + 56));
    EXPECT_EQ(Call(DisplayLayerVramAddr_routine, {0, 1, 0}).r0, 0x06009000u);
    EXPECT_EQ(Call(DisplayLayerVramAddr_routine, {0x40, 0, 1}).r0, 0x06202040u);
    EXPECT_EQ(Call(DisplayPaletteBufAt_routine, {1}).r0, set + 440);
    EXPECT_EQ(Call(DisplayPaletteTableAt_routine, {1}).r0, set + 500);
    Call(DisplayLayerClear_routine, {1, 0});
    Call(DisplayLayerMarkDirty_routine, {0, 1});
    Call(DisplayLayerScroll_routine, {0xFFFFFFF0, 24, 1, 1});
    watch.ExpectUnchanged();
    EXPECT_EQ(scrolls, (std::vector<std::pair<u32, u32>>{{0xFFFFFFF0, 24}})) << "the position as given, x first";
    const auto fill = CallsTo(BgMapFill_routine.address), dirty = CallsTo(BgMapMarkDirty_routine.address),
               scroll = CallsTo(BgMapSetScroll_routine.address);
    ASSERT_EQ(fill.size(), 1u);
    ASSERT_EQ(dirty.size(), 1u);
    ASSERT_EQ(scroll.size(), 1u);
    EXPECT_EQ(fill[0].r0, Peek32(set + 32));
    EXPECT_EQ(dirty[0].r0, Peek32(set + 56));
    // (map, position): the two words in the accessor's frame, below its saved LR and above its
    // frame's first word.
    ExpectCallsTo(BgMapSetScroll_routine, {{Peek32(set + 80), kStackTop - 4 - 12 + 4}});
    EXPECT_EQ(fill[0].lr, fentest::kTestReturn) << "a tail jump returns to the caller";
}

TEST_F(DisplaySetTest, PaletteTableCallJumpsWithTheEnginesTable) {
    const u32 set = Create();
    const u32 target = 0x02250000;
    Plant32(0x02051D88, target);
    Spy(target);
    MemoryWatch watch = WatchMemory();
    Call(DisplayPaletteTableCall_routine, {1, 0, 0, 0x33});
    watch.ExpectUnchanged();
    const auto c = CallsTo(target);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].r0, set + 500);
    EXPECT_EQ(c[0].r1, 40u);
    EXPECT_EQ(c[0].r2, set + 460);
    EXPECT_EQ(c[0].r3, 0x33u);
}

TEST_F(DisplaySetTest, SetColourScalesEachChannelThroughAnOptionalTable) {
    const u32 set = Create();
    const u32 src = 0x02260000, table = 0x02260100, bright = 0x02260010;
    // Channels of their own, so that a channel read beside shows; the table's entries likewise.
    PlantBytes(src, {1, 0, 2});
    PlantBytes(bright, {0x81, 0, 2}); // an unsigned channel past 0x7F
    PlantBytes(table, {9, 8, 7, 6, 10, 20, 30, 40, 50, 60, 200, 80});
    struct Case {
        u32 scale, table, src, want;
    } cases[] = {
        {256, 0, bright, 0xFF020081},  {128, 0, bright, 0xFF010040},
        {256, table, src, 0xFFC8080A}, // byte 0 of entry 1, 1 of 0, 2 of 2
        {128, table, src, 0xFF640405}, {0, table, src, 0xFF000000},
        {512, table, src, 0xFF901014}, // the byte wraps
    };
    for (const Case& c : cases) {
        colours.clear();
        MemoryWatch watch = WatchMemory();
        Call(DisplayPaletteTableSetColour_routine, {c.src, 0x10007, c.scale, c.table}, {1});
        watch.ExpectUnchanged(); // the colour is built on the stack; the table's routine is a double
        ASSERT_EQ(colours.size(), 1u);
        EXPECT_EQ(colours[0], (Colour{set + 500, 7, c.want})) << c.scale;
    }
}

class ImageFileTest : public DisplaySetTest {
protected:
    static constexpr u32 kFile = 0x02280000, kName = 0x02270000, kPacked = 0x02290000;
    // An image file: 20 colours, 64 bytes of characters, a map of cells x + 32 y
    // with palette number y / 2.
    // `far` moves the colours, characters and cells that much further from the header.
    void PlantFile(u32 at, u32 far = 0) {
        Plant32(at + 0, 0x20 + far), Plant32(at + 4, 20 * 4), Plant32(at + 8, 0x100 + far), Plant32(at + 12, 64);
        Plant32(at + 16, 0x200 + far);
        for (u32 i = 0; i < 20; i++) Plant32(at + far + 0x20 + 4 * i, 0xC0000000 | i);
        for (u32 y = 0; y < 32; y++)
            for (u32 x = 0; x < 32; x++) Put16(at + far + 0x200 + 64 * y + 2 * x, (y / 2) << 12 | (x + 32 * y));
    }
    void FileIs(u32 data, u32 unpacked) {
        Fake<FileLoadToBuffer_routine.address>([data](u32* r) {
            RecompWrite32(r[0], data);
            RecompWrite32(r[0] + 4, 0x1000);
        });
        Returns(ResUnpackedSize_routine.address, unpacked);
        Spy(Res56UnpackVeneer_routine.address, [this](u32* r) { PlantFile(r[0]); });
    }
};

TEST_F(ImageFileTest, LoadUsesAnUnpackedFileInPlaceOrUnpacksIntoANewBlock) {
    const u32 word = 0x02300F00;
    PlantFile(kFile);
    Plant32(kFile + 12, 0x10040); // the character size is a whole word
    // An unpacked size of 0 or below: the file is used where it was read.
    for (u32 unpacked : {0u, 0xFFFFFFFFu}) {
        callLog.calls.clear();
        FileIs(kFile, unpacked);
        PlantDistinct(word, 4);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ImageFileLoad_routine, {kName, word, 3}).r0, 0x10040u);
        watch.ExpectChanges({At32(word, kFile)});
        const auto load = CallsTo(FileLoadToBuffer_routine.address);
        ASSERT_EQ(load.size(), 1u);
        EXPECT_EQ(load[0].r1, kName);
        EXPECT_EQ(load[0].r2, 3u);
        ExpectCallsTo(ResUnpackedSize_routine, {{kFile}});
        EXPECT_TRUE(CallsTo(FileBufferFree_routine.address).empty());
        EXPECT_TRUE(allocs.empty());
    }

    callLog.calls.clear(), allocs.clear();
    FileIs(kPacked, 0x300);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ImageFileLoad_routine, {kName, word, 3}).r0, 64u);
    ASSERT_EQ(allocs.size(), 1u);
    EXPECT_EQ(allocs[0].size, 0x300u);
    EXPECT_EQ(allocs[0].kind, 0u);
    // The word names the new block; what the unpacker (a double) wrote there is its own.
    watch.ExpectChanges(std::vector<ChangedBytes>{At32(word, allocs[0].address)} +
                        watch.AsLeftWithin({{allocs[0].address, allocs[0].address + 0xA00}}));
    ExpectCallsTo(Res56UnpackVeneer_routine, {{allocs[0].address, 0x300, kPacked}});
    // The read buffer is given back by the record it was read into.
    const auto load = CallsTo(FileLoadToBuffer_routine.address), release = CallsTo(FileBufferFree_routine.address);
    ASSERT_EQ(release.size(), 1u);
    ASSERT_EQ(load.size(), 1u);
    EXPECT_EQ(release[0].r0, load[0].r0);
}

TEST_F(ImageFileTest, LoadImageQueuesCharactersWritesCellsAndColours) {
    const u32 set = Create();
    Plant32(0x020522E8, 0x3FF);
    PlantFile(kFile);
    FileIs(kFile, 0);
    // The colour size is a signed word: a negative one stores no colour at all.
    // The header's offsets are whole words: the last row places the parts past a halfword.
    struct Case {
        u32 y0, bank, rows, colours, colourSize, far;
    } cases[] = {{0, 0, 32, 20, 80, 0},
                 {30, 15, 2, 16, 80, 0},
                 {32, 3, 0, 20, 82, 0},
                 {31, 2, 1, 0, 0xFFFFFFF0, 0},
                 {28, 1, 4, 20, 80, 0x10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y0);
        Fill(kFile, 0xA00, 0xEE); // nothing of an earlier file where a narrower offset would look
        PlantFile(kFile, c.far);
        Plant32(kFile + 4, c.colourSize);
        cells.clear(), colours.clear(), callLog.calls.clear(), frees.clear();
        PlantDistinct(set + kSetQueue, 40);
        MemoryWatch watch = WatchMemory();
        Call(DisplayLayerLoadImage_routine, {kName, 0x40, c.y0, c.bank}, {1, 1});
        // Two queue entries, whole: the characters to the layer's VRAM at the offset, then the file block's release.
        const u32 q = set + kSetQueue;
        watch.ExpectChanges({At32(q + kQueueSize, 64), At32(q + kQueueSource, kFile + c.far + 0x100),
                             At32(q + kQueueDest, 0x06209040), At32(q + kQueueMode, 0), At32(q + kQueueArg, 0),
                             At32(q + 20 + kQueueSize, 0), At32(q + 20 + kQueueSource, kFile),
                             At32(q + 20 + kQueueDest, 0), At32(q + 20 + kQueueMode, 1), At32(q + 20 + kQueueArg, 0),
                             At16(set + kSetQueueCount, 2)});
        ASSERT_EQ(CallsTo(FileLoadToBuffer_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(FileLoadToBuffer_routine.address)[0].r1, kName);
        EXPECT_EQ(CallsTo(FileLoadToBuffer_routine.address)[0].r2, 15u);
        ExpectCallsTo(BgMapMarkDirty_routine, {{Peek32(set + 80)}});
        ASSERT_EQ(cells.size(), 32 * c.rows);
        for (const Cell& cell : cells) {
            const u32 y = cell.y, x = cell.x;
            const u32 want = ((y / 2 + c.bank) & 15) << 12 | (((x + 32 * y) & 0x3FF) + 2);
            ASSERT_EQ(cell.value, want) << x << "," << y;
            ASSERT_EQ(cell.map, Peek32(set + 80));
            ASSERT_GE(y, c.y0);
        }
        ASSERT_EQ(colours.size(), c.colours);
        for (u32 i = 0; i < c.colours; i++)
            EXPECT_EQ(colours[i], (Colour{set + 500, c.bank * 16 + i, 0xC0000000 | i}));
        ExpectCallsTo(PaletteWorkMarkPending_routine, {{set + 500}});
        // The file block is released by the commit.
        Call(DisplaySetCommit_routine, {});
        EXPECT_EQ(frees, std::vector<u32>{kFile});
    }
}

TEST_F(ImageFileTest, RecordHoldsThePartsUntilFreed) {
    const u32 rec = 0x022A0000;
    PlantFile(kFile);
    // Offsets are whole words: each past a halfword, and each its own.
    Plant32(kFile + 0, 0x00030020), Plant32(kFile + 8, 0x00010100), Plant32(kFile + 16, 0x00020200);
    FileIs(kFile, 0);
    PlantDistinct(rec, 24);
    MemoryWatch load = WatchMemory();
    Call(ImageFileLoadRecord_routine, {kName, rec, 2});
    // The data, characters, their size, cells and colours; nothing past the record.
    load.ExpectChanges({At32(rec + 0, kFile), At32(rec + 4, kFile + 0x10100), At32(rec + 8, 64),
                        At32(rec + 12, kFile + 0x20200), At32(rec + 16, kFile + 0x30020)});
    ASSERT_EQ(CallsTo(FileLoadToBuffer_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(FileLoadToBuffer_routine.address)[0].r1, kName);
    EXPECT_EQ(CallsTo(FileLoadToBuffer_routine.address)[0].r2, 2u);
    for (u32 pass = 0; pass < 2; pass++) { // the second finds no data
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(ImageRecordFree_routine, {rec});
        ExpectCallsTo(MemFree_routine, pass == 0 ? std::vector<ArgList>{{kFile}} : std::vector<ArgList>{});
        watch.ExpectChanges(pass == 0 ? std::vector<ChangedBytes>{At32(rec, 0)} : std::vector<ChangedBytes>{});
    }
}


// The same image drawn through the display library's own map and colour-table
// routines: the cells land in the layer's map buffer and the colours in the
// engine's table, both marked for the next commit.
class RealMapsTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        for (u32 pool : {0x02051B3Cu, 0x02051DCCu, 0x02051E88u, 0x020522E4u}) Plant32(pool, kSetCell);
        Plant32(0x02051B40, kEngine1Target);
        for (u32 pool : {0x020519B0u, 0x020519B8u, 0x020519C0u, 0x020519C8u})
            Plant32(pool, 0x06009000), Plant32(pool + 4, 0x0400000A);
        const u32 sizes = 0x02260000;
        const u32 bytes[] = {2048, 4096, 4096, 8192};
        for (u32 k = 0; k < 4; k++) Plant32(sizes + 4 * k, bytes[k]);
        Plant32(0x0200B310, sizes);
        Plant32(0x0200A58C, PaletteStepPlain_routine.address);
        Plant32(0x020522E8, 0x3FF);
    }
};

TEST_F(RealMapsTest, LoadImageWritesTheMapBufferAndTheColourTable) {
    Call(DisplaySetCreate_routine, {0, 0});
    const u32 set = Peek32(kSetCell), file = 0x02280000;
    Put8(Peek32(set + 24 + 8) + 1, 0), Put8(set + 460 + 8, 0); // as after a commit
    Plant32(file + 0, 0x20), Plant32(file + 4, 3 * 4), Plant32(file + 8, 0x100), Plant32(file + 12, 32);
    Plant32(file + 16, 0x200);
    for (u32 i = 0; i < 3; i++) Plant32(file + 0x20 + 4 * i, 0xFF000000 | (0x10203 * (i + 1)));
    for (u32 y = 0; y < 32; y++)
        for (u32 x = 0; x < 32; x++) Put16(file + 0x200 + 64 * y + 2 * x, 1u << 12 | (x + y));
    Fake<FileLoadToBuffer_routine.address>([file](u32* r) { RecompWrite32(r[0], file); });
    Returns(ResUnpackedSize_routine.address, 0);
    Call(DisplayLayerLoadImage_routine, {0x02270000, 0x40, 30, 2}, {1, 0});
    const u32 map = Peek32(set + 24 + 8), cells = Peek32(map + 24);
    EXPECT_EQ(Peek8(map + 1), 1u) << "marked for upload";
    for (u32 y = 0; y < 32; y++)
        for (u32 x = 0; x < 32; x++)
            ASSERT_EQ(Peek16(cells + 64 * y + 2 * x), y < 30 ? 0u : (3u << 12 | (x + y + 2))) << x << "," << y;
    const u32 table = set + 460, entries = Peek32(table + 24);
    EXPECT_EQ(Peek8(table + 8), 1u) << "the table is applied at the next commit";
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(Peek32(entries + 4 * (32 + i)), 0xFF000000 | (0x10203 * (i + 1)));
    EXPECT_EQ(Peek32(entries + 4 * 35), 0u);
}

} // namespace
} // namespace display_set_test
