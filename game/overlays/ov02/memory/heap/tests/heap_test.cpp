// The overlay's heap on a real arena: creation, the low-end and high-end cuts
// with their pads and tails, merging on release, the clearing option, the heap
// tree, and the masked public entries with the real interrupt-mask routines.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace heap_test {
namespace {
using namespace ov02test;

class Ov2HeapTest : public Ov2Test {
protected:
    static constexpr u32 kData = kArena + kHeapHeaderBytes; // the first block header
    static constexpr u32 kEnd = kArena + kArenaBytes;

    void SetUp() override {
        Ov2Test::SetUp();
        heap = CreateHeap();
        ASSERT_EQ(heap, kArena);
    }
    u32 Core(u32 size, s32 align) { return Call(Ov2HeapAllocCore_routine, {heap, size, static_cast<u32>(align)}).r0; }
    void Free(u32 address) { Call(Ov2HeapFreeCore_routine, {heap, address}); }
    std::vector<HeapBlock> FreeBlocks() { return Blocks(heap + kHeapFreeList); }
    std::vector<HeapBlock> UsedBlocks() { return Blocks(heap + kHeapUsedList); }
    // A release under a watch: the heap's bookkeeping and nothing else (the blocks' data stays).
    void FreeWatched(u32 address) {
        const std::vector<u32> earlier = HeapHeaders(heap);
        MemoryWatch watch = WatchMemory();
        Free(address);
        watch.ExpectChanges(HeapBookkeeping(heap, earlier));
    }
    // Everything a new heap at h over [h + 56, end) writes, as the only heap of a fresh tree:
    // its header, its one free block and the root list it leads.
    static std::vector<ChangedBytes> Created(u32 h, u32 end, u32 options) {
        const u32 block = h + kHeapHeaderBytes + 0;
        return HeapCommonCreated(h, kHeapSignature, block, end, options) +
               std::vector{At32(h + kHeapFreeList + kBlockFirst, block),
                           At32(h + kHeapFreeList + kBlockLast, block),
                           At32(h + kHeapUsedList + kBlockFirst, 0),
                           At32(h + kHeapUsedList + kBlockLast, 0),
                           At16(h + kHeapGroupId, 0),
                           At16(h + kHeapFeatures, 0),
                           At16(block + kMemTag, kFreeTag),
                           At16(block + kMemAttr, 0),
                           At32(block + kMemSize, end - block - kMemHeaderBytes),
                           At32(block + kMemPrev, 0),
                           At32(block + kMemNext, 0)};
    }

    u32 heap = 0;
};

TEST_F(Ov2HeapTest, NewHeapIsOneFreeBlockInTheRootList) {
    // Built again over fields of other values, the whole of what the creation writes shows.
    Plant32(kRootReady, 0);
    PlantDistinct(kArena, kHeapHeaderBytes + kMemHeaderBytes, 0x21);
    PlantDistinct(kRootList, 12, 0x22);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2HeapCreate_routine, {kArena, kArenaBytes, 0}).r0, kArena);
        watch.ExpectChanges(Created(kArena, kEnd, 0));
        // The ready flag a word; group id and features a halfword each (the block header after them
        // writes over a wider store).
        EXPECT_EQ(StoresIn(watch, kRootReady, kRootReady + 1), (std::vector<std::vector<u32>>{{kRootReady, 4, 1}}));
        EXPECT_EQ(StoresIn(watch, heap + kHeapGroupId, heap + kHeapHeaderBytes),
                  (std::vector<std::vector<u32>>{{heap + kHeapGroupId, 2, 0}, {heap + kHeapFeatures, 2, 0}}));
    }
    EXPECT_EQ(Peek32(heap + kHeapKind), kHeapSignature);
    EXPECT_EQ(Peek32(heap + kHeapDataStart), kData);
    EXPECT_EQ(Peek32(heap + kHeapDataEnd), kEnd);
    EXPECT_EQ(Peek32(heap + kHeapOptions), 0u);
    EXPECT_EQ(FreeBlocks(), (std::vector<HeapBlock>{{kData, kEnd - kData - 16, 0}}));
    EXPECT_EQ(Peek16(kData + kMemTag), kFreeTag);
    EXPECT_TRUE(UsedBlocks().empty());
    EXPECT_EQ(Peek32(kRootReady), 1u);
    EXPECT_EQ(Peek32(kRootList + kListFirst), heap);
    EXPECT_EQ(Peek16(kRootList + kListLinkOffset), 4u);
}

TEST_F(Ov2HeapTest, CreationRoundsInwardAndNeedsSeventySixBytes) {
    constexpr u32 kSmall = 0x02250000;
    struct Case {
        u32 start, size, heap, freeBytes;
    };
    const Case cases[] = {
        {kSmall, 76, kSmall, 4},
        {kSmall + 1, 79, kSmall + 4, 4},
        {kSmall, 75, 0, 0},
        {kSmall + 2, 76, 0, 0},
        {kSmall, 72, 0, 0},
        {0xFFFFFFF0, 0x20, 0, 0},
        {kSmall + 0x100, 0x1FF, kSmall + 0x100, 0x1FC - 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start << " " << c.size);
        Plant32(kRootReady, 0); // each small heap on a tree of its own
        // The option word keeps the argument's low byte.
        const u32 h =
            CallChanging(Ov2HeapCreate_routine, {c.start, c.size, 0x1201},
                         c.heap ? Created(c.heap, c.heap + 56 + 16 + c.freeBytes, 1) : std::vector<ChangedBytes>{});
        EXPECT_EQ(h, c.heap);
    }
}

TEST_F(Ov2HeapTest, SizesRoundToWordsAndZeroCountsAsOne) {
    struct Case {
        u32 asked, size;
    };
    for (const Case& c : {Case{0, 4}, Case{1, 4}, Case{5, 8}, Case{8, 8}, Case{0x101, 0x104}}) {
        const u32 a = Core(c.asked, 4);
        ASSERT_NE(a, 0u);
        EXPECT_EQ(Peek32(a - 16 + kMemSize), c.size) << c.asked;
        EXPECT_EQ(Peek16(a - 16 + kMemTag), kUsedTag);
        Free(a);
    }
    EXPECT_EQ(FreeBlocks(), (std::vector<HeapBlock>{{kData, kEnd - kData - 16, 0}}));
}

// A block's header at `header` as the heap writes it.
std::vector<ChangedBytes> Header(u32 header, u32 tag, u32 attr, u32 size, u32 prev, u32 next) {
    return {At16(header + kMemTag, tag), At16(header + kMemAttr, attr), At32(header + kMemSize, size),
            At32(header + kMemPrev, prev), At32(header + kMemNext, next)};
}

TEST_F(Ov2HeapTest, TakingABlockWritesTheHeadersOfItsPiecesAndTheListsOnly) {
    constexpr u32 kGroup = 0x1234; // the group id: its low byte goes into the attribute
    Put16(heap + kHeapGroupId, kGroup);
    struct Case {
        const char* what;
        u32 size;
        s32 align;
        u32 used, attr, freeBlock, freeSize;
    };
    const Case cases[] = {
        // From the low end: the used block where the free one was, the rest behind it.
        {"low end", 16, 4, kData, 0x34, kData + 32, kEnd - kData - 48},
        // Aligned to 16 the data moves by 8 bytes: a pad below 20 stays in the used block.
        {"pad", 16, 16, kData + 8, 8 << 8 | 0x34, kData + 40, kEnd - kData - 56},
        // From the high end: the free block keeps its place and shrinks.
        {"high end", 16, -4, kEnd - 32, 0x8000 | 0x34, kData, kEnd - kData - 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Core(c.size, c.align), c.used + 16);
        watch.ExpectChanges(
            Header(c.used, kUsedTag, c.attr, c.size, 0, 0) + Header(c.freeBlock, kFreeTag, 0, c.freeSize, 0, 0) +
            std::vector<ChangedBytes>{At32(heap + kHeapFreeList, c.freeBlock),
                                      At32(heap + kHeapFreeList + 4, c.freeBlock), At32(heap + kHeapUsedList, c.used),
                                      At32(heap + kHeapUsedList + 4, c.used)});
        // The attribute is built by three halfword stores: a narrower one keeps the earlier high byte unseen.
        watch.ExpectFieldWidths(
            [&c](u32 a) { return a == c.used + kMemAttr || a == c.freeBlock + kMemAttr ? 2u : 0u; });
        Free(c.used + 16);
    }
}

TEST_F(Ov2HeapTest, LeadingPiecesBelowTwentyBytesStayAsPad) {
    // Data at 0x...48; aligned to 16 it moves by 8 bytes: pad. Aligned to 32
    // it moves by 24: a free block of 8 bytes in front.
    const u32 a = Core(16, 16);
    EXPECT_EQ(a, kArena + 0x50);
    EXPECT_EQ(UsedBlocks(), (std::vector<HeapBlock>{{a - 16, 16, 8 << 8}}));
    EXPECT_EQ(FreeBlocks().front().header, a + 16);
    Free(a);
    EXPECT_EQ(FreeBlocks(), (std::vector<HeapBlock>{{kData, kEnd - kData - 16, 0}})) << "the pad comes back";
    const u32 b = Core(16, 32);
    EXPECT_EQ(b, kArena + 0x60);
    EXPECT_EQ(UsedBlocks(), (std::vector<HeapBlock>{{b - 16, 16, 0}}));
    EXPECT_EQ(FreeBlocks(), (std::vector<HeapBlock>{{kData, 8, 0}, {b + 16, kEnd - b - 32, 0}}));
    // A lead of exactly 20 bytes is a free block of its own: a 20-byte block first puts the next
    // data at 12 mod 32.
    Free(b);
    const u32 k = Core(20, 4);
    const u32 c = Core(16, 32);
    EXPECT_EQ(c, kArena + 0x80);
    EXPECT_EQ(UsedBlocks(), (std::vector<HeapBlock>{{k - 16, 20, 0}, {c - 16, 16, 0}}));
    EXPECT_EQ(FreeBlocks(), (std::vector<HeapBlock>{{k + 20, 4, 0}, {c + 16, kEnd - c - 32, 0}}));
}

TEST_F(Ov2HeapTest, TrailingPiecesBelowTwentyBytesEnlargeTheBlock) {
    constexpr u32 kSmall = 0x02250000;
    struct Case {
        u32 dataBytes, asked, size, freeBlocks;
    };
    // dataBytes is the free block's size: what is left behind 16 bytes of data.
    for (const Case& c : {Case{32, 16, 32, 0}, Case{24, 16, 24, 0}, Case{36, 16, 16, 1}, Case{52, 16, 16, 1}}) {
        Plant32(kRootReady, 0);
        const u32 h = Call(Ov2HeapCreate_routine, {kSmall, 56 + 16 + c.dataBytes, 0}).r0;
        ASSERT_NE(h, 0u);
        const u32 a = Call(Ov2HeapAllocCore_routine, {h, c.asked, 4}).r0;
        EXPECT_EQ(a, h + 56 + 16);
        EXPECT_EQ(Peek32(a - 16 + kMemSize), c.size) << c.dataBytes;
        EXPECT_EQ(Blocks(h + kHeapFreeList).size(), c.freeBlocks);
    }
}

TEST_F(Ov2HeapTest, NegativeAlignmentCutsFromTheHighEnd) {
    const u32 low = Core(16, 4);
    const u32 a = Core(16, -4);
    EXPECT_EQ(a, kEnd - 16);
    const u32 b = Core(0x20, -32);
    EXPECT_EQ(b, (kEnd - 32 - 0x20) & ~31u);
    EXPECT_EQ(UsedBlocks(), (std::vector<HeapBlock>{{low - 16, 16, 0}, {a - 16, 16, 0x8000}, {b - 16, 0x20, 0x8000}}))
        << "the used list keeps the order of handing out";
    Free(a), Free(b), Free(low);
    EXPECT_EQ(FreeBlocks(), (std::vector<HeapBlock>{{kData, kEnd - kData - 16, 0}}));
    // A free block exactly as large as the request fits from the high end too; a word more does not.
    constexpr u32 kSmall = 0x02250000;
    Plant32(kRootReady, 0);
    const u32 h = Call(Ov2HeapCreate_routine, {kSmall, 56 + 16 + 16, 0}).r0;
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Call(Ov2HeapAllocCore_routine, {h, 20, static_cast<u32>(-4)}).r0, 0u);
    EXPECT_EQ(Call(Ov2HeapAllocCore_routine, {h, 16, static_cast<u32>(-4)}).r0, h + 56 + 16);
}

TEST_F(Ov2HeapTest, ReleaseMergesWithFreeNeighboursOnBothSides) {
    const u32 a = Core(32, 4), b = Core(32, 4), c = Core(32, 4), d = Core(32, 4);
    FreeWatched(a);
    FreeWatched(c);
    EXPECT_EQ(FreeBlocks(), (std::vector<HeapBlock>{{a - 16, 32, 0}, {c - 16, 32, 0}, {d + 32, kEnd - d - 48, 0}}));
    FreeWatched(b);
    EXPECT_EQ(FreeBlocks(), (std::vector<HeapBlock>{{a - 16, 32 * 3 + 32, 0}, {d + 32, kEnd - d - 48, 0}}));
    FreeWatched(d);
    EXPECT_EQ(FreeBlocks(), (std::vector<HeapBlock>{{kData, kEnd - kData - 16, 0}}));
    EXPECT_TRUE(UsedBlocks().empty());
}

TEST_F(Ov2HeapTest, FirstFitTakesTheLowestHoleBestFitTheSmallest) {
    const u32 a = Core(64, 4), k1 = Core(16, 4), b = Core(32, 4), k2 = Core(16, 4), c = Core(32, 4), k3 = Core(16, 4);
    Free(a), Free(b), Free(c);
    (void)k1, (void)k2, (void)k3;
    EXPECT_EQ(Core(24, 4), a) << "first fit";
    Free(a);
    Put16(heap + kHeapFeatures, 1);
    EXPECT_EQ(Core(24, 4), b) << "best fit: the lower of the two 32-byte holes";
    EXPECT_EQ(Core(64, 4), a) << "an exact fit";
}

TEST_F(Ov2HeapTest, NoRoomAnswersZero) {
    EXPECT_EQ(Core(kArenaBytes, 4), 0u);
    EXPECT_EQ(Core(kArenaBytes, -4), 0u);
    EXPECT_EQ(FreeBlocks().size(), 1u);
}

TEST_F(Ov2HeapTest, ClearingOptionZeroesPadHeaderAndData) {
    for (u32 options : {1u, 0u}) {
        SCOPED_TRACE(options);
        Plant32(kRootReady, 0);
        Fill(0x02250000, 0x200, 0xAB);
        const u32 h = Call(Ov2HeapCreate_routine, {0x02250000, 0x200, options}).r0;
        const u32 a = Call(Ov2HeapAllocCore_routine, {h, 40, 16}).r0;
        const u32 region = h + 56;
        if (options != 0) {
            for (u32 i = region; i < a - 16; i++) EXPECT_EQ(Peek8(i), 0u) << "pad";
        }
        for (u32 i = 0; i < 40; i++) EXPECT_EQ(Peek8(a + i), options != 0 ? 0u : 0xABu) << "data";
    }
}

TEST_F(Ov2HeapTest, HeapInsideAnotherIsItsChild) {
    const u32 inner = Core(0x400, 4);
    const u32 child = Call(Ov2HeapCreate_routine, {inner, 0x400, 0}).r0;
    EXPECT_EQ(child, inner);
    EXPECT_EQ(Peek32(kRootList + kListFirst), heap);
    EXPECT_EQ(Peek16(kRootList + kListCount), 1u);
    EXPECT_EQ(Peek32(heap + kHeapChildren + kListFirst), child);
    EXPECT_EQ(CallChanging(Ov2HeapParentList_routine, {child}, {}), heap + kHeapChildren);
    EXPECT_EQ(CallChanging(Ov2HeapParentList_routine, {0x02000000}, {}), kRootList) << "outside every heap";
    // The data range is [start, end): rows at both bounds.
    const u32 start = Peek32(child + kHeapDataStart), end = Peek32(child + kHeapDataEnd);
    const struct {
        u32 address, found;
    } finds[] = {{child + 0x100, child}, {start, child}, {start - 1, heap}, {end - 1, child}, {end, heap}, {kEnd, 0},
                 {kEnd - 1, heap},       {0x02000000, 0}};
    for (const auto& c : finds)
        EXPECT_EQ(CallChanging(Ov2HeapFindContaining_routine, {kRootList, c.address}, {}), c.found)
            << std::hex << c.address;
    // Out of its parent's child list (first, last and count), its own links cleared.
    CallChanging(Ov2HeapHeadRelease_routine, {child},
                 {At32(heap + kHeapChildren + kListFirst, 0), At32(heap + kHeapChildren + kListLast, 0),
                  At16(heap + kHeapChildren + kListCount, 0), At32(child + kHeapLink + kLinkPrev, 0),
                  At32(child + kHeapLink + kLinkNext, 0)});
    // A heap outside every other one joins the root list.
    const u32 other = Call(Ov2HeapCreate_routine, {0x02260000, 0x100, 0}).r0;
    EXPECT_EQ(Peek32(kRootList + kListLast), other);
}

TEST_F(Ov2HeapTest, PublicEntriesMaskOnlyTheVBlankWhileTheHeapChanges) {
    std::vector<u32> ieInside;
    MarkPassThrough(Ov2HeapAllocCore_routine.address);
    Ov2Double(Ov2HeapAllocCore_routine.address, [&](u32*) {
        ieInside.push_back(Ie());
        Ov2HeapAllocCore();
    });
    MarkPassThrough(Ov2HeapFreeCore_routine.address);
    Ov2Double(Ov2HeapFreeCore_routine.address, [&](u32*) {
        ieInside.push_back(Ie());
        Ov2HeapFreeCore();
    });
    Fill(kData + 16, 16, 0xEE);
    u32 a = 0;
    {
        // Only the bytes asked for are cleared, besides the heap's bookkeeping (the fill stores the
        // fifth with its neighbour, which it puts back).
        const std::vector<u32> earlier = HeapHeaders(heap);
        MemoryWatch watch = WatchMemory();
        a = Call(Ov2AllocZero_routine, {5, 4}).r0;
        watch.ExpectChanges(HeapBookkeeping(heap, earlier) +
                            std::vector{ZerosAt(kData + 16, 5), watch.Kept(kData + 16 + 5, 1)});
    }
    EXPECT_EQ(a, kData + 16);
    ExpectAllocation(a, 5, 4);
    EXPECT_EQ(Ie(), 0x3Fu);
    constexpr u32 kWord = 0x02101000;
    Plant32(kWord, a);
    MemoryWatch freeing = WatchMemory();
    Call(Ov2FreeAndClear_routine, {kWord});
    // The word cleared; the arena as the real free leaves it (its own tests check it).
    freeing.ExpectChanges(freeing.AsLeftWithin({{kArena, kEnd}}) + std::vector<ChangedBytes>{At32(kWord, 0)});
    EXPECT_EQ(Ie(), 0x3Fu);
    EXPECT_TRUE(UsedBlocks().empty());
    MemoryWatch none = WatchMemory();
    Call(Ov2FreeAndClear_routine, {kWord}); // a word of 0 frees nothing
    none.ExpectUnchanged();
    EXPECT_EQ(Ie(), 0x3Fu);
    EXPECT_EQ(ieInside, (std::vector<u32>{0x3E, 0x3E}));
    // From the high end, through the plain entry: the bookkeeping alone.
    const std::vector<u32> earlier = HeapHeaders(heap);
    MemoryWatch watch = WatchMemory();
    const u32 b = Call(Ov2Alloc_routine, {8, static_cast<u32>(-4)}).r0;
    watch.ExpectChanges(HeapBookkeeping(heap, earlier));
    ExpectAllocation(b, 8, -4);
    EXPECT_EQ(b, kEnd - 8);
    EXPECT_EQ(Ie(), 0x3Fu);
    // Each on the handle's heap with the size and alignment as given; the one block freed.
    ExpectCallsTo(Ov2HeapAllocCore_routine, {{heap, 5, 4}, {heap, 8, static_cast<u32>(-4)}});
    ExpectCallsTo(Ov2HeapFreeCore_routine, {{heap, a}});
}

TEST_F(Ov2HeapTest, AllocationTheHeapCannotMeetStopsTheSystem) {
    nds->arm9.R[13] = kStackTop;
    const auto out = CallOnGame(Ov2Alloc_routine.address, {kArenaBytes, 4}, {}, {}, 300);
    EXPECT_FALSE(out.returned);
    EXPECT_EQ(Ie() & 1, 0u) << "stopped with the V-blank still masked";
}

} // namespace
} // namespace heap_test
