// Id rows filtered by thresholds and id sets of one id per group, against a
// host model over std::bitset; the 12-entry table lookups.
#include <bitset>

#include "game/main/roster/tests/roster_fixture.h"

namespace id_sets_test {
namespace {
using namespace rostertest;

class IdSetsTest : public RosterTest {
protected:
    void SetUp() override {
        RosterTest::SetUp();
        // Threshold of id n: 3n; group of id n: n / 4 (ids 4g..4g+3 share a group).
        PlantIdTables();
    }
    // The host model: the row's ids whose threshold is reached, later ids of a
    // group displacing earlier ones.
    std::bitset<96> Model(const std::vector<u8>& row, s32 value, bool query24) {
        std::bitset<96> set;
        for (u8 id : row) {
            if (id == 255) break;
            const bool selected = id == 24 ? query24 : id != 0 && 3 * s32{id} <= value;
            if (!selected) continue;
            for (u32 j = 0; j < 69; j++)
                if (j / 4 == id / 4u) set.reset(j);
            set.set(id);
        }
        return set;
    }
    // A set's 12 bytes as a row of the effect.
    static ChangedBytes SetBytes(u32 a, const std::bitset<96>& set) {
        ChangedBytes out{a, std::vector<u8>(12, 0)};
        for (u32 i = 0; i < 96; i++) out.bytes[i / 8] |= static_cast<u8>(set[i] << (i % 8));
        return out;
    }
    // A row list's 69 bytes: its ids, then zeros.
    static ChangedBytes ListBytes(std::vector<u8> ids) {
        ids.resize(69, 0);
        return {kData, ids};
    }
};

TEST_F(IdSetsTest, RowListsSelectByThresholdAndQuery) {
    KindByte(7, roster::kKindRow, 2);
    PlantRow(2, {5, 0, 24, 9, 30, 6, 255, 1});
    auto build = [this](u32 value, u32 count, const std::vector<u8>& ids) {
        Fill(kData, 72, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(IdRowListBuild_routine, {kData, 7, value}).r0, count);
        watch.ExpectChanges({ListBytes(ids)}); // 69 bytes only
    };
    build(18, 2, {5, 6});
    build(1000, 4, {5, 9, 30, 6}); // the query says no to 24, whatever its threshold
    callLog.calls.clear();
    Returns(GameVarQuery8_routine.address, 0x80);
    build(0, 1, {24}); // 24 by the query whatever its threshold
    ExpectCallsTo(GameVarQuery8_routine, {{3}});

    std::vector<u8> full;
    for (u8 i = 1; i <= 25; i++) full.push_back(i);
    PlantRow(2, full);
    Put8(kIdRows + 50 + 25, 26); // the next row's first byte
    build(1000, 25, full);

    PlantRow(2, {255});
    build(1000, 0, {});
}

TEST_F(IdSetsTest, BuiltSetsHoldOneIdPerGroup) {
    KindByte(7, roster::kKindRow, 2);
    const std::vector<std::vector<u8>> rows = {
        {5, 6, 7, 12, 68, 255}, {24, 25, 40, 41, 43, 1}, {255, 5}, {60, 61, 0, 62}};
    for (const auto& row : rows)
        for (s32 value : {0, 15, 200}) {
            PlantRow(2, row);
            Fill(kData, 12, 0xFF);
            MemoryWatch watch = WatchMemory();
            Call(BitSetBuildAll_routine, {kData, 7, static_cast<u32>(value)});
            SCOPED_TRACE(value);
            watch.ExpectChanges({SetBytes(kData, Model(row, value, false))}); // all 96 bits
        }

    std::bitset<96> set;
    for (u32 w = 0; w < 3; w++) Plant32(kData + 4 * w, 0);
    for (u32 id : {5u, 9u, 33u}) Call(BitSetSelectInGroup_routine, {kData, id}), set.set(id);
    auto effectOf = [this](auto&& call, std::vector<ChangedBytes> want) {
        MemoryWatch watch = WatchMemory();
        call();
        watch.ExpectChanges(want);
    };
    set.reset(5), set.set(6);
    // The bit test as a double, which leaves r1 spoilt as any callee may: the id is handed on afresh.
    Fake(BitArrayTest_routine.address,
         [](u32* r) { return RecompRead32(r[0] + 4 * (r[1] >> 5)) >> (r[1] & 31) & 1; });
    // A clear bit clears its group; a set bit clears only itself.
    effectOf([&] { Call(BitSetToggleInGroup_routine, {kData, 6}); }, {SetBytes(kData, set)});
    set.reset(6);
    effectOf([&] { Call(BitSetToggleInGroup_routine, {kData, 6}); }, {SetBytes(kData, set)});
    set.reset(33);
    effectOf([&] { Call(BitSetToggleInGroup_routine, {kData, 33}); }, {SetBytes(kData, set)});
    // A set bit in its word's upper half, beside other set bits there: only it is cleared, the word kept whole.
    Plant32(kData + 4, 0xC0A10001 | 1u << 18);
    effectOf([&] { Call(BitSetToggleInGroup_routine, {kData, 50}); }, {At32(kData + 4, 0xC0A10001)});
    // Groups compare signed: 40 and 41 share the group 0x8001.
    Put16(kIdGroups + 2 * 40, 0x8001), Put16(kIdGroups + 2 * 41, 0x8001);
    Plant32(kData + 4, 1u << 9);
    effectOf([&] { Call(BitSetSelectInGroup_routine, {kData, 40}); }, {At32(kData + 4, 1u << 8)});
    // Ids 69 and above stay, though 69 .. 71 share 68's group; 68 is the last id a group clears.
    Plant32(kData + 8, 0xFFFFFFE0);
    effectOf([&] { Call(BitSetSelectInGroup_routine, {kData, 68}); }, {At32(kData + 8, 0xFFFFFFF0)});
    Put16(kIdGroups + 2 * 68, 16);
    effectOf([&] { Call(BitSetSelectInGroup_routine, {kData, 64}); }, {At32(kData + 8, 0xFFFFFFE1)});
    for (u32 n : {0u, 33u, 64u, 68u, 95u})
        EXPECT_EQ(CallChanging(BitArrayTest_routine, {kData, n}, {}), Peek32(kData + 4 * (n / 32)) >> (n % 32) & 1);
    effectOf([&] { Call(BitSetClear_routine, {kData}); }, {ZerosAt(kData, 12)});
}

TEST_F(IdSetsTest, ThresholdsAndTheNextIdAbove) {
    struct Case {
        s32 value;
        u32 id, reached;
    } cases[] = {{15, 5, 1}, {14, 5, 0}, {16, 5, 1}, {-1, 5, 0}, {1000, 0, 0}, {0, 7, 1}, {-6, 7, 0}};
    Plant32(kIdThresholds + 4 * 7, static_cast<u32>(-5)); // thresholds compare signed
    for (const Case& c : cases)
        EXPECT_EQ(CallChanging(IdThresholdReached_routine, {static_cast<u32>(c.value), c.id}, {}), c.reached);

    KindByte(7, roster::kKindRow, 2);
    PlantRow(2, {9, 0, 5, 30, 6, 255, 1});
    // A threshold past its low half: compared whole, handed back as its low signed 16 bits.
    Plant32(kIdThresholds + 4 * 30, 0x10050);
    struct Next {
        s32 value;
        u32 id, threshold;
    } nexts[] = {{0, 5, 15}, {15, 6, 18}, {18, 9, 27}, {27, 30, 0x50}, {100, 30, 0x50}, {0x10050, 0, 0}};
    for (const Next& n : nexts) {
        MemoryWatch watch = WatchMemory();
        const GuestCallResult out = Call(IdRowNextAbove_routine, {7, static_cast<u32>(n.value)});
        watch.ExpectUnchanged();
        EXPECT_EQ(out.r0, n.id) << n.value;
        EXPECT_EQ(out.r1, n.threshold) << n.value;
    }
    // Id 0 is a gap in the row even when its threshold would be the best one;
    // the value compares signed.
    Plant32(kIdThresholds, 1);
    for (s32 value : {0, -1}) {
        const GuestCallResult out = Call(IdRowNextAbove_routine, {7, static_cast<u32>(value)});
        EXPECT_EQ(out.r0, 5u) << value;
        EXPECT_EQ(out.r1, 15u) << value;
    }
    EXPECT_EQ(CallChanging(IdRowEntry_routine, {7, 3}, {}), 30u);
    EXPECT_EQ(CallChanging(IdRowEntry_routine, {7, 5}, {}), 255u) << "an unsigned byte";
    // A row without its end byte stops after its 25 bytes: the next row's first id, with a nearer
    // threshold, is not its.
    PlantRow(2, {9, 0, 5, 30, 6});
    Put8(kIdRows + 25 * 3, 26), Plant32(kIdThresholds + 4 * 26, 3);
    {
        const GuestCallResult out = Call(IdRowNextAbove_routine, {7, 0});
        EXPECT_EQ(out.r0, 5u);
        EXPECT_EQ(out.r1, 15u);
    }
}

TEST_F(IdSetsTest, TwelveEntryTablesAndTheByteTable) {
    Plant32(0x02058C48, kData + 0x100);
    Put8(kData + 0x105, 0xC3);
    EXPECT_EQ(CallChanging(TableByteAt_routine, {5}, {}), 0xC3u);
    const s16 table[12] = {5, -3, 40, 7, 100, 0, 6, 7, 8, 300, -200, 9};
    for (u32 i = 0; i < 12; i++) Put16(kData + 0x200 + 2 * i, static_cast<u16>(table[i]));
    Plant32(0x02058C98, kData + 0x200), Plant32(0x02058CD4, kData + 0x200);
    for (s32 value : {-1000, 0, 7, 1000}) {
        std::vector<u8> indexes, flags;
        for (u32 i = 0; i < 12; i++) {
            if (table[i] <= value) indexes.push_back(static_cast<u8>(i));
            flags.push_back(table[i] <= value);
        }
        indexes.resize(12, 11);
        SCOPED_TRACE(value);
        Fill(kData, 12, 0xEE);
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(Table12IndicesAtMost_routine, {kData, static_cast<u32>(value)}).r0, kData);
            watch.ExpectChanges({{kData, indexes}});
        }
        Fill(kData, 12, 0xEE);
        MemoryWatch watch = WatchMemory();
        Call(Table12FlagsAtMost_routine, {kData, static_cast<u32>(value)});
        watch.ExpectChanges({{kData, flags}});
    }
}

} // namespace
} // namespace id_sets_test
