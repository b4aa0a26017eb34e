// Requirement lists, picks and the requirement state over a synthetic 24-entry
// table, with the real record and store routines and game variables kept in a
// host map.
#include <algorithm>
#include <array>
#include <map>

#include "game/main/state/tests/save_fakes.h"

namespace req_test {
namespace {

using namespace state3test;

constexpr u32 kTable = 0x02160000;
constexpr u32 kKeyRoutine = 0x02410000, kClassRoutine = 0x02410100, kPackRoutine = 0x02410200,
              kVeneerTarget = 0x02410300;
constexpr s32 kSpecial = 190;
constexpr u32 kPick = 0x02170000;

struct Need {
    s32 id, amount;
};
struct Entry {
    s32 id;
    u32 type, b8;
    s32 b12;
    std::vector<Need> needs;
};

class ReqTest : public State3Test {
protected:
    void SetUp() override {
        State3Test::SetUp();
        for (u32 i = 0; i < 24 * 36; i += 4) Plant32(kTable + i, 0);
        for (u32 i = 0; i < 24; i++) Put(i, {0, 9, 0, 0, {}}); // type 9: passes no selector but 9 (and 3 in ReqCount)
        Plant32(0x02012950, kTable);
        Plant32(0x02012AA4, kTable + 4), Plant32(0x02012AA8, kTable + 8), Plant32(0x02012AAC, kTable + 12);
        Plant32(0x02012AB0, kTable);
        for (u32 pool : {0x02012AB4u, 0x02011EE4u, 0x02012870u}) Plant32(pool, static_cast<u32>(kSpecial));
        for (u32 pool : {0x02011D98u, 0x020126C4u, 0x02012718u, 0x02011B38u, 0x02011F10u, 0x02011F2Cu, 0x02011F44u,
                         0x02011F5Cu, 0x02012214u, 0x02012278u, 0x02012250u, 0x02012290u})
            Plant32(pool, kStateCell);
        Plant32(0x0200D1F8, kKeyRoutine);
        Fake<kKeyRoutine>([this](u32* r) {
            auto it = keys.find(static_cast<s32>(r[0]));
            return static_cast<u32>(it == keys.end() ? 0 : it->second);
        });
        Plant32(0x0200CAF8, kClassRoutine);
        Fake<kClassRoutine>([this](u32* r) {
            auto it = classAnswers.find(static_cast<s32>(r[0]));
            if (it == classAnswers.end()) return 5u;
            return classCalls[static_cast<s32>(r[0])]++ == 0 ? it->second.first : it->second.second;
        });
        Plant32(0x0200F38C, kPackRoutine);
        Fake<kPackRoutine>([](u32* r) { return r[0]; });
    }

    void Put(u32 i, const Entry& e) {
        const u32 a = kTable + 36 * i;
        Put16(a + 0, static_cast<u32>(e.id));
        Plant32(a + 4, e.type);
        Put8(a + 8, e.b8);
        Put8(a + 9, 0xA0 + i); // bytes no routine reads, beside the bound byte and the halfword +18
        Plant32(a + 12, static_cast<u32>(e.b12));
        Put16(a + 16, 0x4300 + i);
        Put16(a + 18, 0x1000 + i);
        for (u32 j = 0; j < 4; j++) {
            const Need n = j < e.needs.size() ? e.needs[j] : Need{0, 0};
            Put16(a + 20 + 4 * j, static_cast<u32>(n.id));
            Put16(a + 22 + 4 * j, static_cast<u32>(n.amount));
        }
        entries[i] = e;
    }
    static bool TypeMatch(u32 sel, u32 type) { return sel == type || (sel == 0 && type != 2); }
    bool Passes(u32 i, u32 sel, u32 b8, s32 b12, bool countAll) const {
        const Entry& e = entries.at(i);
        return ((countAll && sel == 3) || TypeMatch(sel, e.type)) && e.b8 <= b8 && e.b12 <= b12;
    }
    // The picks of a list in order, as table indices.
    std::vector<u32> ListIndices(u32 block) {
        std::vector<u32> out;
        const u32 array = Peek32(block), n = Peek32(block + 4);
        for (u32 k = 0; k < n; k++) out.push_back((Peek32(array + 24 * k) - kTable) / 36);
        return out;
    }

    std::map<u32, Entry> entries;
    std::map<s32, s32> keys;
    std::map<s32, std::pair<u32, u32>> classAnswers; // first and later answers of the class routine
    std::map<s32, u32> classCalls;
};

// ---- lists -------------------------------------------------------------------

TEST_F(ReqTest, TypeMatchFollowsTheSelector) {
    const struct {
        u32 sel, type, want;
    } cases[] = {
        {0, 0, 1}, {0, 1, 1}, {0, 2, 0}, {0, 3, 1}, {1, 1, 1}, {1, 0, 0}, {2, 2, 1}, {2, 0, 0}, {3, 3, 1}, {3, 1, 0},
    };
    for (auto c : cases)
        EXPECT_EQ(CallChanging(ReqTypeMatch_routine, {c.sel, c.type}, {}), c.want) << c.sel << " " << c.type;
}

TEST_F(ReqTest, CountAndFillAgreeWithTheSelectorAndBounds) {
    const u32 types[] = {0, 1, 2, 3};
    for (u32 i = 0; i < 24; i++)
        Put(i, {static_cast<s32>(200 + i), types[i % 4], i % 6, static_cast<s32>(i) * 10 - 60, {{300, 1}}});
    Put(23, {223, 2, 0, -1, {{300, 1}}});
    Put(22, {222, 0, 0x90, 0, {{300, 1}}});    // a bound byte with its top bit set, compared unsigned
    Put(21, {221, 0x10002, 0, 0, {{300, 1}}}); // the type is a whole word: not type 2
    const struct {
        u32 sel, b8;
        s32 b12;
    } cases[] = {
        {0, 255, 1000}, {1, 3, 40},  {2, 5, 0},       {2, 0, -1},      {3, 255, 1000},
        {3, 2, 50},     {0, 0, -61}, {0, 0x90, 1000}, {3, 0x8F, 1000},
    };
    for (auto c : cases) {
        u32 want = 0;
        for (u32 i = 0; i < 24; i++) want += Passes(i, c.sel, c.b8, c.b12, true);
        EXPECT_EQ(CallChanging(ReqCount_routine, {c.sel, c.b8, static_cast<u32>(c.b12)}, {}), want)
            << c.sel << " " << c.b8;
        for (u32 i = 0; i < 24; i++) {
            MemoryWatch watch = WatchMemory();
            const u32 got = Call(ReqPickFill_routine, {kPick, i, c.sel, c.b8}, {static_cast<u32>(c.b12)}).r0;
            EXPECT_EQ(got, Passes(i, c.sel, c.b8, c.b12, false) ? 1u : 0u) << c.sel << " entry " << i;
            // A rejected pick is untouched; a filled one holds its entry, requirement 0's counts and the count 1.
            if (got)
                watch.ExpectChanges(
                    {At32(kPick, kTable + 36 * i), At16(kPick + 4, 0), At16(kPick + 12, 0), At16(kPick + 20, 1)});
            else
                watch.ExpectUnchanged();
            if (HasFailure()) FAIL() << c.sel << " entry " << i;
        }
    }
}

TEST_F(ReqTest, FillCountsHeldUnitsUpToTheFirstZeroId) {
    // Entry 5 (id 170, so the special requirement counts ids 169 to 172 too).
    Put(5, {170, 1, 0, 0, {{300, 2}, {kSpecial, 1}, {0, 0}, {301, 4}}});
    PutArray(0, {{1, 0, 1, 300}, {0, 0, 1, 300}, {1, 0, 1, 171}, {1, 0, 1, 172}, {1, 0, 1, 12}});
    PutSlot(0, 300, 0), PutSlot(1, 300, 0), PutSlot(2, 300, 0), PutSlot(3, 169, 1), PutSlot(4, 44, 1);
    classAnswers[12] = {0, 0}; // a holding by class
    classAnswers[44] = {7, 1}; // a holding on the second question
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ReqPickFill_routine, {kPick, 5, 1, 0}, {0}).r0, 1u);
    // Records of id 300, used or not; used records 171, 172 (wide) and 12 (class); slots 169 (wide) and 44.
    // Requirement 3 lies behind a zero id: the count is 2 and nothing after the stop is written.
    watch.ExpectChanges({At32(kPick, kTable + 36 * 5), At16(kPick + 4, 2), At16(kPick + 6, 3), At16(kPick + 12, 3),
                         At16(kPick + 14, 2), At16(kPick + 20, 2)});
    // Four requirements: the last one is counted too (none held of id 301).
    Put(6, {170, 1, 0, 0, {{300, 2}, {kSpecial, 1}, {300, 1}, {301, 4}}});
    Put(7, {170, 1, 0, 0, {{-7, 1}}}); // its id where a fifth requirement would stand: none
    PlantDistinct(kPick, 24);
    MemoryWatch four = WatchMemory();
    EXPECT_EQ(Call(ReqPickFill_routine, {kPick, 6, 1, 0}, {0}).r0, 1u);
    four.ExpectChanges({At32(kPick, kTable + 36 * 6), At16(kPick + 4, 2), At16(kPick + 6, 3), At16(kPick + 8, 2),
                        At16(kPick + 10, 0), At16(kPick + 12, 3), At16(kPick + 14, 2), At16(kPick + 16, 3),
                        At16(kPick + 18, 0), At16(kPick + 20, 4)});
    // A requirement's id is signed: -7 counts the records and slots of -7.
    PutRec(RecAddr(0, 5), {1, 0, 1, -7}), PutSlot(5, -7, 0);
    PlantDistinct(kPick, 24);
    MemoryWatch negative = WatchMemory();
    EXPECT_EQ(Call(ReqPickFill_routine, {kPick, 7, 1, 0}, {0}).r0, 1u);
    negative.ExpectChanges(
        {At32(kPick, kTable + 36 * 7), At16(kPick + 4, 1), At16(kPick + 12, 1), At16(kPick + 20, 1)});
}

TEST_F(ReqTest, HoldingTestsAskTheClassRoutineAtMostTwice) {
    const struct {
        s32 id;
        u32 wide;
        std::pair<u32, u32> answers;
        u32 want, asks;
    } cases[] = {
        {170, 1, {5, 5}, 1, 0}, {170, 0, {0, 0}, 1, 1}, {170, 0, {3, 3}, 0, 2},
        {20, 1, {4, 1}, 1, 2},  {20, 1, {4, 2}, 0, 2},  {168, 1, {0, 9}, 1, 1},
    };
    for (auto c : cases) {
        classAnswers[c.id] = c.answers;
        classCalls.clear();
        state2test::calls.clear();
        EXPECT_EQ(CallChanging(HoldIdMatches_routine, {static_cast<u32>(c.id), c.wide}, {}), c.want)
            << c.id << " " << c.wide;
        EXPECT_EQ(CallsTo(kClassRoutine).size(), c.asks) << c.id << " " << c.wide;
    }
}

TEST_F(ReqTest, BuildSortsByKeyWithTheGamesUnstableSelectionSort) {
    // Keys 2, 2, 1 in table order end as 1, the second 2, the first 2.
    Put(3, {30, 2, 0, 0, {}});
    Put(7, {31, 2, 0, 0, {}});
    Put(9, {-0x7FFF, 2, 0, 0, {}}); // an id with bit 15 set reaches the key routine sign-extended
    keys = {{30, 2}, {31, 2}, {-0x7FFF, 1}};
    MemoryWatch watch = WatchMemory();
    const u32 block = Call(ReqListBuild_routine, {2, 0, 0}).r0;
    ExpectCallsTo(MemAlloc_routine, {{8, 6}, {72, 6}});
    ASSERT_EQ(allocs.size(), 2u);
    const u32 array = allocs[1].address;
    EXPECT_EQ(block, allocs[0].address);
    // Zeroed picks without requirements, in key order.
    watch.ExpectChanges({At32(block, array), At32(block + 4, 3), At32(array, kTable + 36 * 9), ZerosAt(array + 4, 20),
                         At32(array + 24, kTable + 36 * 7), ZerosAt(array + 28, 20),
                         At32(array + 48, kTable + 36 * 3), ZerosAt(array + 52, 20)});
    // The first pass finds the new minimum (and asks for its key again), then two shorter passes.
    ExpectCallsTo(kKeyRoutine, {{30}, {31}, {0xFFFF8001}, {0xFFFF8001}, {31}, {30}, {30}});
    // A first pick of a negative id keeps its own key, -2, below the second's -1.
    for (u32 i : {3u, 7u, 9u}) Put(i, {0, 9, 0, 0, {}});
    Put(1, {-0x7FFF, 2, 0, 0, {}}), Put(4, {30, 2, 0, 0, {}});
    keys = {{-0x7FFF, -2}, {30, -1}};
    EXPECT_EQ(ListIndices(Call(ReqListBuild_routine, {2, 0, 0}).r0), (std::vector<u32>{1, 4}));
    // A swap moves every word of both picks: their held counts differ in requirement 1 only.
    Put(1, {-0x7FFF, 2, 0, 0, {{300, 1}, {301, 1}}}), Put(4, {30, 2, 0, 0, {{300, 1}, {302, 1}}});
    PutRec(RecAddr(0, 0), {1, 0, 1, 301}), PutRec(RecAddr(0, 1), {1, 0, 1, 301});
    keys = {{-0x7FFF, -1}, {30, -2}};
    const u32 swapped = Call(ReqListBuild_routine, {2, 0, 0}).r0;
    EXPECT_EQ(ListIndices(swapped), (std::vector<u32>{4, 1}));
    const u32 picks = Peek32(swapped);
    EXPECT_EQ(Peek16(picks + 6), 0u) << "none of 302 held";
    EXPECT_EQ(Peek16(picks + 24 + 6), 2u) << "two records of 301";
}

TEST_F(ReqTest, BuildOrdersManyPicksAscending) {
    std::vector<s32> keyOf;
    for (u32 i = 0; i < 24; i++) {
        Put(i, {static_cast<s32>(400 + i), 0, 0, 0, {}});
        keys[400 + i] = static_cast<s32>((i * 7) % 24) - 12;
    }
    const u32 block = Call(ReqListBuild_routine, {0, 0, 0}).r0;
    const std::vector<u32> got = ListIndices(block);
    ASSERT_EQ(got.size(), 24u);
    for (u32 k = 1; k < 24; k++) EXPECT_LE(keys[400 + got[k - 1]], keys[400 + got[k]]);
}

TEST_F(ReqTest, EmptyListsAndThePickedList) {
    MemoryWatch empty = WatchMemory();
    u32 block = Call(ReqListBuild_routine, {2, 0, 0}).r0;
    ExpectCallsTo(MemAlloc_routine, {{8, 6}});
    EXPECT_EQ(block, kHeapBase);
    empty.ExpectChanges({At32(block, 0), At32(block + 4, 0)});

    Put16(kState + 5042, 0xFFFF);
    allocs.clear();
    state2test::calls.clear();
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(Call(ReqListBuildOrPicked_routine, {2, 0, 0}).r0, 0u);
    none.ExpectUnchanged();
    ExpectCallsTo(MemAlloc_routine, {});

    Put(6, {60, 2, 4, 0, {{300, 1}}});
    Put16(kState + 5042, 6);
    block = Call(ReqListBuildOrPicked_routine, {2, 4, 0}).r0;
    EXPECT_EQ(ListIndices(block), (std::vector<u32>{6}));
    EXPECT_EQ(Peek16(Peek32(block) + 20), 1u);

    state2test::calls.clear();
    MemoryWatch rejected = WatchMemory();
    block = Call(ReqListBuildOrPicked_routine, {2, 3, 0}).r0; // entry 6 fails the byte bound
    ExpectCallsTo(MemAlloc_routine, {{8, 6}, {24, 6}});
    ASSERT_EQ(block, allocs[allocs.size() - 2].address);
    // A rejected entry leaves a zeroed pick.
    rejected.ExpectChanges(
        {At32(block, allocs.back().address), At32(block + 4, 1), ZerosAt(allocs.back().address, 24)});

    Put(8, {61, 1, 0, 0, {}});
    block = Call(ReqListBuildOrPicked_routine, {1, 0, 0}).r0;
    EXPECT_EQ(ListIndices(block), (std::vector<u32>{8})) << "other selectors build the list";
}

TEST_F(ReqTest, CountMatchingWalksUsedRecordsAndEveryStoreSlot) {
    PutArray(0, {{1, 0, 1, 169}, {0, 0, 1, 170}, {1, 0, 1, 20}, {1, 0, 1, 21}});
    PutSlot(0, 169, 0), PutSlot(5, 172, 0), PutSlot(999, 20, 0), PutSlot(7, 0, 5);
    PutSlot(8, 0, 169); // a value that reads as a matching id past the id table counts for nothing
    classAnswers[20] = {0, 0};
    // Ids reach the class routine sign-extended: -20 is a holding, 0xFFEC would not be.
    PutRec(RecAddr(0, 4), {1, 0, 1, -20}), PutSlot(9, -20, 0);
    classAnswers[-20] = {0, 0};
    EXPECT_EQ(CallChanging(GameRecCountMatching_routine, {1}, {}), 3u);
    EXPECT_EQ(CallChanging(GameRecCountMatching_routine, {0}, {}), 2u);
    EXPECT_EQ(CallChanging(GameStoreCountMatching_routine, {1}, {}), 4u) << "slot 999 counts";
    EXPECT_EQ(CallChanging(GameStoreCountMatching_routine, {0}, {}), 2u);
    PutRec(RecAddr(0, 49), {1, 0, 1, 171}); // the last record is walked too
    EXPECT_EQ(CallChanging(GameRecCountMatching_routine, {1}, {}), 4u);
}

TEST_F(ReqTest, FreeingListBlocks) {
    constexpr u32 kWord = 0x02171000, kBlock = 0x02171100;
    const struct {
        fen::Routine routine;
        u32 array;
        std::vector<u32> freed;
    } cases[] = {
        {ListBlockFree_routine, 0x02172000, {0x02172000, kBlock}},
        {ListBlockFree_routine, 0, {kBlock}},
        {ListBlockFreeA_routine, 0, {0, kBlock}},
        {ListBlockFreeA_at_020125CC_routine, 0x02172000, {0x02172000, kBlock}},
    };
    for (const auto& c : cases) {
        frees.clear();
        Plant32(kWord, kBlock);
        Plant32(kBlock, c.array);
        state2test::calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(c.routine, {kWord});
        watch.ExpectChanges({At32(kWord, 0)});
        std::vector<ArgList> freed;
        for (u32 a : c.freed) freed.push_back({a});
        ExpectCallsTo(MemFree_routine, freed);
        state2test::calls.clear();
        MemoryWatch again = WatchMemory();
        Call(c.routine, {kWord});
        again.ExpectUnchanged();
        ExpectCallsTo(MemFree_routine, {}); // a word holding 0 frees nothing
    }
}

// ---- picks ---------------------------------------------------------------------

TEST_F(ReqTest, PickQueriesWalkTheRequirementsToTheFirstZeroId) {
    Put(2, {-5, 1, 0, 0, {{300, 2}, {301, 3}, {0, 7}, {302, 9}}});
    Put(4, {44, 0x10001, 0, 0, {}}); // the type is a whole word
    Put(6, {45, 0, 0, 0, {{kSpecial, 1}}});
    Put16(kTable + 36 * 2 + 18, 0x9002); // read unsigned
    const u32 pick = kPick;
    Plant32(pick, kTable + 36 * 2);
    EXPECT_EQ(CallChanging(ReqPickId_routine, {pick}, {}), static_cast<u32>(-5));
    Put16(kTable + 36 * 2, 0xFEFB); // a negative id past a signed byte, read whole
    EXPECT_EQ(CallChanging(ReqPickId_routine, {pick}, {}), static_cast<u32>(-0x105));
    Put16(kTable + 36 * 2, static_cast<u16>(-5));
    EXPECT_EQ(CallChanging(ReqPickIsType1_routine, {pick}, {}), 1u);
    EXPECT_EQ(CallChanging(ReqPickHalf18_routine, {pick}, {}), 0x9002u);
    EXPECT_EQ(CallChanging(ReqPickNeedTotal_routine, {pick}, {}), 5u);
    EXPECT_EQ(CallChanging(ReqPickFirstIsSpecial_routine, {pick}, {}), 0u);
    const struct {
        s16 recs0, store0, recs1, store1;
        u32 want;
    } held[] = {
        {2, 0, 0, 3, 1},  {1, 1, 1, 2, 1},  {1, 0, 3, 0, 0},     {0, 2, 1, 1, 0},     {5, 5, -1, 4, 1},
        {5, 5, -1, 3, 0}, {5, 5, 3, -1, 0}, {0x100, 0, 3, 0, 1}, {0, 0x100, 0, 3, 1}, // counts past a byte are whole
                                                                                      // halfwords
    };
    for (auto h : held) {
        Put16(pick + 4, static_cast<u16>(h.recs0)), Put16(pick + 12, static_cast<u16>(h.store0));
        Put16(pick + 6, static_cast<u16>(h.recs1)), Put16(pick + 14, static_cast<u16>(h.store1));
        EXPECT_EQ(CallChanging(ReqPickSatisfied_routine, {pick}, {}), h.want)
            << h.recs0 << h.store0 << h.recs1 << h.store1;
    }
    Plant32(pick, kTable + 36 * 4);
    EXPECT_EQ(CallChanging(ReqPickIsType1_routine, {pick}, {}), 0u);
    EXPECT_EQ(CallChanging(ReqPickNeedTotal_routine, {pick}, {}), 0u);
    EXPECT_EQ(CallChanging(ReqPickSatisfied_routine, {pick}, {}), 1u);
    Plant32(pick, kTable + 36 * 6);
    EXPECT_EQ(CallChanging(ReqPickFirstIsSpecial_routine, {pick}, {}), 1u);
    // Four requirements: the walks reach the last.
    Put(8, {46, 0, 0, 0, {{300, 1}, {301, 2}, {302, 3}, {303, 4}}});
    // The next entry's id and the halfword beside it, where a fifth requirement would stand: none.
    Put(9, {47, 0, 0, 0, {}});
    Put16(kTable + 36 * 9 + 2, 5);
    Plant32(pick, kTable + 36 * 8);
    EXPECT_EQ(CallChanging(ReqPickNeedTotal_routine, {pick}, {}), 10u);
    for (u32 last : {4u, 3u}) {
        const u16 recs[] = {1, 2, 3, 0}, store[] = {0, 0, 0, static_cast<u16>(last)};
        for (u32 i = 0; i < 4; i++) Put16(pick + 4 + 2 * i, recs[i]), Put16(pick + 12 + 2 * i, store[i]);
        EXPECT_EQ(CallChanging(ReqPickSatisfied_routine, {pick}, {}), last == 4 ? 1u : 0u) << last;
    }
    // Amounts are signed halfwords: 0x180 is no -128, and -2 asks less than none held.
    Put(10, {47, 0, 0, 0, {{300, 0x180}, {301, -2}}});
    Plant32(pick, kTable + 36 * 10);
    EXPECT_EQ(CallChanging(ReqPickNeedTotal_routine, {pick}, {}), 0x17Eu);
    for (u32 i = 0; i < 4; i++) Put16(pick + 4 + 2 * i, i == 0 ? 0x180 : 0), Put16(pick + 12 + 2 * i, 0);
    EXPECT_EQ(CallChanging(ReqPickSatisfied_routine, {pick}, {}), 1u);
    Put16(pick + 4, 0x17F);
    EXPECT_EQ(CallChanging(ReqPickSatisfied_routine, {pick}, {}), 0u);
}

struct ConsumeCase {
    const char* what;
    u32 storeHeld, recsHeld, amount;
    u32 storeLeft, recsLeft;
    s32 id = 300;
    s32 storeCounted = -1, recsCounted = -1; // counts from an older state, in place of the fill's
};

TEST_F(ReqTest, ConsumeTakesFromTheStoreFirstThenTheRecords) {
    Def16(300, 4); // value 0 for its pair
    const ConsumeCase cases[] = {
        {"3 in the store, 2 records, amount 4", 3, 2, 4, 0, 1},
        {"held short of the amount: all of it goes", 1, 1, 4, 0, 0},
        {"the store alone covers it", 3, 2, 2, 1, 2},
        {"held exactly", 2, 2, 4, 0, 0},
        {"a negative id, found sign-extended", 1, 1, 2, 0, 0, -7},
        {"a store count past a signed byte", 0x90, 0, 0x90, 0, 0},
        {"a store count past a byte, refreshed whole", 0x101, 0, 0x101, 0, 0},
        // Counts below what is held: the walks stop at the count, not at the amount.
        {"the store counted 1 of 3, amount 2", 3, 0, 2, 2, 0, 300, 1, -1},
        {"the records counted 1 of 3, amount 3", 0, 3, 3, 0, 2, 300, -1, 1},
        // A count above what the store holds: the search past its last unit fails and takes nothing off the amount.
        {"the store counted 2 holding 1, amount 2", 1, 2, 2, 0, 1, 300, 2, -1},
    };
    for (const ConsumeCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (u32 i = 0; i < 1000; i++) PutSlot(i, 0, 0);
        for (u32 i = 0; i < 50; i++) PutRec(RecAddr(0, i), {0, 0, 0, 0});
        for (u32 i = 0; i < c.storeHeld; i++) PutSlot(2 * i, c.id, 0);
        PutSlot(1, 301, 0);
        for (u32 i = 0; i < c.recsHeld; i++) PutRec(RecAddr(0, i), {1, 0, 1, c.id});
        Put(0, {90, 0, 0, 0, {{c.id, static_cast<s32>(c.amount)}}});
        ASSERT_EQ(Call(ReqPickFill_routine, {kPick, 0, 0, 0}, {0}).r0, 1u);
        if (c.storeHeld + c.recsHeld == c.amount) {
            EXPECT_EQ(CallChanging(ReqPickSatisfied_routine, {kPick}, {}), 1u);
        }
        state2test::calls.clear();
        const u32 storeCount = c.storeCounted < 0 ? c.storeHeld : static_cast<u32>(c.storeCounted);
        const u32 recsCount = c.recsCounted < 0 ? c.recsHeld : static_cast<u32>(c.recsCounted);
        Put16(kPick + 12, static_cast<u16>(storeCount)), Put16(kPick + 4, static_cast<u16>(recsCount));
        // The store after its first removals, compacted; the first records of the id cleared where they stand
        // (the records' pack is a double here); the pick's two counts of requirement 0.
        const u32 fromStore = std::min({storeCount, c.storeHeld, c.amount}),
                  fromRecs = std::min(recsCount, c.amount - fromStore);
        std::vector<s32> ids;
        for (u32 i = 0; i < 1000; i++) {
            const s32 id = Slot(i).first;
            if (id != 0 && !(id == c.id && i / 2 < fromStore)) ids.push_back(id);
        }
        ChangedBytes storeIds{kState + gamestate::kStoreIds, {}};
        for (u32 i = 0; i < 1000; i++) {
            const u32 id = i < ids.size() ? static_cast<u32>(ids[i]) : 0;
            storeIds.bytes.insert(storeIds.bytes.end(), {static_cast<u8>(id), static_cast<u8>(id >> 8)});
        }
        std::vector<ChangedBytes> want = {storeIds, ZerosAt(kState + gamestate::kStoreValues, 2000),
                                          At16(kPick + 4, c.recsLeft), At16(kPick + 12, c.storeLeft)};
        for (u32 i = 0; i < fromRecs; i++) want.push_back(ZerosAt(RecAddr(0, i), 6));
        MemoryWatch watch = WatchMemory();
        Call(ReqPickConsume_routine, {kPick});
        watch.ExpectChanges(want);
        u32 store = 0, recs = 0;
        for (u32 i = 0; i < 1000; i++) store += Slot(i).first == c.id;
        for (u32 i = 0; i < 50; i++) recs += GetRec(RecAddr(0, i)).id == c.id;
        EXPECT_EQ(store, c.storeLeft);
        EXPECT_EQ(recs, c.recsLeft);
        EXPECT_EQ(Slot(0).first, c.storeLeft == c.storeHeld && c.storeHeld != 0 ? c.id : 301)
            << "the store is compacted";
        EXPECT_EQ(Peek16(kPick + 12), c.storeLeft) << "held counts refreshed";
        EXPECT_EQ(Peek16(kPick + 4), c.recsLeft);
        // The records packed: the current array and its 50 records.
        ExpectCallsTo(kPackRoutine, {{Peek32(kState + gamestate::kCurrentArray), 50}});
    }
}

TEST_F(ReqTest, ConsumeOfAnEntryWithoutRequirementsOnlyPacks) {
    Put(0, {90, 0, 0, 0, {}});
    PutSlot(3, 77, 1);
    Call(ReqPickFill_routine, {kPick, 0, 0, 0}, {0});
    Call(ReqPickConsume_routine, {kPick});
    EXPECT_EQ(Slot(0), std::make_pair(77, 1u));
    ExpectCallsTo(kPackRoutine, {{Peek32(kState + gamestate::kCurrentArray), 50}});
}

TEST_F(ReqTest, ConsumeOfTheSpecialRequirementRefreshesTheWideCounts) {
    Def16(171, 4);
    Put(0, {170, 0, 0, 0, {{kSpecial, 1}}});
    PutSlot(0, 171, 0), PutSlot(1, 172, 0);
    Call(ReqPickFill_routine, {kPick, 0, 0, 0}, {0});
    EXPECT_EQ(Peek16(kPick + 12), 2u);
    Call(ReqPickConsume_routine, {kPick});
    // The special id's own pair is searched for and not found: nothing goes,
    // and the counts are taken again over the wide ids.
    EXPECT_EQ(Peek16(kPick + 12), 2u);
    EXPECT_EQ(Slot(0).first, 171);
    // Counts from an older state past a byte are replaced whole (the records' loop stops at the amount).
    Put16(kPick + 4, 0x102), Put16(kPick + 12, 0x100);
    CallLong(ReqPickConsume_routine, {kPick}); // a failing search per unit the store held
    EXPECT_EQ(Peek16(kPick + 4), 0u);
    EXPECT_EQ(Peek16(kPick + 12), 2u);
}

TEST_F(ReqTest, AFailedSearchLeavesTheCurrentArrayAndItsNeighboursAlone) {
    // Held counts from an older state: the store and array 1 no longer hold the id.
    Def16(300, 4);
    Select(1);
    PutRec(RecAddr(0, 49), {1, 0, 5, 55});
    PutSlot(999, 88, 3);
    Put(0, {90, 0, 0, 0, {{300, 3}}});
    Plant32(kPick, kTable);
    Put16(kPick + 4, 0x102), Put16(kPick + 12, 2), Put16(kPick + 20, 1); // records past a byte
    Call(ReqPickConsume_routine, {kPick});
    EXPECT_EQ(Peek16(kPick + 4), 0u) << "the held counts taken again";
    EXPECT_EQ(Peek16(kPick + 12), 0u);
    EXPECT_EQ(Peek8(kState + 904), 1u) << "the current-array index";
    EXPECT_EQ(GetRec(RecAddr(0, 49)), (Rec{1, 0, 5, 55})) << "the record before array 1";
    EXPECT_EQ(Slot(0), std::make_pair(88, 3u)) << "slot 999 survives and is compacted to the front";
}

TEST_F(ReqTest, VeneerPassesTheValueAsSecondArgument) {
    Plant32(0x02011DB0, kVeneerTarget);
    Plant32(0x02011DB4, 0x1234ABCD);
    Fake<kVeneerTarget>([](u32* r) { return r[1] * 2; });
    EXPECT_EQ(CallChanging(GameVeneer11d9c_routine, {21}, {}), 42u);
    const auto c = CallsTo(kVeneerTarget);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].r0, 1u);
    EXPECT_EQ(c[0].r1, 21u);
    EXPECT_EQ(c[0].r2, 0x1234ABCDu);
}

// ---- requirement state ---------------------------------------------------------

class ReqStateTest : public ReqTest {
protected:
    static constexpr u32 kTierWords = 0x02173000, kTierBytes = 0x02173100;
    void SetUp() override {
        ReqTest::SetUp();
        Fake<GameVarGet_routine.address>([this](u32* r) { return r[0] == 0 ? vars[r[1]] : 0xDEAD; });
        Fake<GameVarSet_routine.address>([this](u32* r) {
            if (r[0] == 0) vars[r[1]] = r[2];
            setOrder.push_back(r[1]);
            return 0u;
        });
        Fake<RankTableScan_routine.address>([this](u32*) { return scan; });
        Fake<GameVarDerived49_routine.address>([this](u32*) { return derived; });
        Fake<ProgressValue60Set_routine.address>([](u32* r) { return r[0]; });
        Plant32(0x02012218, kTierWords), Plant32(0x0201221C, kTierBytes), Plant32(0x02012220, kTable);
        Plant32(0x02011F9C, 30);
        for (u32 k = 0; k < 6; k++) {
            Plant32(kTierWords + 8 * k, 100 * (k + 1));
            Put16(kTierBytes + 8 * k, 0x700 + 2 * k); // the byte is the low byte
        }
        Seed(1234);
    }
    u32 Picked() { return Peek16(kState + 5042); }
    u32 Countdown() { return Peek16(kState + 5040); }
    std::map<u32, u32> vars;
    std::vector<u32> setOrder;
    u32 scan = 0, derived = 0;
};

TEST_F(ReqStateTest, ResetClearsTheStateAndFourVariables) {
    // Old values with upper bytes of their own, and a set pad beside the bound byte.
    Put8(kState + 5034, 9), Put8(kState + 5035, 0x5A), Plant32(kState + 5036, 0x12340077);
    Put16(kState + 5040, 0x102), Put16(kState + 5042, 4);
    for (u32 v : {0x6Au, 0x6Bu, 0x6Cu, 0x6Du}) vars[v] = 3;
    MemoryWatch watch = WatchMemory();
    Call(GameReqStateReset_routine, {});
    watch.ExpectChanges(
        {At8(kState + 5034, 0), At32(kState + 5036, 0), At16(kState + 5040, 0), At16(kState + 5042, 0xFFFF)});
    ExpectCallsTo(GameVarSet_routine, {{0, 0x6D, 0}, {0, 0x6B, 0}, {0, 0x6C, 0}, {0, 0x6A, 0}});
    EXPECT_EQ(CallChanging(GameReqPickIsSet_routine, {}, {}), 0u);
    EXPECT_EQ(Call(ReqListBuildOrPicked_routine, {2, 255, 1000}).r0, 0u);
    EXPECT_EQ(CallChanging(GameReqCountdownGet_routine, {}, {}), 0u);
    EXPECT_EQ(CallChanging(GameReqGateByte_routine, {}, {}), 0u);
    EXPECT_EQ(CallChanging(GameReqGateWord_routine, {}, {}), 0u);
    for (u32 v : {0x6Au, 0x6Bu, 0x6Cu, 0x6Du}) EXPECT_EQ(vars[v], 0u) << v;
}

TEST_F(ReqStateTest, SmallAccessors) {
    Put8(kState + 5034, 0xF1), Plant32(kState + 5036, 0xFFFFFFF0u), Put16(kState + 5042, 3);
    EXPECT_EQ(CallChanging(GameReqGateByte_routine, {}, {}), 0xF1u);
    EXPECT_EQ(CallChanging(GameReqGateWord_routine, {}, {}), 0xFFFFFFF0u);
    EXPECT_EQ(CallChanging(GameReqPickIsSet_routine, {}, {}), 1u);
    MemoryWatch clear = WatchMemory();
    Call(GameReqPickClear_routine, {});
    clear.ExpectChanges({At16(kState + 5042, 0xFFFF)});
    const struct {
        u16 start, afterStep, done;
    } steps[] = {
        {2, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0xFFFF, 0xFFFE, 0}, {0x100, 0xFF, 0}}; // a step across the high byte
    for (auto s : steps) {
        Put16(kState + 5040, s.start);
        EXPECT_EQ(CallChanging(GameReqCountdownDone_routine, {}, {}), s.start == 0 ? 1u : 0u);
        MemoryWatch watch = WatchMemory();
        Call(GameReqCountdownStep_routine, {});
        if (s.start == 0)
            watch.ExpectUnchanged();
        else
            watch.ExpectChanges({At16(kState + 5040, s.afterStep)});
        EXPECT_EQ(CallChanging(GameReqCountdownGet_routine, {}, {}), static_cast<u32>(static_cast<s16>(s.afterStep)));
    }
    const struct { u32 v, want; } incs[] = {{0, 1}, {29, 30}, {30, 30}, {45, 30}, {0xFFFFFFFF, 0}};
    for (auto c : incs) {
        vars[0x6C] = c.v;
        state2test::calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(GameReqVar6cIncrement_routine, {});
        watch.ExpectUnchanged();
        ExpectCallList({{GameVarGet_routine.address, {0, 0x6C}},
                        {GameVarSet_routine.address, {0, 0x6C, c.want}},
                        {ProgressValue60Set_routine.address, {c.want}}});
        if (HasFailure()) FAIL() << c.v;
    }
}

TEST_F(ReqStateTest, EachReachesTheStateThroughItsOwnWord) {
    // A decoy state whose fields all differ; every state word but the routine's own names it.
    constexpr u32 kDecoyCell = 0x021FFF10, kDecoy = 0x02340000;
    const u32 pools[] = {0x02011D98, 0x020126C4, 0x02012718, 0x02011B38, 0x02011F10, 0x02011F2C,
                         0x02011F44, 0x02011F5C, 0x02012214, 0x02012278, 0x02012250, 0x02012290};
    for (u32 i = 0; i < gamestate::kGameStateBytes; i += 4) Plant32(kDecoy + i, 0);
    Plant32(kDecoy + gamestate::kCurrentArray, kDecoy);
    Plant32(kDecoyCell, kDecoy);
    Put8(kDecoy + 5034, 0x44), Plant32(kDecoy + 5036, 0x22), Put16(kDecoy + 5040, 5), Put16(kDecoy + 5042, 0xFFFF);
    Put8(kState + 5034, 0x33), Plant32(kState + 5036, 0x11), Put16(kState + 5040, 0), Put16(kState + 5042, 3);
    PutRec(RecAddr(0, 0), {1, 0, 1, 169});
    PutSlot(0, 170, 1);
    const struct {
        const fen::Routine* routine;
        u32 pool, arg, want;
    } reads[] = {
        {&GameReqPickIsSet_routine, 0x02011F10, 0, 1},       {&GameReqGateWord_routine, 0x02011F44, 0, 0x11},
        {&GameReqGateByte_routine, 0x02011F5C, 0, 0x33},     {&GameReqCountdownDone_routine, 0x02012278, 0, 1},
        {&GameReqCountdownGet_routine, 0x02012290, 0, 0},    {&GameRecCountMatching_routine, 0x020126C4, 1, 1},
        {&GameStoreCountMatching_routine, 0x02012718, 1, 1},
    };
    auto only = [&](u32 own) {
        for (u32 pool : pools) Plant32(pool, kDecoyCell);
        Plant32(own, kStateCell);
    };
    for (const auto& c : reads) {
        only(c.pool);
        EXPECT_EQ(CallChanging(*c.routine, {c.arg}, {}), c.want) << std::hex << c.routine->address;
    }
    // The stores land in the state the routine's own word names.
    only(0x02011F2C);
    CallChanging(GameReqPickClear_routine, {}, {At16(kState + 5042, 0xFFFF)});
    Put16(kState + 5040, 2);
    only(0x02012250);
    CallChanging(GameReqCountdownStep_routine, {}, {At16(kState + 5040, 1)}); // the decoy's 5 is not done
    only(0x02011B38);
    CallChanging(
        GameReqStateReset_routine, {},
        {At8(kState + 5034, 0), At32(kState + 5036, 0), At16(kState + 5040, 0), At16(kState + 5042, 0xFFFF)});
    // The picked list reads the pick through its own word: the decoy has none.
    Put16(kState + 5042, 6);
    Put(6, {60, 2, 0, 0, {}});
    only(0x02011D98);
    EXPECT_NE(Call(ReqListBuildOrPicked_routine, {2, 255, 1000}).r0, 0u);
    for (u32 pool : pools) Plant32(pool, kStateCell);
}

TEST_F(ReqStateTest, APickStaysForTwoUpdatesAndIsRenewedAtTheThird) {
    Put(11, {50, 2, 0, 0, {}});
    Call(GameReqStateReset_routine, {});
    const u32 want[][2] = {{11, 2}, {11, 1}, {11, 0}, {11, 2}, {11, 1}};
    u32 builds = 0;
    for (auto w : want) {
        const size_t before = allocs.size();
        Call(GameReqUpdate_routine, {});
        builds += allocs.size() != before;
        EXPECT_EQ(Picked(), w[0]);
        EXPECT_EQ(Countdown(), w[1]);
    }
    EXPECT_EQ(builds, 2u);
    EXPECT_EQ(frees.size(), 4u) << "each list built is freed with its array";
    Call(GameReqPickClear_routine, {});
    Call(GameReqUpdate_routine, {});
    EXPECT_EQ(Picked(), 11u);
    EXPECT_EQ(Countdown(), 2u) << "a cleared pick is renewed at once";
}

TEST_F(ReqStateTest, TheRemainderOfTheRandomNumberChoosesAmongTheSortedPicks) {
    Put(4, {50, 2, 0, 0, {}});
    Put(10, {51, 2, 0, 0, {}});
    Put(15, {52, 2, 0, 0, {}});
    keys = {{50, 3}, {51, 1}, {52, 2}}; // sorted: 10, 15, 4
    const u32 order[] = {10, 15, 4};
    for (u16 seed : {0, 1, 77, 999, 65000}) {
        Seed(seed);
        Put16(kState + 5042, 0xFFFF);
        Call(GameReqUpdate_routine, {});
        EXPECT_EQ(Picked(), order[NextOf(seed) % 3]) << seed;
    }
}

TEST_F(ReqStateTest, NoPassingEntryStoresNoPickEveryTime) {
    // Needs bound8 0x95: the state's bound byte 0x90 falls short, as the unsigned byte it is.
    Put(4, {50, 2, 0x95, 0, {}});
    Put8(kState + 5034, 0x90), Plant32(kState + 5036, 0);
    Put8(kState + 5035, 0x5A); // the padding behind the byte: a halfword read would pass the entry
    Put16(kState + 5042, 0xFFFF);
    for (int i = 0; i < 3; i++) {
        const u32 block = heapTop;
        Put16(kState + 5040, 0x105); // a countdown past a byte is restarted whole
        MemoryWatch watch = WatchMemory();
        Call(GameReqUpdate_routine, {});
        // The empty list is built and freed; the random number is not drawn.
        watch.ExpectChanges(
            {At16(kState + 5040, 2), At16(kState + 5042, 0xFFFF), At32(block, 0), At32(block + 4, 0)});
        EXPECT_EQ(frees, std::vector<u32>{block});
        frees.clear();
        if (HasFailure()) FAIL() << i;
    }
}

TEST_F(ReqStateTest, BoundRefreshRaisesTheFlagOnlyWhenMoreNonType2EntriesPass) {
    Put(1, {61, 2, 3, 50, {}});
    Put(2, {62, 1, 0, 80, {}});
    // clang-format off
    const struct { u32 byte0, refresh, source, scan; u32 want6a; u32 wantByte, wantWord; u32 stateByte = 0, byte1 = 3, stateWord = 0; } cases[] = {
        {3, 1, 50, 3, 1, 3, 50},     // entry 0 joins (entry 1 is type 2)
        {3, 0x101, 50, 3, 1, 3, 50}, // only the low byte asks
        {3, 2, 50, 3, 0, 0, 0},      // no refresh
        {3, 1, 50, 0x102, 0, 2, 50}, // byte 2: nothing more passes
        {3, 1, 90, 0, 1, 0, 90},     // entry 2 joins by the word bound
        {4, 1, 50, 3, 0, 3, 50},     // only the type-2 entry joins
        // Bound bytes past 127, before and after the refresh, compared unsigned.
        {0x90, 1, 50, 0x95, 1, 0x95, 50, 0x85, 0xA0, 50},
        {0xA0, 1, 50, 0x95, 0, 0x95, 50, 0x95, 0xA0, 50},
        // A word bound past a halfword takes in entry 2 (word 80).
        {3, 1, 0x10032, 0, 1, 0, 0x10032},
        // The old word bound is whole too: entry 2 passed before already.
        {3, 1, 0x10032, 0, 0, 0, 0x10032, 0, 3, 0x10032},
        // The old picked count reads the byte bound as the byte and the word as the word:
        // entry 1 (byte 55, word 50) passed before, so only entry 0 is new.
        {100, 1, 50, 100, 1, 100, 50, 60, 55, 50},
    };
    // clang-format on
    for (auto c : cases) {
        Put(0, {60, 0, c.byte0, 50, {}});
        Put(1, {61, 2, c.byte1, 50, {}});
        Put8(kState + 5034, c.stateByte), Plant32(kState + 5036, c.stateWord);
        Put8(kState + 5035, 0x5A); // the byte after the bound byte is none of it
        vars = {{0x71, c.refresh}, {0x6C, c.source}, {0x6B, 1}};
        scan = c.scan;
        MemoryWatch watch = WatchMemory();
        Call(GameReqUpdate_routine, {});
        EXPECT_EQ(vars[0x6A], c.want6a) << c.byte0 << " " << c.refresh << " " << c.source << " " << c.scan;
        // The bounds and the byte between them; the pick step after has stores of its own.
        watch.ExpectChangesWithin({{kState + 5030, kState + 5040}},
                                  {At8(kState + 5034, c.wantByte), At32(kState + 5036, c.wantWord)});
        EXPECT_EQ(vars[0x71], c.refresh) << "the request is not cleared here";
    }
}

TEST_F(ReqStateTest, TierStepsWhenBothThresholdsAreReached) {
    // Tier row k: word 100 (k + 1), byte 2k.
    const struct {
        u32 stepped, tier;
        s32 word;
        u32 derived;
        u32 wantTier, wantStepped;
    } cases[] = {
        {0, 0, 100, 0, 1, 1},   {0, 2, 300, 4, 3, 1}, {0, 2, 299, 4, 2, 0},
        {0, 2, 300, 3, 2, 0},   {0, 4, 500, 8, 5, 1}, {0, 5, 9999, 99, 5, 0},
        {0, 7, 9999, 99, 7, 0}, {1, 0, 100, 0, 0, 1}, {0x100, 0, 100, 0, 1, 1},
    };
    for (auto c : cases) {
        Plant32(kState + 5036, static_cast<u32>(c.word));
        vars = {{0x6B, c.stepped}, {0x6D, c.tier}};
        derived = c.derived;
        Call(GameReqUpdate_routine, {});
        EXPECT_EQ(vars[0x6D], c.wantTier) << c.tier << " " << c.word << " " << c.derived;
        EXPECT_EQ(vars[0x6B], c.wantStepped);
    }
    // Both words compare whole, the tier byte unsigned.
    Plant32(kTierWords + 8 * 3, 0x10000 + 400);
    Put16(kTierBytes + 8 * 4, 0x790);
    const struct {
        u32 tier;
        s32 word;
        u32 derived, wantTier;
    } wide[] = {{0, 0x10032, 0, 1}, {3, 500, 6, 3}, {4, 9999, 0x95, 5}, {4, 9999, 0x8F, 4}};
    for (auto c : wide) {
        Plant32(kState + 5036, static_cast<u32>(c.word));
        vars = {{0x6B, 0}, {0x6D, c.tier}};
        derived = c.derived;
        Call(GameReqUpdate_routine, {});
        EXPECT_EQ(vars[0x6D], c.wantTier) << c.tier << " " << c.word << " " << c.derived;
    }
}

} // namespace
} // namespace req_test
