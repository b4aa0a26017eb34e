// File loading over the overlay's real heap, rings and task queues, the real
// string copy and LZ77 expansion; the ROM file system is a small host table
// behind doubles of the file routines (their contracts: init, open by path
// with the start and end positions at +36/+40, read, close).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"
#include "game/tests/fixture/guest_string.h"

namespace files_test {
namespace {
using namespace ov02test;

class Ov2FilesTest : public Ov2Test {
protected:
    static constexpr u32 kNameBuffer = 0x02101000, kLetters = 0x02101080, kSuffix = 0x02101090;
    static constexpr u32 kArchiveGlobal = 0x021000C0, kArchiveBlock = 0x02101100, kCountRing = 0x02101200;
    static constexpr u32 kNames = 0x02101300, kMapBufferGlobal = 0x021000C4, kSettingsGlobal = 0x021000C8;
    static constexpr u32 kSettings = 0x02108000, kNameTable = 0x02101400, kTwoNames = 0x02101440;
    static constexpr u32 kLoaderA = 0x0234A000, kLoaderB = 0x0234A100, kTransferTask = 0x023352F4;
    // What the real name, file, heap and task routines leave (the name buffer, the count ring,
    // the arena, the task queues and the divider the rings use): their own tests check it.
    std::vector<ChangedBytes> LoadsAsLeft(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kNameBuffer, kNameBuffer + 0x80},
                                   {kCountRing, kCountRing + 0x100},
                                   {kArena, kArena + kArenaBytes},
                                   {kQueueTable, kQueueTable + 0x1000},
                                   {0x04000280, 0x040002C0}});
    }

    void SetUp() override {
        Ov2Test::SetUp();
        CreateHeap();
        PlantQueues(4);
        UseListDoubles();
        Plant32(0x02334DA0, kNameBuffer), Fill(kNameBuffer, 64, 0);
        Plant32(0x02334DA4, kLetters), PlantString(kLetters, "ABCDEFG");
        Plant32(0x0234CF74, kSuffix), PlantString(kSuffix, "_lz");
        Plant32(0x0234CF70, kArchiveGlobal), Plant32(0x0234CFA8, kArchiveGlobal);
        Plant32(kArchiveGlobal, kArchiveBlock), Plant32(kArchiveBlock + 132, kCountRing);
        std::vector<u32> entries(32, 0);
        PlantRing(kCountRing, 33, entries);
        for (u32 pool : {0x02335240u, 0x023352BCu, 0x02335330u}) Plant32(pool, kMapBufferGlobal);
        Plant32(0x02347528, kSettingsGlobal), Plant32(kSettingsGlobal, kSettings);
        UseFileSystem();
    }
    u32 CountEntries() { return Peek8(kCountRing + kRingTop); }
    std::vector<HeapBlock> Used() { return Blocks(kArena + kHeapUsedList); }
    static std::vector<u8> Pattern(u32 n) {
        std::vector<u8> v(n);
        for (u32 i = 0; i < n; i++) v[i] = static_cast<u8>(i * 7 + 3);
        return v;
    }
    // The LZ77 form of `plain` with literals only.
    static std::vector<u8> Lz(const std::vector<u8>& plain) {
        const u32 n = static_cast<u32>(plain.size());
        std::vector<u8> out = {0x10, static_cast<u8>(n), static_cast<u8>(n >> 8), static_cast<u8>(n >> 16)};
        for (u32 i = 0; i < n; i += 8) {
            out.push_back(0);
            for (u32 k = i; k < i + 8 && k < n; k++) out.push_back(plain[k]);
        }
        while (out.size() % 4) out.push_back(0);
        return out;
    }
    // The LZ77 form of n copies of one byte: the byte, then back-references one byte behind.
    static std::vector<u8> LzRun(u32 n, u8 byte) {
        std::vector<std::vector<u8>> items{{byte}};
        for (u32 left = n - 1; left > 0;) {
            const u32 len = std::min(left, 18u);
            items.push_back(len >= 3 ? std::vector<u8>{static_cast<u8>((len - 3) << 4), 0} : std::vector<u8>{byte});
            left -= len >= 3 ? len : 1;
        }
        std::vector<u8> out = {0x10, static_cast<u8>(n), static_cast<u8>(n >> 8), static_cast<u8>(n >> 16)};
        for (size_t i = 0; i < items.size(); i += 8) {
            u8 flags = 0;
            for (size_t k = i; k < i + 8 && k < items.size(); k++)
                if (items[k].size() == 2) flags |= static_cast<u8>(0x80 >> (k - i));
            out.push_back(flags);
            for (size_t k = i; k < i + 8 && k < items.size(); k++)
                out.insert(out.end(), items[k].begin(), items[k].end());
        }
        while (out.size() % 4) out.push_back(0);
        return out;
    }
};

TEST_F(Ov2FilesTest, SixthCharacterTakesTheModeLetter) {
    struct Case {
        std::string name;
        u32 mode;
        std::string copied;
    };
    const Case cases[] = {
        {"data/x.bin", 0, "data/x.bin"}, {"data/x.bin", 3, "data/x.bin"}, {"data/y.bin", 1, "data/y.bin"},
        {"data/y.bin", 0, "data/A.bin"}, {"data/q.bin", 0, "data/A.bin"}, {"data/q.bin", 3, "data/D.bin"},
    };
    constexpr u32 kName = 0x02101500;
    // Bytes 0-62 of the buffer: the name, zeros behind it; byte 63 is never written.
    const auto copied = [](const std::string& name) {
        std::vector<u8> bytes(name.begin(), name.end());
        bytes.resize(63, 0);
        return ChangedBytes{kNameBuffer, bytes};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " in mode " + std::to_string(c.mode));
        PlantString(kName, c.name);
        Put8(kStepControl + kStepMode, c.mode);
        PlantDistinct(kNameBuffer, 64, c.mode);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2NameCopy63_routine, {kName}).r0, kNameBuffer);
        watch.ExpectChanges({copied(c.copied)}); // the caller's name is not written
    }
    PlantString(kName, std::string(70, 'n'));
    Put8(kStepControl + kStepMode, 1);
    MemoryWatch watch = WatchMemory();
    Call(Ov2NameCopy63_routine, {kName});
    watch.ExpectChanges({copied(std::string(5, 'n') + "B" + std::string(57, 'n'))}); // cut to 63
}

TEST_F(Ov2FilesTest, PlainFileIsReadWholeIntoABlockOfItsSize) {
    files["a/b/font.dat"] = Pattern(0x51);
    fileBase = 0x0123FFE0; // the file's ends in different 64 KiB pages: the size is a word difference
    PlantString(kNames, "a/b/font.dat");
    constexpr u32 kSize = 0x02101600;
    MemoryWatch load = WatchMemory();
    const u32 block = Call(Ov2FileLoad_routine, {kNames, kSize, 32}).r0;
    ExpectAllocation(block, 0x51, 32);
    // The size, the file whole in its block, one count entry taken off the archive's ring;
    // the clear's last byte goes by halfword, which keeps the byte after the block.
    const std::vector<u8> data = Pattern(0x51);
    load.ExpectChanges(
        std::vector<ChangedBytes>{
            {block, data}, At32(kSize, 0x51), At8(kCountRing + kRingTop, 31), load.Kept(block + 0x51, 1)} +
        Division(64, 33) + HeapBookkeeping());
    // The file record lives on the stack: the same one for every call.
    const u32 file = CallsTo(FsFileInit_routine.address).at(0).r0;
    ExpectCallList({{FsFileInit_routine.address, {file}},
                    {FsFileOpen_routine.address, {file, kNames}},
                    {FsFileRead_routine.address, {file, block, 0x51}},
                    {FsFileClose_routine.address, {file}}});
    const std::vector<u32> headers = HeapHeaders();
    Plant32(kCountRing + kRingSlots + 4 * 31, 0x5A5A5A5A); // the entry's last value
    MemoryWatch release = WatchMemory();
    Call(Ov2FileRelease_routine, {block});
    EXPECT_TRUE(Used().empty());
    // The entry goes back onto the ring: the argument word as the free cleared it, 0.
    release.ExpectChanges(
        std::vector<ChangedBytes>{At32(kCountRing + kRingSlots + 4 * 31, 0), At8(kCountRing + kRingTop, 32)} +
        Division(32, 33) + HeapBookkeeping(kArena, headers));
}

TEST_F(Ov2FilesTest, CompressedFileIsExpandedAndReportsItsExpandedSize) {
    // The expanded size is the header word's upper 24 bits: one past a halfword too, from a file
    // whose own size is below one (the size word first holds the file's size).
    for (u32 n : {0x43u, 0x10043u}) {
        SCOPED_TRACE(n);
        const std::vector<u8> plain = n > 0xFFFF ? std::vector<u8>(n, 0x5B) : Pattern(n);
        files["pic_lz"] = n > 0xFFFF ? LzRun(n, 0x5B) : Lz(plain);
        ASSERT_LT(files["pic_lz"].size(), 0x10000u);
        PlantString(kNames, "pic_lz");
        constexpr u32 kSize = 0x02101600;
        Plant32(kSize, 0xA5A5A5A5);                                             // the size is stored as a whole word
        const u32 block = CallLong(Ov2FileLoad_routine, {kNames, kSize, 4}).r0; // 64 KiB to expand
        EXPECT_EQ(Peek32(kSize), n);
        EXPECT_EQ(Bytes(block, n), plain);
        const auto used = Used();
        ASSERT_EQ(used.size(), 1u) << "the compressed copy is freed";
        EXPECT_EQ(used[0].header, block - 16);
        EXPECT_EQ(used[0].size, (n + 3) & ~3u) << "a block of the expanded size";
        EXPECT_EQ(used[0].attr & 0x8000, 0u) << "the expanded block comes from the low end";
        EXPECT_EQ(Peek32(kArena + kHeapFreeList + kBlockLast) + 16 +
                      Peek32(Peek32(kArena + kHeapFreeList + kBlockLast) + 4),
                  kArena + kArenaBytes)
            << "the high end is free again";
        Call(Ov2FileRelease_routine, {block});
    }
}

TEST_F(Ov2FilesTest, OnlyTheLastTwoLettersOfTheSuffixMarkACompressedFile) {
    const std::vector<u8> plain = Pattern(0x30), packed = Lz(plain);
    struct Case {
        std::string name;
        std::vector<u8> data, loaded;
    };
    const Case cases[] = {{"mapxlz", packed, plain}, {"map_lx", packed, packed}, {"z", packed, packed}};
    constexpr u32 kSize = 0x02101600;
    for (const Case& c : cases) {
        files[c.name] = c.data;
        PlantString(kNames, c.name);
        const u32 block = Call(Ov2FileLoad_routine, {kNames, kSize, 4}).r0;
        EXPECT_EQ(Peek32(kSize), c.loaded.size()) << c.name;
        EXPECT_EQ(Bytes(block, static_cast<u32>(c.loaded.size())), c.loaded) << c.name;
        Call(Ov2FileRelease_routine, {block});
    }
}

TEST_F(Ov2FilesTest, FileThatCannotBeOpenedStopsTheSystem) {
    PlantString(kNames, "missing.bin");
    EXPECT_FALSE(Finishes(Ov2FileLoad_routine.address, {kNames, 0, 4}));
}

TEST_F(Ov2FilesTest, ReleaseOfNothingStillGivesAnEntryBackAndAFullRingStops) {
    files["f.bin"] = Pattern(8);
    PlantString(kNames, "f.bin");
    const u32 block = Call(Ov2FileLoad_routine, {kNames, 0, 4}).r0;
    Call(Ov2FileRelease_routine, {0});
    EXPECT_EQ(CountEntries(), 32u);
    EXPECT_EQ(Used().size(), 1u);
    EXPECT_FALSE(Finishes(Ov2FileRelease_routine.address, {block})) << "more releases than loads";
}

TEST_F(Ov2FilesTest, NameLoadHandsTheFileToTheLoaderAndFreesIt) {
    files["dat/q1.bin"] = Pattern(0x30);
    files["dat/qB.bin"] = Pattern(0x20);
    PlantString(kNames, "dat/q1.bin");
    Put8(kStepControl + kStepMode, 1);
    std::vector<u8> seen;
    Ov2Fake(kLoaderA, [&](u32* r) { seen = Bytes(r[0], r[2]); });
    Spy(SysDCacheFlushRange_routine.address);
    OverlayThrough(2, Ov2FileLoad_routine.address, &Ov2FileLoad);
    MemoryWatch watch = WatchMemory();
    Call(Ov2NameLoad_routine, {kNames, kLoaderA});
    // The name with its letter in the name buffer; the file's block taken and given back on the heap,
    // its count entry taken and given back on the ring; the divider's operands.
    watch.ExpectChanges(watch.AsLeftWithin({{kNameBuffer, kNameBuffer + 0x40},
                                            {kArena, kArena + kArenaBytes},
                                            {kCountRing, kCountRing + 0x100},
                                            {0x04000280, 0x040002C0}}));
    EXPECT_EQ(seen, Pattern(0x20)) << "the name with the mode's letter";
    EXPECT_TRUE(Used().empty());
    EXPECT_EQ(CountEntries(), 32u);
    // The loader gets (data, 0, size); the name buffer is what is opened.
    // The file's size comes back in the routine's own stack word; the block word-aligned.
    const u32 file = CallsTo(FsFileInit_routine.address).at(0).r0, block = CallsTo(kLoaderA).at(0).r0;
    const u32 sizeWord = kStackTop - 16; // the lowest of its four pushed words
    ExpectCallList({{Ov2FileLoad_routine.address, {kNameBuffer, sizeWord, 4}},
                    {FsFileInit_routine.address, {file}},
                    {FsFileOpen_routine.address, {file, kNameBuffer}},
                    {FsFileRead_routine.address, {file, block, 0x20}},
                    {FsFileClose_routine.address, {file}},
                    {SysDCacheFlushRange_routine.address, {block, 0x20}}, // written back before the loader reads it
                    {kLoaderA, {block, 0, 0x20}}});
}

TEST_F(Ov2FilesTest, NamedLoadTakesTheSecondFileOfTheSubKind) {
    files["mainxx"] = Pattern(4);
    files["sub0xx"] = Pattern(8);
    files["sub1xx"] = Pattern(12);
    PlantString(kNames, "mainxx"), PlantString(kNames + 0x20, "sub0xx"), PlantString(kNames + 0x40, "sub1xx");
    Plant32(0x02335248, kNames), Plant32(0x02335244, kLoaderA);
    Plant32(0x0233524C, kTwoNames), Plant32(kTwoNames, kNames + 0x20), Plant32(kTwoNames + 4, kNames + 0x40);
    Plant32(0x02335250, kLoaderB);
    std::vector<u32> sizes;
    Ov2Fake(kLoaderA, [&](u32* r) { sizes.push_back(r[2]); });
    Ov2Fake(kLoaderB, [&](u32* r) { sizes.push_back(0x100 + r[2]); });
    for (u32 sub : {0u, 1u, 2u}) {
        sizes.clear();
        Plant32(kStepControl + kStepFlags, sub);
        CreateHeap();
        {
            // Of its own: the map-row buffer's word; the arena as the heap and the loads left it.
            MemoryWatch watch = WatchMemory();
            Call(Ov2NamedLoad_routine, {});
            watch.ExpectChanges(LoadsAsLeft(watch) + std::vector{At32(kMapBufferGlobal, Peek32(kMapBufferGlobal))});
        }
        const std::vector<u32> want = sub == 0   ? std::vector<u32>{4, 0x108}
                                      : sub == 1 ? std::vector<u32>{4, 0x10C}
                                                 : std::vector<u32>{4};
        EXPECT_EQ(sizes, want) << sub;
        const u32 buffer = Peek32(kMapBufferGlobal);
        ASSERT_EQ(Used().size(), 1u) << "only the map-row buffer stays";
        EXPECT_EQ(Used()[0].header, buffer - 16);
        EXPECT_EQ(Used()[0].size, 192u);
    }
}

TEST_F(Ov2FilesTest, CopyNamedFillsTheMapRowsAndPostsTheirTransfer) {
    const u32 buffer = Call(Ov2AllocZero_routine, {192, 4}).r0;
    Plant32(kMapBufferGlobal, buffer);
    files["maps/x.bin"] = Pattern(256);
    PlantString(kNames, "maps/x.bin");
    Plant32(0x023352B8, kNameTable);
    for (u32 i = 0; i < 9; i++) Plant32(kNameTable + 4 * i, kNames);
    Plant32(0x023352C0, kTransferTask);
    Put8(kSettings + 1024 + 244, 3);
    Ov2Double(Ov2CopyNamed_routine.address);
    CallChanging(Ov2CopyNamedA_routine, {}, {});
    CallChanging(Ov2CopyNamedB_routine, {}, {});
    ASSERT_EQ(CallsTo(Ov2CopyNamed_routine.address).size(), 2u);
    EXPECT_EQ(CallsTo(Ov2CopyNamed_routine.address)[0].r0, 8u);
    EXPECT_EQ(CallsTo(Ov2CopyNamed_routine.address)[1].r0, 5u);
    RemoveRow(Ov2CopyNamed_routine.address);
    const std::vector<u8> file = Pattern(256);
    {
        // The file's first 192 bytes into the buffer; the arena (the file's block, the task's
        // node) and the queues as their own routines left them.
        OverlayThrough(2, Ov2FileLoad_routine.address, &Ov2FileLoad);
        MemoryWatch watch = WatchMemory();
        Call(Ov2CopyNamed_routine, {8});
        ExpectCallsTo(Ov2FileLoad_routine.address, {{kNameBuffer, 0, 4}}); // no size asked, word-aligned
        watch.ExpectChanges(LoadsAsLeft(watch) +
                            std::vector{ChangedBytes{buffer, std::vector<u8>(file.begin(), file.begin() + 192)}});
    }
    EXPECT_EQ(Used().size(), 1u) << "the file is released";
    const auto queued = Queued(1);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(Peek32(queued[0] + kTaskRoutine), kTransferTask);
    EXPECT_EQ(Peek32(queued[0] + kTaskArg), 0u);
    EXPECT_EQ(Peek8(queued[0] + kTaskPriority), 120u);
}

TEST_F(Ov2FilesTest, MapRowsGoToTheScreenMapOnceAndTheTaskEnds) {
    const u32 buffer = 0x02106000;
    Plant32(kMapBufferGlobal, buffer);
    Plant32(0x0234FB5C, Ov2RingPush_routine.address);
    // SysLoadBg1Scr (source, offset, size): a main-engine screen map load.
    Spy(SysLoadBg1Scr_routine.address);
    Spy(SysDCacheFlushRange_routine.address);
    const u32 node = Call(Ov2TaskPost_routine, {1, kTransferTask, 0, 120}).r0;
    MemoryWatch watch = WatchMemory();
    Call(Ov2MapRowsTransfer_routine, {node});
    // The rows written back to memory before the copy reads them.
    ExpectCallsTo(SysDCacheFlushRange_routine.address, {{buffer, 192}});
    ExpectCallsTo(SysLoadBg1Scr_routine.address, {{buffer, 0, 192}});
    watch.ExpectChanges(RemovalAsked(1, node, 0)); // its removal is asked for
}

TEST_F(Ov2FilesTest, SettingsRecordAndTheReleaseVeneer) {
    EXPECT_EQ(CallChanging(Ov2RecordAt1024_routine, {}, {}), kSettings + 1024);
    Plant32(0x02335260, kLoaderA), Plant32(0x02335264, 0x9A561234);
    Ov2Fake(kLoaderA, [](u32* r) { return r[0] + 1; });
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2NamedLoadRelease_routine, {}).r0, 0x9A561235u);
    watch.ExpectUnchanged();
    ExpectCallsTo(kLoaderA, {{0x9A561234}});
}

} // namespace
} // namespace files_test
