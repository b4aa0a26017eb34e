// The stats block over a planted record list, the bonus caps and the word bit sets.
#include <array>
#include <set>

#include "game/main/state/tests/save_fakes.h"

namespace stats_block_test {
namespace {

using namespace state3test;

constexpr u32 kFlagTable = 0x02140000, kRowTable = 0x02140400, kContrib = 0x02140800; // 4 tables, 0x100 apart
constexpr u32 kBlock = 0x02150000, kBits = 0x02150100, kFactor = 0x02150200;
constexpr u32 kFirstClass15 = 444;

class StatsBlockTest : public State3Test {
protected:
    void SetUp() override {
        State3Test::SetUp();
        Plant32(0x02011390, kFlagTable);
        Plant32(0x02010F6C, kRowTable);
        for (u32 i = 0; i < 4; i++) Plant32(0x02010F70 + 4 * i, kContrib + 0x100 * i);
        Plant32(0x0201141C, kFactor);
        Fake<GameRecCapacity_routine.address>([this](u32*) { return capacity; });
        Fake<Rec16Kind15Index_routine.address>([](u32* r) { return r[0] - kFirstClass15; });
        // A record fits when its id is listed as fitting and its flags show it used.
        Fake<GameRecKind15Match_routine.address>([this](u32* r) {
            const s32 id = PeekS16(r[0] + 4);
            return (Peek8(r[0]) & 1) && fits.count(id) && r[1] == 33 && r[2] == 4 && r[3] == 5 ? 1u : 0u;
        });
    }
    // Id kFirstClass15 + k: flag bit, bonus row, and that row's four contributions.
    void Id(u32 k, u32 flagBit, u32 row, std::array<s8, 4> d) {
        fits.insert(static_cast<s32>(kFirstClass15 + k));
        Put8(kFlagTable + 2 * k, flagBit);
        Put8(kRowTable + 2 * k, row);
        for (u32 i = 0; i < 4; i++) Put8(kContrib + 0x100 * i + 4 * row, static_cast<u8>(d[i]));
    }
    // (record i of the current list, kind, a, b) for the first n records.
    std::vector<ArgList> MatchCalls(u32 n) {
        std::vector<ArgList> out;
        for (u32 i = 0; i < n; i++) out.push_back({Peek32(kState + gamestate::kCurrentArray) + 6 * i, 33, 4, 5});
        return out;
    }
    std::set<s32> fits;
    u32 capacity = 50;
};

TEST_F(StatsBlockTest, NoFittingRecordGivesAZeroBlock) {
    for (u32 i = 0; i < 24; i++) Put8(kBlock + i, 0xEE);
    PutArray(0, {{1, 0, 1, 500}, {0, 0, 1, 444}});
    Id(0, 3, 1, {1, 1, 1, 1}); // id 444 fits but its record is not used
    MemoryWatch watch = WatchMemory();
    Call(GameStatsBlock_routine, {kBlock, 33, 4, 5});
    watch.ExpectChanges({ZerosAt(kBlock, 24)});
}

TEST_F(StatsBlockTest, EachIdCountsOnceAndSetsItsFlagBit) {
    Id(0, 3, 1, {10, 20, 30, -1}); // id 444
    Id(1, 3, 2, {1, 2, 3, 4});     // id 445: same flag bit as 444
    Id(2, 0, 3, {5, 0, 0, 0});     // id 446: flag bit 0 sets nothing
    Id(3, 159, 4, {0, 0, 0, 7});   // id 447: the last bit of the block
    PutArray(0, {{1, 0, 1, 444}, {1, 0, 1, 445}, {1, 0, 1, 444}, {1, 0, 1, 446}, {1, 0, 1, 447}, {1, 0, 1, 999}});
    MemoryWatch watch = WatchMemory();
    Call(GameStatsBlock_routine, {kBlock, 33, 4, 5});
    // -1 stores 255, which the later sums keep at the cap; flag bit 159 is the last of the block.
    watch.ExpectChanges({ZerosAt(kBlock, 24), At8(kBlock, 16), At8(kBlock + 1, 22), At8(kBlock + 2, 33),
                         At8(kBlock + 3, 255), At32(kBlock + 4, 1u << 3), At32(kBlock + 20, 1u << 31)});
    // Every record below the capacity is matched with the caller's kind and bytes; each listed id is indexed
    // once for its flag bit and once more by the bonus sum.
    ExpectCallsTo(GameRecKind15Match_routine, MatchCalls(50));
    ExpectCallsTo(Rec16Kind15Index_routine, {{444}, {444}, {445}, {445}, {446}, {446}, {447}, {447}});
}

TEST_F(StatsBlockTest, OnlyRecordsBelowTheCapacityCount) {
    Id(0, 1, 1, {1, 0, 0, 0}), Id(1, 2, 1, {1, 0, 0, 0}), Id(2, 3, 1, {1, 0, 0, 0});
    PutArray(0, {{1, 0, 1, 444}, {1, 0, 1, 445}, {1, 0, 1, 446}});
    const struct {
        u32 capacity, count, flags;
    } cases[] = {{2, 2, 0x6}, {3, 3, 0xE}, {0, 0, 0}, {0xFFFFFFFF, 0, 0}}; // a negative capacity holds none
    for (auto c : cases) {
        capacity = c.capacity;
        PlantDistinct(kBlock, 24);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(GameStatsBlock_routine, {kBlock, 33, 4, 5});
        std::vector<ChangedBytes> want = {ZerosAt(kBlock, 24)};
        if (c.count) want.push_back(At8(kBlock, c.count)), want.push_back(At32(kBlock + 4, c.flags));
        watch.ExpectChanges(want);
        // No record at or past the capacity is even matched.
        ExpectCallsTo(GameRecKind15Match_routine, MatchCalls(c.count));
        std::vector<ArgList> indexed;
        for (u32 k = 0; k < c.count; k++) indexed.push_back({444 + k}), indexed.push_back({444 + k});
        ExpectCallsTo(Rec16Kind15Index_routine, indexed);
        if (HasFailure()) FAIL() << c.capacity;
    }
}

TEST_F(StatsBlockTest, ManyFittingRecordsOfDistinctIdsStayInTheList) {
    std::vector<Rec> recs;
    for (u32 k = 0; k < 50; k++) {
        Id(k, 0, 1, {1, 0, 0, 0});
        recs.push_back({1, 0, 1, static_cast<s32>(kFirstClass15 + k)});
    }
    PutArray(0, recs);
    MemoryWatch watch = WatchMemory();
    Call(GameStatsBlock_routine, {kBlock, 33, 4, 5});
    watch.ExpectChanges({ZerosAt(kBlock, 24), At8(kBlock, 50)}); // the last record counts too
    ExpectCallsTo(GameRecKind15Match_routine, MatchCalls(50));
    std::vector<ArgList> indexed;
    for (u32 k = 0; k < 50; k++) indexed.push_back({kFirstClass15 + k}), indexed.push_back({kFirstClass15 + k});
    ExpectCallsTo(Rec16Kind15Index_routine, indexed); // each id in list order, the last one too
}

TEST_F(StatsBlockTest, ANegativeIdIsListedOnceAndPassedSignExtended) {
    // Id -2 maps to class-15 index 5; the others keep the planted mapping.
    Fake<Rec16Kind15Index_routine.address>([](u32* r) { return r[0] == 0xFFFFFFFE ? 5u : r[0] - kFirstClass15; });
    Id(5, 7, 1, {3, 0, 0, 0});
    fits.insert(-2);
    Id(0, 9, 2, {0, 5, 0, 0}); // id 444
    PutArray(0, {{1, 0, 1, -2}, {1, 0, 1, 444}, {1, 0, 1, -2}});
    Fill(kBlock, 24, 0xEE); // so the clear shows
    MemoryWatch watch = WatchMemory();
    Call(GameStatsBlock_routine, {kBlock, 33, 4, 5});
    watch.ExpectChanges(
        {ZerosAt(kBlock, 24), At8(kBlock, 3), At8(kBlock + 1, 5), At32(kBlock + 4, 1u << 7 | 1u << 9)});
    ExpectCallsTo(Rec16Kind15Index_routine, {{0xFFFFFFFE}, {0xFFFFFFFE}, {444}, {444}});
}

TEST_F(StatsBlockTest, BonusSumsAreCappedPerByteKind) {
    // clang-format off
    struct Case {
        u32 field;
        u8 start;
        s8 d;
        u8 want;
    } cases[] = {
        {0, 250, 10, 255}, {0, 3, -5, 255}, {1, 255, 1, 255}, {1, 3, -3, 0},
        {2, 3, -5, 254},   {2, 3, -3, 0},   {3, 250, 10, 255}, {3, 200, -100, 100},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::array<s8, 4> d{0, 0, 0, 0};
        d[c.field] = c.d;
        Id(9, 0, 7, d);
        for (u32 i = 0; i < 4; i++) Put8(kBlock + i, i == c.field ? c.start : 0x11);
        MemoryWatch watch = WatchMemory();
        Call(GameBonusAdd_routine, {kFirstClass15 + 9, kBlock, kBlock + 1, kBlock + 2}, {kBlock + 3});
        // Every sum is stored back; a contribution of 0 keeps the others.
        std::vector<ChangedBytes> sums;
        for (u32 i = 0; i < 4; i++) sums.push_back(At8(kBlock + i, i == c.field ? c.want : 0x11));
        watch.ExpectChanges(sums);
        if (HasFailure()) FAIL() << c.field << " " << int(c.start) << " " << int(c.d);
    }
    // A row byte past 0x7F indexes the contribution tables unsigned (tables 0x400 apart here).
    constexpr u32 kWide = 0x02141000;
    for (u32 i = 0; i < 4; i++) {
        Plant32(0x02010F70 + 4 * i, kWide + 0x400 * i);
        Put8(kWide + 0x400 * i + 4 * 0x90, static_cast<u8>(i + 1));
        Put8(kBlock + i, 10);
    }
    Put8(kRowTable + 2 * 9, 0x90);
    MemoryWatch watch = WatchMemory();
    Call(GameBonusAdd_routine, {kFirstClass15 + 9, kBlock, kBlock + 1, kBlock + 2}, {kBlock + 3});
    watch.ExpectChanges({At8(kBlock, 11), At8(kBlock + 1, 12), At8(kBlock + 2, 13), At8(kBlock + 3, 14)});
}

TEST_F(StatsBlockTest, WordBitsSetAndTest) {
    struct Case {
        u32 n, word, bit;
    } cases[] = {{1, 0, 1}, {31, 0, 31}, {32, 1, 0}, {77, 2, 13}, {159, 4, 31}};
    for (const Case& c : cases) {
        // Every other bit set: the set ORs into its own word only, and bit n - 1 reads clear.
        for (u32 i = 0; i < 5; i++) Plant32(kBits + 4 * i, 0xFFFFFFFF);
        for (u32 n : {c.n, c.n - 1}) Plant32(kBits + 4 * (n / 32), Peek32(kBits + 4 * (n / 32)) & ~(1u << n % 32));
        const u32 before = Peek32(kBits + 4 * c.word);
        MemoryWatch set = WatchMemory();
        Call(WordBitsSet_routine, {kBits, c.n});
        set.ExpectChanges({At32(kBits + 4 * c.word, before | 1u << c.bit)});
        MemoryWatch test = WatchMemory();
        EXPECT_EQ(Call(WordBitsTest_routine, {kBits, c.n}).r0, 1u) << c.n;
        EXPECT_EQ(Call(WordBitsTest_routine, {kBits, c.n - 1}).r0, 0u) << c.n;
        test.ExpectUnchanged();
    }
    Plant32(kBits, 1);
    MemoryWatch none = WatchMemory();
    Call(WordBitsSet_routine, {kBits, 0});
    EXPECT_EQ(Call(WordBitsTest_routine, {kBits, 0}).r0, 1u) << "bit 0 is tested like any other";
    Plant32(kBits, 0xFFFFFFFE);
    Call(WordBitsSet_routine, {kBits, 0});
    none.ExpectChanges({At32(kBits, 0xFFFFFFFE)}); // set of bit 0 does nothing
}

TEST_F(StatsBlockTest, Sum76WeighsThreeFlagBits) {
    // clang-format off
    struct Case {
        bool f76, f77, f78;
        s16 g;
        s32 want;
    } cases[] = {
        {true, false, true, 10, 40}, {true, true, true, 10, 60}, {false, false, false, 10, 0},
        {false, true, false, -7, -14}, {true, true, true, 6000, static_cast<s16>(36000)},
    };
    // clang-format on
    for (const Case& c : cases) {
        for (u32 i = 0; i < 24; i += 4) Plant32(kBlock + i, 0);
        Put16(kFactor, static_cast<u16>(c.g));
        Plant32(kBlock + 4 + 8, (c.f76 ? 1u << 12 : 0) | (c.f77 ? 1u << 13 : 0) | (c.f78 ? 1u << 14 : 0));
        EXPECT_EQ(static_cast<s32>(CallChanging(GameStatsBlockSum76_routine, {kBlock}, {})), c.want);
    }
}

} // namespace
} // namespace stats_block_test
