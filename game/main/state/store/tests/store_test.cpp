// The 1000-slot pair store: queries, insertion below the capacity, removal,
// compaction against a stable partition, and normalisation through a GameRec
// list with a bump allocator that checks the list is freed.
#include <algorithm>
#include <random>

#include "game/main/state/tests/state_fixture.h"

namespace store_test {
namespace {
using namespace statetest;

u32 gCapacity = 1000;
u32 gNextBlock = 0, gLive = 0, gLastSize = 0;
STATE_DOUBLE(GameVarArrCapacity, gCapacity)
STATE_DOUBLE(ProgressMarkId, 0)
// Ids from 500 to 0x7FFF pass the id test when even; so does -255, which only
// its sign-extended form names.
STATE_DOUBLE(IdTest, ((q[0] >= 500 && q[0] < 0x8000 && q[0] % 2 == 0) || q[0] == 0xFFFFFF01) ? 1 : 0)
STATE_DOUBLE(Target, 0)
void MemAllocDouble() {
    gLastSize = recomp.regs[0];
    statetest::gLog.push_back({"MemAlloc", recomp.regs[0], recomp.regs[1], 0, 0});
    recomp.regs[0] = gNextBlock;
    gNextBlock += (gLastSize + 7) & ~7u;
    gLive++;
    fen::ReturnToLr();
}
void MemFreeDouble() {
    statetest::gLog.push_back({"MemFree", recomp.regs[0], 0, 0, 0});
    gLive--;
    fen::ReturnToLr();
}

using Slots = std::vector<std::pair<s32, u32>>;

class StoreTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        gCapacity = 1000, gNextBlock = 0x02280000, gLive = 0;
        Double(GameVarArrCapacity_routine.address, GameVarArrCapacityDouble);
        Double(ProgressMarkId_routine.address, ProgressMarkIdDouble);
        Double(MemAlloc_routine.address, MemAllocDouble);
        Double(MemFree_routine.address, MemFreeDouble);
        Plant32(0x0200EB60, 0x02300000), Double(0x02300000, IdTestDouble);
    }
    void Load(const Slots& slots) {
        for (u32 i = 0; i < 1000; i++)
            PutSlot(i, i < slots.size() ? slots[i].first : 0, i < slots.size() ? slots[i].second : 0);
    }
    Slots All() {
        Slots out;
        for (u32 i = 0; i < 1000; i++) out.push_back(Slot(i));
        return out;
    }
    // The whole store as `slots` from slot 0 on, the rest empty.
    static std::vector<ChangedBytes> StoreIs(const Slots& slots) {
        ChangedBytes ids{kState + gamestate::kStoreIds, {}}, values{kState + gamestate::kStoreValues, {}};
        for (u32 i = 0; i < 1000; i++) {
            const auto [id, value] = i < slots.size() ? slots[i] : std::pair<s32, u32>{0, 0};
            ids.bytes.insert(ids.bytes.end(), {static_cast<u8>(id), static_cast<u8>(static_cast<u32>(id) >> 8)});
            values.bytes.insert(values.bytes.end(), {static_cast<u8>(value), static_cast<u8>(value >> 8)});
        }
        return {ids, values};
    }
    // Runs the routine; the store is then `after` plus `more`, and nothing else changed.
    u32 RunLeaving(const fen::Routine& r, u32 a, const Slots& after, std::vector<ChangedBytes> more = {}) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Run(r, a);
        std::vector<ChangedBytes> want = StoreIs(after);
        want.insert(want.end(), more.begin(), more.end());
        watch.ExpectChanges(want);
        return result;
    }
    // The store's routines take at most two arguments: r2 and r3 carry junk.
    u32 Run(const fen::Routine& r, u32 a = 0, u32 b = 0) { return Call(r, {a, b, 0xBAD00002, 0xBAD00003}).r0; }
    // A query: nothing may change.
    u32 Ask(const fen::Routine& r, u32 a = 0, u32 b = 0) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Run(r, a, b);
        watch.ExpectUnchanged();
        return result;
    }
};

TEST_F(StoreTest, QueriesOverTheWholeStore) {
    Def16(20, 0), Def16(21, 4), Def16(30, 12), Def16(0x180, 4);
    Load({{20, 3}, {21, 9}, {20, 5}, {0, 7}, {21, 9}, {-2, 1}, {0x180, 2}});
    PutSlot(999, 20, 0x8100); // a value past the sign bit of a halfword
    MemoryWatch readOnly = WatchMemory();
    EXPECT_EQ(Run(GameStoreCountUsed_routine), 7u);
    EXPECT_EQ(Run(GameStoreCountId_routine, 20), 3u);
    EXPECT_EQ(Run(GameStoreCountId_routine, 0), 993u);
    EXPECT_EQ(Run(GameStoreCountId_routine, static_cast<u32>(-2)), 1u);
    EXPECT_EQ(Run(GameStoreCountId_routine, 0xFFFE), 0u);
    PutPair(kScratch, 20, 0);
    EXPECT_EQ(Run(GameStoreSumPairId_routine, kScratch), 8u + 0x8100) << "class 0: the values, unsigned";
    PutPair(kScratch, 21, 0);
    EXPECT_EQ(Run(GameStoreSumPairId_routine, kScratch), 2u) << "class 4: one per slot";
    PutPair(kScratch, 0x180, 0);
    EXPECT_EQ(Run(GameStoreSumPairId_routine, kScratch), 1u) << "an id whose high byte is no sign";
    PutPair(kScratch, -2, 0);
    EXPECT_EQ(Run(GameStoreSumPairId_routine, kScratch), 1u) << "the pair's id read sign-extended; -2 is of class 4";
    struct Find {
        s32 id;
        u32 value, slot;
    } finds[] = {{21, 9, 1}, {20, 5, 2}, {20, 6, 0xFFFFFFFF}, {20, 0x8100, 999}, {0, 0, 7}, {0, 7, 3}, {-2, 1, 5}};
    for (const Find& f : finds) {
        PutPair(kScratch, f.id, f.value);
        EXPECT_EQ(Run(GameStoreFindPair_routine, kScratch), f.slot) << f.id << " " << f.value;
    }
    readOnly.ExpectChanges({{kScratch, Bytes(kScratch, 4)}}); // only the pairs the test planted
    // Slot reads: the pair and record forms, and single fields.
    PutSlot(997, 0x234, 0x1357); // both halfwords past a byte
    PutSlot(996, 0x100, 2);      // an id used only in its high byte
    struct Read {
        const fen::Routine* routine;
        u32 slot, result;
        std::vector<u8> bytes; // what the routine leaves at the destination
    } reads[] = {
        {&GameStoreGetRec_routine, 5, 1, {0, 0, 1, 0, 0xFE, 0xFF}},
        {&GameStoreGetRec_routine, 3, 0, {0, 0, 7, 0, 0, 0}},
        {&GameStoreGetRec_routine, 997, 1, {0, 0, 0x57, 0x13, 0x34, 0x02}},
        {&GameStoreGetRec_routine, 996, 1, {0, 0, 2, 0, 0x00, 0x01}},
        {&GameStoreGetPair_routine, 2, 1, {20, 0, 5, 0}},
        {&GameStoreGetPair_routine, 998, 0, {0, 0, 0, 0}},
        {&GameStoreGetPair_routine, 997, 1, {0x34, 0x02, 0x57, 0x13}},
    };
    for (const Read& r : reads) {
        PlantDistinct(kScratch, 8, 7);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(*r.routine, r.slot, kScratch), r.result) << r.slot;
        watch.ExpectChanges({{kScratch, r.bytes}});
        // A record's flags and owner are bytes, its value and id (and a pair's two fields) halfwords.
        const bool record = r.routine == &GameStoreGetRec_routine;
        watch.ExpectFieldWidths([record](u32 a) { return record && a - kScratch < 2 ? 1u : 2u; });
        if (HasFailure()) FAIL() << r.slot;
    }
    // Both halves of the pair are compared whole.
    PutPair(kScratch, 0x234, 0x1357);
    EXPECT_EQ(Ask(GameStoreFindPair_routine, kScratch), 997u);
    PutPair(kScratch, 0x234, 0x57);
    EXPECT_EQ(Ask(GameStoreFindPair_routine, kScratch), 0xFFFFFFFFu);
    EXPECT_EQ(Ask(GameStoreGetId_routine, 5), 0xFFFFFFFEu);
    EXPECT_EQ(Ask(GameStoreGetValue_routine, 999), 0x8100u);
    EXPECT_EQ(Ask(GameStoreGetValue_routine, 3), 7u);
}

TEST_F(StoreTest, IdTestCounts) {
    // 500 passes; 502 passes with a class-12 value 501 that fails; 504 with
    // value 506 that passes; 508 lacks flag 2; 503 fails the test.
    for (u32 id : {500u, 501u, 502u, 504u, 506u}) Def16(id, 4);
    Def16(502, 12), Def16(504, 13), Def16(508, 4);
    for (u32 id : {500u, 501u, 502u, 504u, 506u}) nds->ARM9Write8(kRec16Table + 16 * id + 14, 0x03);
    Load({{500, 0}, {503, 0}, {502, 501}, {504, 506}, {508, 0}, {0, 500}});
    EXPECT_EQ(Ask(GameStoreCountTestC_routine), 4u);
    EXPECT_EQ(Ask(GameStoreCountTestCFlag2_routine), 2u);
    // r7 is no argument: a caller's 0 there changes nothing.
    recomp.regs[7] = 0;
    ExpectsConvention(fentest::Convention::TakesRegisters(), "entered with the caller's r7 of 0");
    EXPECT_EQ(Ask(GameStoreCountTestCFlag2_routine), 2u);
    // One pair at a time, so that a pass and a failure cannot cancel out.
    struct Case {
        s32 id;
        u32 value, testC, flag2;
    } cases[] = {{500, 0, 1, 1},   {503, 0, 0, 0},   {502, 501, 1, 0},
                 {504, 506, 1, 1}, {504, 508, 1, 0}, // a value that passes the test but lacks flag 2
                 {508, 0, 1, 0},   {0, 500, 0, 0}};
    for (const Case& c : cases) {
        Load({{c.id, c.value}, {0, 0x1234}}); // an empty slot whose value sits beside the pair's
        PutSlot(999, 503, 0);                 // a failing id just in front of slot 0's value
        EXPECT_EQ(Ask(GameStoreCountTestC_routine), c.testC) << c.id;
        EXPECT_EQ(Ask(GameStoreCountTestCFlag2_routine), c.flag2) << c.id;
    }
    // Ids are signed: -255 reaches the test sign-extended.
    nds->ARM9Write8(kRec16Table - 255 * 16 + 14, 0x02); // flag 2 of record -255: the table is not range-checked
    Load({{-255, 0}});
    EXPECT_EQ(Ask(GameStoreCountTestC_routine), 1u);
    EXPECT_EQ(Ask(GameStoreCountTestCFlag2_routine), 1u);
    // A class-13 slot's value is read zero-extended: 0xFF01 is no -255 and fails the test.
    Load({{504, 0xFF01}});
    EXPECT_EQ(Ask(GameStoreCountTestCFlag2_routine), 0u);
}

TEST_F(StoreTest, FullAgainstTheCapacity) {
    Load({{5, 1}, {6, 1}, {7, 1}});
    struct Case {
        u32 capacity, full;
    } cases[] = {{3, 1}, {4, 0}, {0, 1}, {0xFFFFFFFF, 1}, {1000, 0}};
    for (const Case& c : cases) {
        gCapacity = c.capacity;
        EXPECT_EQ(Ask(GameStoreIsFull_routine), c.full) << c.capacity;
    }
    Load({});
    gCapacity = 0;
    EXPECT_EQ(Ask(GameStoreIsFull_routine), 1u);
}

// Host model: used slots first in their order, the rest emptied.
Slots CompactModel(Slots s) {
    auto firstEmpty = std::find_if(s.begin(), s.end(), [](auto& p) { return p.first == 0; });
    if (firstEmpty == s.end()) return s;
    auto end = std::stable_partition(s.begin(), s.end(), [](auto& p) { return p.first != 0; });
    std::fill(end, s.end(), std::pair<s32, u32>{0, 0});
    return s;
}

TEST_F(StoreTest, CompactMatchesAStablePartition) {
    std::mt19937 gen(3);
    for (int round = 0; round < 6; round++) {
        Slots s(1000);
        for (auto& p : s) p = {gen() % 3 ? static_cast<s32>(gen() % 40) - 5 : 0, gen() % 500};
        if (round == 0) s.assign(1000, {4, 4});                  // nothing empty: no change
        if (round == 1) s.assign(1000, {0, 0}), s[999] = {9, 8}; // moves to the front
        Load(s);
        RunLeaving(GameStoreCompact_routine, 0, CompactModel(s));
        if (HasFailure()) FAIL() << "round " << round;
    }
}

TEST_F(StoreTest, RemovalsEmptyBothHalves) {
    // Slot 1 has both high bytes set: a byte-wide clear or compare leaves it.
    const Slots start = {{5, 1}, {0x106, 0x202}, {7, 3}, {6, 2}};
    struct Case {
        const fen::Routine* routine;
        s32 id;
        u32 value, result;
        Slots after;
    } cases[] = {
        {&GameStoreRemoveAt_routine, 1, 0, 1, {{5, 1}, {7, 3}, {6, 2}, {0, 0}}},
        {&GameStoreRemoveAt_routine, 4, 0, 0, start},
        {&GameStoreRemoveAtNoPack_routine, 1, 0, 1, {{5, 1}, {0, 0}, {7, 3}, {6, 2}}},
        {&GameStoreRemoveAtNoPack_routine, 5, 0, 0, start},
        {&GameStoreRemovePair_routine, 6, 2, 1, {{5, 1}, {0x106, 0x202}, {7, 3}, {0, 0}}},
        {&GameStoreRemovePair_routine, 0x106, 0x202, 1, {{5, 1}, {7, 3}, {6, 2}, {0, 0}}},
        {&GameStoreRemovePair_routine, 6, 3, 0, start},
        {&GameStoreRemovePair_routine, 6, 0x102, 0, start}, // the value is a whole halfword
        {&GameStoreRemoveRec_routine, 7, 3, 1, {{5, 1}, {0x106, 0x202}, {6, 2}, {0, 0}}},
        {&GameStoreRemoveRec_routine, 0x106, 0x202, 1, {{5, 1}, {7, 3}, {6, 2}, {0, 0}}},
        {&GameStoreRemoveRec_routine, 7, 4, 0, start},
        {&GameStoreRemoveRec_routine, 7, 0x103, 0, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address << std::dec << " " << c.id);
        Load(start);
        u32 arg = static_cast<u32>(c.id);
        if (c.routine == &GameStoreRemovePair_routine) PutPair(kScratch, c.id, c.value), arg = kScratch;
        // The record's flags and owner set: they are no part of its value.
        if (c.routine == &GameStoreRemoveRec_routine) PutRec(kScratch, {0x81, 0x42, c.value, c.id}), arg = kScratch;
        EXPECT_EQ(RunLeaving(*c.routine, arg, c.after), c.result);
    }
    // The last slot.
    Slots full(1000, {5, 1}), lastGone(999, {5, 1});
    full[999] = {6, 2};
    Load(full);
    EXPECT_EQ(RunLeaving(GameStoreRemoveAt_routine, 999, lastGone), 1u);
    // A negative id matches as the signed halfword it is.
    for (const fen::Routine* routine : {&GameStoreRemovePair_routine, &GameStoreRemoveRec_routine}) {
        Load({{5, 1}, {-3, 0x8001}});
        if (routine == &GameStoreRemovePair_routine)
            PutPair(kScratch, -3, 0x8001);
        else
            PutRec(kScratch, {0, 0, 0x8001, -3});
        EXPECT_EQ(RunLeaving(*routine, kScratch, {{5, 1}}), 1u);
    }
    // The pair {0, 0} removes nothing visible but compacts.
    Load({{5, 1}, {0, 0}, {7, 3}});
    PutPair(kScratch, 0, 0);
    EXPECT_EQ(RunLeaving(GameStoreRemovePair_routine, kScratch, {{5, 1}, {7, 3}}), 1u);
    Load({{0x105, 0x201}, {6, 2}});
    PutSlot(999, 0x909, 0x909);
    Select(1); // the current-array index sits just in front of slot 0's id
    RunLeaving(GameStoreClearAll_routine, 0, {});
}

TEST_F(StoreTest, InsertionBelowTheCapacity) {
    Def16(40, 1), Def16(0x129, 15);
    Load({{5, 1}, {6, 2}, {0, 9}, {7, 3}});
    // A pair goes in as it is; its id is marked through a record built from it.
    PutPair(kScratch, 0x129, 0x8121); // both halves past a byte
    EXPECT_EQ(RunLeaving(GameStoreAddPair_routine, kScratch, {{5, 1}, {6, 2}, {0x129, 0x8121}, {7, 3}}), 1u);
    ASSERT_EQ(Names(), (std::vector<std::string>{"GameVarArrCapacity", "ProgressMarkId"}));
    EXPECT_EQ(GetRec(gLog[1].r0), (Rec{1, 0, 0, 0x129})) << "class 15 drops the value in the record";
    // A record: its own address is marked.
    PutRec(kScratch, {0x09, 3, 0x1234, 0x140}); // id and value past a byte
    gLog.clear();
    Slots now = {{5, 1}, {6, 2}, {0x129, 0x8121}, {7, 3}, {0x140, 0x1234}};
    EXPECT_EQ(RunLeaving(GameStoreAddRec_routine, kScratch, now), 1u);
    ASSERT_FALSE(gLog.empty());
    EXPECT_EQ(gLog.back().r0, kScratch);
    // A hole left by the no-pack removal is reused when below the capacity.
    now[1] = {0, 0};
    RunLeaving(GameStoreRemoveAtNoPack_routine, 1, now);
    gCapacity = 2;
    now[1] = {0x140, 0x1234};
    EXPECT_EQ(RunLeaving(GameStoreAddRec_routine, kScratch, now), 1u);
    gLog.clear();
    EXPECT_EQ(RunLeaving(GameStoreAddRec_routine, kScratch, now), 0u);
    EXPECT_EQ(RunLeaving(GameStoreAddPair_routine, kScratch, now), 0u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"GameVarArrCapacity", "GameVarArrCapacity"})) << "nothing marked";
    gCapacity = 0;
    Load({});
    EXPECT_EQ(RunLeaving(GameStoreAddPair_routine, kScratch, {}), 0u);
    EXPECT_EQ(RunLeaving(GameStoreAddRec_routine, kScratch, {}), 0u);
    // A negative capacity is a signed compare: below every slot, so nothing goes in and nothing is marked.
    gCapacity = 0xFFFFFFFF;
    gLog.clear();
    EXPECT_EQ(RunLeaving(GameStoreAddPair_routine, kScratch, {}), 0u);
    EXPECT_EQ(RunLeaving(GameStoreAddRec_routine, kScratch, {}), 0u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"GameVarArrCapacity", "GameVarArrCapacity"}))
        << "nothing marked under a negative capacity";
    // The last slot below a capacity of 1000; above 1000 the search stops at the last slot instead of
    // writing past the store.
    gCapacity = 1000;
    Slots almost(999, {8, 8}), full(1000, {8, 8});
    full[999] = {0x140, 0x1234};
    Load(almost);
    EXPECT_EQ(RunLeaving(GameStoreAddRec_routine, kScratch, full), 1u);
    gCapacity = 5000;
    EXPECT_EQ(RunLeaving(GameStoreAddRec_routine, kScratch, full), 0u);
}

TEST_F(StoreTest, NormalizeRebuildsTheLeadingSlots) {
    const u32 marks = 0x02150000;
    // Ids and values past a byte whose high bytes differ from those they replace.
    constexpr s32 kA = 0x20C, kB = 0x10D;
    Def16(kA, 0), Def16(kB, 4);
    Plant32(0x0200EB88, 0x02170000), Plant32(0x02170008, 0x02170100), Plant32(0x0200EB8C, 0xFFFF);
    nds->ARM9Write16(0x02170100 + 2 * kA, 5), nds->ARM9Write16(0x02170100 + 2 * kB, 2);
    Load({{kA, 60}, {kB, 0x104}, {kA, 50}, {kB, 0x104}, {0, 0}, {kA, 1}});
    PlantBytes(marks, {7, 0, 0, 1, 9, 9, 9});
    MemoryWatch watch = WatchMemory();
    Call(GameStoreNormalize_routine, {marks, 6});
    // Merged to 99 + 11, then the selection sort swaps the 99 stack behind its
    // remainder; slots from the first empty one up to n are emptied; a mark follows its record.
    std::vector<ChangedBytes> want = StoreIs({{kB, 0x104}, {kB, 0x104}, {kA, 11}, {kA, 99}});
    want.push_back({marks, {0, 1, 0, 1, 0, 0}});
    want.push_back({0x02280000, Bytes(0x02280000, 36)}); // the list block, freed again
    watch.ExpectChanges(want);
    EXPECT_EQ(gLog.front(), (Event{"MemAlloc", 36, 0, 0, 0}));
    EXPECT_EQ(gLive, 0u) << "the list is freed";
    ASSERT_FALSE(gLog.empty());
    EXPECT_EQ(gLog.back(), (Event{"MemFree", 0x02280000, 0, 0, 0})) << "the block it allocated";

    // An empty slot 0 builds an empty list and clears everything below n.
    gLog.clear();
    Load({{0, 0}, {kA, 0x105}, {kB, 0x101}});
    PlantBytes(marks, {1, 1, 1, 1});
    const u32 block = gNextBlock;
    MemoryWatch empty = WatchMemory();
    Call(GameStoreNormalize_routine, {marks, 3});
    empty.ExpectChanges({StoreIs({})[0], StoreIs({})[1], {marks, {0, 0, 0}}, {block, Bytes(block, 18)}});
    // n = 0: a zero-byte list, nothing written.
    gLog.clear();
    Load({{kA, 5}});
    MemoryWatch none = WatchMemory();
    Call(GameStoreNormalize_routine, {marks, 0});
    none.ExpectUnchanged();
    EXPECT_EQ(gLog.front().r0, 0u);
    EXPECT_EQ(gLive, 0u);
    // One record, nothing to merge or sort: the list's record is built field by field, flags and owner
    // bytes, value and id halfwords (the sort's swaps move whole halfwords, so a list of one shows the build).
    gLog.clear();
    Load({{kA, 0x105}});
    PlantBytes(marks, {1});
    const u32 one = gNextBlock;
    MemoryWatch single = WatchMemory();
    Call(GameStoreNormalize_routine, {marks, 1});
    single.ExpectFieldWidths([one](u32 a) { return a >= one && a < one + 6 ? (a - one < 2 ? 1u : 2u) : 0u; });
    u32 listStores = 0;
    for (const BusStore& st : single.Stores()) listStores += st.address >= one && st.address < one + 6;
    EXPECT_GE(listStores, 4u);
}

TEST_F(StoreTest, EachReachesTheStateThroughItsOwnWord) {
    // A decoy state, its slot 5 another pair; every state word but the routine's own names it.
    constexpr u32 kDecoyCell = 0x021FFF10, kDecoy = 0x02340000;
    for (u32 i = 0; i < gamestate::kGameStateBytes; i += 4) Plant32(kDecoy + i, 0);
    Plant32(kDecoy + gamestate::kCurrentArray, kDecoy);
    Plant32(kDecoyCell, kDecoy);
    nds->ARM9Write16(kDecoy + gamestate::kStoreIds + 10, 0x77),
        nds->ARM9Write16(kDecoy + gamestate::kStoreValues + 10, 7);
    Load({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {0x55, 0x1234}});
    const struct {
        const fen::Routine* routine;
        u32 pool, arg, want;
    } cases[] = {
        {&GameStoreGetId_routine, 0x0201005C, 5, 0x55},  {&GameStoreGetValue_routine, 0x0200FDAC, 5, 0x1234},
        {&GameStoreCountUsed_routine, 0x0200FDAC, 0, 6}, {&GameStoreCountId_routine, 0x0200FDAC, 0x55, 1},
        {&GameFindId_routine, 0x0200D30C, 0x55, 0x8005},
    };
    for (const auto& c : cases) {
        for (u32 pool : kGameStatePools) Plant32(pool, kDecoyCell);
        Plant32(c.pool, kStateCell);
        EXPECT_EQ(Ask(*c.routine, c.arg), c.want) << std::hex << c.routine->address;
    }
    for (u32 pool : kGameStatePools) Plant32(pool, kStateCell);
}

TEST_F(StoreTest, NopsAndVeneers) {
    MemoryWatch nops = WatchMemory();
    Call(GameStateNopA_routine, {});
    Call(GameStateNopB_routine, {});
    nops.ExpectUnchanged();
    for (auto [routine, pool] :
         {std::pair{&GameStateVeneerG_routine, 0x0200FD44u}, std::pair{&GameStateVeneerE_routine, 0x0200FD50u}}) {
        Plant32(pool, 0x02300100);
        Double(0x02300100, TargetDouble);
        gLog.clear();
        MemoryWatch watch = WatchMemory();
        Call(*routine, {1, 2, 3, 4});
        watch.ExpectUnchanged();
        EXPECT_EQ(gLog, (std::vector<Event>{{"Target", 1, 2, 3, 4}}));
    }
}

} // namespace
} // namespace store_test
