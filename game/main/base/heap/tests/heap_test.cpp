// The heap against a host model of the entry array: start-up, set-up, the
// top-down search, splitting, in-place heaps and their removal, the block
// lookup and the heap-mutex sync.
#include <random>
#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace heap_test {
namespace {

using namespace fentest;

constexpr u32 kHeap = 0x02100000, kEntries = 0x02100100, kData = 0x02110000, kRegion = 0x02100080;
constexpr u32 kTableCount = 0x02100040, kTable = 0x02100044, kBound = 0x7FFFFFFF;
constexpr u32 kLocations = 0x02100A00, kFullFormat = 0x02100B00;

struct Entry {
    u32 cls, flags, tag, start;
    s32 size;
    u32 requested;
    bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Entry& e) {
    return o << "{" << e.cls << "," << e.flags << "," << e.tag << "," << std::hex << e.start << std::dec << ","
             << e.size << "," << e.requested << "}";
}

struct Diagnostic {
    u32 location0, location1, format, count, capacity;
    bool entriesUntouched;
};
std::vector<Diagnostic> diagnostics;
std::vector<u8> entriesAtDiagnostic;

void DiagnosticDouble() {
    const u32* r = recomp.regs;
    diagnostics.push_back({RecompRead32(r[0]), RecompRead32(r[0] + 4), r[1], r[2], r[3], false});
    fen::ReturnToLr();
}

// The class rule, written out independently.
u32 ClassOf(u32 flags) {
    if (flags == 0) return 0;
    if (flags & 8) return 4;
    const u32 low = flags & 7;
    return low == 7 ? 1 : low == 1 ? 2 : low == 3 ? 3 : 5;
}

class GameHeapTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        diagnostics.clear();
        Plant32(0x02000F3C, kTableCount);
        Plant32(0x02000F40, kTable);
        Plant32(0x0200106C, kBound);
        Plant32(0x02001168, kLocations);
        Plant32(0x0200116C, kFullFormat);
        Plant32(kLocations + 24, 0xAAAA);
        Plant32(kLocations + 28, 0xBBBB);
        Plant32(kTableCount, 0);
        Double(DiagnosticFormat_routine.address, DiagnosticDouble);
    }
    void Init(u32 size, u32 capacity) {
        Plant32(kRegion, kData);
        Plant32(kRegion + 4, size);
        Call(HeapInit_routine, {kHeap, kRegion, kEntries, capacity});
    }
    std::vector<Entry> Entries(u32 heap = kHeap) {
        std::vector<Entry> out;
        const u32 base = Peek32(heap + 8);
        for (u32 i = 0; i < Peek32(heap + 12); i++) {
            const u32 e = base + 24 * i;
            out.push_back({Peek32(e), Peek32(e + 4), Peek32(e + 8), Peek32(e + 12), static_cast<s32>(Peek32(e + 16)),
                           Peek32(e + 20)});
        }
        return out;
    }
    void Plant(const std::vector<Entry>& entries, u32 capacity = 16) {
        for (u32 i = 0; i < entries.size(); i++) {
            const Entry& e = entries[i];
            const u32 a = kEntries + 24 * i;
            for (u32 w : {0u, 4u, 8u, 12u, 16u, 20u})
                Plant32(a + w, w == 0    ? e.cls
                               : w == 4  ? e.flags
                               : w == 8  ? e.tag
                               : w == 12 ? e.start
                               : w == 16 ? static_cast<u32>(e.size)
                                         : e.requested);
        }
        Plant32(kHeap + 8, kEntries);
        Plant32(kHeap + 12, static_cast<u32>(entries.size()));
        Plant32(kHeap + 16, capacity);
    }
    s32 Find(u32 flags, u32 size) {
        return static_cast<s32>(Call(HeapFindFreeTopDown_routine, {kHeap, flags, size}).r0);
    }
    u32 Take(u32 index, u32 flags, u32 size, u32 tag) {
        return Call(HeapTakeBlockTop_routine, {kHeap, index, flags, size}, {tag}).r0;
    }
};

TEST_F(GameHeapTest, InitRegistersTheHeapAsOneFreeBlock) {
    Plant32(kTableCount, 2);
    Init(0x1003, 8);
    EXPECT_EQ(Peek32(kTableCount), 3u);
    EXPECT_EQ(Peek32(kTable + 8), kHeap);
    const u32 want[] = {2, 0, kEntries, 1, 8, kData, 0x1000};
    for (u32 i = 0; i < 7; i++) EXPECT_EQ(Peek32(kHeap + 4 * i), want[i]) << "+" << 4 * i;
    EXPECT_EQ(Entries(), (std::vector<Entry>{{0, 0, 0, kData, 0x1000, 0}}));
}

TEST_F(GameHeapTest, InPlaceHeapLaysHeaderEntriesAndDataInItsRegion) {
    struct Case {
        u32 size, capacity;
    } cases[] = {{0x1000, 4}, {0x1002, 3}, {0x800, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        Plant32(kRegion, kData);
        Plant32(kRegion + 4, c.size);
        EXPECT_EQ(Call(HeapCreateInPlace_routine, {kRegion, c.capacity}).r0, kData);
        const u32 arrayBytes = (c.capacity * 24 + 3) & ~3u;
        EXPECT_EQ(Peek32(kData + 8), kData + 28);
        EXPECT_EQ(Peek32(kData + 20), kData + 28 + arrayBytes);
        EXPECT_EQ(Peek32(kData + 24), ((c.size - arrayBytes) & ~3u) - 28);
        EXPECT_EQ(Peek32(kData + 4), 0u);
        EXPECT_EQ(Peek32(kData + 16), c.capacity);
    }
}

TEST_F(GameHeapTest, BlockClassFollowsTheFlagBits) {
    for (u32 flags : {0u, 1u, 3u, 5u, 7u, 9u, 0xBu, 0xFu, 0x11u, 0x13u, 0x17u, 2u, 0x100u, 0xFFFFFFFFu})
        EXPECT_EQ(Call(HeapBlockClass_routine, {flags}).r0, ClassOf(flags)) << flags;
    EXPECT_EQ(ClassOf(1), 2u);
    EXPECT_EQ(ClassOf(9), 4u);
}

TEST_F(GameHeapTest, TopDownSearchPicksBestFitWithTiesHighOrFirstFitFromTheTop) {
    // free 64, used 32, free 64, free 128, used 16, free 100
    const std::vector<Entry> layout = {{0, 0, 0, kData, 64, 0},       {2, 1, 0, kData + 64, 32, 0},
                                       {0, 0, 0, kData + 96, 64, 0},  {0, 0, 0, kData + 160, 128, 0},
                                       {2, 1, 0, kData + 288, 16, 0}, {0, 0, 0, kData + 304, 100, 0}};
    Plant(layout);
    struct Case {
        u32 flags, size;
        s32 index;
    } cases[] = {
        {1, 60, 2}, {1, 64, 2}, {1, 65, 5},  {1, 101, 3},  {1, 129, -1},
        {1, 0, 2},  {5, 10, 5}, {5, 101, 3}, {5, 200, -1}, {1, 16, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Find(c.flags, c.size), c.index) << c.flags << " size " << c.size;
    // Sizes compare signed: a request with bit 31 set is negative and fits every free block.
    EXPECT_EQ(Find(1, 0x80000000u), 2);
}

TEST_F(GameHeapTest, TakeSplitsFromTheTopOrTakesAnExactFitWhole) {
    Plant({{0, 0, 0, kData, 0x100, 0}, {2, 1, 5, kData + 0x100, 0x40, 0x3C}, {0, 0, 0, kData + 0x140, 0x40, 0x77}});
    EXPECT_EQ(Take(0, 1, 1, 7), kEntries + 24);
    EXPECT_EQ(Entries(), (std::vector<Entry>{{0, 0, 0, kData, 0xFC, 0},
                                             {2, 1, 7, kData + 0xFC, 4, 1},
                                             {2, 1, 5, kData + 0x100, 0x40, 0x3C},
                                             {0, 0, 0, kData + 0x140, 0x40, 0x77}}));
    EXPECT_EQ(Take(3, 9, 0x3D, 0x21), kEntries + 72);
    EXPECT_EQ(Entries()[3], (Entry{4, 9, 0x21, kData + 0x140, 0x40, 0x77})) << "exact fit keeps +20";
    // Sizes compare signed: a request with bit 31 set is below the block, which is split.
    Plant({{0, 0, 0, kData, 0x100, 0}});
    EXPECT_EQ(Take(0, 1, 0x80000000u, 3), kEntries + 24);
    EXPECT_EQ(Entries().size(), 2u);
    EXPECT_TRUE(diagnostics.empty());
}

TEST_F(GameHeapTest, AFullEntryArrayIsReportedBeforeAnyEntryMoves) {
    Plant({{0, 0, 0, kData, 0x100, 0}, {2, 1, 0, kData + 0x100, 0x40, 0}}, 2);
    const std::vector<u8> before = Bytes(kEntries, 48);
    Double(DiagnosticFormat_routine.address, [] {
        diagnostics.push_back({RecompRead32(recomp.regs[0]), RecompRead32(recomp.regs[0] + 4), recomp.regs[1],
                               recomp.regs[2], recomp.regs[3], false});
        entriesAtDiagnostic.clear();
        for (u32 i = 0; i < 48; i++) entriesAtDiagnostic.push_back(static_cast<u8>(RecompRead8(kEntries + i)));
        fen::ReturnToLr();
    });
    Take(0, 1, 0x10, 0);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].location0, 0xAAAAu);
    EXPECT_EQ(diagnostics[0].location1, 0xBBBBu);
    EXPECT_EQ(diagnostics[0].format, kFullFormat);
    EXPECT_EQ(diagnostics[0].count, 2u);
    EXPECT_EQ(diagnostics[0].capacity, 2u);
    EXPECT_EQ(entriesAtDiagnostic, before);
    // An exact fit needs no new entry and is no error.
    diagnostics.clear();
    Plant({{0, 0, 0, kData, 0x100, 0}, {2, 1, 0, kData + 0x100, 0x40, 0}}, 2);
    Take(0, 1, 0x100, 0);
    EXPECT_TRUE(diagnostics.empty());
}

// Random top-down allocations against a host model of the same rules; the
// entries must tile the data area in address order after every step.
TEST_F(GameHeapTest, RandomTopDownAllocationsMatchAHostModel) {
    std::mt19937 rng(29);
    for (int round = 0; round < 4; round++) {
        const u32 size = 0x4000, capacity = 64;
        Plant32(kTableCount, 0);
        Init(size, capacity);
        std::vector<Entry> model = {{0, 0, 0, kData, static_cast<s32>(size), 0}};
        for (int step = 0; step < 40; step++) {
            const u32 request = rng() % 0x300;
            const u32 flags = (rng() % 2 ? 4u : 0u) | 1u | (rng() % 4 == 0 ? 8u : 0u);
            const u32 tag = rng() % 16;
            s32 best = -1;
            s32 bestSize = static_cast<s32>(kBound);
            for (s32 i = static_cast<s32>(model.size()) - 1; i >= 0; i--) {
                const Entry& e = model[static_cast<size_t>(i)];
                if ((e.flags & 1) || e.size < static_cast<s32>(request)) continue;
                if (flags & 4) {
                    best = i;
                    break;
                }
                if (e.size < bestSize) best = i, bestSize = e.size;
            }
            ASSERT_EQ(Find(flags, request), best) << "step " << step;
            if (best < 0) break;
            const s32 rounded = static_cast<s32>((request + 3) & ~3u);
            size_t at = static_cast<size_t>(best);
            if (model[at].size > rounded) {
                Entry cut = model[at];
                model[at].size -= rounded;
                cut.start += static_cast<u32>(model[at].size);
                cut.size = rounded;
                cut.requested = request;
                model.insert(model.begin() + static_cast<long>(at) + 1, cut);
                at++;
            }
            model[at].cls = ClassOf(flags);
            model[at].flags = flags;
            model[at].tag = tag;
            ASSERT_EQ(Take(static_cast<u32>(best), flags, request, tag), kEntries + 24 * static_cast<u32>(at));
            const std::vector<Entry> got = Entries();
            ASSERT_EQ(got, model) << "step " << step;
            u32 next = kData;
            for (const Entry& e : got) {
                ASSERT_EQ(e.start, next);
                ASSERT_EQ(e.size % 4, 0);
                next += static_cast<u32>(e.size);
            }
            ASSERT_EQ(next, kData + size);
        }
    }
}

TEST_F(GameHeapTest, HasBlockSeesFreeAndUsedStartsOnly) {
    Plant({{0, 0, 0, kData, 0x40, 0}, {2, 1, 0, kData + 0x40, 0x40, 0}});
    struct Case {
        u32 pointer, result;
    } cases[] = {{kData, 1}, {kData + 0x40, 1}, {kData + 4, 0}, {kData + 0x80, 0}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Call(HeapHasBlock_routine, {kHeap, c.pointer}).r0, c.result) << std::hex << c.pointer;
}

TEST_F(GameHeapTest, VeneersAndIdentitySelectors) {
    EXPECT_EQ(Call(HeapSelectIdentityA_routine, {kHeap, 0x105}).r0, kHeap);
    EXPECT_EQ(Call(HeapSelectIdentityB_routine, {kHeap, kData}).r0, kHeap);
    static u32 seen[3];
    constexpr u32 kAllocTarget = 0x02180000, kFreeTarget = 0x02180010;
    Double(kAllocTarget, [] {
        for (int i = 0; i < 3; i++) seen[i] = recomp.regs[i];
        recomp.regs[0] = 0x02345670;
        fen::ReturnToLr();
    });
    Double(kFreeTarget, [] {
        for (int i = 0; i < 2; i++) seen[i] = recomp.regs[i];
        seen[2] = 0xF7EE;
        fen::ReturnToLr();
    });
    Plant32(0x02001184, kAllocTarget);
    Plant32(0x02001198, kFreeTarget);
    EXPECT_EQ(Call(MemAlloc_routine, {0x40, 0x305}).r0, 0x02345670u);
    EXPECT_EQ(seen[0], 0u);
    EXPECT_EQ(seen[1], 0x40u);
    EXPECT_EQ(seen[2], 0x305u);
    Call(MemFree_routine, {0x02345670});
    EXPECT_EQ(seen[0], 0u);
    EXPECT_EQ(seen[1], 0x02345670u);
    EXPECT_EQ(seen[2], 0xF7EEu);
}

// Calls into the lock and selector routines, with what they were given.
struct Call_ {
    u32 address, r0, r1, r2, r3, stack0, stack1, ceiling;
};
std::vector<Call_> calls;
template <u32 Address>
void Record() {
    const u32* r = recomp.regs;
    calls.push_back({Address, r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1),
                     Address == PrioMutexUnlock_routine.address ? RecompRead32(r[0] + 32) : 0});
    fen::ReturnToLr();
}

TEST_F(GameHeapTest, SystemInitLaysTheDefaultHeapAndReleasesItsMutex) {
    constexpr u32 kStart = 0x02120002, kSize = 0x40007, kFormat = 0x02100C00, kMutex = 0x02100D00;
    calls.clear();
    Double(DebugFormat256_routine.address, Record<DebugFormat256_routine.address>);
    Double(PrioMutexInit_routine.address, Record<PrioMutexInit_routine.address>);
    Double(PrioMutexUnlock_routine.address, Record<PrioMutexUnlock_routine.address>);
    Double(HeapSetSelectors_routine.address, Record<HeapSetSelectors_routine.address>);
    Plant32(0x02000E54, kStart);
    Plant32(0x02000E58, kSize);
    Plant32(0x02000E5C, kFormat);
    Plant32(0x02000E64, kHeap);
    Plant32(0x02000E68, kEntries);
    Plant32(0x02000E6C, kMutex);
    Plant32(kTableCount, 5); // left over: start-up begins an empty table
    Call(HeapSystemInit_routine, {});
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].address, DebugFormat256_routine.address);
    EXPECT_EQ(
        (std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3, calls[0].stack0, calls[0].stack1}),
        (std::vector<u32>{kFormat, kStart, kStart, kSize, kStart, kSize}));
    EXPECT_EQ(calls[1].address, PrioMutexInit_routine.address);
    EXPECT_EQ(calls[1].r0, kMutex);
    EXPECT_EQ(calls[2].address, PrioMutexUnlock_routine.address);
    EXPECT_EQ(calls[2].r0, kMutex);
    EXPECT_EQ(calls[2].ceiling, 7u) << "the ceiling is set before the first release";
    EXPECT_EQ(calls[3].address, HeapSetSelectors_routine.address);
    EXPECT_EQ(calls[3].r0 | calls[3].r1, 0u);
    EXPECT_EQ(Peek32(kTableCount), 1u);
    EXPECT_EQ(Peek32(kTable), kHeap);
    EXPECT_EQ(Peek32(kHeap + 16), 256u);
    EXPECT_EQ(Entries(), (std::vector<Entry>{{0, 0, 0, kStart, 0x40004, 0}}));
}

TEST_F(GameHeapTest, DestroyUnregistersOnlyEmptyHeapsAndReturnsTheBlockToTheParent) {
    constexpr u32 kParent = 0x02100E00, kOther = 0x02100F00;
    calls.clear();
    Double(HeapFree_routine.address, Record<HeapFree_routine.address>);
    // clang-format off
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        u32 parent;
        std::vector<u32> tableBefore, tableAfter;
        bool freed;
    } cases[] = {
        {"one free entry, parent", {{0, 0, 0, kData, 0x100, 0}}, kParent, {kOther, kHeap, kParent, kOther + 4},
         {kOther, kParent, kOther + 4}, true},
        {"last in the table", {{0, 0, 0, kData, 0x100, 0}}, kParent, {kOther, kHeap}, {kOther}, true},
        {"laid over a region", {{0, 0, 0, kData, 0x100, 0}}, 0, {kHeap, kOther}, {kOther}, false},
        {"still holds a block", {{2, 1, 0, kData, 0x100, 4}}, kParent, {kHeap}, {kHeap}, false},
        {"two entries", {{0, 0, 0, kData, 0x80, 0}, {2, 1, 0, kData + 0x80, 0x80, 0}}, kParent, {kHeap}, {kHeap},
         false},
        {"not registered", {{0, 0, 0, kData, 0x100, 0}}, kParent, {kOther}, {kOther}, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        Plant(c.entries);
        Plant32(kHeap + 4, c.parent);
        Plant32(kTableCount, static_cast<u32>(c.tableBefore.size()));
        for (u32 i = 0; i < 5; i++) Plant32(kTable + 4 * i, i < c.tableBefore.size() ? c.tableBefore[i] : 0xEEEEEEEE);
        const u32 result = Call(SubHeapDestroy_routine, {kHeap}).r0;
        if (c.entries.size() > 1 || (c.entries[0].flags & 1)) {
            EXPECT_EQ(result, 0u);
        }
        ASSERT_EQ(Peek32(kTableCount), c.tableAfter.size());
        for (u32 i = 0; i < c.tableAfter.size(); i++) EXPECT_EQ(Peek32(kTable + 4 * i), c.tableAfter[i]) << i;
        ASSERT_EQ(calls.size(), c.freed ? 1u : 0u);
        if (c.freed) {
            EXPECT_EQ(calls[0].r0, c.parent);
            EXPECT_EQ(calls[0].r1, kHeap);
        }
    }
    calls.clear();
    Plant32(kTableCount, 1);
    Call(SubHeapDestroy_routine, {0});
    EXPECT_EQ(Peek32(kTableCount), 1u);
    EXPECT_TRUE(calls.empty());
}

TEST_F(GameHeapTest, SyncTakesAndReleasesTheHeapMutex) {
    constexpr u32 kMutex = 0x02100D00;
    calls.clear();
    Double(PrioMutexLock_routine.address, Record<PrioMutexLock_routine.address>);
    Double(PrioMutexUnlock_routine.address, Record<PrioMutexUnlock_routine.address>);
    // Its own pool word; the start-up routine's word for the same mutex is left alone.
    Plant32(0x02000E6C, 0);
    Plant32(0x02001804, kMutex);
    Call(PrioMutexSync_routine, {});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].address, PrioMutexLock_routine.address);
    EXPECT_EQ(calls[1].address, PrioMutexUnlock_routine.address);
    EXPECT_EQ(calls[0].r0, kMutex);
    EXPECT_EQ(calls[1].r0, kMutex);
}

} // namespace
} // namespace heap_test
