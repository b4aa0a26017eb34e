// The pick blocks of the active set: both twins run through one table of
// families, against host models of compact and sort.
#include <algorithm>

#include "game/main/state/tests/save_fakes.h"

namespace pick_blocks_test {
namespace {

using namespace state3test;

constexpr u32 kKeyRoutine = 0x02410000; // the key routine behind GameStateVeneerH
constexpr u32 kListTable8 = 0x02140000, kListTable4 = 0x02140100;

struct FamilyCase {
    const char* name;
    u32 n;
    fen::Routine count, clear, at, compact, sort, add, refill;
    u32 block0, block1; // GameState offsets of the set 0 and set 1 blocks
};

const FamilyCase kFamilies[] = {
    {"8-entry", 8, GamePick8Count_routine, GamePick8Clear_routine, GamePick8At_routine, GamePick8Compact_routine,
     GamePick8Sort_routine, GamePick8Add_routine, GamePick8Refill_routine, 4912, 4944},
    {"4-entry", 4, GameStateTable4976CountUsed_routine, GameStateTable4976Clear_routine, GameStateTable4976At_routine,
     GameStateTable4976Compact_routine, GamePick4Sort_routine, GamePick4Add_routine, GamePick4Refill_routine, 4980,
     4996},
};

using Pair = std::pair<s32, u32>;

class PickBlocksTest : public State3Test {
protected:
    void SetUp() override {
        State3Test::SetUp();
        // Set 1 active: the operations must follow the active-block words.
        Put8(kState + 4906, 1);
        Plant32(kState + 4908, kState + 4944);
        Plant32(kState + 4976, kState + 4996);
        Plant32(0x0200D1F8, kKeyRoutine);
        Fake<kKeyRoutine>([](u32* r) { return static_cast<u32>(Key(static_cast<s32>(r[0]))); });
    }
    // Ties, negatives and a key for id 0.
    static s32 Key(s32 id) { return id == 0 ? 3 : (id % 5) - 2; }

    void PutBlock(u32 offset, const std::vector<Pair>& pairs) {
        for (u32 k = 0; k < pairs.size(); k++) PutPair(kState + offset + 4 * k, pairs[k].first, pairs[k].second);
    }
    // The block at `offset` as `pairs`, as one run of bytes.
    static ChangedBytes BlockIs(u32 offset, const std::vector<Pair>& pairs) {
        ChangedBytes out{kState + offset, {}};
        for (const Pair& p : pairs) {
            const u32 id = static_cast<u32>(p.first);
            out.bytes.insert(out.bytes.end(), {static_cast<u8>(id), static_cast<u8>(id >> 8),
                                               static_cast<u8>(p.second), static_cast<u8>(p.second >> 8)});
        }
        return out;
    }
    // Runs the routine; the active block is then `after` and nothing else changed.
    u32 CallLeaving(const fen::Routine& routine, std::initializer_list<u32> args, u32 offset,
                    const std::vector<Pair>& after) {
        return CallChanging(routine, args, {BlockIs(offset, after)});
    }
    std::vector<Pair> Block(u32 offset, u32 n) {
        std::vector<Pair> out;
        for (u32 k = 0; k < n; k++)
            out.push_back({PeekS16(kState + offset + 4 * k), Peek16(kState + offset + 4 * k + 2)});
        return out;
    }
};

TEST_F(PickBlocksTest, CountClearAndAtWorkOnTheActiveSet) {
    for (const FamilyCase& fam : kFamilies) {
        SCOPED_TRACE(fam.name);
        std::vector<Pair> pairs(fam.n, Pair{0, 0});
        pairs[0] = {5, 1}, pairs[fam.n - 1] = {-3, 2}, pairs[1] = {0, 9};
        PutBlock(fam.block1, pairs);
        PutBlock(fam.block0, std::vector<Pair>(fam.n, Pair{7, 7}));
        EXPECT_EQ(CallLeaving(fam.count, {}, fam.block1, pairs), 2u) << "an id 0 with a value is empty";
        EXPECT_EQ(CallLeaving(fam.at, {2}, fam.block1, pairs), kState + fam.block1 + 8);
        pairs[fam.n - 1] = {0, 0};
        MemoryWatch clear = WatchMemory();
        Call(fam.clear, {fam.n - 1});
        clear.ExpectChanges({BlockIs(fam.block1, pairs)}); // set 0 untouched
        clear.ExpectStores(
            {{kState + fam.block1 + 4 * (fam.n - 1), 2, 0}, {kState + fam.block1 + 4 * (fam.n - 1) + 2, 2, 0}});
        EXPECT_EQ(Call(fam.count, {}).r0, 1u);
    }
}

TEST_F(PickBlocksTest, CompactKeepsOrderAndClearsTheTail) {
    for (const FamilyCase& fam : kFamilies) {
        SCOPED_TRACE(fam.name);
        const std::vector<std::vector<Pair>> cases = {
            {{0, 4}, {9, 1}, {0, 0}, {-2, 0x8203}}, // a value past a byte moves whole
            {{1, 1}, {2, 2}, {3, 3}, {4, 4}},
            {{0, 5}, {0, 6}, {0, 0}, {0, 7}},
        };
        for (std::vector<Pair> in : cases) {
            in.resize(fam.n, Pair{0, 0});
            if (fam.n == 8) in[6] = {11, 12};
            PutBlock(fam.block1, in);
            std::vector<Pair> want;
            for (const Pair& p : in)
                if (p.first != 0) want.push_back(p);
            want.resize(fam.n, Pair{0, 0});
            CallLeaving(fam.compact, {}, fam.block1, want);
        }
    }
}

TEST_F(PickBlocksTest, SortIsAscendingByKeyThenDescendingByValue) {
    for (const FamilyCase& fam : kFamilies) {
        SCOPED_TRACE(fam.name);
        // Id 0x10C keys by its whole halfword (key 1), not by its low byte 12 (key 0); values past a byte move whole.
        std::vector<Pair> in = {{7, 0x101}, {3, 5}, {0, 0}, {0x10C, 9}, {8, 2}, {2, 2}, {-4, 1}, {13, 0x204}};
        in.resize(fam.n);
        PutBlock(fam.block1, in);
        state2test::calls.clear();
        std::vector<Pair> want = in;
        std::sort(want.begin(), want.end(), [](const Pair& a, const Pair& b) {
            const s32 ka = Key(a.first), kb = Key(b.first);
            return ka != kb ? ka < kb : a.second > b.second;
        });
        CallLeaving(fam.sort, {}, fam.block1, want);
        EXPECT_EQ(CallsTo(kKeyRoutine).size(), fam.n * (fam.n - 1)) << "two key calls per comparison";
    }
}

TEST_F(PickBlocksTest, EqualEntriesStayAndEqualKeysPutTheLargerValueFirst) {
    PutBlock(4996, {{2, 3}, {7, 8}, {2, 3}, {12, 1}}); // ids 2, 7, 12 share key 0
    CallLeaving(GamePick4Sort_routine, {}, 4996, {{7, 8}, {2, 3}, {2, 3}, {12, 1}});
    // Values compare unsigned: 0x8001 is the largest.
    PutBlock(4996, {{2, 3}, {7, 0x8001}, {2, 0x7FFF}, {12, 1}});
    CallLeaving(GamePick4Sort_routine, {}, 4996, {{7, 0x8001}, {2, 0x7FFF}, {2, 3}, {12, 1}});
    // A negative id keys sign-extended as the first of a comparison too: -4 (key -6) stays before 5 (key -2).
    PutBlock(4996, {{-4, 1}, {5, 4}, {7, 2}, {0, 0}});
    CallLeaving(GamePick4Sort_routine, {}, 4996, {{-4, 1}, {5, 4}, {7, 2}, {0, 0}});
}

TEST_F(PickBlocksTest, AddStoresTheDefaultValueInTheFirstEmptyEntry) {
    Def16(40, 6); // class 6: value 1
    Def16(41, 4); // other classes: value 0
    for (const FamilyCase& fam : kFamilies) {
        SCOPED_TRACE(fam.name);
        std::vector<Pair> in(fam.n, Pair{9, 9});
        in[0] = {0x100, 9};                     // used: its id's low byte alone would read empty
        in[1] = {0, 0x500}, in[2] = {0, 0x600}; // empty, with values of their own: both halves are written
        PutBlock(fam.block1, in);
        in[1] = {40, 1};
        EXPECT_EQ(CallLeaving(fam.add, {40}, fam.block1, in), 0u);
        in[2] = {41, 0};
        EXPECT_EQ(CallLeaving(fam.add, {41}, fam.block1, in), 0u);
        EXPECT_EQ(CallLeaving(fam.add, {40}, fam.block1, in), 1u) << "full";
        in[fam.n - 1] = {0, 0};
        PutBlock(fam.block1, in);
        in[fam.n - 1] = {40, 1};
        EXPECT_EQ(CallLeaving(fam.add, {40}, fam.block1, in), 0u) << "the last entry";
        in[0] = {0, 7};
        PutBlock(fam.block1, in);
        in[0] = {0, 0};
        EXPECT_EQ(CallLeaving(fam.add, {0}, fam.block1, in), 0u) << "id 0 is stored as an empty pair";
        Def16(0x140, 6);
        in[0] = {0, 0};
        PutBlock(fam.block1, in);
        in[0] = {0x140, 1};
        EXPECT_EQ(CallLeaving(fam.add, {0x140}, fam.block1, in), 0u) << "an id past a byte";
    }
}

TEST_F(PickBlocksTest, RefillDrawsTwoNumbersPerPickAndRefillsBothBlocks) {
    Def16(41, 4);
    Def16(42, 4);
    Def16(43, 4);
    Plant32(0x02010AC0, kListTable8), Plant32(0x02010AC4, 0x2004D); // bounds are whole words
    Plant32(0x02010DC4, kListTable4), Plant32(0x02010DC8, 0x30042);
    Plant32(kListTable8 + 4 * 3, 0xAAAA0000);
    Plant32(kListTable4 + 4 * 3, 0xBBBB0000);
    PutBlock(4944, std::vector<Pair>(8, Pair{5, 5}));
    PutBlock(4996, std::vector<Pair>(4, Pair{5, 5}));
    u32 draw = 0;
    Fake<Rand16BelowAlt_routine.address>([&draw](u32*) { return draw++; });
    // Picks: ids 41..43 cycling, with one 0 among the 8-entry picks.
    u32 pick = 0;
    Fake<GameIdListPick_routine.address>([&pick](u32*) {
        const u32 n = pick++;
        return n == 2 ? 0u : 41 + n % 3;
    });
    MemoryWatch watch = WatchMemory();
    Call(GamePick8Refill_routine, {3});

    std::vector<ArgList> draws, picks;
    for (u32 i = 0; i < 24; i++) draws.push_back({i < 16 ? 0x2004Du : 0x30042u});
    for (u32 i = 0; i < 12; i++) picks.push_back({i < 8 ? 0xAAAA0000u : 0xBBBB0000u, 2 * i, 2 * i + 1});
    ExpectCallsTo(Rand16BelowAlt_routine, draws);
    ExpectCallsTo(GameIdListPick_routine, picks);
    // 8-entry: ids 41 42 0 41 42 43 41 42 (pick n = 0..7 as n%3, with pick 2 id 0);
    // sorted by key (41:-1, 42:0, 43:1, 0:3) with values 0.
    // 4-entry: picks 8..11 give ids 41+ (8..11)%3 = 43 41 42 43.
    watch.ExpectChanges({BlockIs(4944, {{41, 0}, {41, 0}, {41, 0}, {42, 0}, {42, 0}, {42, 0}, {43, 0}, {0, 0}}),
                         BlockIs(4996, {{41, 0}, {42, 0}, {43, 0}, {43, 0}})});
    EXPECT_EQ(Call(GamePick8Count_routine, {}).r0, 7u);
    EXPECT_EQ(Call(GameStateTable4976CountUsed_routine, {}).r0, 4u);
}

} // namespace
} // namespace pick_blocks_test
