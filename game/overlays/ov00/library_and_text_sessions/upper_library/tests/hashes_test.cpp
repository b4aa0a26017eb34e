// The hash tables against a host model (a map of keys to tags), with the
// owner's hash (key modulo the bucket count) and compare (key words) routines.
#include <map>
#include <vector>

#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace ulib_hashes_test {
namespace {
using namespace ulib_test;

class ULibHashTest : public ULibTest {
protected:
    u32 Create(u32 buckets, u32 release = kRelease) {
        return Call(ULibHashCreate_routine, {8, buckets, 2, kHash}, {kCompare, release}).r0;
    }
    u32 Put(u32 table, u32 key, u32 tag) { return Call(ULibHashPut_routine, {table, Rec(0, key, tag)}).r0; }
    u32 Get(u32 table, u32 key) { return Call(ULibHashGet_routine, {table, Rec(1, key)}).r0; }
    u32 Remove(u32 table, u32 key) { return Call(ULibHashRemove_routine, {table, Rec(1, key)}).r0; }
    u32 Bucket(u32 table, u32 b) { return Peek32(Peek32(table + kUlhBuckets) + 4 * b); }
};

// The table's record, its bucket table up to the last bucket and one array per bucket (the arrays' own
// tests check their records), allocated in that order.
TEST_F(ULibHashTest, CreationLaysOutBucketsOverArrays) {
    using fentest::At32;
    const auto expectTable = [&](fentest::MemoryWatch& watch, u32 t, u32 buckets, u32 elementSize, u32 capacity) {
        std::vector<fentest::ChangedBytes> rows{At32(t + kUlhBuckets, Peek32(t + kUlhBuckets)),
                                                At32(t + kUlhBucketCount, buckets), At32(t + kUlhRelease, kRelease),
                                                At32(t + kUlhHash, kHash), At32(t + kUlhCompare, kCompare)};
        std::vector<fentest::ArgList> sizes{{kULibHashBytes}, {4 * buckets}};
        std::vector<std::pair<u32, u32>> arrays;
        for (u32 b = 0; b < buckets; b++) {
            const u32 bucket = Bucket(t, b);
            rows.push_back(At32(Peek32(t + kUlhBuckets) + 4 * b, bucket));
            arrays.push_back({bucket, bucket + kULibArrayBytes});
            EXPECT_EQ(Peek32(bucket + kUlaElementSize), elementSize);
            EXPECT_EQ(Peek32(bucket + kUlaCapacity), capacity);
            EXPECT_EQ(Peek32(bucket + kUlaRelease), kRelease);
            sizes.push_back({kULibArrayBytes});
            sizes.push_back({elementSize * capacity});
        }
        watch.ExpectChanges(rows + watch.AsLeftWithin(arrays));
        ExpectCallsTo(kAllocHook, sizes);
        EXPECT_EQ(live[Peek32(t + kUlhBuckets)], 4 * buckets);
    };
    {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 t = Create(5);
        expectTable(watch, t, 5, 8, 2);
    }
    fentest::callLog.calls.clear();
    {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 d = Call(ULibHashCreateDefault_routine, {12, 3, kHash, kCompare}, {kRelease}).r0;
        expectTable(watch, d, 3, 12, kUlhDefaultBucketCapacity);
        EXPECT_EQ(Peek32(Bucket(d, 2) + kUlaGrowthStep), 4u);
    }

    failAt = allocations + 2; // the bucket table
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Create(4), 0u);
    EXPECT_EQ(live.size(), 2u + 5 * 2 + 2 + 3 * 2) << "the failed table's record is given back";
    watch.ExpectChanges({At32(freed.back() + kUlhBuckets, 0)});
}

TEST_F(ULibHashTest, PutGetRemoveFollowAMapModel) {
    const u32 t = Create(7);
    std::map<u32, u32> model;
    u32 seed = 99;
    auto rnd = [&](u32 n) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % n;
    };
    for (u32 step = 0; step < 150; step++) {
        SCOPED_TRACE(step);
        const u32 key = rnd(40);
        switch (rnd(3)) {
        case 0: {
            const u32 stored = Put(t, key, step);
            EXPECT_EQ(Peek32(stored), key);
            EXPECT_EQ(Peek32(stored + 4), step);
            model[key] = step;
            break;
        }
        case 1: EXPECT_EQ(Remove(t, key), model.erase(key)); break;
        default: {
            const u32 e = Get(t, key);
            if (model.count(key) == 0) {
                EXPECT_EQ(e, 0u);
            } else {
                ASSERT_NE(e, 0u);
                EXPECT_NE(e, kData + 256) << "the stored copy, not the key record";
                EXPECT_EQ(Peek32(e + 4), model[key]);
            }
        }
        }
        ASSERT_EQ(Call(ULibHashCount_routine, {t}).r0, model.size());
    }
    for (u32 b = 0; b < 7; b++)
        for (u32 key : Keys(Bucket(t, b))) EXPECT_EQ(key % 7, b) << "each entry in the bucket its hash names";
}

TEST_F(ULibHashTest, EqualKeysReplaceInPlaceAndReleaseTheOldEntry) {
    const u32 t = Create(4);
    // Tags past a halfword with the sign bit: an entry is copied whole.
    Put(t, 1, 0x8A0A0A0A);
    Put(t, 5, 0x8B0B0B0B);
    Put(t, 9, 0x8C0C0C0C);
    const u32 first = Get(t, 5);
    fentest::callLog.calls.clear();
    EXPECT_EQ(Put(t, 5, 0x8D0D0D0D), first) << "the first entry's slot";
    EXPECT_EQ(FirstArgs(kRelease), (std::vector<u32>{first}));
    EXPECT_EQ(Peek32(first + 4), 0x8D0D0D0Du);
    EXPECT_EQ(Keys(Bucket(t, 1)), (std::vector<u32>{1, 5, 9})) << "insertion order kept";
    EXPECT_EQ(Call(ULibHashCount_routine, {t}).r0, 3u);

    // An absent key: its hash, then a compare with each entry of its bucket
    // to the last, and no memory.
    const u32 entries = Peek32(Bucket(t, 1) + kUlaData), key = Rec(1, 13);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch absent = WatchMemory();
    EXPECT_EQ(Call(ULibHashRemove_routine, {t, key}).r0, 0u);
    ExpectCallList({{kHash, {key, 4}},
                    {kCompare, {key, entries}},
                    {kCompare, {key, entries + 8}},
                    {kCompare, {key, entries + 16}}});
    absent.ExpectUnchanged();
    fentest::callLog.calls.clear();
    EXPECT_EQ(Remove(t, 1), 1u);
    ExpectCallsTo(kRelease, {{entries}});
    EXPECT_EQ(Keys(Bucket(t, 1)), (std::vector<u32>{5, 9}));
}

TEST_F(ULibHashTest, NoTableIsNoEntry) {
    const u32 entry = Rec(0, 1, 2), key = Rec(1, 1);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ULibHashPut_routine, {0, entry}).r0, 0u);
    EXPECT_EQ(Call(ULibHashGet_routine, {0, key}).r0, 0u);
    EXPECT_EQ(Call(ULibHashRemove_routine, {0, key}).r0, 0u);
    EXPECT_EQ(Call(ULibHashCount_routine, {0}).r0, 0u);
    Call(ULibHashDestroy_routine, {0});
    ExpectCallList({});
    watch.ExpectUnchanged();
}

TEST_F(ULibHashTest, WalksGoBucketByBucketFromEachBucketsLastEntry) {
    const u32 t = Create(4);
    // visit returns the entry's tag: 0 stops ForEachB
    for (auto [key, tag] : std::vector<std::pair<u32, u32>>{{3, 0}, {1, 0}, {5, 0}, {9, 1}, {2, 1}}) Put(t, key, tag);
    Fake(kVisit, [this](u32* r) { return Peek32(r[0] + 4); });
    // Slot i of bucket b.
    const auto slot = [&](u32 b, u32 i) { return Peek32(Bucket(t, b) + kUlaData) + 8 * i; };
    fentest::callLog.calls.clear();
    // Bucket 0 is empty; bucket 1 holds 1, 5, 9: 9 goes on, 5 stops the walk. Nothing is stored.
    const u32 e = CallChanging(ULibHashForEachB_routine, {t, kVisit, 0x44}, {});
    EXPECT_EQ(e, slot(1, 1)) << "bucket 1 before bucket 3, the later-stored of two in a bucket";
    ExpectCallsTo(kVisit, {{slot(1, 2), 0x44}, {slot(1, 1), 0x44}});
    Fake(kVisit, [](u32*) { return 1u; });
    fentest::callLog.calls.clear();
    EXPECT_EQ(CallChanging(ULibHashForEachB_routine, {t, kVisit, 0}, {}), 0u);
    // Every entry, the last bucket's too.
    ExpectCallsTo(kVisit, {{slot(1, 2), 0}, {slot(1, 1), 0}, {slot(1, 0), 0}, {slot(2, 0), 0}, {slot(3, 0), 0}});

    // A visit that removes the entry it is given empties the table, seeing each once.
    std::vector<u32> seen;
    Fake(kVisit, [&](u32* r) {
        seen.push_back(Peek32(r[0]));
        EXPECT_EQ(r[1], t) << "the data word";
        fentest::GuestCall(ULibHashRemove_routine.address, {r[1], r[0]});
    });
    {
        // The walk stores nothing of its own: the removes' bytes in the
        // table's arrays are theirs (their tests check them).
        fentest::MemoryWatch watch = WatchMemory();
        Call(ULibHashForEachA_routine, {t, kVisit, t});
        watch.ExpectChanges(watch.AsLeftWithin({{kHeap, kHeapEnd}}));
    }
    EXPECT_EQ(seen, (std::vector<u32>{9, 5, 1, 2, 3}));
    EXPECT_EQ(Call(ULibHashCount_routine, {t}).r0, 0u);
}

TEST_F(ULibHashTest, DestroyReleasesEveryEntryBucketByBucket) {
    const u32 t = Create(3);
    for (u32 key : {4u, 2u, 1u, 5u, 8u, 7u}) Put(t, key, 0); // buckets 1: 4 1 7, 2: 2 5 8
    std::vector<u32> expected;
    for (u32 b = 0; b < 3; b++)
        for (u32 i = 0; i < Peek32(Bucket(t, b)); i++) expected.push_back(Peek32(Bucket(t, b) + kUlaData) + 8 * i);
    fentest::callLog.calls.clear();
    Call(ULibHashDestroy_routine, {t});
    EXPECT_EQ(FirstArgs(kRelease), expected);
    std::vector<u32> keys;
    for (const auto& c : CallsTo(kRelease)) keys.push_back(Peek32(c.r0));
    EXPECT_EQ(keys, (std::vector<u32>{4, 1, 7, 2, 5, 8}));
    EXPECT_TRUE(live.empty());
}

} // namespace
} // namespace ulib_hashes_test
