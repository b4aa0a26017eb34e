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

std::vector<u8> entriesAtDiagnostic;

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
        Plant32(0x02000F3C, kTableCount);
        Plant32(0x02000F40, kTable);
        Plant32(0x0200106C, kBound);
        Plant32(0x02001168, kLocations);
        Plant32(0x0200116C, kFullFormat);
        Plant32(kLocations + 24, 0xAAAA5555);
        Plant32(kLocations + 28, 0xBBBB6666);
        Plant32(kTableCount, 0);
        Spy(DiagnosticFormat_routine.address);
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
    // The rows of an entry as it must read after a call.
    static std::vector<ChangedBytes> EntryRows(u32 entries, u32 index, const Entry& e) {
        const u32 a = entries + 24 * index;
        return {At32(a, e.cls),
                At32(a + 4, e.flags),
                At32(a + 8, e.tag),
                At32(a + 12, e.start),
                At32(a + 16, static_cast<u32>(e.size)),
                At32(a + 20, e.requested)};
    }
    static void Append(std::vector<ChangedBytes>& rows, const std::vector<ChangedBytes>& more) {
        rows.insert(rows.end(), more.begin(), more.end());
    }
    // A freshly initialised heap's header and single free entry.
    static std::vector<ChangedBytes> InitRows(u32 heap, u32 entries, u32 capacity, u32 start, u32 size) {
        std::vector<ChangedBytes> rows = {At32(heap, 2),        At32(heap + 4, 0),         At32(heap + 8, entries),
                                          At32(heap + 12, 1),   At32(heap + 16, capacity), At32(heap + 20, start),
                                          At32(heap + 24, size)};
        Append(rows, EntryRows(entries, 0, {0, 0, 0, start, static_cast<s32>(size), 0}));
        return rows;
    }
    s32 Find(u32 flags, u32 size) {
        return static_cast<s32>(Call(HeapFindFreeTopDown_routine, {kHeap, flags, size}).r0);
    }
    u32 Take(u32 index, u32 flags, u32 size, u32 tag) {
        return Call(HeapTakeBlockTop_routine, {kHeap, index, flags, size}, {tag}).r0;
    }
};

TEST_F(GameHeapTest, InitRegistersTheHeapAsOneFreeBlock) {
    // The table count is a plain word with no capacity check: one count carries past a halfword.
    for (u32 count : {2u, 0xFFFFu}) {
        SCOPED_TRACE(count);
        Plant32(kTableCount, count);
        Plant32(kRegion, kData);
        Plant32(kRegion + 4, 0x1003);
        MemoryWatch watch = WatchMemory();
        Call(HeapInit_routine, {kHeap, kRegion, kEntries, 8});
        std::vector<ChangedBytes> rows = {At32(kTableCount, count + 1), At32(kTable + 4 * count, kHeap)};
        Append(rows, InitRows(kHeap, kEntries, 8, kData, 0x1000));
        watch.ExpectChanges(rows);
    }
}

TEST_F(GameHeapTest, InPlaceHeapLaysHeaderEntriesAndDataInItsRegion) {
    struct Case {
        u32 size, capacity;
    } cases[] = {{0x1000, 4}, {0x1002, 3}, {0x800, 1}, {0x12346, 2}}; // the last past a halfword
    u32 registered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        Plant32(kRegion, kData);
        Plant32(kRegion + 4, c.size);
        const u32 arrayBytes = (c.capacity * 24 + 3) & ~3u;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HeapCreateInPlace_routine, {kRegion, c.capacity}).r0, kData);
        std::vector<ChangedBytes> rows = {At32(kTableCount, registered + 1), At32(kTable + 4 * registered, kData)};
        Append(rows,
               InitRows(kData, kData + 28, c.capacity, kData + 28 + arrayBytes, ((c.size - arrayBytes) & ~3u) - 28));
        watch.ExpectChanges(rows);
        registered++;
    }
}

TEST_F(GameHeapTest, BlockClassFollowsTheFlagBits) {
    for (u32 flags : {0u, 1u, 3u, 5u, 7u, 9u, 0xBu, 0xFu, 0x11u, 0x13u, 0x17u, 2u, 0x100u, 0xFFFFFFFFu})
        EXPECT_EQ(CallChanging(HeapBlockClass_routine, {flags}, {}), ClassOf(flags)) << flags;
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
        {1, 60, 2},
        {1, 64, 2},
        {1, 65, 5},
        {1, 101, 3},
        {1, 129, -1},
        {1, 0, 2},
        {5, 10, 5},
        {5, 101, 3},
        {5, 200, -1},
        {1, 16, 2},
        // Sizes compare signed: a request with bit 31 set is negative and fits every free block.
        {1, 0x80000000u, 2},
    };
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) EXPECT_EQ(Find(c.flags, c.size), c.index) << c.flags << " size " << c.size;
    watch.ExpectUnchanged();
    // The scan reaches entry 0: the only block that fits is the lowest.
    Plant({{0, 0, 0, kData, 200, 0}, {2, 1, 0, kData + 200, 64, 0}, {0, 0, 0, kData + 264, 100, 0}});
    EXPECT_EQ(Find(1, 101), 0);
    EXPECT_EQ(Find(5, 101), 0);
    // Best fit starts from the bound: a block of exactly the bound never beats it, first fit takes it.
    Plant({{0, 0, 0, kData, static_cast<s32>(kBound), 0}});
    EXPECT_EQ(Find(1, 4), -1);
    EXPECT_EQ(Find(5, 4), 0);
    // A free size with bit 31 set (a region smaller than its own header leaves one) is below the bound.
    Plant({{0, 0, 0, kData, -4, 0}});
    EXPECT_EQ(Find(1, 0x80000000u), 0);
    // The scan starts at the top of a count past a halfword: first fit finds the last of 0x10000 entries.
    const u32 top = kEntries + 24 * 0xFFFF;
    for (u32 w = 0; w < 24; w += 4) Plant32(top + w, w == 12 ? kData : w == 16 ? 0x100 : 0);
    Plant32(kHeap + 12, 0x10000);
    EXPECT_EQ(Find(5, 0x10), 0xFFFF);
}

TEST_F(GameHeapTest, TakeSplitsFromTheTopOrTakesAnExactFitWhole) {
    // The free blocks' other words hold what earlier use left (every byte set), so each
    // word the take writes shows whole.
    constexpr u32 kStale = 0xEEEEEE00;
    Plant({{kStale, kStale, kStale, kData, 0x100, 0xEEEEEEEE},
           {2, 1, 5, kData + 0x100, 0x40, 0x3C},
           {kStale, kStale, kStale, kData + 0x140, 0x40, 0x77}});
    MemoryWatch split = WatchMemory();
    EXPECT_EQ(Take(0, 1, 1, 7), kEntries + 24);
    std::vector<ChangedBytes> rows = {At32(kHeap + 12, 4)};
    Append(rows, EntryRows(kEntries, 0, {kStale, kStale, kStale, kData, 0xFC, 0xEEEEEEEE}));
    Append(rows, EntryRows(kEntries, 1, {2, 1, 7, kData + 0xFC, 4, 1}));
    Append(rows, EntryRows(kEntries, 2, {2, 1, 5, kData + 0x100, 0x40, 0x3C}));
    Append(rows, EntryRows(kEntries, 3, {kStale, kStale, kStale, kData + 0x140, 0x40, 0x77}));
    split.ExpectChanges(rows);
    // An exact fit keeps its size, start and +20; only the class, flags and tag change.
    MemoryWatch exact = WatchMemory();
    EXPECT_EQ(Take(3, 9, 0x3D, 0x21), kEntries + 72);
    exact.ExpectChanges({At32(kEntries + 72, 4), At32(kEntries + 76, 9), At32(kEntries + 80, 0x21)});
    // Sizes compare signed: a request with bit 31 set is below the block, which is split.
    Plant({{0, 0, 0, kData, 0x100, 0}});
    MemoryWatch negative = WatchMemory();
    EXPECT_EQ(Take(0, 1, 0x80000000u, 3), kEntries + 24);
    rows = {At32(kHeap + 12, 2)};
    Append(rows, EntryRows(kEntries, 0, {0, 0, 0, kData, static_cast<s32>(0x80000100u), 0}));
    Append(rows, EntryRows(kEntries, 1, {2, 1, 3, kData + 0x80000100u, static_cast<s32>(0x80000000u), 0x80000000u}));
    negative.ExpectChanges(rows);
    // A block past a halfword: its size, the cut's start and the moved entry's words are whole. The
    // capacity too is a whole word: 0x10000 is room, not a full array.
    Plant({{0, 0, 0, kData, 0x12340, 0x55}}, 0x10000);
    MemoryWatch large = WatchMemory();
    EXPECT_EQ(Take(0, 3, 0x1E, 6), kEntries + 24);
    rows = {At32(kHeap + 12, 2)};
    Append(rows, EntryRows(kEntries, 0, {0, 0, 0, kData, 0x12320, 0x55}));
    Append(rows, EntryRows(kEntries, 1, {3, 3, 6, kData + 0x12320, 0x20, 0x1E}));
    large.ExpectChanges(rows);
    ExpectCallsTo(DiagnosticFormat_routine, {});
}

TEST_F(GameHeapTest, AFullEntryArrayIsReportedBeforeAnyEntryMoves) {
    Plant({{0, 0, 0, kData, 0x100, 0}, {2, 1, 0, kData + 0x100, 0x40, 0}}, 2);
    const std::vector<u8> before = Bytes(kEntries, 48);
    u32 location[2] = {};
    Fake(DiagnosticFormat_routine.address, [&](u32* r) {
        location[0] = RecompRead32(r[0]);
        location[1] = RecompRead32(r[0] + 4);
        entriesAtDiagnostic = Bytes(kEntries, 48);
    });
    Take(0, 1, 0x10, 0);
    // (location pair on the stack, format, count, capacity)
    const std::vector<fentest::Call> seen = CallsTo(DiagnosticFormat_routine.address);
    ASSERT_EQ(seen.size(), 1u);
    ExpectCallsTo(DiagnosticFormat_routine, {{seen[0].sp, kFullFormat, 2, 2}});
    EXPECT_EQ(location[0], 0xAAAA5555u);
    EXPECT_EQ(location[1], 0xBBBB6666u);
    EXPECT_EQ(entriesAtDiagnostic, before);
    // A count already past the capacity is reported too, count before capacity.
    callLog.calls.clear();
    Plant({{0, 0, 0, kData, 0x100, 0}, {2, 1, 0, kData + 0x100, 0x40, 0}, {2, 1, 0, kData + 0x140, 0x40, 0}}, 2);
    Take(0, 1, 0x10, 0);
    const std::vector<fentest::Call> over = CallsTo(DiagnosticFormat_routine.address);
    ASSERT_EQ(over.size(), 1u);
    ExpectCallsTo(DiagnosticFormat_routine, {{over[0].sp, kFullFormat, 3, 2}});
    // An exact fit needs no new entry and is no error.
    callLog.calls.clear();
    Spy(DiagnosticFormat_routine.address);
    Plant({{0, 0, 0, kData, 0x100, 0}, {2, 1, 0, kData + 0x100, 0x40, 0}}, 2);
    Take(0, 1, 0x100, 0);
    ExpectCallsTo(DiagnosticFormat_routine, {});
    // The count and the capacity are whole words: a split of the last of 0x10000 entries finds the
    // array full at a capacity of 0x10000 and has room at 0x10001; past 0xFFFF the count steps whole.
    const struct {
        u32 count, capacity;
        bool full;
    } big[] = {{0x10000, 0x10000, true}, {0x10000, 0x10001, false}, {0xFFFF, 0x10000, false}};
    for (const auto& c : big) {
        SCOPED_TRACE(testing::Message() << std::hex << c.count << " of " << c.capacity);
        callLog.calls.clear();
        const u32 last = c.count - 1, at = kEntries + 24 * last;
        Plant32(kHeap + 8, kEntries), Plant32(kHeap + 12, c.count), Plant32(kHeap + 16, c.capacity);
        for (u32 w = 0; w < 24; w += 4) Plant32(at + w, w == 12 ? kData : w == 16 ? 0x100 : 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Take(last, 1, 0x10, 0), at + 24);
        std::vector<ChangedBytes> rows = {At32(kHeap + 12, c.count + 1)};
        Append(rows, EntryRows(kEntries, last, {0, 0, 0, kData, 0xF0, 0}));
        Append(rows, EntryRows(kEntries, last + 1, {2, 1, 0, kData + 0xF0, 0x10, 0x10}));
        watch.ExpectChanges(rows);
        const std::vector<fentest::Call> seen = CallsTo(DiagnosticFormat_routine.address);
        if (!c.full) {
            ExpectCallsTo(DiagnosticFormat_routine, {});
        } else {
            // (location pair on the stack, format, count, capacity); its SP is the caller's frame.
            ExpectCallsTo(DiagnosticFormat_routine,
                          {{seen.empty() ? 0 : seen[0].sp, kFullFormat, c.count, c.capacity}});
        }
    }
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
    Plant({{0, 0, 0, kData, 0x40, 0}, {2, 1, 0, kData + 0x40, 0x40, 0}, {0, 0, 0, kData + 0x80, 0x40, 0}});
    struct Case {
        u32 pointer, result;
    } cases[] = {{kData, 1}, {kData + 0x40, 1}, {kData + 0x80, 1}, {kData + 4, 0}, {kData + 0xC0, 0}, {0, 0}};
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases)
        EXPECT_EQ(Call(HeapHasBlock_routine, {kHeap, c.pointer}).r0, c.result) << std::hex << c.pointer;
    watch.ExpectUnchanged();
    // The walk covers a count past a halfword up to its last entry.
    const u32 top = kEntries + 24 * 0xFFFF;
    for (u32 w = 0; w < 24; w += 4) Plant32(top + w, w == 12 ? kData + 0x1000 : 0x100 + w);
    Plant32(kHeap + 12, 0x10000);
    MemoryWatch many = WatchMemory();
    EXPECT_EQ(Call(HeapHasBlock_routine, {kHeap, kData + 0x1000}).r0, 1u);
    many.ExpectUnchanged();
}

TEST_F(GameHeapTest, VeneersAndIdentitySelectors) {
    EXPECT_EQ(CallChanging(HeapSelectIdentityA_routine, {kHeap, 0x105}, {}), kHeap);
    EXPECT_EQ(CallChanging(HeapSelectIdentityB_routine, {kHeap, kData}, {}), kHeap);
    // The targets stand where HeapAlloc(heap, size, kind) and HeapFree(heap, pointer) are reached.
    constexpr u32 kAllocTarget = 0x02180000, kFreeTarget = 0x02180010;
    Returns(kAllocTarget, 0x02345670);
    Spy(kFreeTarget);
    Plant32(0x02001184, kAllocTarget);
    Plant32(0x02001198, kFreeTarget);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(MemAlloc_routine, {0x40, 0x305}).r0, 0x02345670u);
    Call(MemFree_routine, {0x02345670});
    watch.ExpectUnchanged();
    ExpectCallList({{kAllocTarget, {0, 0x40, 0x305}}, {kFreeTarget, {0, 0x02345670}}});
}

TEST_F(GameHeapTest, SystemInitLaysTheDefaultHeapAndReleasesItsMutex) {
    constexpr u32 kStart = 0x02120002, kSize = 0x40007, kFormat = 0x02100C00, kMutex = 0x02100D00;
    u32 ceilingAtUnlock = 0;
    Spy(DebugFormat256_routine.address);
    Spy(PrioMutexInit_routine.address);
    Fake(PrioMutexUnlock_routine.address, [&](u32* r) { ceilingAtUnlock = RecompRead32(r[0] + 32); });
    Spy(HeapSetSelectors_routine.address);
    Plant32(0x02000E54, kStart);
    Plant32(0x02000E58, kSize);
    Plant32(0x02000E5C, kFormat);
    Plant32(0x02000E64, kHeap);
    Plant32(0x02000E68, kEntries);
    Plant32(0x02000E6C, kMutex);
    Plant32(kTableCount, 0x00050005); // left over: start-up begins an empty table
    MemoryWatch watch = WatchMemory();
    Call(HeapSystemInit_routine, {});
    ExpectCallList({{DebugFormat256_routine.address, {kFormat, kStart, kStart, kSize, kStart, kSize}},
                    {PrioMutexInit_routine.address, {kMutex}},
                    {PrioMutexUnlock_routine.address, {kMutex}},
                    {HeapSetSelectors_routine.address, {0, 0}}});
    EXPECT_EQ(ceilingAtUnlock, 7u) << "the ceiling is set before the first release";
    std::vector<ChangedBytes> rows = {At32(kTableCount, 1), At32(kTable, kHeap), At32(kMutex + 32, 7)};
    Append(rows, InitRows(kHeap, kEntries, 256, kStart, 0x40004));
    watch.ExpectChanges(rows);
}

TEST_F(GameHeapTest, DestroyUnregistersOnlyEmptyHeapsAndReturnsTheBlockToTheParent) {
    constexpr u32 kParent = 0x02100E00, kOther = 0x022F0F00; // kOther in another region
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
    Spy(HeapFree_routine.address);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callLog.calls.clear();
        Plant(c.entries);
        Plant32(kHeap + 4, c.parent);
        Plant32(kTableCount, static_cast<u32>(c.tableBefore.size()));
        for (u32 i = 0; i < 5; i++) Plant32(kTable + 4 * i, i < c.tableBefore.size() ? c.tableBefore[i] : 0xEEEEEEEE);
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(SubHeapDestroy_routine, {kHeap}).r0;
        if (c.entries.size() > 1 || (c.entries[0].flags & 1)) {
            EXPECT_EQ(result, 0u);
        }
        // Removing an entry moves the later ones down and leaves the old last word as it was.
        std::vector<ChangedBytes> rows;
        if (c.tableAfter.size() != c.tableBefore.size()) {
            rows.push_back(At32(kTableCount, static_cast<u32>(c.tableAfter.size())));
            for (u32 i = 0; i < c.tableAfter.size(); i++) rows.push_back(At32(kTable + 4 * i, c.tableAfter[i]));
        }
        watch.ExpectChanges(rows);
        // The count drops by one within its low byte: only the store shows it is a word.
        watch.ExpectFieldWidths([](u32 a) -> u32 { return a == kTableCount ? 4 : 0; });
        if (c.freed)
            ExpectCallsTo(HeapFree_routine, {{c.parent, kHeap}});
        else
            ExpectCallsTo(HeapFree_routine, {});
    }
    callLog.calls.clear();
    Plant32(kTableCount, 1);
    MemoryWatch watch = WatchMemory();
    Call(SubHeapDestroy_routine, {0});
    watch.ExpectUnchanged();
    ExpectCallsTo(HeapFree_routine, {});
    // An entry count past a halfword (its first entry free) is no empty heap: refused, nothing done.
    Plant({{0, 0, 0, kData, 0x100, 0}});
    Plant32(kHeap + 12, 0x10000), Plant32(kHeap + 4, kParent);
    Plant32(kTableCount, 1), Plant32(kTable, kHeap);
    MemoryWatch many = WatchMemory();
    EXPECT_EQ(Call(SubHeapDestroy_routine, {kHeap}).r0, 0u);
    many.ExpectUnchanged();
    ExpectCallsTo(HeapFree_routine, {});
}

TEST_F(GameHeapTest, SyncTakesAndReleasesTheHeapMutex) {
    constexpr u32 kMutex = 0x02100D00;
    Spy(PrioMutexLock_routine.address);
    Spy(PrioMutexUnlock_routine.address);
    // Its own pool word; the start-up routine's word for the same mutex is left alone.
    Plant32(0x02000E6C, 0);
    Plant32(0x02001804, kMutex);
    MemoryWatch watch = WatchMemory();
    Call(PrioMutexSync_routine, {});
    watch.ExpectUnchanged();
    ExpectCallList({{PrioMutexLock_routine.address, {kMutex}}, {PrioMutexUnlock_routine.address, {kMutex}}});
}

} // namespace
} // namespace heap_test
