// Entry generation from planted templates with doubles for the choosers and
// checks: the result codes, the fields written per group mode, list reuse,
// the alternate forms and the finishing by kind.
#include "game/main/scene/tests/scene_fixture.h"

namespace generate_test {
namespace {
using namespace scenetest;

constexpr u32 kTpl = 0x02178000, kIds = 0x02178100, kEntry = kScratch;

class SceneGenerateTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        UseHeap();
        Plant32(0x0205E234, 0); // every kind's ids must match
        Plant32(0x0205DFA4, kAnchor);
        for (u32 i = 0; i < 8; i++) Put16(kIds + 2 * i, 500 + i);
        Fake(EntryIdListGet_routine.address, [](u32* r) {
            RecompWrite32(r[0], kIds);
            return 3u;
        });
        Fake(KeyPairPickRandom_routine.address, [this](u32* r) {
            Put8(r[2], Peek8(r[1]));
            Put8(r[2] + 1, key2);
            return 1u;
        });
        Returns(Entry32CheckKeys_routine.address, 1);
        Returns(KeyOfferable_routine.address, 1);
        Returns(Mt19937Next_routine.address, 0xABCDEF12);
        Returns(Entry32CheckIdA_routine.address, 1);
        Returns(Entry32CheckIdB_routine.address, 1);
        Returns(PoolJumpFlagOne_routine.address, 1);
        Returns(KindAllowedNormalised_routine.address, 1);
        Returns(KindOfferable_routine.address, 1);
        Returns(ValueMarkedForAnyId_routine.address, 1);
        Returns(Def12ByteB_routine.address, 0);
        Fake(KindAltForm_routine.address, [](u32* r) { return r[0] + 1000; });
        Returns(EntrySymbolPick_routine.address, 0x5C);
        Returns(Rand16Below_routine.address, 1);
        Fill(kTpl, 34, 0);
        Template({.kind = 1});
    }
    struct Tpl {
        u32 kind = 1, variant = 0;
        u32 keyMode = 1, key = 10;
        u32 modeA = 1, countA = 0, valueA = 20;
        u32 modeB = 1, countB = 0, valueB = 21;
        u32 modeC = 9, countC = 0, valueC = 22;
        u32 modeD = 1, countD = 0, valueD = 30;
    };
    void Template(const Tpl& t) {
        const u32 fields[][2] = {{2, t.modeD},   {4, t.countD},  {6, t.valueD},  {8, t.keyMode}, {12, t.key},
                                 {14, t.modeA},  {16, t.countA}, {18, t.valueA}, {20, t.modeB},  {22, t.countB},
                                 {24, t.valueB}, {26, t.modeC},  {28, t.countC}, {30, t.valueC}};
        for (auto [at, v] : fields) Put16(kTpl + at, v);
        Put8(kTpl + 32, t.kind);
        Put8(kTpl + 33, t.variant);
    }
    u32 Generate() {
        Fill(kEntry, 32, 0xEE);
        return Call(Entry32Generate_routine, {kTpl, kEntry}).r0;
    }
    u32 key2 = 3;
};

TEST_F(SceneGenerateTest, EmptyIdListStopsBeforeAnyField) {
    Returns(EntryIdListGet_routine.address, 0);
    EXPECT_EQ(Generate(), 2u);
    EXPECT_EQ(Peek8(kEntry), 0u);
    EXPECT_EQ(Peek8(kEntry + 4), 0xFFu);
    EXPECT_EQ(Peek8(kEntry + 1), 0xEEu) << "nothing else written";
    EXPECT_EQ(Peek32(kEntry + 8), 0xEEEEEEEEu);
}

TEST_F(SceneGenerateTest, CompleteEntryFromFixedGroups) {
    EXPECT_EQ(Generate(), 0u);
    EXPECT_EQ(Peek8(kEntry), 4u);
    EXPECT_EQ(Peek8(kEntry + 1), 1u);
    EXPECT_EQ(Peek8(kEntry + 4), 10u);
    EXPECT_EQ(Peek8(kEntry + 5), 3u);
    EXPECT_EQ(Peek32(kEntry + 8), 0xCDEF12u);
    EXPECT_EQ(Peek16(kEntry + 0x0E), 20u);
    EXPECT_EQ(Peek16(kEntry + 0x10), 20u) << "ids must match: B = A";
    EXPECT_EQ(Peek16(kEntry + 0x12), 0u);
    EXPECT_EQ(Peek16(kEntry + 0x14), 30u);
    EXPECT_EQ(Peek8(kEntry + 0x1A), 0u);
    EXPECT_EQ(Peek16(kEntry + 0x1C), 0u);
    EXPECT_EQ(Peek8(kEntry + 0x0C), 0u);
    EXPECT_EQ(Peek8(kEntry + 0x16), 0xEEu) << "the parameter is the caller's";
    EXPECT_EQ(callLog.Count(KeyOfferable_routine.address), 0u) << "key mode 1 skips the availability test";

    // Id D of group mode 0 must be marked for some id; mode 1 takes it unasked.
    Returns(ValueMarkedForAnyId_routine.address, 0);
    EXPECT_EQ(Generate(), 0u);
    EXPECT_EQ(callLog.Count(ValueMarkedForAnyId_routine.address), 0u);
    Template({.modeD = 0});
    EXPECT_EQ(Generate(), 1u);
    ASSERT_EQ(CallsTo(ValueMarkedForAnyId_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(ValueMarkedForAnyId_routine.address)[0].r0, 30u);
}

TEST_F(SceneGenerateTest, FailuresEmptyTheEntry) {
    struct Case {
        const char* what;
        Tpl tpl;
        u32 offerable, pickKeys, checkKeys, checkIdA;
        u32 result;
    } cases[] = {
        {"key mode 0, key closed", {.keyMode = 0}, 0, 1, 1, 1, 1},
        {"no key pair, two keys", {}, 1, 0, 1, 1, 2},
        {"no key pair, single-key kind", {.kind = 3}, 1, 0, 1, 1, 1},
        {"keys refused", {}, 1, 1, 0, 1, 1},
        {"id A refused", {}, 1, 1, 1, 0, 1},
        {"kind 14 variant 2", {.kind = 14, .variant = 2}, 1, 1, 1, 1, 1},
        {"key mode 5 needs kind 3/3", {.keyMode = 5}, 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Template(c.tpl);
        Returns(KeyOfferable_routine.address, c.offerable);
        Returns(KeyPairPickRandom_routine.address, c.pickKeys);
        Returns(Entry32CheckKeys_routine.address, c.checkKeys);
        Returns(Entry32CheckIdA_routine.address, c.checkIdA);
        EXPECT_EQ(Generate(), c.result);
        EXPECT_EQ(Peek8(kEntry), 0u);
        EXPECT_EQ(Peek8(kEntry + 4), 0xFFu);
    }
}

TEST_F(SceneGenerateTest, Kind11Variant0CopiesGroupsThreeAndFour) {
    Plant32(0x0205DFA8, 20);
    Template({.kind = 11, .variant = 0, .modeB = 7, .valueB = 0x77, .modeC = 7, .valueC = 0x88});
    EXPECT_EQ(Generate(), 0u);
    EXPECT_EQ(Peek16(kEntry + 0x10), 0x77u);
    EXPECT_EQ(Peek16(kEntry + 0x12), 0x88u);
    EXPECT_EQ(CallsTo(KindOfferable_routine.address).at(0).r1, 0u) << "the pool's id gives flag 0";
    EXPECT_EQ(Peek8(kEntry + 0x0C), 0x5Cu) << "kind 11 takes a symbol";
}

// Key mode 5: an open special key, its secondary key lowered past the pairs on the fixed list.
TEST_F(SceneGenerateTest, KeyMode5LowersTheSecondaryKeyPastListedPairs) {
    Template({.kind = 3, .variant = 3, .keyMode = 5});
    Fake(DefId180Map_routine.address, [](u32* r) { return r[0] == 42 ? 4u : 0u; });
    struct Case {
        u32 open, listedFrom; // open keys; the pair of key 42 is listed from this level up
        u32 result, level;
    } cases[] = {{2, 3, 0, 2}, {2, 5, 0, 4}, {2, 1, 1, 0}, {0, 5, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.open << " open, listed from " << c.listedFrom);
        callLog.calls.clear();
        allocs.clear();
        Fake(Kind3KeysOpen_routine.address, [this, c](u32* r) {
            Put8(r[0], 42);
            Put8(r[0] + 1, 43);
            return c.open;
        });
        Fake(IdLevelPairListed_routine.address,
             [this, c](u32* r) { return Peek8(r[0]) == 42 && Peek8(r[0] + 1) >= c.listedFrom ? 1u : 0u; });
        EXPECT_EQ(Generate(), c.result);
        ASSERT_EQ(allocs.size(), 1u);
        EXPECT_EQ(allocs[0].size, 3u) << "room for the three special keys";
        EXPECT_EQ(allocs[0].kind, 15u);
        ASSERT_GE(CallsTo(MemFree_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(MemFree_routine.address)[0].r0, allocs[0].address);
        if (c.result != 0) {
            EXPECT_EQ(Peek8(kEntry), 0u);
            continue;
        }
        ASSERT_EQ(CallsTo(KeyPairPickRandom_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(KeyPairPickRandom_routine.address)[0].r0, c.open);
        EXPECT_EQ(CallsTo(KeyPairPickRandom_routine.address)[0].r1, allocs[0].address);
        EXPECT_EQ(Peek8(kEntry + 4), 42u);
        EXPECT_EQ(Peek8(kEntry + 5), c.level);
    }
}

// Of the entries whose ids need not match, only kind 10 variant 6 and kind 11 variant 0 draw id C.
TEST_F(SceneGenerateTest, IdCOnlyForTheTwoTwoIdForms) {
    Plant32(0x0205E234, 1u << 9); // kind 10's ids need not match
    Template({.kind = 10, .variant = 0, .modeC = 1, .valueC = 22});
    EXPECT_EQ(Generate(), 0u);
    EXPECT_EQ(Peek16(kEntry + 0x10), 21u);
    EXPECT_EQ(Peek16(kEntry + 0x12), 0u);
    Template({.kind = 10, .variant = 6, .modeC = 1, .valueC = 22});
    EXPECT_EQ(Generate(), 0u);
    EXPECT_EQ(Peek16(kEntry + 0x10), 21u);
    EXPECT_EQ(Peek16(kEntry + 0x12), 22u) << "kind 10/6 takes id C from group 4";
}

TEST_F(SceneGenerateTest, ListsAlternateFormsAndReuse) {
    Plant32(0x0205E234, 1u << 0); // kind 1's ids need not match
    // Groups 2 and 3 identical in mode 2: one filtered list for both.
    Fake(IdListFilter_routine.address, [this](u32* r) {
        const u32 list = 0x02179000;
        Put16(list, 600);
        Put16(list + 2, 601);
        Plant32(r[0], list);
        return 2u;
    });
    Template({.modeA = 2, .countA = 4, .valueA = 1, .modeB = 2, .countB = 4, .valueB = 1});
    key2 = 2; // even: alternate forms
    EXPECT_EQ(Generate(), 0u);
    EXPECT_EQ(Peek16(kEntry + 0x0E), 1601u);
    EXPECT_EQ(Peek16(kEntry + 0x10), 1601u);
    EXPECT_EQ(callLog.Count(IdListFilter_routine.address), 1u);
    ASSERT_EQ(CallsTo(MemFree_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(MemFree_routine.address)[0].r0, 0x02179000u);
    // Odd secondary key: as drawn; different groups build their own lists.
    callLog.calls.clear();
    key2 = 3;
    Template({.modeA = 2, .countA = 4, .valueA = 1, .modeB = 2, .countB = 4, .valueB = 2});
    EXPECT_EQ(Generate(), 0u);
    EXPECT_EQ(Peek16(kEntry + 0x0E), 601u);
    EXPECT_EQ(callLog.Count(IdListFilter_routine.address), 2u);
    EXPECT_EQ(CallsTo(MemFree_routine.address).size(), 2u);
}

TEST_F(SceneGenerateTest, IdListFilterKeepsTheSliceIdsThePoolAccepts) {
    constexpr u32 kTable = 0x02179400, kPoolFn = 0x02300000, kOut = kScratch + 0x100, kGroup = kScratch + 0x110;
    Plant32(0x02062800, kScratch + 0x120); // the real IdTableBaseA and PoolJumpFlagOne
    Plant32(kScratch + 0x120 + 8, kTable);
    Plant32(0x02062A64, kPoolFn);
    RemoveRow(PoolJumpFlagOne_routine.address);
    for (u32 i = 0; i < 8; i++) Put16(kTable + 2 * i, 100 + i);
    Fake(kPoolFn, [](u32* r) { return r[0] & 1; }); // odd ids pass
    struct Case {
        u32 count, start;
        std::vector<u16> kept;
    } cases[] = {
        {4, 2, {103, 105}},
        {1, 2, {}},
        {3, 5, {105, 107}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " from " << c.start);
        allocs.clear();
        Put16(kGroup, 2);
        Put16(kGroup + 2, c.count);
        Put16(kGroup + 4, c.start);
        Plant32(kOut, 0);
        EXPECT_EQ(Call(IdListFilter_routine, {kOut, kGroup}).r0, c.kept.size());
        ASSERT_EQ(allocs.size(), 1u);
        EXPECT_EQ(allocs[0].size, 2 * c.count);
        EXPECT_EQ(allocs[0].kind, 15u);
        EXPECT_EQ(Peek32(kOut), allocs[0].address) << "stored even when nothing is kept";
        for (u32 i = 0; i < c.kept.size(); i++) EXPECT_EQ(Peek16(allocs[0].address + 2 * i), c.kept[i]) << i;
    }
}

// Mode 3 draws id A from a slice of the id table; ids are signed halfwords.
TEST_F(SceneGenerateTest, IdAFromASliceOfTheIdTable) {
    constexpr u32 kTable = 0x02179400;
    Plant32(0x02062800, kScratch + 0x120); // the real IdTableBaseA
    Plant32(kScratch + 0x120 + 8, kTable);
    for (u32 i = 0; i < 8; i++) Put16(kTable + 2 * i, 100 + i);
    Put16(kTable + 2 * 4, 0xFFF0);
    Template({.modeA = 3, .countA = 3, .valueA = 3});
    EXPECT_EQ(Generate(), 0u);
    ASSERT_FALSE(CallsTo(Rand16Below_routine.address).empty());
    EXPECT_EQ(CallsTo(Rand16Below_routine.address)[0].r0, 3u) << "a draw over the slice's count";
    const std::vector<fentest::Call> check = CallsTo(Entry32CheckIdA_routine.address);
    ASSERT_FALSE(check.empty());
    EXPECT_EQ(check[0].r0, 1u);
    EXPECT_EQ(check[0].r1, kTpl + 33);
    EXPECT_EQ(check[0].r2, 0xFFFFFFF0u) << "slice entry 1: id -16";
    EXPECT_EQ(check[0].r3, 1u) << "strict";
    ASSERT_FALSE(CallsTo(KindAllowedNormalised_routine.address).empty());
    EXPECT_EQ(CallsTo(KindAllowedNormalised_routine.address)[0].r0, 0xFFFFFFF0u);
    EXPECT_EQ(Peek16(kEntry + 0x0E), 0xFFF0u) << "odd secondary key: as drawn";
}

TEST_F(SceneGenerateTest, FinishingByKind) {
    Plant32(0x0205E234, 0xFFFF); // no kind needs matching ids
    struct Case {
        Tpl tpl;
        u32 result, symbol;
    } cases[] = {
        {{.kind = 9, .valueA = 20, .valueB = 21, .valueD = 73}, 1, 0},
        {{.kind = 9, .valueA = 20, .valueB = 20, .valueD = 30}, 1, 0},
        {{.kind = 9, .valueA = 20, .valueB = 21, .valueD = 30}, 0, 0},
        {{.kind = 3, .variant = 2}, 0, 0x5C},
        {{.kind = 10, .variant = 6, .valueC = 22}, 0, 0x5C},
        {{.kind = 12, .variant = 1}, 0, 0x5C},
        {{.kind = 10, .variant = 5, .valueC = 22}, 0, 0},
        {{.kind = 12, .variant = 6}, 0, 0x5C},
    };
    Returns(Def12ByteB_routine.address, 4);
    Spy(ExtraPartRollDefault_routine.address, [this](u32* r) {
        Put8(r[2], 1);
        Put16(r[2] + 2, 99);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tpl.kind << " " << c.tpl.variant);
        Template(c.tpl);
        EXPECT_EQ(Generate(), c.result);
        if (c.result == 0) {
            EXPECT_EQ(Peek8(kEntry + 0x0C), c.symbol);
            EXPECT_EQ(Peek8(kEntry + 0x1A), c.tpl.kind == 12 ? 0u : 1u);
        }
    }
    ASSERT_FALSE(CallsTo(ExtraPartRollDefault_routine.address).empty());
    EXPECT_EQ(CallsTo(ExtraPartRollDefault_routine.address).back().r0, 3u);
    EXPECT_EQ(CallsTo(ExtraPartRollDefault_routine.address).back().r1, kIds);
    // The key is a byte read unsigned: a key past 127 asks for its own extra level.
    Template({.key = 0x85});
    callLog.calls.clear();
    EXPECT_EQ(Generate(), 0u);
    EXPECT_EQ(Peek8(kEntry + 0x04), 0x85u);
    ASSERT_FALSE(CallsTo(Def12ByteB_routine.address).empty());
    EXPECT_EQ(CallsTo(Def12ByteB_routine.address).back().r0, 0x85u);
}

} // namespace
} // namespace generate_test
