// GameRec basics per id class, finding an id, and list packing and
// normalisation against host models written from the record rules.
#include <algorithm>
#include <random>

#include "game/main/state/tests/state_fixture.h"

namespace records_test {
namespace {
using namespace statetest;

class RecordsTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        Def16(10, 0, true, 0, 0, 5, 5);  // stacking, fixed amount 5
        Def16(11, 1, true, 0, 0, 40, 3); // stacking, random 3..39 (bounds in either order)
        Def16(20, 6);
        Def16(30, 12), Def16(31, 13), Def16(32, 14);
        Def16(40, 15), Def16(41, 187), Def16(42, 7), Def16(43, 11), Def16(44, 5), Def16(45, 186);
        Def16(50, 0, true, 0, 0, 7, 7), Def16(51, 6);
    }
    static ChangedBytes RecAt(u32 at, Rec r) {
        const u32 id = static_cast<u32>(r.id);
        return {at,
                {static_cast<u8>(r.flags), static_cast<u8>(r.owner), static_cast<u8>(r.value),
                 static_cast<u8>(r.value >> 8), static_cast<u8>(id), static_cast<u8>(id >> 8)}};
    }
    static ChangedBytes PairAt(u32 at, s32 id, u32 value) {
        return At32(at, (static_cast<u32>(id) & 0xFFFF) | (value & 0xFFFF) << 16);
    }
    // Every store into the records from `at` on at its field's width: flags and owner bytes, value and id
    // halfwords (a wider store over a neighbour that keeps its value shows only so).
    static void ExpectRecordWidths(MemoryWatch& watch, u32 at, u32 n) {
        watch.ExpectFieldWidths(
            [at, n](u32 a) { return a >= at && a < at + 6 * n ? ((a - at) % 6 < 2 ? 1u : 2u) : 0u; });
    }
    // A list of records from `at` on, as one run of bytes.
    static ChangedBytes ListAt(u32 at, const std::vector<Rec>& list) {
        ChangedBytes out{at, {}};
        for (u32 i = 0; i < list.size(); i++) {
            const ChangedBytes one = RecAt(at + 6 * i, list[i]);
            out.bytes.insert(out.bytes.end(), one.bytes.begin(), one.bytes.end());
        }
        return out;
    }
};

struct ClassCase {
    s32 id;
    u32 cls;
    u32 recInit;  // GameRecInit's value with a given value of 77
    u32 pairFor;  // GamePairFor's value
    u32 fromPair; // GameRecFromPair's value: 42 when it keeps the pair's, else 0
};
// Values 1000 mean "the random amount".
constexpr u32 kRandom = 1000;
// clang-format off
const ClassCase kClassCases[] = {
    {10, 0, 5, 5, 42},   {11, 1, kRandom, kRandom, 42}, {20, 6, 1, 1, 42},  {30, 12, 77, 0, 42}, {31, 13, 77, 0, 42},
    {32, 14, 77, 0, 42}, {40, 15, 0, 0, 0},             {41, 187, 0, 0, 42}, {42, 7, 0, 0, 0},   {43, 11, 0, 0, 0},
    {44, 5, 0, 0, 0},    {45, 186, 0, 0, 0},            {999, 4, 0, 0, 0}, // out of range: record 85
    {50, 0, 7, 7, 42},   {51, 6, 1, 1, 42}, // neighbours by the low bit on either side of the class test
};
// clang-format on

TEST_F(RecordsTest, InitPairForAndFromPairFollowTheClass) {
    const u16 seed = 100;
    const u32 random = 3 + (((40 - 3) * NextOf(seed)) >> 16);
    auto expect = [&](u32 v) { return v == kRandom ? random : v; };
    const u32 rec = kScratch, pair = kScratch + 0x10;
    for (const ClassCase& c : kClassCases) {
        SCOPED_TRACE(c.id);
        // The random amount takes one draw; every other class leaves the generator alone.
        auto withDraw = [&](u32 v, ChangedBytes out) {
            std::vector<ChangedBytes> all = {out};
            if (v == kRandom) all.push_back(At16(kRandState, NextOf(seed)));
            return all;
        };
        for (u32 mark : {0u, 1u, 0x100u}) {
            PutRec(rec, {0xF6, 9, 0xFFFF, -1});
            Seed(seed);
            MemoryWatch watch = WatchMemory();
            Call(GameRecInit_routine, {rec, static_cast<u32>(c.id), 0x10000 + 77, mark});
            watch.ExpectChanges(withDraw(c.recInit, RecAt(rec, {mark ? 0x09u : 0x01u, 0, expect(c.recInit), c.id})));
            ExpectRecordWidths(watch, rec, 1);
        }
        Seed(seed);
        PutPair(pair, -1, 0xFFFF);
        MemoryWatch watch = WatchMemory();
        Call(GamePairFor_routine, {pair, static_cast<u32>(c.id)});
        watch.ExpectChanges(withDraw(c.pairFor, PairAt(pair, c.id, expect(c.pairFor))));
        PutPair(pair, c.id, 0x8142); // a value past a byte, its top bit set, is kept whole
        PutRec(rec, {0xF6, 9, 0xFFFF, -1});
        MemoryWatch fromPair = WatchMemory();
        Call(GameRecFromPair_routine, {rec, pair});
        fromPair.ExpectChanges({RecAt(rec, {1, 0, c.fromPair ? 0x8142u : 0u, c.id})});
        ExpectRecordWidths(fromPair, rec, 1);
    }
}

TEST_F(RecordsTest, IdZeroGivesAnEmptyRecordOrPair) {
    const u32 rec = kScratch, pair = kScratch + 0x10;
    // Init keeps the owner byte and ignores the mark; the old id and value are cleared whole.
    PutRec(rec, {0xFF, 7, 0x1234, 0x155});
    MemoryWatch init = WatchMemory();
    Call(GameRecInit_routine, {rec, 0, 9, 1});
    init.ExpectChanges({RecAt(rec, {0, 7, 0, 0})});
    PutRec(rec, {0xFF, 7, 123, 55});
    PutPair(pair, 0, 99);
    MemoryWatch fromPair = WatchMemory();
    Call(GameRecFromPair_routine, {rec, pair});
    fromPair.ExpectChanges({RecAt(rec, {0, 0, 0, 0})});
    PutPair(pair, 5, 5);
    PutPair(pair + 4, 0x77, 0x7777); // beside the pair: no store of it reaches here
    MemoryWatch pairFor = WatchMemory();
    Call(GamePairFor_routine, {pair, 0});
    pairFor.ExpectChanges({At32(pair, 0)});
    pairFor.ExpectStores({{pair, 2, 0}, {pair + 2, 2, 0}}); // two halfwords, each a store of its own
}

TEST_F(RecordsTest, ToPairTakesOnlyUsedRecords) {
    const u32 rec = kScratch, pair = kScratch + 0x10;
    PutRec(rec, {0x03, 4, 0x8117, -300});
    PutPair(pair, 0x155, 0x166); // an old pair of other halfwords: both are stored whole
    MemoryWatch used = WatchMemory();
    Call(GameRecToPair_routine, {pair, rec});
    used.ExpectChanges({PairAt(pair, -300, 0x8117)});
    PutRec(rec, {0xFE, 4, 17, 300});
    PutPair(pair + 4, 0x77, 0x7777); // beside the pair: no store of it reaches here
    MemoryWatch free = WatchMemory();
    Call(GameRecToPair_routine, {pair, rec});
    free.ExpectChanges({At32(pair, 0)});
    free.ExpectStores({{pair, 2, 0}, {pair + 2, 2, 0}});
}

TEST_F(RecordsTest, EqualComparesMaskedFlagsOwnerValueAndId) {
    static constexpr Rec base{0x0B, 2, 50, 12};
    struct Case {
        Rec other;
        u32 mask, equal;
        Rec mine = base;
    } cases[] = {
        {base, 0xFF, 1},
        {{0x1B, 2, 50, 12}, 0x0B, 1},
        {{0x1B, 2, 50, 12}, 0xFF, 0},
        {{0x00, 2, 50, 12}, 0, 1},
        {{0x03, 2, 50, 12}, 0x0B, 0},
        {{0x0B, 3, 50, 12}, 0, 0},
        {{0x0B, 2, 51, 12}, 0, 0},
        {{0x0B, 2, 50, 13}, 0, 0},
        {{0x0B, 2, 50, 12 - 65536}, 0, 1},
        // Top bits set in every field of two equal records: each pair of loads must agree in sign.
        {{0x8B, 0x90, 0x8050, -2}, 0xFF, 1, {0x8B, 0x90, 0x8050, -2}},
        {{0x8B, 0x90, 0x8050, -2}, 0xFF, 0, {0x8B, 0x90, 0x8050, -3}},
        {{0x8B, 0x90, 0x8050, -2}, 0xFF, 0, {0x8B, 0x91, 0x8050, -2}},
        // A mask past the byte finds no bits above the flags.
        {{0x8B, 0x90, 0x8050, -2}, 0xFFFFFFFF, 1, {0x8B, 0x90, 0x8050, -2}},
    };
    for (const Case& c : cases) {
        PutRec(kScratch, c.mine);
        PutRec(kScratch + 8, c.other);
        // A copy of the other record where the answer's 0 points: a compare going on past a
        // differing field would find the rest equal there.
        PutRec(0, c.other);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(GameRecEqual_routine, {kScratch, kScratch + 8, c.mask}).r0, c.equal) << c.other << c.mask;
        watch.ExpectUnchanged();
    }
}

TEST_F(RecordsTest, ClearAndClearMarks) {
    PlantDistinct(kScratch, 6, 4);
    PutRec(kScratch, {0xFF, 6, 0x1234, -2});
    MemoryWatch marks = WatchMemory();
    Call(GameRecClearMarks_routine, {kScratch});
    marks.ExpectChanges({At8(kScratch, 0xE7), At8(kScratch + 1, 0)});
    marks.ExpectFieldWidths([](u32) { return 1u; }); // the flags and the owner are bytes
    PutRec(kScratch, {0xFF, 6, 0x1234, -2});
    MemoryWatch clear = WatchMemory();
    Call(GameRecClear_routine, {kScratch});
    clear.ExpectChanges({ZerosAt(kScratch, 6)});
    // Each field at its width: flags and owner bytes, value and id halfwords.
    clear.ExpectFieldWidths([](u32 a) { return a - kScratch < 2 ? 1u : 2u; });
    EXPECT_EQ(clear.Stores().size(), 4u);
}

TEST_F(RecordsTest, FindIdSearchesTheCurrentArrayThenTheStore) {
    Select(1);
    PutArray(0, {{1, 0, 1, 7}});
    PutArray(1, {{1, 0, 1, 5}, {0, 0, 1, 7}, {1, 0, 1, -9}, {1, 0, 1, 7}, {1, 0, 1, 0x106}, {1, 0, 1, 300}});
    for (u32 i = 0; i < 1000; i++) PutSlot(i, i < 4 ? 100 + i : 0, 0);
    PutSlot(500, 7, 3);
    PutSlot(600, -20, 1);
    PutSlot(700, 0x178, 1); // a store id whose low byte is another id
    // Id 8 just past the array (array 2's first record) and past the store (slot 0's value): found in neither.
    PutRec(RecAddr(1, 50), {1, 0, 1, 8});
    PutSlot(0, 100, 8);
    struct Case {
        s32 id;
        u32 result;
    } cases[] = {{5, 0},
                 {7, 3},
                 {-9, 2},
                 {101, 0x8001},
                 {-20, 0x8000 + 600},
                 {0, 0x8004},
                 {8, 0xFFFFFFFF},
                 {300, 5},        // the id's high byte counts
                 {6, 0xFFFFFFFF}, // 0x106 is not 6
                 {0x78, 0xFFFFFFFF},
                 {0x178, 0x8000 + 700},
                 {0x10005, 0xFFFFFFFF}};
    PutSlot(999, 77, 1); // the last slot
    for (const Case& c : cases) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(GameFindId_routine, {static_cast<u32>(c.id)}).r0, c.result) << c.id;
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(Call(GameFindId_routine, {77}).r0, 0x8000u + 999);
    PutRec(RecAddr(1, 49), {1, 0, 1, 77});
    EXPECT_EQ(Call(GameFindId_routine, {77}).r0, 49u) << "the array's last record";
}

// Host model of the packing: used records in order, then cleared records.
std::vector<Rec> PackModel(std::vector<Rec> list) {
    auto firstFree = std::find_if(list.begin(), list.end(), [](auto& r) { return !(r.flags & 1); });
    if (firstFree == list.end()) return list;
    auto end = std::stable_partition(list.begin(), list.end(), [](auto& r) { return r.flags & 1; });
    std::fill(end, list.end(), Rec{0, 0, 0, 0});
    return list;
}

TEST_F(RecordsTest, PackMatchesAStablePartition) {
    std::mt19937 gen(7);
    for (int round = 0; round < 30; round++) {
        u32 n = round == 0 ? 0 : 1 + gen() % 12;
        std::vector<Rec> list;
        for (u32 i = 0; i < n; i++)
            list.push_back({(gen() % 3 ? 1u : 0u) | (gen() % 2 ? 0xF0u : 0u), static_cast<u32>(gen() % 4),
                            static_cast<u32>(gen() & 0xFFFF), static_cast<s32>(gen() % 0x10000) - 0x8000});
        if (round == 1) list.assign(n = 5, Rec{1, 2, 3, 4}); // no free record: nothing written
        const u32 at = kScratch;
        for (u32 i = 0; i < n; i++) PutRec(at + 6 * i, list[i]);
        PutRec(at + 6 * n, {0xAA, 0xAA, 0xAAAA, 0x2AAA}); // just past the list
        MemoryWatch watch = WatchMemory();
        Call(GameRecsPack_routine, {at, n});
        watch.ExpectChanges({ListAt(at, PackModel(list))});
        if (HasFailure()) FAIL() << "round " << round;
    }
}

class NormalizeTest : public RecordsTest {
protected:
    static constexpr u32 kKeyBlock = 0x02170000, kKeyTable = 0x02170100;
    void SetUp() override {
        RecordsTest::SetUp();
        Plant32(0x0200EB88, kKeyBlock);
        Plant32(kKeyBlock + 8, kKeyTable);
        Plant32(0x0200EB8C, 0xFFFF);
        for (u32 id = 0; id < 64; id++) SetKey(id, 0);
    }
    void SetKey(u32 id, u32 key) { nds->ARM9Write16(kKeyTable + 2 * id, static_cast<u16>(key)); }
};

TEST_F(NormalizeTest, MergesStacksUpToNinetyNine) {
    Def16(12, 0), Def16(13, 1);
    Def16(0x10C, 0), Def16(0x10D, 4); // ids past a byte of their own classes
    SetKey(0x10C, 0), SetKey(0x10D, 0);
    struct Case {
        std::vector<Rec> in, out;
    } cases[] = {
        {{{1, 0, 60, 12}, {1, 0, 50, 12}}, {{1, 0, 99, 12}, {1, 0, 11, 12}}},
        {{{1, 0, 60, 12}, {1, 0, 30, 12}}, {{1, 0, 90, 12}, {0, 0, 0, 0}}},
        // Three stacks: the first fills up, the rest carries into the second.
        {{{1, 0, 60, 13}, {1, 0, 60, 13}, {1, 0, 60, 13}}, {{1, 0, 99, 13}, {1, 0, 81, 13}, {0, 0, 0, 0}}},
        // A full stack takes nothing more.
        {{{1, 0, 99, 12}, {1, 0, 5, 12}}, {{1, 0, 99, 12}, {1, 0, 5, 12}}},
        {{{9, 0, 99, 12}, {1, 0, 5, 12}}, {{9, 0, 99, 12}, {1, 0, 5, 12}}}, // nor loses its mark
        // Owned stacks and bit-1 stacks take no part, as A or as B.
        {{{1, 3, 10, 12}, {1, 0, 10, 12}, {3, 0, 10, 12}, {1, 0, 10, 12}},
         {{1, 3, 10, 12}, {1, 0, 20, 12}, {3, 0, 10, 12}, {0, 0, 0, 0}}},
        {{{1, 0, 10, 12}, {1, 3, 10, 12}}, {{1, 0, 10, 12}, {1, 3, 10, 12}}},
        // The mark survives only when both stacks carry it.
        {{{9, 0, 10, 12}, {9, 0, 10, 12}}, {{9, 0, 20, 12}, {0, 0, 0, 0}}},
        {{{9, 0, 60, 12}, {1, 0, 50, 12}}, {{1, 0, 99, 12}, {1, 0, 11, 12}}},
        // Values past a byte are summed whole, in 16 bits.
        {{{1, 0, 0x0220, 12}, {1, 0, 0x0105, 12}}, {{1, 0, 99, 12}, {1, 0, 0x0325 - 99, 12}}},
        {{{1, 0, 0xFFF0, 12}, {1, 0, 0x0020, 12}}, {{1, 0, 0x0010, 12}, {0, 0, 0, 0}}},
        // Ids of other classes never merge; different ids never merge.
        {{{1, 0, 10, 20}, {1, 0, 10, 20}, {1, 0, 10, 13}}, {{1, 0, 10, 20}, {1, 0, 10, 20}, {1, 0, 10, 13}}},
        // Ids are whole halfwords: 0x10D is no stacking 13, 0x10C is not 12.
        {{{1, 0, 10, 0x10D}, {1, 0, 10, 0x10D}}, {{1, 0, 10, 0x10D}, {1, 0, 10, 0x10D}}},
        {{{1, 0, 10, 12}, {1, 0, 10, 0x10C}}, {{1, 0, 10, 12}, {1, 0, 10, 0x10C}}},
        {{{1, 0, 10, 0x10C}, {1, 0, 10, 12}}, {{1, 0, 10, 0x10C}, {1, 0, 10, 12}}},
    };
    for (const Case& c : cases) {
        for (u32 i = 0; i < c.in.size(); i++) PutRec(kScratch + 6 * i, c.in[i]);
        MemoryWatch watch = WatchMemory();
        Call(GameRecListNormalize_routine, {kScratch, static_cast<u32>(c.in.size())});
        watch.ExpectChanges({ListAt(kScratch, c.out)});
        ExpectRecordWidths(watch, kScratch, static_cast<u32>(c.in.size()));
    }
    // Ids are compared sign-extended: two stacks of -5 (record 85's class, made 0) merge.
    Def16(85, 0);
    PutRec(kScratch, {1, 0, 60, -5});
    PutRec(kScratch + 6, {1, 0, 30, -5});
    MemoryWatch watch = WatchMemory();
    Call(GameRecListNormalize_routine, {kScratch, 2});
    watch.ExpectChanges({ListAt(kScratch, {{1, 0, 90, -5}, {0, 0, 0, 0}})});
}

// Host model of the ordering: a selection sort by key that swaps record i with
// the first record holding the strictly smallest key after it.
std::vector<Rec> OrderModel(std::vector<Rec> list, const std::vector<s32>& keyOf) {
    for (size_t i = 0; i < list.size(); i++) {
        if (!(list[i].flags & 1)) continue;
        s32 best = keyOf[list[i].id];
        size_t cand = list.size();
        for (size_t j = i + 1; j < list.size(); j++)
            if ((list[j].flags & 1) && keyOf[list[j].id] < best) best = keyOf[list[j].id], cand = j;
        if (cand != list.size()) std::swap(list[i], list[cand]);
    }
    return PackModel(list);
}

TEST_F(NormalizeTest, OrdersByTheSortKeyAndPacks) {
    std::mt19937 gen(11);
    std::vector<s32> keyOf(64);
    for (u32 id = 0; id < 64; id++) {
        keyOf[id] = static_cast<s32>(gen() % 8); // many equal keys
        SetKey(id, static_cast<u32>(keyOf[id]));
        Def16(id + 100, 4);
    }
    for (int round = 0; round < 10; round++) {
        std::vector<Rec> list;
        const u32 n = 3 + gen() % 20;
        for (u32 i = 0; i < n; i++)
            list.push_back({gen() % 4 ? 1u : 0u, static_cast<u32>(gen() % 3), static_cast<u32>(gen() & 0xFFFF),
                            static_cast<s32>(50 + gen() % 14)});
        for (u32 id = 50; id < 64; id++) Def16(id, 4); // no stacking ids: ordering only
        for (u32 i = 0; i < n; i++) PutRec(kScratch + 6 * i, list[i]);
        MemoryWatch watch = WatchMemory();
        Call(GameRecListNormalize_routine, {kScratch, n});
        watch.ExpectChanges({ListAt(kScratch, OrderModel(PackModel(list), keyOf))});
        if (HasFailure()) FAIL() << "round " << round;
    }
    // An id past a byte takes its own key, not that of its low byte.
    SetKey(0x32, 5), SetKey(0x33, 2), SetKey(0x132, 1);
    Def16(0x132, 4), Def16(0x33, 4);
    for (bool pastFirst : {true, false}) {
        SCOPED_TRACE(pastFirst);
        const Rec past{1, 0, 1, 0x132}, plain{1, 0, 2, 0x33};
        PutRec(kScratch, pastFirst ? past : plain);
        PutRec(kScratch + 6, pastFirst ? plain : past);
        MemoryWatch watch = WatchMemory();
        Call(GameRecListNormalize_routine, {kScratch, 2});
        watch.ExpectChanges({ListAt(kScratch, {past, plain})}); // key 1 before key 2
    }
    // A negative id takes the key the table holds in front of its start.
    SetKey(static_cast<u32>(-5), 1);
    for (bool negativeFirst : {true, false}) {
        SCOPED_TRACE(negativeFirst);
        const Rec negative{1, 0, 1, -5}, plain{1, 0, 2, 0x33};
        PutRec(kScratch, negativeFirst ? negative : plain);
        PutRec(kScratch + 6, negativeFirst ? plain : negative);
        MemoryWatch watch = WatchMemory();
        Call(GameRecListNormalize_routine, {kScratch, 2});
        watch.ExpectChanges({ListAt(kScratch, {negative, plain})});
    }
}

} // namespace
} // namespace records_test
