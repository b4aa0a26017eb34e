// The points maximum: the bonus rebuilt from the conditions and the side
// bonus, the points pulled down to the capped maximum, the 0x100 flag that
// follows condition 57, the shield reset; the restore with the real counts;
// the re-basing from a table row with the kind's id set rebuilt by the real
// row list and bit-set routines; the party refresh and its condition-65 byte.
// The condition test runs for real over the test's condition set, and the
// data-block veneer reaches the ROM's routine behind its pool word (doubled).
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/placement_fixture.h"

namespace points_max_test {
namespace {
using namespace placement_fixture;

constexpr u32 kGate = StatusD5Test12_routine.address, kSideBonus = MemberBonusRefresh_routine.address,
              kResetPair = ResetKindBytePair_routine.address, kBitSet = BitSetBuildAll_routine.address;
constexpr u32 kBonusPool = 0x022FB834, kRecomputeCapPool = 0x022FB838, kRestoreCapPool = 0x022FB91C,
              kRowTablePool = 0x022FBF04;
constexpr u32 kBonusCell = 0x02246000, kRows = 0x02246100;
// The ROM's routine CallWithDataBlock continues at with the entity's data block.
constexpr u32 kDataBlockPool = 0x023021FC, kDataBlockRoutine = 0x02246800;
constexpr u32 kSideAmount = 5;
constexpr u32 kBonus = 300; // condition 56's bonus, a halfword past a byte

class PointsMaxTest : public PlacementTest,
                      public ov29conditions::WithConditions<PointsMaxTest>,
                      public grid_services::WithMessageArgs<PointsMaxTest> {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        UseIdRows();
        Plant32(kBonusPool, kBonusCell);
        Put16(kBonusCell, kBonus);
        Plant32(kRecomputeCapPool, 999);
        Plant32(kRestoreCapPool, 999);
        Plant32(kRowTablePool, kRows);
        Ov29Through(kGate, &StatusD5Test12);
        // MemberBonusRefresh (entity), which has no translation: the side
        // bonus added for the party side, and the member's bit set rebuilt,
        // holding bit 39 (the +0xD5 gate's) as the test says.
        Ov29Fake(kSideBonus, [this](u32* r) {
            const u32 data = RecompRead32(r[0] + kEntData);
            if (RecompRead8(data + kDataSide) == 0)
                RecompWrite16(data + kDataBaseMax, RecompRead16(data + kDataBaseMax) + kSideAmount);
            RecompWrite32(data + kDataStatsBits + 4, bit39After ? 1u << (39 - 32) : 0);
        });
        Ov29Through(kResetPair, &ResetKindBytePair);
        Plant32(kDataBlockPool, kDataBlockRoutine);
        Spy(kDataBlockRoutine);
        OverlayThrough(kMainProgram, kBitSet, &BitSetBuildAll);
        RealConditionB(conditions);
        SetMs8(kMsAreaProperty012, 0); // the area leaves the party's conditions on
        e = PutActor(1);
        d = Data(e);
        for (u32 i = 0; i < 4; i++) SetAction(d, i, 0, 0, 0);
    }
    void Points(s32 base, s32 bonus, s32 current) {
        Put16(d + kDataBonusMax, static_cast<u32>(base));
        Put16(d + kDataBaseMax, static_cast<u32>(bonus));
        Put16(d + kDataPoints, static_cast<u32>(current));
    }
    s32 Current() { return S16(d + kDataPoints); }
    s32 Bonus() { return S16(d + kDataBaseMax); }

    bool bit39After = false;
    u32 e = 0, d = 0;
};

TEST_F(PointsMaxTest, BonusAndPointsFollowTheConditions) {
    const struct {
        bool cond56;
        s32 base, staleBonus, current;
        u32 cap;
        s32 bonus, after;
    } cases[] = {
        {true, 100, 77, 430, 999, 305, 405}, // 300 + the side's 5; points pulled down
        {false, 100, 77, 130, 999, 5, 105},  // condition 56 lost
        {false, 100, 0, 90, 999, 5, 90},     // below the maximum: untouched
        {true, 900, 0, 950, 400, 305, 400},  // the cap, not the sum
        {false, -10, 0, 0, 999, 5, -5},      // a signed sum below zero
        {false, 0, 0, -3, 999, 5, -3},       // negative points are below any maximum
    };
    for (const auto& c : cases) {
        conditions.clear();
        if (c.cond56) conditions.insert({e, 56});
        Plant32(kRecomputeCapPool, c.cap);
        Points(c.base, c.staleBonus, c.current);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(RecomputeEntityBonus_routine, {e});
        // The gate (entity), condition 56 (entity, 56) with no record in use,
        // the side bonus (entity); no shield, so no second gate.
        ExpectCallsTo(kGate, {{e}});
        ExpectCallsTo(EntityHasConditionB_routine.address, {{e, 56}});
        ExpectCallsTo(kSideBonus, {{e}});
        // The bonus cleared and rebuilt (the side amount is the refresh's own
        // store), the points pulled down only when above the maximum.
        std::vector<fentest::BusStore> stores{{d + kDataBaseMax, 2, 0}};
        if (c.cond56) stores.push_back({d + kDataBaseMax, 2, kBonus});
        if (c.after != c.current) stores.push_back({d + kDataPoints, 2, static_cast<u32>(c.after) & 0xFFFF});
        watch.ExpectStores(stores);
        EXPECT_EQ(Bonus(), c.bonus) << c.base << " " << c.current;
        EXPECT_EQ(Current(), c.after) << c.base << " " << c.current;
    }
    // An entity of the other side gets no side amount.
    Put8(d + kDataSide, 1);
    conditions = {{e, 56}};
    Points(100, 0, 10);
    Call(RecomputeEntityBonus_routine, {e});
    EXPECT_EQ(Bonus(), static_cast<s32>(kBonus));
    // The condition's bonus is a signed halfword: below zero it takes points away.
    Put16(kBonusCell, static_cast<u32>(-30));
    Points(100, 0, 90);
    Call(RecomputeEntityBonus_routine, {e});
    EXPECT_EQ(Bonus(), -30);
    EXPECT_EQ(Current(), 70) << "pulled down to 100 - 30";
    Put16(kBonusCell, kBonus);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(RecomputeEntityBonus_routine, {0});
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallsTo(kGate).empty()) << "nothing for a missing entity";
}

TEST_F(PointsMaxTest, Flag100FollowsCondition57InUseRecordsOnly) {
    SetAction(d, 0, 0x01, 1, 1, 0x0100);
    SetAction(d, 1, 0x01, 1, 1, 0x0003);
    SetAction(d, 2, 0x00, 1, 1, 0x0100);
    SetAction(d, 3, 0x01, 1, 1, 0x8100); // the last record
    SetAction(d, 4, 0x01, 1, 1, 0x0100); // the fifth record, past the four: never touched
    Points(10, 0, 10);
    ForgetCalls();
    fentest::MemoryWatch cleared = WatchMemory();
    Call(RecomputeEntityBonus_routine, {e});
    // Condition 57 asked once for each record in use, the last among them.
    ExpectCallsTo(EntityHasConditionB_routine.address, {{e, 56}, {e, 57}, {e, 57}, {e, 57}});
    // Each in-use record's flags halfword once, up to the last; record 2 not in use.
    cleared.ExpectStores({{d + kDataBaseMax, 2, 0},
                          {Action(d, 0) + 2, 2, 0x0000},
                          {Action(d, 1) + 2, 2, 0x0003},
                          {Action(d, 3) + 2, 2, 0x8000}});
    EXPECT_EQ(Peek16(Action(d, 2) + 2), 0x0100u) << "not in use: kept";
    conditions = {{e, 57}};
    fentest::MemoryWatch set = WatchMemory();
    Call(RecomputeEntityBonus_routine, {e});
    set.ExpectStores({{d + kDataBaseMax, 2, 0},
                      {Action(d, 0) + 2, 2, 0x0000},
                      {Action(d, 0) + 2, 2, 0x0100},
                      {Action(d, 1) + 2, 2, 0x0003},
                      {Action(d, 1) + 2, 2, 0x0103},
                      {Action(d, 3) + 2, 2, 0x8000},
                      {Action(d, 3) + 2, 2, 0x8100}});
    EXPECT_EQ(Peek16(Action(d, 0) + 2), 0x0100u);
    EXPECT_EQ(Peek16(Action(d, 1) + 2), 0x0103u);
    EXPECT_EQ(Peek16(Action(d, 3) + 2), 0x8100u);
    conditions.clear();
    Call(RecomputeEntityBonus_routine, {e});
    EXPECT_EQ(Peek16(Action(d, 4) + 2), 0x0100u) << "past the last record";
}

TEST_F(PointsMaxTest, ShieldResetOnlyWhenTheGateDropsFrom2) {
    // The +0xD5 gate answers 1 for value 12, 2 for the party member's bit 39
    // (which the bonus refresh rebuilds), else 0.
    const struct {
        u32 d5;
        bool bitBefore, bitAfter;
        size_t resets, asked;
    } cases[] = {{0, true, false, 1, 2}, {0, true, true, 0, 2}, {12, true, false, 0, 1}, {0, false, false, 0, 1}};
    Put16(d + kDataId, 0x107); // a kind id that needs its whole halfword
    Put8(KindEntry(0x107) + 20, 0x21);
    Put8(KindEntry(0x107) + 21, 0x22);
    for (const auto& c : cases) {
        ForgetCalls();
        Put8(d + kDataStatusD5, c.d5);
        Plant32(d + kDataStatsBits + 4, c.bitBefore ? 1u << (39 - 32) : 0);
        bit39After = c.bitAfter;
        PlantBytes(d + kDataKindBytes, {5, 6});
        Put8(d + kDataKindReplaced, 1);
        Call(RecomputeEntityBonus_routine, {e});
        EXPECT_EQ(CallsTo(kResetPair).size(), c.resets) << c.d5 << c.bitBefore << c.bitAfter;
        EXPECT_EQ(CallsTo(kGate).size(), c.asked) << c.d5 << c.bitBefore << c.bitAfter;
        // The reset gives the kind's own pair back.
        EXPECT_EQ(Bytes(d + kDataKindBytes, 2), c.resets ? (std::vector<u8>{0x21, 0x22}) : (std::vector<u8>{5, 6}));
        EXPECT_EQ(Peek8(d + kDataKindReplaced), c.resets ? 0u : 1u);
    }
}

TEST_F(PointsMaxTest, RestoreFillsPointsAndInUseCounters) {
    Def(30, 12);
    Def(31, 95);
    SetAction(d, 0, 0x01, 30, 2);
    SetAction(d, 1, 0x01, 31, 0, 0x0100);
    SetAction(d, 2, 0x00, 30, 4);
    SetAction(d, 3, 0x01, 30, 1); // the last record
    SetAction(d, 4, 0x01, 30, 3); // the fifth record, past the four: neither counted nor flagged
    Put16(kAdjust, 10);           // the 0x100 amount: 95 + 10 is capped at 99
    conditions = {{e, 57}};
    Points(100, 0, 40);
    Call(RefreshEntityAndRestore_routine, {e, 0});
    EXPECT_EQ(Current(), 40) << "no restore";
    EXPECT_EQ(Counter(d, 0), 2u);
    Points(100, 0, 300);
    for (u32 i = 0; i < 4; i++) Put8(Action(d, i) + 7, 0x70 + i); // the byte after each counter
    fentest::MemoryWatch watch = WatchMemory();
    Call(RefreshEntityAndRestore_routine, {e, 1});
    // The rebuilt bonus with the side amount, the points at the maximum, the
    // in-use counters (the last record's too) and their flags; nothing else.
    watch.ExpectChanges({fentest::At16(d + kDataBaseMax, kSideAmount), fentest::At16(d + kDataPoints, 105),
                         fentest::At16(Action(d, 0) + 2, 0x0100), fentest::At8(Action(d, 0) + 6, 22),
                         fentest::At8(Action(d, 1) + 6, 99), fentest::At16(Action(d, 1) + 2, 0x0100),
                         fentest::At16(Action(d, 3) + 2, 0x0100), fentest::At8(Action(d, 3) + 6, 22),
                         fentest::At32(d + kDataStatsBits + 4, 0)});
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek8(Action(d, i) + 7), 0x70u + i) << "the counter's byte alone";
    EXPECT_EQ(Current(), 105) << "exactly the maximum, with the side amount";
    EXPECT_EQ(Counter(d, 0), 22u) << "condition 57 gave it the 0x100 amount too";
    EXPECT_EQ(Counter(d, 1), 99u);
    EXPECT_EQ(Counter(d, 2), 4u) << "not in use";
    EXPECT_EQ(Counter(d, 3), 22u) << "the last record, with the 0x100 amount";
    Plant32(kRestoreCapPool, 50);
    Points(100, 0, 10);
    Call(RefreshEntityAndRestore_routine, {e, 1});
    EXPECT_EQ(Current(), 50);
}

TEST_F(PointsMaxTest, RebaseFromATableRow) {
    const u32 row = 3, rowAt = kRows + 12 * row;
    Fill(rowAt, 12, 0);
    Put16(rowAt + 2, 0x160); // a maximum past a byte
    PlantBytes(rowAt + 6, {7, 8, 9, 10});
    Points(1400, 100, 1500);
    Put16(d + kDataHalf18, 33);
    Put16(d + kDataId, 222);
    Put16(d + kDataValue0E, 4);
    // Kind 222's id row: 5 and 10 within reach of the value 4, 11 not.
    Put8(KindEntry(222) + roster::kKindRow, 2);
    IdRow(2, {{5, 3}, {10, 4}, {11, 5}});
    Fill(d + kDataCondEnabled, 12, 0xFF);
    fentest::MemoryWatch watch = WatchMemory();
    Call(RebaseEntityFromTable_routine, {e, row, 0x44});
    // The re-basing's own stores at their widths, then the bit set's and the restore's.
    const std::vector<fentest::BusStore> rebase{
        {d + kDataRebased, 1, 1},     {d + kDataPrevMax, 2, 999},    {d + kDataBaseMax, 2, 0},
        {d + kDataHalf18, 2, 0},      {d + kDataBonusMax, 2, 0x160}, {d + kDataPoints, 2, 0x160},
        {d + kDataStatsA, 1, 7},      {d + kDataStatsA + 1, 1, 8},   {d + kDataStatsA + 2, 1, 9},
        {d + kDataStatsA + 3, 1, 10}, {d + kDataRowIndex, 2, row},   {d + kDataPendingDir, 1, 0x44}};
    const std::vector<fentest::BusStore> stores = watch.Stores();
    ASSERT_GE(stores.size(), rebase.size());
    EXPECT_EQ(std::vector<fentest::BusStore>(stores.begin(), stores.begin() + rebase.size()), rebase);
    EXPECT_EQ(Peek8(d + 0x100), 1u);
    EXPECT_EQ(S16(d + kDataPrevMax), 999) << "the old maximum capped at 999";
    EXPECT_EQ(S16(d + kDataBonusMax), 0x160);
    EXPECT_EQ(S16(d + kDataHalf18), 0);
    EXPECT_EQ(Bytes(d + kDataStatsA, 4), (std::vector<u8>{7, 8, 9, 10}));
    EXPECT_EQ(Peek16(d + 0x168), row);
    EXPECT_EQ(Peek8(d + 0x16A), 0x44u);
    EXPECT_EQ(ArgsOf(kBitSet, 3), (std::vector<std::vector<u32>>{{d + kDataCondEnabled, 222, 4}}));
    EXPECT_EQ(Bytes(d + kDataCondEnabled, 12), (std::vector<u8>{0x20, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "the kind's ids at the value, rebuilt";
    EXPECT_EQ(CallsTo(kDataBlockRoutine).at(0).r0, d) << "the entity's data block";
    EXPECT_EQ(Current(), 0x160 + 5) << "restored to the new base plus the side amount";
}

TEST_F(PointsMaxTest, PartyRefreshNotesCondition65) {
    SetParty({});
    SetMs8(kMsPartyCond65, 1);
    fentest::MemoryWatch watch = WatchMemory();
    Call(RefreshPartyAndFlag65_routine, {});
    watch.ExpectStores({{Ms(kMsPartyCond65), 1, 0}});
    const u32 a = PutActor(0), b = PutActor(2), c = PutActor(3);
    SetParty({a, 0, b, c});
    Points(100, 0, 100);
    for (u32 m : {a, c}) {
        Put16(Data(m) + kDataBonusMax, 10);
        Put16(Data(m) + kDataPoints, 50);
    }
    // The pointer after the party's four (the second list's first) leads to
    // an actor of the same points: no member's.
    const u32 past = PutActor(4);
    Plant32(Ms(kMsEntityPtrTable) + 4 * kPartySlots, past);
    Put16(Data(past) + kDataBonusMax, 10);
    Put16(Data(past) + kDataPoints, 50);
    conditions = {{b, 65}};
    Call(RefreshPartyAndFlag65_routine, {});
    EXPECT_EQ(Ms8(kMsPartyCond65), 1u);
    EXPECT_EQ(S16(Data(a) + kDataPoints), 15) << "each member's bonus rebuilt";
    EXPECT_EQ(S16(Data(c) + kDataPoints), 15) << "the last slot's too";
    EXPECT_EQ(S16(Data(past) + kDataPoints), 50) << "not past it";
}

} // namespace
} // namespace points_max_test
