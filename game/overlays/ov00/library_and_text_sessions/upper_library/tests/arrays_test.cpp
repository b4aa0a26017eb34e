// The allocator hooks and the growable arrays, checked against a host model
// of the array (a vector of keys) and the contract's orders of release.
#include <algorithm>
#include <array>
#include <vector>

#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace ulib_arrays_test {
namespace {
using namespace ulib_test;
using fentest::At32;
using fentest::MemoryWatch;

class ULibArrayTest : public ULibTest {
protected:
    // The record and its data block from the allocator, the record's fields and nothing else written.
    u32 Create(u32 size, u32 capacity, u32 release = 0) {
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        const u32 a = Call(ULibArrayCreate_routine, {size, capacity, release}).r0;
        const u32 used = capacity == 0 ? 8 : capacity;
        if (a == 0) { // no record, or no block: only what went to the record given back
            watch.ExpectChanges(watch.AsLeftWithin({{kHeap, kHeapEnd}}));
            return a;
        }
        watch.ExpectChanges({At32(a + kUlaCount, 0), At32(a + kUlaCapacity, used), At32(a + kUlaElementSize, size),
                             At32(a + kUlaGrowthStep, used), At32(a + kUlaRelease, release),
                             At32(a + kUlaData, Peek32(a + kUlaData))});
        ExpectCallsTo(kAllocHook, {{kULibArrayBytes}, {size * used}});
        EXPECT_EQ(Size(Peek32(a + kUlaData)), size * used);
        return a;
    }
    // The elements (key, tag) of the model from slot 0 up.
    static std::vector<u8> Elements(const std::vector<std::pair<u32, u32>>& model) {
        std::vector<u8> out;
        for (auto [key, tag] : model)
            for (u32 w : {key, tag})
                for (u32 i = 0; i < 4; i++) out.push_back(static_cast<u8>(w >> 8 * i));
        return out;
    }
    u32 Append(u32 array, u32 record) { return Call(ULibArrayAppend_routine, {array, record}).r0; }
    // The readers change no memory.
    u32 At(u32 array, u32 index) {
        MemoryWatch watch = WatchMemory();
        const u32 r0 = Call(ULibArrayAt_routine, {array, index}).r0;
        watch.ExpectUnchanged();
        return r0;
    }
    u32 Find(u32 array, u32 key, u32 start, u32 sorted) {
        const u32 record = Rec(9, key);
        MemoryWatch watch = WatchMemory();
        const u32 r0 = Call(ULibArrayFind_routine, {array, record, kCompare, start}, {sorted}).r0;
        watch.ExpectUnchanged();
        return r0;
    }
};

TEST_F(ULibArrayTest, AllocatorRoutinesCallTheirHooks) {
    // Each hands its block to its hook and stores nothing itself (the
    // reallocate hook's scrub of the old block is the hook's).
    EXPECT_EQ(CallChanging(ULibAlloc_routine, {40}, {}), kHeap);
    EXPECT_EQ(live[kHeap], 40u);
    const std::vector<u8> kept = Bytes(kHeap, 40);
    MemoryWatch watch = WatchMemory();
    const u32 moved = Call(ULibRealloc_routine, {kHeap, 80}).r0;
    watch.ExpectChanges({{moved, kept}, {kHeap, std::vector<u8>(40, 0xEE)}});
    EXPECT_NE(moved, kHeap) << "the reallocate hook's block is returned";
    EXPECT_EQ(live[moved], 80u);
    CallChanging(ULibFree_routine, {0}, {});
    EXPECT_TRUE(CallsTo(kFreeHook).empty()) << "no block, no hook";
    CallChanging(ULibFree_routine, {moved}, {});
    ExpectCallsTo(kFreeHook, {{moved}});
    EXPECT_TRUE(live.empty());
}

TEST_F(ULibArrayTest, CreationAndArithmeticGrowth) {
    const u32 a = Create(12, 0, kRelease);
    EXPECT_EQ(Peek32(a + kUlaCapacity), 8u);
    EXPECT_EQ(Peek32(a + kUlaGrowthStep), 8u);
    EXPECT_EQ(Peek32(a + kUlaRelease), kRelease);
    EXPECT_EQ(live[Peek32(a + kUlaData)], 96u);

    const u32 b = Create(8, 2);
    // capacity after each append: 2, 2, 4, 4, 6, 6, 8
    const u32 expected[] = {2, 2, 4, 4, 6, 6, 8};
    for (u32 i = 0; i < 7; i++) {
        const u32 slot = Append(b, Rec(0, 100 + i, i));
        EXPECT_EQ(slot, Peek32(b + kUlaData) + 8 * i);
        EXPECT_EQ(Peek32(b + kUlaCapacity), expected[i]) << "after append " << i;
    }
    EXPECT_EQ(Keys(b), (std::vector<u32>{100, 101, 102, 103, 104, 105, 106})) << "moved blocks keep their elements";
    EXPECT_EQ(live[Peek32(b + kUlaData)], 64u);
    const u32 record = Rec(0, 1);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Append(0, record), 0u);
    watch.ExpectUnchanged();
}

TEST_F(ULibArrayTest, InsertAndRemoveFollowAVectorModel) {
    const u32 a = Create(8, 3);
    std::vector<std::pair<u32, u32>> model;
    u32 seed = 12345;
    auto rnd = [&](u32 n) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % n;
    };
    for (u32 step = 0; step < 120; step++) {
        SCOPED_TRACE(step);
        if (model.empty() || rnd(3) != 0) {
            const u32 index = rnd(static_cast<u32>(model.size()) + 1), key = 1000 + step;
            const u32 record = Rec(0, key, 0x80000000 | step), n = static_cast<u32>(model.size());
            const u32 data = Peek32(a + kUlaData), capacity = Peek32(a + kUlaCapacity);
            MemoryWatch watch = WatchMemory();
            const u32 slot = Call(ULibArrayInsert_routine, {a, record, index}).r0;
            EXPECT_EQ(slot, Peek32(a + kUlaData) + 8 * index);
            model.insert(model.begin() + index, {key, 0x80000000 | step});
            // The elements moved up by one from the index; a full array grows by its step first.
            std::vector<fentest::ChangedBytes> rows{At32(a + kUlaCount, n + 1),
                                                    {Peek32(a + kUlaData), Elements(model)}};
            if (n == capacity) {
                rows.push_back(At32(a + kUlaCapacity, capacity + 3));
                rows.push_back(At32(a + kUlaData, Peek32(a + kUlaData)));
                rows.push_back({data, std::vector<u8>(8 * capacity, 0xEE)}); // the allocator model's wipe
            }
            watch.ExpectChanges(rows);
        } else {
            const u32 index = rnd(static_cast<u32>(model.size())), n = static_cast<u32>(model.size());
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(ULibArrayRemoveAt_routine, {a, index}).r0, n - 1);
            model.erase(model.begin() + index);
            // The later elements moved down; the last slot keeps its old bytes.
            watch.ExpectChanges({At32(a + kUlaCount, n - 1), {Peek32(a + kUlaData), Elements(model)}});
        }
    }
    EXPECT_TRUE(CallsTo(kRelease).empty()) << "removal releases nothing";
    EXPECT_EQ(CallChanging(ULibArrayCount_routine, {a}, {}), model.size());
    for (u32 index : {static_cast<u32>(model.size()), 0xFFFFFFFFu}) EXPECT_EQ(At(a, index), 0u);

    // The index is compared signed: -1 lies below the count, so the move runs, from
    // ULibArrayAt(-1), which is 0, over the old count + 1 slots.
    const u32 b = Create(8, 4);
    Append(b, Rec(0, 1)), Append(b, Rec(0, 2));
    const std::vector<u8> low = Bytes(0, 24);
    Call(ULibArrayInsert_routine, {b, Rec(0, 3), 0xFFFFFFFF});
    EXPECT_EQ(Bytes(Peek32(b + kUlaData), 24), low);
}

TEST_F(ULibArrayTest, SortedInsertionGoesBeforeEqualElementsAndFindUsesIt) {
    const u32 a = Create(8, 4);
    for (u32 key : {5u, 1u, 3u, 3u}) Call(ULibArrayInsertSorted_routine, {a, Rec(0, key), kCompare});
    EXPECT_EQ(Keys(a), (std::vector<u32>{1, 3, 3, 5}));
    EXPECT_EQ(Find(a, 3, 0, 1), 1u);
    EXPECT_EQ(Find(a, 4, 0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Find(a, 0, 0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Find(a, 9, 0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Find(a, 5, 0, 1), 3u);
    Call(ULibArrayInsertSorted_routine, {a, Rec(0, 3, 0x77), kCompare});
    EXPECT_EQ(Peek32(At(a, 1) + 4), 0x77u) << "the new 3 goes first of the run";

    // Many keys, signed order, against a model that inserts at the lower bound.
    const u32 b = Create(8, 2);
    std::vector<s32> model;
    for (s32 k : {7, -2, 7, 0, 100, -50, 7, 3, 3, -2, 64, 1}) {
        SCOPED_TRACE(k);
        const u32 record = Rec(0, static_cast<u32>(k), 0x80000000u | static_cast<u32>(k & 0xFF));
        const u32 n = static_cast<u32>(model.size()), data = Peek32(b + kUlaData),
                  capacity = Peek32(b + kUlaCapacity);
        MemoryWatch watch = WatchMemory();
        Call(ULibArrayInsertSorted_routine, {b, record, kCompare});
        model.insert(std::lower_bound(model.begin(), model.end(), k), k);
        // The run from the key's place moved up, the record copied in; a full array grows first.
        std::vector<std::pair<u32, u32>> elements;
        for (s32 m : model) elements.push_back({static_cast<u32>(m), 0x80000000u | static_cast<u32>(m & 0xFF)});
        std::vector<fentest::ChangedBytes> rows{At32(b + kUlaCount, n + 1),
                                                {Peek32(b + kUlaData), Elements(elements)}};
        if (n == capacity) {
            rows.push_back(At32(b + kUlaCapacity, capacity + 2));
            rows.push_back(At32(b + kUlaData, Peek32(b + kUlaData)));
            rows.push_back({data, std::vector<u8>(8 * capacity, 0xEE)}); // the allocator model's wipe
        }
        watch.ExpectChanges(rows);
    }
    std::vector<u32> expected(model.begin(), model.end());
    EXPECT_EQ(Keys(b), expected);
    for (s32 k : {-50, 3, 7, 100}) {
        const u32 first = static_cast<u32>(std::lower_bound(model.begin(), model.end(), k) - model.begin());
        EXPECT_EQ(Find(b, static_cast<u32>(k), 0, 1), first) << k;
    }
}

TEST_F(ULibArrayTest, TheSearchesCalledDirectly) {
    // Five 12-byte elements keyed 1, 3, 3, 5, -2 (the last out of order, past
    // the sorted four the binary search is given).
    constexpr u32 kBase = kData + 0x800, kFound = kData + 0xA00, kSize = 12;
    const s32 keys[] = {1, 3, 3, 5, -2};
    for (u32 i = 0; i < 5; i++) Plant32(kBase + kSize * i, static_cast<u32>(keys[i]));
    // Linear: (key, first, n, size; compare) -> the first equal element, or 0.
    const struct {
        s32 key;
        u32 n, result;
        std::vector<u32> compared;
    } linear[] = {
        {3, 5, kBase + kSize, {0, 1}}, {-2, 5, kBase + 4 * kSize, {0, 1, 2, 3, 4}},
        {-2, 4, 0, {0, 1, 2, 3}}, // its last element is n - 1
        {7, 5, 0, {0, 1, 2, 3, 4}},    {1, 0, 0, {}},
        {1, 0x80000000, 0, {}}, // a negative count searches nothing
    };
    for (const auto& c : linear) {
        SCOPED_TRACE(testing::Message() << c.key << " of " << c.n);
        const u32 key = Rec(9, static_cast<u32>(c.key));
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ULibArrayLinearSearch_routine, {key, kBase, c.n, kSize}, {kCompare}).r0, c.result);
        watch.ExpectUnchanged();
        std::vector<std::vector<u32>> calls;
        for (u32 i : c.compared) calls.push_back({key, kBase + kSize * i});
        ExpectCallsTo(kCompare, calls);
    }
    // Binary: (key, first, n, size; compare, found word) -> the lower bound;
    // the found word 0, then 1 when an equal element was met.
    const struct {
        s32 key;
        u32 n, index, found;
        std::vector<u32> compared;
    } binary[] = {
        {3, 4, 1, 1, {1, 0}}, {4, 4, 3, 0, {1, 2, 3}}, {9, 4, 4, 0, {1, 2, 3}},
        {0, 4, 0, 0, {1, 0}}, {5, 4, 3, 1, {1, 2, 3}}, {3, 0, 0, 0, {}},
    };
    for (const auto& c : binary) {
        SCOPED_TRACE(testing::Message() << c.key << " of " << c.n);
        const u32 key = Rec(9, static_cast<u32>(c.key));
        Plant32(kFound, 0xA5A5A5A5);
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ULibArrayBinarySearch_routine, {key, kBase, c.n, kSize}, {kCompare, kFound}).r0,
                  kBase + kSize * c.index);
        watch.ExpectChanges({At32(kFound, c.found)});
        std::vector<std::vector<u32>> calls;
        for (u32 i : c.compared) calls.push_back({kBase + kSize * i, key}); // (element, key)
        ExpectCallsTo(kCompare, calls);
    }
}

TEST_F(ULibArrayTest, LinearFindCountsFromElementZero) {
    const u32 a = Create(8, 4);
    for (u32 key : {4u, 9u, 4u, 7u}) Append(a, Rec(0, key));
    struct Case {
        u32 key, start, index;
    } cases[] = {{4, 0, 0},          {4, 1, 2},          {4, 3, 0xFFFFFFFF}, {7, 2, 3},
                 {9, 2, 0xFFFFFFFF}, {5, 0, 0xFFFFFFFF}, {7, 4, 0xFFFFFFFF}, {7, 9, 0xFFFFFFFF}};
    for (const Case& c : cases) EXPECT_EQ(Find(a, c.key, c.start, 0), c.index) << c.key << " from " << c.start;
    fentest::callLog.calls.clear();
    Find(a, 4, 1, 0);
    // (key, element): the key first, elements 1 and 2 in turn.
    const u32 elements = Peek32(a + kUlaData);
    ExpectCallsTo(kCompare, {{kData + 256 * 9, elements + 8}, {kData + 256 * 9, elements + 16}});
    EXPECT_EQ(Find(0, 4, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Find(Create(8, 4), 4, 0, 0), 0xFFFFFFFFu);

    // Elements wider than 16 bits: the index divides by the whole size.
    constexpr u32 kWide = 0x10004;
    const u32 wide = Create(kWide, 3);
    const u32 data = Peek32(wide + kUlaData);
    for (u32 i = 0; i < 3; i++) Plant32(data + i * kWide, 4 + 3 * i); // 4, 7, 10: sorted
    Plant32(wide + kUlaCount, 3);
    EXPECT_EQ(Find(wide, 10, 0, 0), 2u);
    EXPECT_EQ(Find(wide, 7, 1, 0), 1u);
    EXPECT_EQ(Find(wide, 10, 0, 1), 2u) << "sorted";
}

TEST_F(ULibArrayTest, ReleaseOrders) {
    const u32 a = Create(8, 4, kRelease);
    for (u32 key : {10u, 11u, 12u}) Append(a, Rec(0, key));
    const u32 data = Peek32(a + kUlaData);
    {
        MemoryWatch watch = WatchMemory();
        Call(ULibArrayDeleteAll_routine, {a});
        EXPECT_EQ(FirstArgs(kRelease), (std::vector<u32>{data + 16, data + 8, data})) << "last to first";
        watch.ExpectChanges({At32(a + kUlaCount, 0)}); // the capacity and the elements kept
    }
    fentest::callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(ULibArrayDeleteAll_routine, {a});
        EXPECT_TRUE(CallsTo(kRelease).empty());
        watch.ExpectUnchanged();
    }

    for (u32 key : {20u, 21u, 22u}) Append(a, Rec(0, key, 0xA0 + key));
    fentest::callLog.calls.clear();
    {
        // The last element moves down over the deleted one; its old slot keeps its bytes.
        MemoryWatch watch = WatchMemory();
        Call(ULibArrayDeleteAt_routine, {a, 1});
        watch.ExpectChanges({At32(a + kUlaCount, 2), {data + 8, Elements({{22, 0xA0 + 22}})}});
    }
    ExpectCallsTo(kRelease, {{data + 8}});
    fentest::callLog.calls.clear();
    {
        // The last element: released, then written over.
        const u32 record = Rec(0, 30, 0xB0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ULibArrayReplace_routine, {a, record, 1}).r0, data + 8);
        watch.ExpectChanges({{data + 8, Elements({{30, 0xB0}})}});
    }
    ExpectCallsTo(kRelease, {{data + 8}});
    fentest::callLog.calls.clear();
    {
        const u32 record = Rec(0, 31, 0xB1);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ULibArraySetAt_routine, {a, record, 0}).r0, data);
        watch.ExpectChanges({{data, Elements({{31, 0xB1}})}});
    }
    EXPECT_TRUE(CallsTo(kRelease).empty());
    EXPECT_EQ(Keys(a), (std::vector<u32>{31, 30}));

    Append(a, Rec(0, 40));
    fentest::callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(ULibArrayDestroy_routine, {a});
        watch.ExpectUnchanged(); // the release and the frees are the doubles'
    }
    EXPECT_EQ(FirstArgs(kRelease), (std::vector<u32>{data, data + 8, data + 16})) << "first to last";
    EXPECT_EQ(FirstArgs(kFreeHook), (std::vector<u32>{data, a}));
    EXPECT_TRUE(live.empty());

    const u32 plain = Create(8, 4);
    Append(plain, Rec(0, 1));
    fentest::callLog.calls.clear();
    Call(ULibArrayDestroy_routine, {plain});
    EXPECT_TRUE(CallsTo(kRelease).empty());
    EXPECT_TRUE(live.empty());

    // The count is signed: a negative one has no elements to release.
    const u32 negative = Create(8, 4, kRelease);
    Plant32(negative + kUlaCount, 0xFFFFFFFF);
    fentest::callLog.calls.clear();
    Call(ULibArrayDestroy_routine, {negative});
    EXPECT_TRUE(CallsTo(kRelease).empty());
    EXPECT_TRUE(live.empty());
}

TEST_F(ULibArrayTest, WalksGoFromTheLastElement) {
    const u32 a = Create(8, 4);
    EXPECT_EQ(Call(ULibArrayWalkBackUntil_routine, {a, kVisit, 0x77}).r0, 0u);
    for (u32 key : {0u, 1u, 0u, 1u, 1u}) Append(a, Rec(0, key));
    const u32 data = Peek32(a + kUlaData);
    // Visit returns the element's key: 0 stops the walk.
    Fake(kVisit, [this](u32* r) { return Peek32(r[0]); });
    fentest::callLog.calls.clear();
    EXPECT_EQ(CallChanging(ULibArrayWalkBackUntil_routine, {a, kVisit, 0x55}, {}), data + 16);
    ExpectCallsTo(kVisit, {{data + 32, 0x55}, {data + 24, 0x55}, {data + 16, 0x55}});
    Fake(kVisit, [](u32*) { return 1u; });
    fentest::callLog.calls.clear();
    EXPECT_EQ(CallChanging(ULibArrayWalkBackUntil_routine, {a, kVisit, 0}, {}), 0u);
    EXPECT_EQ(FirstArgs(kVisit).back(), data) << "down to element 0";
    fentest::callLog.calls.clear();
    Fake(kVisit, [](u32*) { return 0u; });
    CallChanging(ULibArrayWalkBack_routine, {a, kVisit, 0x66}, {});
    // Every element, whatever visit returns.
    ExpectCallsTo(kVisit, {{data + 32, 0x66}, {data + 24, 0x66}, {data + 16, 0x66}, {data + 8, 0x66}, {data, 0x66}});
}

// The record's count, capacity and growth step are whole words.
TEST_F(ULibArrayTest, HeaderWordsPastAHalfword) {
    const u32 a = Create(8, 2);
    const u32 data = Peek32(a + kUlaData);
    Plant32(a + kUlaCount, 0x00012345);
    EXPECT_EQ(Call(ULibArrayCount_routine, {a}).r0, 0x00012345u);
    // A growth the allocator refuses: the capacity raised by the whole step, then put back.
    Plant32(a + kUlaCapacity, 0x00012340);
    Plant32(a + kUlaGrowthStep, 0x00010010);
    fentest::callLog.calls.clear();
    failAt = allocations + 1;
    MemoryWatch watch = WatchMemory();
    Call(ULibArrayGrow_routine, {a});
    watch.ExpectChanges({watch.Kept(a + kUlaCapacity, 4)});
    watch.ExpectStores({{a + kUlaCapacity, 4, 0x00022350}, {a + kUlaCapacity, 4, 0x00012340}});
    ExpectCallsTo(kReallocHook, {{data, 0x00022350 * 8}});
    EXPECT_EQ(Peek32(a + kUlaData), data);
}

// A count past a halfword (elements far up the block planted by hand): the
// walks, the search, the insertion and the removal take it whole.
TEST_F(ULibArrayTest, CountsPastAHalfword) {
    constexpr u32 kCount = 0x0001FFFF; // one more crosses into the next halfword
    const u32 a = Create(8, 2);
    const u32 data = Peek32(a + kUlaData);
    const auto slot = [&](u32 i) { return data + 8 * i; };
    const auto plant = [&] {
        Plant32(a + kUlaCount, kCount);
        Plant32(a + kUlaCapacity, 0x0003FFFF); // the count's low halfword: full to a halfword read
        Plant32(slot(kCount - 2), 0x71), Plant32(slot(kCount - 2) + 4, 0xA1);
        Plant32(slot(kCount - 1), 0x72), Plant32(slot(kCount - 1) + 4, 0xA2);
    };
    plant();
    // The walk starts at the last element.
    Fake(kVisit, [](u32*) { return 0u; });
    fentest::callLog.calls.clear();
    EXPECT_EQ(CallChanging(ULibArrayWalkBackUntil_routine, {a, kVisit, 0x55}, {}), slot(kCount - 1));
    ExpectCallsTo(kVisit, {{slot(kCount - 1), 0x55}});
    // A linear find from element count - 2 meets the key in the last one.
    fentest::callLog.calls.clear();
    EXPECT_EQ(Find(a, 0x72, kCount - 2, 0), kCount - 1);
    ExpectCallsTo(kCompare, {{Rec(9, 0x72), slot(kCount - 2)}, {Rec(9, 0x72), slot(kCount - 1)}});
    // Appended after the last without growing: the count one up, the slot filled.
    const u32 record = Rec(0, 0x73, 0xA3);
    fentest::callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ULibArrayInsert_routine, {a, record, kCount}).r0, slot(kCount));
        watch.ExpectChanges(
            {At32(a + kUlaCount, kCount + 1), At32(slot(kCount), 0x73), At32(slot(kCount) + 4, 0xA3)});
        EXPECT_TRUE(CallsTo(kReallocHook).empty()) << "room left";
    }
    // The last element removed: nothing moves, the count one down.
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ULibArrayRemoveAt_routine, {a, kCount}).r0, kCount);
        watch.ExpectChanges({At32(a + kUlaCount, kCount)});
    }
    // Appended at the whole count.
    const u32 again = Rec(1, 0x74, 0xA4);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Append(a, again), slot(kCount));
    watch.ExpectChanges({At32(a + kUlaCount, kCount + 1), At32(slot(kCount), 0x74), At32(slot(kCount) + 4, 0xA4)});
}

// A growth step of a whole halfword: after the growth the count and the
// capacity differ only above their low halfwords, and the insertion goes on.
TEST_F(ULibArrayTest, GrowthByAHalfwordStepLeavesRoom) {
    constexpr u32 kCount = 0x0001FFFF;
    const u32 a = Create(1, 2);
    const u32 data = Peek32(a + kUlaData);
    Plant32(a + kUlaCount, kCount);
    Plant32(a + kUlaCapacity, kCount);
    Plant32(a + kUlaGrowthStep, 0x00010000);
    const u32 record = Rec(0, 0x5D);
    fentest::callLog.calls.clear();
    const u32 slot = Call(ULibArrayInsert_routine, {a, record, kCount}).r0;
    ExpectCallsTo(kReallocHook, {{data, 0x0002FFFF}});
    const u32 moved = Peek32(a + kUlaData);
    EXPECT_NE(moved, data);
    EXPECT_EQ(slot, moved + kCount);
    EXPECT_EQ(Peek32(a + kUlaCount), kCount + 1);
    EXPECT_EQ(Peek32(a + kUlaCapacity), 0x0002FFFFu);
    EXPECT_EQ(Peek8(moved + kCount), 0x5Du);
}

// Elements of more than a halfword of bytes: the copies, the moves, the
// search's stride and the division back to an index take the size whole
// (the long calls: 64 KiB copies).
TEST_F(ULibArrayTest, ElementSizePastAHalfword) {
    constexpr u32 kSize = 0x00010008;
    const u32 a = Create(kSize, 2);
    // Each record's last word marks how far its copy went.
    const u32 ten = Rec(0, 10, 0xA1), five = Rec(1, 5, 0xB2), twenty = Rec(2, 20, 0xC3);
    Plant32(ten + kSize - 4, 0x5A5A0001);
    Plant32(five + kSize - 4, 0x5B5B0002);
    Plant32(twenty + kSize - 4, 0x5C5C0003);
    const auto expectElements = [&](std::vector<std::array<u32, 3>> want) {
        const u32 data = Peek32(a + kUlaData);
        ASSERT_EQ(Peek32(a + kUlaCount), want.size());
        for (u32 i = 0; i < want.size(); i++) {
            const u32 e = data + i * kSize;
            EXPECT_EQ((std::array<u32, 3>{Peek32(e), Peek32(e + 4), Peek32(e + kSize - 4)}), want[i])
                << "element " << i;
        }
    };
    CallLong(ULibArrayInsertSorted_routine, {a, ten, kCompare});
    CallLong(ULibArrayInsertSorted_routine, {a, five, kCompare});
    expectElements({{5, 0xB2, 0x5B5B0002}, {10, 0xA1, 0x5A5A0001}});
    // Past both: the search gives the slot after the last, divided back to index 2.
    fentest::callLog.calls.clear();
    const u32 data = Peek32(a + kUlaData);
    Through(ULibArrayBinarySearch_routine.address, &ULibArrayBinarySearch);
    CallLong(ULibArrayInsertSorted_routine, {a, twenty, kCompare});
    // (key, first element, count, element size; on the stack the compare routine and the found word,
    // the frame's own word above the two arguments)
    ExpectCallsTo(ULibArrayBinarySearch_routine, {{twenty, data, 2, kSize, kCompare, kStackTop - 16}});
    ExpectCallsTo(HookDivS32_routine.address, {{2 * kSize, kSize}});
    ExpectCallsTo(kReallocHook, {{data, 4 * kSize}});
    expectElements({{5, 0xB2, 0x5B5B0002}, {10, 0xA1, 0x5A5A0001}, {20, 0xC3, 0x5C5C0003}});
    EXPECT_EQ(Find(a, 20, 0, 1), 2u);
    EXPECT_EQ(Find(a, 10, 0, 0), 1u);
    // Removed from the front: both later elements move down whole.
    EXPECT_EQ(CallLong(ULibArrayRemoveAt_routine, {a, 0}).r0, 2u);
    expectElements({{10, 0xA1, 0x5A5A0001}, {20, 0xC3, 0x5C5C0003}});
    // Put over slot 1 whole.
    CallLong(ULibArraySetAt_routine, {a, five, 1});
    expectElements({{10, 0xA1, 0x5A5A0001}, {5, 0xB2, 0x5B5B0002}});
}

TEST_F(ULibArrayTest, AllocationFailuresLoseNothing) {
    failAt = 1;
    EXPECT_EQ(Create(8, 4), 0u);
    failAt = 3; // the record (2) comes, its block (3) does not
    EXPECT_EQ(Create(8, 4), 0u);
    EXPECT_TRUE(live.empty()) << "the record is given back";

    const u32 a = Create(8, 2);
    Append(a, Rec(0, 1));
    Append(a, Rec(0, 2));
    const u32 data = Peek32(a + kUlaData);
    failAt = allocations + 1;
    const u32 third = Rec(0, 3);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Append(a, third), 0u) << "full and cannot grow";
        // the capacity raised for the growth and put back; block and elements as they were
        watch.ExpectChanges({watch.Kept(a + kUlaCapacity, 4)});
    }
    EXPECT_EQ(Peek32(a + kUlaData), data);
    EXPECT_NE(Append(a, Rec(0, 3)), 0u) << "the next growth may succeed";
    EXPECT_EQ(Keys(a), (std::vector<u32>{1, 2, 3}));
}

} // namespace
} // namespace ulib_arrays_test
