#include <map>
#include <random>
#include <set>

#include "game/main/system/tests/checked_irq_test.h"
#include "game/tests/fixture/ipc_test.h"

namespace heap_test {
namespace {

using namespace fentest;

constexpr u32 kInfoTable = 0x02100000; // heap info block per arena id
constexpr u32 kArenaStart = 0x02200000;
constexpr u32 kArenaLo = 0x027FFDA0, kArenaHi = 0x027FFDC4;

class HeapTest : public systemtest::CheckedIrqTest {
protected:
    void SetUp() override {
        CheckedIrqTest::SetUp();
        for (u32 pool : {0x0207A8F0u, 0x0207A958u, 0x0207A988u, 0x0207AA30u, 0x0207AAC8u}) Wr(pool, kInfoTable);
    }
    // One arena of `count` heap slots, then one heap over [lo, end); gives the heap's start.
    u32 OneHeap(u32 end, u32 count = 1) {
        u32 start = 0;
        OnGame([&] {
            const u32 lo = Call(SysHeapArenaInit_routine.address, {0, kArenaStart, end, count});
            start = (lo + 31) & ~31u;
            EXPECT_EQ(Call(SysHeapCreate_routine.address, {0, lo, end}), 0u);
            Call(SysHeapSetCurrent_routine.address, {0, 0});
        });
        return start;
    }
    u32 Desc(u32 i) { return Rd(kArenaStart + 16) + 12 * i; }

    struct Block {
        u32 at, size;
        bool operator==(const Block&) const = default;
    };
    // A list read back from guest memory, its back links checked on the way.
    std::vector<Block> List(u32 head) {
        std::vector<Block> out;
        u32 prev = 0;
        for (u32 b = head; b && out.size() < 100000; b = Rd(b + 4)) {
            EXPECT_EQ(Rd(b), prev) << std::hex << "back link of " << b;
            out.push_back({b, Rd(b + 8)});
            prev = b;
        }
        return out;
    }
    // Every block inside the heap, aligned, on one list only; free blocks in
    // address order and never touching; all sizes add up to the heap.
    void CheckInvariants(u32 start, u32 end, u32 heap = 0) {
        const std::vector<Block> freeList = List(Rd(Desc(heap) + 4)), used = List(Rd(Desc(heap) + 8));
        std::map<u32, u32> all;
        for (size_t i = 0; i < freeList.size(); i++) {
            if (i) {
                EXPECT_LT(freeList[i - 1].at, freeList[i].at);
                EXPECT_NE(freeList[i - 1].at + freeList[i - 1].size, freeList[i].at) << "touching free blocks";
            }
            all[freeList[i].at] = freeList[i].size;
        }
        for (const Block& b : used) EXPECT_TRUE(all.emplace(b.at, b.size).second) << "on both lists";
        u32 at = start;
        for (auto [block, size] : all) {
            EXPECT_EQ(block, at) << "gap or overlap";
            EXPECT_EQ(block % 32, 0u);
            EXPECT_EQ(size % 32, 0u);
            at = block + size;
        }
        EXPECT_EQ(at, end);
    }
};

TEST_F(HeapTest, ArenaInitLaysOutTheInfoBlockAndFreeDescriptors) {
    struct Case {
        u32 start, end, count, low;
    } cases[] = {
        {kArenaStart, 0x02210000, 1, kArenaStart + 32},          // 20 + 12 bytes of bookkeeping
        {kArenaStart, 0x0221001F, 2, kArenaStart + 64},          // 44 rounds up to 64; end rounds down
        {kArenaStart + 4, 0x02210000, 0, kArenaStart + 32},      // no descriptors
        {kArenaStart, 0x02210000, 0xFFFFFFFF, kArenaStart + 32}, // a negative count: none either
    };
    for (const Case& c : cases) {
        const u32 descriptors = c.count < 0x80000000 ? c.count : 0; // a signed count
        // The info word of each arena id, the block and one word past its descriptors, all distinct.
        PlantDistinct(kInfoTable, 9 * 4, 1), PlantDistinct(c.start, 20 + 12 * descriptors + 4, 2);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SysHeapArenaInit_routine.address, {3, c.start, c.end, c.count}), c.low);
        std::vector<ChangedBytes> changes{At32(kInfoTable + 12, c.start),   At32(c.start + 0, 0xFFFFFFFF),
                                          At32(c.start + 4, c.count),       At32(c.start + 8, c.low),
                                          At32(c.start + 12, c.end & ~31u), At32(c.start + 16, c.start + 20)};
        for (u32 i = 0; i < descriptors; i++) {
            changes.push_back(At32(c.start + 20 + 12 * i, 0xFFFFFFFF));
            changes.push_back(ZerosAt(c.start + 24 + 12 * i, 8));
        }
        watch.ExpectChanges(changes);
    }
    EXPECT_EQ(irqDepth, 0);
    EXPECT_EQ(irqRestores, std::vector<u32>(4, 0x80)); // each restore hands back what its disable gave
}

TEST_F(HeapTest, CreateTakesFreeDescriptorsInOrderThenFails) {
    const u32 lo = Run(SysHeapArenaInit_routine.address, {0, kArenaStart, 0x02280000, 2});
    // The descriptors' lists hold other values, so the stores of 0 show.
    PlantDistinct(Desc(0) + 4, 8, 1), PlantDistinct(Desc(1) + 4, 8, 2);
    const u32 first = kArenaStart + 96; // (lo + 1) rounded up
    const u32 size0 = 0x02240000u - first;
    callLog.calls.clear(), irqRestores.clear();
    EXPECT_EQ(RunChanging(SysHeapCreate_routine.address, {0, lo + 1, 0x02240010},
                          {At32(Desc(0), size0), At32(Desc(0) + 4, first), ZerosAt(Desc(0) + 8, 4), ZerosAt(first, 8),
                           At32(first + 8, size0)}),
              0u);
    EXPECT_EQ(RunChanging(SysHeapCreate_routine.address, {0, 0x02240000, 0x02280000},
                          {At32(Desc(1), 0x40000), At32(Desc(1) + 4, 0x02240000), ZerosAt(Desc(1) + 8, 4),
                           ZerosAt(0x02240000, 8), At32(0x02240008, 0x40000)}),
              1u);
    // Both taken: the last descriptor seen, none free.
    EXPECT_EQ(RunChanging(SysHeapCreate_routine.address, {0, 0x02240000, 0x02280000}, {}), 0xFFFFFFFFu);
    EXPECT_EQ(RunChanging(SysHeapSetCurrent_routine.address, {0, 1}, {At32(kArenaStart, 1)}), 0xFFFFFFFFu);
    EXPECT_EQ(RunChanging(SysHeapSetCurrent_routine.address, {0, 0}, {ZerosAt(kArenaStart, 4)}), 1u);
    // Each restore gets what its own disable returned.
    ExpectCallsTo(SysIrqRestore_routine, {{0x80}, {0x80}, {0x80}, {0x80}, {0x80}});
    EXPECT_EQ(irqDepth, 0);

    // A descriptor of size 0 is taken (only a negative size is free).
    Wr(Desc(0), 0), Wr(Desc(1), 0xFFFFFFFF);
    EXPECT_EQ(Run(SysHeapCreate_routine.address, {0, 0x02240000, 0x02280000}), 1u);
}

TEST_F(HeapTest, AllocSplitsOrTakesTheWholeBlock) {
    // clang-format off
    struct Case {
        u32 heapSize, request, result, freeAt, freeSize;
    } cases[] = {
        {1024, 100, 32, 160, 864},     // need 160
        {1024, 0, 32, 32, 992},        // need 32: header only
        {1024, 32, 32, 64, 960},       // need 64
        {1024, 33, 32, 96, 928},       // need 96
        {1024, 1024 - 96, 32, 960, 64}, // remainder of exactly 64 splits
        {1024, 1024 - 64, 32, 0, 0},   // remainder 32: the whole block
        {1024, 1024 - 32, 32, 0, 0},   // exact fit
        {1024, 1024 - 31, 0, 0, 0},    // too large
    };
    // clang-format on
    for (const Case& c : cases) {
        Fresh();
        const u32 start = OneHeap(kArenaStart + 32 + c.heapSize);
        const u32 desc = Desc(0);
        MemoryWatch watch = WatchMemory();
        const u32 got = Run(SysHeapAlloc_routine.address, {0, 0xFFFFFFFF, c.request});
        EXPECT_EQ(got, c.result ? start + c.result : 0) << c.request;
        // The block pushed on the used list; a split leaves the rest, unlinked as the block was, in its place.
        std::vector<ChangedBytes> rows;
        if (c.result)
            rows = {At32(desc + 8, start), ZerosAt(start, 8), At32(desc + 4, c.freeAt ? start + c.freeAt : 0)};
        if (c.result && c.freeAt)
            rows = rows + std::vector<ChangedBytes>{At32(start + 8, c.freeAt), ZerosAt(start + c.freeAt, 8),
                                                    At32(start + c.freeAt + 8, c.freeSize)};
        watch.ExpectChanges(rows);
        // The descriptor's lists and the block headers are words: a new head in the same 64 KiB as the
        // old one shows its width no other way.
        watch.ExpectFieldWidths([&](u32 a) -> u32 {
            const bool header = a >= start && a < start + c.heapSize && (a - start) % 32 < 12;
            return header || (a >= desc && a < desc + 12) ? 4 : 0;
        });
        const u32 freeHead = Rd(Desc(0) + 4);
        EXPECT_EQ(freeHead, c.freeAt || !c.result ? (c.result ? start + c.freeAt : start) : 0) << c.request;
        if (c.result && c.freeAt) {
            EXPECT_EQ(Rd(freeHead + 8), c.freeSize);
            EXPECT_EQ(Rd(start + 8), c.freeAt);
        }
        if (c.result) {
            EXPECT_EQ(Rd(Desc(0) + 8), start);
            if (!c.freeAt) {
                EXPECT_EQ(Rd(start + 8), c.heapSize); // size kept
            }
        }
        CheckInvariants(start, start + c.heapSize);
        EXPECT_EQ(irqDepth, 0);
    }
}

// With two heaps, a negative index is the current one, any other the heap it names.
TEST_F(HeapTest, AllocAndFreeUseTheHeapTheyName) {
    constexpr u32 kMid = kArenaStart + 0x1000, kEnd = kArenaStart + 0x2000;
    u32 lo = 0;
    OnGame([&] {
        lo = Call(SysHeapArenaInit_routine.address, {0, kArenaStart, kEnd, 2});
        EXPECT_EQ(Call(SysHeapCreate_routine.address, {0, lo, kMid}), 0u);
        EXPECT_EQ(Call(SysHeapCreate_routine.address, {0, kMid, kEnd}), 1u);
        Call(SysHeapSetCurrent_routine.address, {0, 1});
    });
    const u32 start0 = (lo + 31) & ~31u;
    EXPECT_EQ(Run(SysHeapAlloc_routine.address, {0, 0xFFFFFFFF, 32}), kMid + 32);
    EXPECT_EQ(Run(SysHeapAlloc_routine.address, {0, 0, 32}), start0 + 32);
    EXPECT_EQ(List(Rd(Desc(1) + 8)), (std::vector<Block>{{kMid, 64}}));
    EXPECT_EQ(List(Rd(Desc(0) + 8)), (std::vector<Block>{{start0, 64}}));
    Run(SysHeapFree_routine.address, {0, 0xFFFFFFFF, kMid + 32});
    EXPECT_EQ(List(Rd(Desc(1) + 4)), (std::vector<Block>{{kMid, 0x1000}}));
    EXPECT_EQ(Rd(Desc(1) + 8), 0u);
    Run(SysHeapFree_routine.address, {0, 0, start0 + 32});
    EXPECT_EQ(List(Rd(Desc(0) + 4)), (std::vector<Block>{{start0, kMid - start0}}));
    CheckInvariants(start0, kMid, 0);
    CheckInvariants(kMid, kEnd, 1);
}

TEST_F(HeapTest, AllocWithoutAnInfoBlockGivesZero) {
    Wr(kInfoTable + 4, 0);
    EXPECT_EQ(RunChanging(SysHeapAlloc_routine.address, {1, 0xFFFFFFFF, 16}, {}), 0u);
    EXPECT_EQ(irqDepth, 0);
    ExpectCallsTo(SysIrqRestore_routine, {{0x80}});
    // Masked and unmasked, and nothing else called.
    ExpectCallList({{SysIrqDisable_routine.address, {}}, {SysIrqRestore_routine.address, {0x80}}});
}

TEST_F(HeapTest, FreeingNeighboursInAnyOrderMergesThemBack) {
    const u32 orders[][3] = {{1, 0, 2}, {0, 1, 2}, {2, 1, 0}, {2, 0, 1}};
    for (const auto& order : orders) {
        Fresh();
        const u32 start = OneHeap(kArenaStart + 32 + 96 * 3);
        OnGame([&] {
            u32 blocks[3];
            for (u32& b : blocks) b = Call(SysHeapAlloc_routine.address, {0, 0xFFFFFFFF, 64});
            EXPECT_EQ(blocks[2], start + 192 + 32);
            EXPECT_EQ(Rd(Desc(0) + 4), 0u);
            for (u32 i : order) {
                Call(SysHeapFree_routine.address, {0, 0xFFFFFFFF, blocks[i]});
                CheckInvariants(start, start + 288);
            }
        });
        EXPECT_EQ(List(Rd(Desc(0) + 4)), (std::vector<Block>{{start, 288}}));
        EXPECT_EQ(Rd(Desc(0) + 8), 0u);
    }
}

TEST_F(HeapTest, FreedBlockBelowTheHeadBecomesTheHead) {
    const u32 start = OneHeap(kArenaStart + 32 + 1024);
    OnGame([&] {
        const u32 a = Call(SysHeapAlloc_routine.address, {0, 0, 32});
        const u32 b = Call(SysHeapAlloc_routine.address, {0, 0, 32});
        const u32 c = Call(SysHeapAlloc_routine.address, {0, 0, 32});
        const u32 desc = Desc(0), rest = start + 192;
        {
            // Out of the used list c -> b -> a, into the free list in front of the rest (not touching it).
            MemoryWatch watch = WatchMemory();
            Call(SysHeapFree_routine.address, {0, 0, b});
            watch.ExpectChanges({At32(a - 32, c - 32), At32(c - 32 + 4, a - 32), At32(desc + 8, c - 32),
                                 ZerosAt(b - 32, 4), At32(b - 32 + 4, rest), At32(rest, b - 32),
                                 At32(desc + 4, b - 32)});
        }
        {
            // The used list's tail goes; a touches b and takes it over, linked to the rest.
            MemoryWatch watch = WatchMemory();
            Call(SysHeapFree_routine.address, {0, 0, a}); // touches b: one block at a
            watch.ExpectChanges({ZerosAt(c - 32 + 4, 4), At32(desc + 8, c - 32), ZerosAt(a - 32, 4),
                                 At32(a - 32 + 4, rest), At32(a - 32 + 8, 128), At32(b - 32, a - 32),
                                 At32(rest, a - 32), At32(desc + 4, a - 32)});
        }
        EXPECT_EQ(List(Rd(Desc(0) + 4)), (std::vector<Block>{{a - 32, 128}, {start + 192, 1024 - 192}}));
    });
    CheckInvariants(start, start + 1024);
    // The three allocations and two frees: each restore gets what its disable returned.
    ASSERT_GE(irqRestores.size(), 5u);
    for (size_t i = irqRestores.size() - 5; i < irqRestores.size(); i++) EXPECT_EQ(irqRestores[i], 0x80u) << i;
}

// A host model of the same first-fit policy gives every address the guest heap
// must hand out over long random sequences.
TEST_F(HeapTest, ListRoutinesLinkUnlinkAndMergeBlockHeaders) {
    // Block headers far apart, sizes past a halfword; every header byte distinct first, so a
    // link that is not stored, or stored narrow, shows.
    constexpr u32 kStep = 0x20000, kPrev = 0, kNext = 4, kSize = 8;
    const u32 f1 = 0x02210000, f2 = f1 + 2 * kStep, f3 = f1 + 4 * kStep, x = f1 + kStep;
    struct Header {
        u32 at, prev, next, size;
    };
    auto plant = [&](const std::vector<Header>& headers) {
        for (const Header& h : headers) {
            PlantDistinct(h.at, 32, h.at >> 16);
            Wr(h.at + kPrev, h.prev), Wr(h.at + kNext, h.next), Wr(h.at + kSize, h.size);
        }
    };
    struct Case {
        const char* what;
        u32 routine;
        std::vector<Header> headers;
        u32 head, block, result;
        std::vector<ChangedBytes> rows;
    };
    const u32 push = SysHeapListPush_routine.address, remove = SysHeapListRemove_routine.address,
              merge = SysHeapListInsertMerge_routine.address;
    const Case cases[] = {
        {"push",
         push,
         {{f1, 0, f2, 0x10040}, {x, 0x5A5A5A5A, 0x5A5A5A5A, 0x10040}},
         f1,
         x,
         x,
         {At32(x + kNext, f1), At32(x + kPrev, 0), At32(f1 + kPrev, x)}},
        {"push onto none",
         push,
         {{x, 0x5A5A5A5A, 0x5A5A5A5A, 0x10040}},
         0,
         x,
         x,
         {At32(x + kNext, 0), At32(x + kPrev, 0)}},
        {"remove between",
         remove,
         {{f1, 0, x, 0x100}, {x, f1, f2, 0x100}, {f2, x, 0, 0x100}},
         f1,
         x,
         f1,
         {At32(f2 + kPrev, f1), At32(f1 + kNext, f2)}},
        {"remove the head", remove, {{x, 0, f2, 0x100}, {f2, x, 0, 0x100}}, x, x, f2, {At32(f2 + kPrev, 0)}},
        {"remove the tail", remove, {{f1, 0, x, 0x100}, {x, f1, 0, 0x100}}, f1, x, f1, {At32(f1 + kNext, 0)}},
        {"remove the only", remove, {{x, 0, 0, 0x100}}, x, x, 0, {}},
        // Insertion by address; touching neighbours merge, the lower one keeping its place.
        {"insert apart",
         merge,
         {{f1, 0, f2, 0x10040}, {f2, f1, f3, 0x10040}, {x, 1, 2, 0x10040}},
         f1,
         x,
         f1,
         {At32(x + kPrev, f1), At32(x + kNext, f2), At32(f2 + kPrev, x), At32(f1 + kNext, x)}},
        {"insert touching the next",
         merge,
         {{f1, 0, f2, 0x10040}, {f2, f1, f3, 0x10040}, {f3, f2, 0, 0x40}, {x, 1, 2, kStep}},
         f1,
         x,
         f1,
         {At32(x + kPrev, f1), At32(x + kNext, f3), At32(f2 + kPrev, x), At32(x + kSize, kStep + 0x10040),
          At32(f3 + kPrev, x), At32(f1 + kNext, x)}},
        {"insert touching both",
         merge,
         {{f1, 0, f2, kStep}, {f2, f1, f3, 0x10040}, {f3, f2, 0, 0x40}, {x, 1, 2, kStep}},
         f1,
         x,
         f1,
         {At32(x + kPrev, f1), At32(x + kNext, f3), At32(f2 + kPrev, x), At32(x + kSize, kStep + 0x10040),
          At32(f3 + kPrev, f1), At32(f1 + kNext, f3), At32(f1 + kSize, 2 * kStep + 0x10040)}},
        {"insert touching the previous, at the end",
         merge,
         {{f1, 0, 0, kStep}, {x, 1, 2, 0x10040}},
         f1,
         x,
         f1,
         {At32(x + kPrev, f1), At32(x + kNext, 0), At32(f1 + kNext, 0), At32(f1 + kSize, kStep + 0x10040)}},
        {"insert below the head",
         merge,
         {{x, 0, f3, 0x10040}, {f3, x, 0, 0x40}, {f1, 1, 2, 0x40}},
         x,
         f1,
         f1,
         {At32(f1 + kPrev, 0), At32(f1 + kNext, x), At32(x + kPrev, f1)}},
        {"insert into none", merge, {{x, 1, 2, 0x40}}, 0, x, x, {At32(x + kPrev, 0), At32(x + kNext, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant(c.headers);
        EXPECT_EQ(RunChanging(c.routine, {c.head, c.block}, c.rows), c.result);
    }
}

TEST_F(HeapTest, RandomSequencesKeepTheInvariantsAndMatchAFirstFitModel) {
    const u32 size = 0x28000; // past 64 KiB: sizes and addresses are whole words
    const u32 start = OneHeap(kArenaStart + 32 + size);
    std::map<u32, u32> modelFree{{start, size}}; // address -> size
    std::map<u32, u32> modelUsed;
    std::mt19937 rng(1234);
    OnGame([&] {
        for (int step = 0; step < 3000; step++) {
            if (modelUsed.empty() || rng() % 100 < 55) {
                const u32 request = rng() % 16 == 0  ? 0x10000 + rng() % 0x4000
                                    : rng() % 4 == 0 ? rng() % 2048
                                                     : rng() % 200;
                const u32 need = (request + 63) & ~31u;
                u32 expect = 0;
                for (auto it = modelFree.begin(); it != modelFree.end(); ++it) {
                    if (it->second < need) continue;
                    const u32 at = it->first, have = it->second;
                    modelFree.erase(it);
                    if (have - need >= 64) {
                        modelFree[at + need] = have - need;
                        modelUsed[at] = need;
                    } else {
                        modelUsed[at] = have;
                    }
                    expect = at + 32;
                    break;
                }
                ASSERT_EQ(Call(SysHeapAlloc_routine.address, {0, 0xFFFFFFFF, request}), expect) << step;
            } else {
                auto it = modelUsed.begin();
                std::advance(it, rng() % modelUsed.size());
                const u32 at = it->first;
                u32 len = it->second;
                modelUsed.erase(it);
                u32 lo = at;
                auto next = modelFree.lower_bound(at);
                if (next != modelFree.end() && next->first == at + len) len += next->second, modelFree.erase(next);
                auto prev = modelFree.lower_bound(at);
                if (prev != modelFree.begin() && std::prev(prev)->first + std::prev(prev)->second == at) {
                    --prev;
                    lo = prev->first, len += prev->second;
                }
                modelFree[lo] = len;
                Call(SysHeapFree_routine.address, {0, 0xFFFFFFFF, at + 32});
            }
            if (step % 100 == 0) CheckInvariants(start, start + size);
        }
    });
    CheckInvariants(start, start + size);
    std::vector<Block> expectFree;
    for (auto [at, len] : modelFree) expectFree.push_back({at, len});
    EXPECT_EQ(List(Rd(Desc(0) + 4)), expectFree);
    EXPECT_EQ(List(Rd(Desc(0) + 8)).size(), modelUsed.size());
    EXPECT_EQ(irqDepth, 0);
}

// Pool words of the default bounds.
class ArenaTest : public IpcTest {
protected:
    void SetUp() override {
        IpcTest::SetUp();
        Fake(SysConfigWordGet_routine.address, [this](u32* r) { r[0] = configWord; });
        Fake(SysProtectionRegion1Set_routine.address, [](u32*) {});
        Fake(SysProtectionRegion2Set_routine.address, [](u32*) {});
        Wr(0x0207A610, 0x023E0000), Wr(0x0207A6BC, 0x020C0000);
        Wr(0x0207A6C4, 0x02400000), Wr(0x0207A6C8, 0x01FF8800), Wr(0x0207A6CC, 0x027E0000);
        Wr(0x0207A628, 0x02800000), Wr(0x0207A62C, 0x02900000);
        Wr(0x0207A6D0, 0x02780000), Wr(0x0207A6D4, 0x02880000);
        for (u32 pool : {0x0207A614u, 0x0207A6C0u, 0x0207A518u}) Wr(pool, kExpansionWord - 4);
        Wr(0x0207A618, 0x027E0000), Wr(0x0207A620, 0x400), Wr(0x0207A624, 0x027E0080);
        Wr(0x0207A51C, 0x1111), Wr(0x0207A520, 0x2222);
        Wr(0x0207A4B4, kGuard);
    }
    void SetExpansion(bool fitted, u32 config) {
        Wr(kExpansionWord, fitted ? 0x12345 : 0);
        configWord = config;
    }
    static constexpr u32 kExpansionWord = 0x02110000, kGuard = 0x02110010;
    u32 configWord = 0;
};

TEST_F(ArenaTest, DefaultBoundsPerId) {
    // clang-format off
    struct Case {
        u32 id;
        bool fitted;
        u32 config, hi, lo;
    } cases[] = {
        {0, false, 0, 0x023E0000, 0x020C0000}, {1, true, 0, 0, 0},
        {2, true, 0, 0x02700000, 0x02400000},  {2, true, 2, 0x02700000, 0x02400000},
        {2, true, 1, 0, 0},                    {2, true, 5, 0, 0}, // low two bits 1: switched off
        {2, false, 0, 0, 0},                   {3, false, 0, 0x02000000, 0x01FF8800},
        {5, false, 0, 0x02800000, 0x02780000}, {6, false, 0, 0x02900000, 0x02880000},
        {7, true, 0, 0, 0},                    {0xFFFFFFFF, true, 0, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.config);
        SetExpansion(c.fitted, c.config);
        callLog.calls.clear();
        EXPECT_EQ(RunChanging(SysArenaHiDefault_routine.address, {c.id}, {}), c.hi);
        EXPECT_EQ(RunChanging(SysArenaLoDefault_routine.address, {c.id}, {}), c.lo);
        // The configuration word is asked for only with the extra memory fitted.
        const std::vector<ArgList> asked =
            c.id == 2 && c.fitted ? std::vector<ArgList>{{}, {}} : std::vector<ArgList>{};
        ExpectCallsTo(SysConfigWordGet_routine, asked);
    }
}

TEST_F(ArenaTest, DataTcmHighBoundFollowsTheSystemStackSize) {
    struct Case {
        u32 base, sysStack, lowest, hi;
    } cases[] = {
        {0x027E0000, 0x800, 0x027E0080, 0x027E0000 + 0x3F80 - 0x400 - 0x800},
        {0x027E0000, static_cast<u32>(-0x1000), 0x027E0080, 0x027E1080},
        {0x027E0000, 0, 0x027E0080, 0x027E0080},
        {0x027E0000, 0, 0x027D0000, 0x027E0000}, // lowest below the base: the base
    };
    for (const Case& c : cases) {
        Wr(0x0207A618, c.base), Wr(0x0207A61C, c.sysStack), Wr(0x0207A624, c.lowest);
        EXPECT_EQ(RunChanging(SysArenaHiDefault_routine.address, {4}, {}), c.hi) << std::hex << c.sysStack;
    }
}

TEST_F(ArenaTest, GetAndSetReachTheSharedTables) {
    // The bounds are addresses, past a halfword.
    const auto hi = [](u32 id) { return 0x02301000 + id; };
    const auto lo = [](u32 id) { return 0x02202000 + id; };
    for (u32 id = 0; id < 9; id++) {
        SCOPED_TRACE(id);
        RunChanging(SysArenaHiSet_routine.address, {id, hi(id)}, {At32(kArenaHi + 4 * id, hi(id))});
        RunChanging(SysArenaLoSet_routine.address, {id, lo(id)}, {At32(kArenaLo + 4 * id, lo(id))});
    }
    MemoryWatch watch = WatchMemory();
    OnGame([&] {
        for (u32 id = 0; id < 9; id++) {
            EXPECT_EQ(Call(SysArenaHiGet_routine.address, {id}), hi(id));
            EXPECT_EQ(Call(SysArenaLoGet_routine.address, {id}), lo(id));
        }
    });
    watch.ExpectUnchanged();
}

TEST_F(ArenaTest, InitFillsTheDefaultsOnce) {
    SetExpansion(true, 0);
    Wr(0x0207A61C, 0x800);
    PlantZero(kGuard, 4); // not initialised yet
    for (u32 id = 0; id < 9; id++) Wr(kArenaHi + 4 * id, 0xEEEE0000 + id), Wr(kArenaLo + 4 * id, 0xDDDD0000 + id);
    const u32 hi[9] = {0x023E0000, 0xEEEE0001, 0,          0x02000000, 0x027E3380,
                       0x02800000, 0x02900000, 0xEEEE0007, 0xEEEE0008};
    const u32 lo[9] = {0x020C0000, 0xDDDD0001, 0,          0x01FF8800, 0x027E0000,
                       0x02780000, 0x02880000, 0xDDDD0007, 0xDDDD0008};
    // Ids 1, 7 and 8 are left as they were; the guard is set.
    std::vector<ChangedBytes> rows{At32(kGuard, 1)};
    for (u32 id : {0u, 2u, 3u, 4u, 5u, 6u})
        rows.push_back(At32(kArenaHi + 4 * id, hi[id])), rows.push_back(At32(kArenaLo + 4 * id, lo[id]));
    {
        MemoryWatch watch = WatchMemory();
        Run(SysArenaInit_routine.address, {});
        watch.ExpectChanges(rows);
        // The guard and both bound tables are words: a 1 over the planted zero shows its width no other way.
        watch.ExpectFieldWidths(
            [](u32 a) -> u32 { return a == kGuard || (a >= kArenaLo && a < kArenaHi + 36) ? 4 : 0; });
    }
    ExpectCallsTo(SysConfigWordGet_routine, {}); // arena 2 is cleared, never asked for
    Wr(kArenaHi, 0x5555);
    RunChanging(SysArenaInit_routine.address, {}, {});
    Wr(kGuard, 0x01000000); // a whole word: only its top byte set is set up too
    RunChanging(SysArenaInit_routine.address, {}, {});
}

TEST_F(ArenaTest, ExInitSetsArenaTwoOrProtectsTheMissingMemory) {
    struct Case {
        bool fitted;
        u32 config;
        u32 hi, lo;
        bool protects;
    } cases[] = {{true, 0, 0x02700000, 0x02400000, false},
                 {true, 1, 0, 0, true},
                 {true, 5, 0, 0, true}, // the low two bits alone are the switch
                 {false, 0, 0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fitted << " " << c.config);
        SetExpansion(c.fitted, c.config);
        callLog.calls.clear();
        PlantDistinct(kArenaHi + 8, 4, 1), PlantDistinct(kArenaLo + 8, 4, 2);
        RunChanging(SysArenaExInit_routine.address, {}, {At32(kArenaHi + 8, c.hi), At32(kArenaLo + 8, c.lo)});
        // Each region set is given its pool word (region value), region 1 first; the configuration
        // word asked for by both defaults and the switch, with the extra memory fitted only.
        const std::vector<CallRow> protects{{SysProtectionRegion1Set_routine.address, {0x1111}},
                                            {SysProtectionRegion2Set_routine.address, {0x2222}}};
        ExpectCallsAmong({SysProtectionRegion1Set_routine.address, SysProtectionRegion2Set_routine.address},
                         c.protects ? protects : std::vector<CallRow>{});
        ExpectCallsTo(SysConfigWordGet_routine, std::vector<ArgList>(c.fitted ? 3 : 0, ArgList{}));
    }
}

} // namespace
} // namespace heap_test
