// Overlay 0's counted start-up and release and its work-area heap: the
// counting, the heap laid out in the work area, first-fit units with splits,
// and merging on release, checked against a walk of the block headers.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/driver/tests/irq_paired.h"
#include "game/tests/fixture/wireless_driver.h"

namespace ov0_startup_test {
namespace {
using namespace ov00test;

constexpr u32 kOvlState = 0x02170200, kPairRecord = 0x02170300, kParams = 0x02170400;
constexpr u32 kTemp = 0x02200004, kWork = 0x02210010; // as the game heap hands them out: not aligned
constexpr u32 kArena = 0x3FFE0;

class Ov0StartUpTest : public IrqPairedDriverTest {
protected:
    void SetUp() override {
        IrqPairedDriverTest::SetUp();
        for (u32 pool : {0x022BCB9Cu, 0x022BCC2Cu, 0x022BDF18u, 0x022BE004u}) Wr(pool, kOvlState);
        Wr(0x022BCBA0, kArena);
        Wr(0x022BCBA4, 0xA4A4), Wr(0x022BCBA8, 0xA8A8);
        Wr(0x022E03EC, kPairRecord);
        Fill(kOvlState, 40, 0);
        // The game heap (its own fixture is not set up here) and the glue's start-up.
        Fake(MemAlloc_routine.address, [this](u32* r) {
            EXPECT_EQ(r[1], 8u) << "overlay 0 allocates kind 8";
            allocs.push_back(r[0]);
            r[0] = r[0] == 0x720 ? kTemp : kWork;
        });
        Fake(MemFree_routine.address, [this](u32* r) { frees.push_back(r[0]); });
        Fake(Ovl0GlueStart_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], (kTemp + 31) & ~31u);
            r[0] = glueCode;
        });
    }
    u32 HeapStart() { return Rd(kOvlState + 32); }
    // The heap's block headers (used, units, previous units), its in-use and peak counts and the start
    // count are words: counts this small show their width in the stores only.
    void ExpectHeapWidths(fentest::MemoryWatch& watch) {
        const u32 h = HeapStart();
        watch.ExpectFieldWidths([h](u32 a) -> u32 {
            if (a == kOvlState + 4 || a == kOvlState + 8 || a == kOvlState + 20) return 4;
            if (a >= h && a < h + kArena && (a - h) % 32 < 12 && (a - h) % 4 == 0) return 4;
            return 0;
        });
    }
    u32 Alloc(u32 size) { return Run(Ovl0HeapAlloc_routine.address, {0x1234, size}); }
    void Free(u32 block) { Run(Ovl0HeapFree_routine.address, {0x1234, block}); }
    struct Block {
        u32 used, units;
        s32 prev;
        bool operator==(const Block&) const = default;
    };
    // Walks the headers from the heap start, checking each previous-size link.
    std::vector<Block> Blocks() {
        std::vector<Block> out;
        s32 prev = -1;
        for (u32 h = HeapStart(); h < Rd(kOvlState + 24); h += 32 * (Rd(h + 4) + 1)) {
            out.push_back({Rd(h), Rd(h + 4), static_cast<s32>(Rd(h + 8))});
            EXPECT_EQ(static_cast<s32>(Rd(h + 8)), prev) << std::hex << h;
            prev = static_cast<s32>(Rd(h + 4));
        }
        return out;
    }
    std::vector<u32> allocs, frees;
    u32 glueCode = 1;
};

TEST_F(Ov0StartUpTest, FirstStartLaysOutTheHeapAndLaterStartsOnlyCount) {
    // Stale bytes in every field the start sets, the count 0 and the peak kept.
    PlantDistinct(kOvlState, 40, 0x61);
    Wr(kOvlState + 8, 0);
    PlantDistinct(kPairRecord, 8, 0x62);
    const u32 h0 = (kWork + 31) & ~31u, units0 = (kArena - (h0 - kWork)) >> 5;
    PlantDistinct(h0, 12, 0x63);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(Ovl0StartUp_routine.address, {kParams}), 1u);
        watch.ExpectChangesWithin(
            {{kOvlState, kOvlState + 40}, {kPairRecord, kPairRecord + 8}, {h0, h0 + 12}},
            {fentest::At32(kOvlState + 16, kWork), fentest::At32(kOvlState + 32, h0), fentest::At32(h0, 0),
             fentest::At32(h0 + 4, units0), fentest::At32(h0 + 8, 0xFFFFFFFF),
             fentest::At32(kOvlState + 24, h0 + 32 * units0 + 32), fentest::At32(kOvlState + 20, 0),
             fentest::At32(kPairRecord, 0xA8A8), fentest::At32(kPairRecord + 4, 0xA4A4),
             fentest::At32(kOvlState + 12, kParams), fentest::At32(kOvlState + 8, 1)});
        ExpectHeapWidths(watch);
    }
    EXPECT_EQ(allocs, (std::vector<u32>{0x720, 0x40000}));
    EXPECT_EQ(frees, (std::vector<u32>{kTemp}));
    // The glue's buffer is the temporary block aligned; each block of the work-heap kind.
    ExpectCallsTo(MemAlloc_routine, {{0x720, 8}, {0x40000, 8}}); // (size, kind)
    ExpectCallsTo(Ovl0GlueStart_routine, {{(kTemp + 31) & ~31u}});
    ExpectCallsTo(MemFree_routine, {{kTemp}});
    EXPECT_EQ(Rd(kOvlState + 16), kWork);
    const u32 h = (kWork + 31) & ~31u;
    EXPECT_EQ(HeapStart(), h);
    const u32 units = (kArena - (h - kWork)) >> 5;
    EXPECT_EQ(Blocks(), (std::vector<Block>{{0, units, -1}}));
    EXPECT_EQ(Rd(kOvlState + 24), h + 32 * units + 32);
    EXPECT_EQ(Rd(kPairRecord), 0xA8A8u);
    EXPECT_EQ(Rd(kPairRecord + 4), 0xA4A4u);
    EXPECT_EQ(Rd(kOvlState + 12), kParams);
    EXPECT_EQ(Rd(kOvlState + 8), 1u);
    // A second start counts only; one release keeps the area, the next frees it.
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(Ovl0StartUp_routine.address, {kParams + 0x100}), 0u);
        watch.ExpectChanges({fentest::At32(kOvlState + 8, 2)});
        ExpectHeapWidths(watch);
    }
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(Ovl0ReleaseBlocks_routine.address, {0});
        watch.ExpectChanges({fentest::At32(kOvlState + 8, 1)});
        ExpectHeapWidths(watch);
    }
    EXPECT_EQ(frees.size(), 1u);
    Run(Ovl0ReleaseBlocks_routine.address, {0});
    EXPECT_EQ(frees, (std::vector<u32>{kTemp, kWork}));
    ExpectCallsTo(MemFree_routine, {{kTemp}, {kWork}});
    EXPECT_EQ(Rd(kOvlState + 16), 0u);
    EXPECT_EQ(HeapStart(), 0u);
    EXPECT_EQ(Rd(kOvlState + 24), 0u);
    // At 0, or below it: nothing.
    for (u32 count : {0u, 0xFFFFFFFFu}) {
        Wr(kOvlState + 8, count);
        fentest::MemoryWatch watch = WatchMemory();
        Run(Ovl0ReleaseBlocks_routine.address, {0});
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(frees.size(), 2u);
    // The count is a whole word: a later start counts past a halfword (its low
    // half 0 or about to carry), a release takes one off it, a forced one clears it.
    allocs.clear(), frees.clear();
    const struct {
        u32 routine, argument, before, after;
    } counts[] = {
        {Ovl0StartUp_routine.address, kParams + 0x200, 0x00010000, 0x00010001},
        {Ovl0StartUp_routine.address, kParams + 0x200, 0x0001FFFF, 0x00020000},
        {Ovl0ReleaseBlocks_routine.address, 0, 0x00010000, 0x0000FFFF},
        {Ovl0ReleaseBlocks_routine.address, 0, 0x00020001, 0x00020000},
        {Ovl0ReleaseBlocks_routine.address, 1, 0x00010002, 0},
    };
    for (const auto& c : counts) {
        SCOPED_TRACE(c.before);
        Wr(kOvlState + 8, c.before);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Run(c.routine, {c.argument});
        if (c.routine == Ovl0StartUp_routine.address) {
            EXPECT_EQ(result, 0u) << "a later start";
        }
        watch.ExpectChanges({fentest::At32(kOvlState + 8, c.after)});
    }
    EXPECT_TRUE(allocs.empty());
    EXPECT_TRUE(frees.empty());
}

// The pair goes in swapped: r1 first, r0 after it; the words around it stay.
TEST_F(Ov0StartUpTest, WordPairStoresItsArgumentsSwapped) {
    PlantDistinct(kPairRecord - 4, 16, 0x27);
    fentest::MemoryWatch watch = WatchMemory();
    Run(Ovl0StoreWordPair_routine.address, {0x81234567, 0x0000FFFE});
    watch.ExpectStores({{kPairRecord, 4, 0x0000FFFE}, {kPairRecord + 4, 4, 0x81234567}});
    watch.ExpectChanges({fentest::At32(kPairRecord, 0x0000FFFE), fentest::At32(kPairRecord + 4, 0x81234567)});
}

TEST_F(Ov0StartUpTest, GlueCodesAndForcedRelease) {
    struct Case {
        u32 code, result;
    } cases[] = {{0, 0}, {3, 3}, {7, 4}, {0xFFFFFFFF, 4}};
    for (const Case& c : cases) {
        glueCode = c.code;
        EXPECT_EQ(Run(Ovl0StartUp_routine.address, {kParams}), c.result) << c.code;
        Run(Ovl0ReleaseBlocks_routine.address, {1});
        EXPECT_EQ(Rd(kOvlState + 8), 0u);
        EXPECT_EQ(Rd(kOvlState + 16), 0u);
    }
    frees.clear();
    Run(Ovl0ReleaseBlocks_routine.address, {1}); // nothing held: only the count
    EXPECT_TRUE(frees.empty());
    // A work area on a 64 KiB boundary is held all the same.
    glueCode = 0;
    Run(Ovl0StartUp_routine.address, {kParams});
    Wr(kOvlState + 16, 0x02220000);
    frees.clear();
    Run(Ovl0ReleaseBlocks_routine.address, {1});
    EXPECT_EQ(frees, (std::vector<u32>{0x02220000}));
}

TEST_F(Ov0StartUpTest, HeapUnitsSplitsAndMerges) {
    ASSERT_EQ(Run(Ovl0StartUp_routine.address, {kParams}), 1u);
    const u32 h = HeapStart(), total = Rd(h + 4);
    {
        // Nothing for nothing; the first unit splits the free block: its header, the rest's header
        // behind the unit, the statistics.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Alloc(0), 0u);
        EXPECT_EQ(Alloc(1), h + 32);
        watch.ExpectChanges({fentest::At32(h, 1), fentest::At32(h + 4, 1), fentest::At32(h + 64, 0),
                             fentest::At32(h + 64 + 4, total - 2), fentest::At32(h + 64 + 8, 1),
                             fentest::At32(kOvlState + 20, 2), fentest::At32(kOvlState + 4, 2)});
        ExpectHeapWidths(watch);
    }
    {
        // The release merges the rest back: the one header, the count; the peak stays.
        fentest::MemoryWatch watch = WatchMemory();
        Free(h + 32);
        watch.ExpectChanges({fentest::At32(h, 0), fentest::At32(h + 4, total), fentest::At32(kOvlState + 20, 0)});
        ExpectHeapWidths(watch);
    }
    const u32 a = Alloc(1), b = Alloc(32), c = Alloc(33);
    EXPECT_EQ(a, h + 32);
    EXPECT_EQ(b, a + 64);
    EXPECT_EQ(c, b + 64);
    EXPECT_EQ(Blocks(), (std::vector<Block>{{1, 1, -1}, {1, 1, 1}, {1, 2, 1}, {0, total - 7, 2}}));
    EXPECT_EQ(Rd(kOvlState + 20), 7u);
    EXPECT_EQ(Rd(kOvlState + 4), 7u);
    Free(a);
    {
        // Merged into the free block before it: that header grows, the next one's previous size follows.
        fentest::MemoryWatch watch = WatchMemory();
        Free(b);
        watch.ExpectChanges({fentest::At32(b - 32, 0), fentest::At32(a - 32 + 4, 3), fentest::At32(c - 32 + 8, 3),
                             fentest::At32(kOvlState + 20, 3)});
        ExpectHeapWidths(watch);
    }
    EXPECT_EQ(Blocks(), (std::vector<Block>{{0, 3, -1}, {1, 2, 3}, {0, total - 7, 2}}));
    Free(c);
    EXPECT_EQ(Blocks(), (std::vector<Block>{{0, total, -1}}));
    EXPECT_EQ(Rd(kOvlState + 20), 0u);
    EXPECT_EQ(Rd(kOvlState + 4), 7u) << "the peak stays";
    // Merged with the free block after it while a used one follows.
    const u32 a2 = Alloc(1), b2 = Alloc(1), c2 = Alloc(1);
    Free(b2);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Free(a2);
        watch.ExpectChanges({fentest::At32(a2 - 32, 0), fentest::At32(a2 - 32 + 4, 3), fentest::At32(c2 - 32 + 8, 3),
                             fentest::At32(kOvlState + 20, 2)});
        ExpectHeapWidths(watch);
    }
    EXPECT_EQ(Blocks(), (std::vector<Block>{{0, 3, -1}, {1, 1, 3}, {0, total - 6, 1}}));
    {
        // A split with a used block behind the rest: that block's previous size follows the rest's.
        PlantDistinct(a2 + 32, 12, 0x5C); // stale header bytes where the rest's header goes
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Alloc(1), a2);
        watch.ExpectChanges({fentest::At32(a2 - 32, 1), fentest::At32(a2 - 32 + 4, 1), fentest::At32(a2 + 32, 0),
                             fentest::At32(a2 + 32 + 4, 1), fentest::At32(a2 + 32 + 8, 1),
                             fentest::At32(c2 - 32 + 8, 1), fentest::At32(kOvlState + 20, 4)});
        ExpectHeapWidths(watch);
    }
    EXPECT_EQ(Blocks(), (std::vector<Block>{{1, 1, -1}, {0, 1, 1}, {1, 1, 1}, {0, total - 6, 1}}));
    Free(a2);
    EXPECT_EQ(Blocks(), (std::vector<Block>{{0, 3, -1}, {1, 1, 3}, {0, total - 6, 1}}));
    Free(c2);
    EXPECT_EQ(Blocks(), (std::vector<Block>{{0, total, -1}}));
    // The whole block exactly: no split; too much: 0 and no statistics.
    EXPECT_EQ(Alloc(32 * total), h + 32);
    EXPECT_EQ(Blocks(), (std::vector<Block>{{1, total, -1}}));
    EXPECT_EQ(Alloc(1), 0u);
    EXPECT_EQ(Rd(kOvlState + 20), total + 1);
    Free(h + 32);
    // A null block: no interrupt lock, no header read below the null, nothing changed.
    fentest::callLog.calls.clear();
    RunChanging(Ovl0HeapFree_routine.address, {0x1234, 0}, {});
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "a null free calls nothing";
    EXPECT_EQ(Blocks(), (std::vector<Block>{{0, total, -1}}));
    EXPECT_EQ(irqDepth, 0);
}

} // namespace
} // namespace ov0_startup_test
