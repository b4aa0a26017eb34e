// Record boosts: the clamp routines of the kind module are written here from
// their description; the random draws are scripted.
#include <array>
#include <map>

#include "game/main/state/tests/save_fakes.h"

namespace rec_boosts_test {
namespace {

using namespace state3test;

constexpr u32 kRecord = 0x02176000, kPairOut = 0x02176100, kAmountOut = 0x02176200, kIdOut = 0x02176300;
constexpr u32 kBonusTable = 0x02177000, kMaskTable = 0x02177800;
constexpr u32 kAmount = 0x02177900, kBonus136 = 0x02177904, kAmount136 = 0x02177908;
constexpr u32 kAmountCells = 0x02177A00, kChance = 0x02177B00;

// Adds a signed amount to a field kept within lo..hi; a field at the limit in
// the amount's direction is left alone.
u32 ClampPut(u32 address, s32 amount, bool half, s32 hi) {
    const s32 v = half ? static_cast<s16>(RecompRead16(address)) : static_cast<s32>(RecompRead8(address));
    s32 n;
    if (amount <= 0) {
        if (v == 1) return 0;
        n = std::max(v + amount, 1);
    } else {
        if (v == hi) return 0;
        n = std::min(v + amount, hi);
    }
    if (half)
        RecompWrite16(address, static_cast<u16>(n));
    else
        RecompWrite8(address, static_cast<u8>(n));
    return 1;
}

class RecBoostsTest : public State3Test {
protected:
    void SetUp() override {
        State3Test::SetUp();
        for (u32 i = 0; i < 64; i += 4) Plant32(kRecord + i, 0);
        Plant32(0x02011AAC, kBonusTable), Plant32(0x02011AA8, kAmount), Plant32(0x02011AA0, kBonus136);
        Plant32(0x02011AA4, kAmount136), Plant32(0x02011AB0, 600), Plant32(0x02011AB4, kMaskTable);
        Put16(kAmount, 5), Put16(kBonus136, 20), Put16(kAmount136, 2);
        for (u32 i = 0; i < 4; i++) Put16(kMaskTable + 2 * i, std::array<u32, 4>{1, 2, 4, 8}[i]);
        Fake<KindDefByte20At_routine.address>([this](u32* r) { return typeBytes[static_cast<s32>(r[0])][r[1] & 1]; });
        Fake<RecBytePutA_routine.address>([](u32* r) { return ClampPut(r[0], static_cast<s32>(r[1]), false, 255); });
        Fake<RecBytePutA_at_02055020_routine.address>(
            [](u32* r) { return ClampPut(r[0], static_cast<s32>(r[1]), false, 255); });
        Fake<RecHalfPut_routine.address>([](u32* r) { return ClampPut(r[0], static_cast<s32>(r[1]), true, 999); });
        Fake<RecHalfPut_at_02055054_routine.address>(
            [](u32* r) { return ClampPut(r[0], static_cast<s32>(r[1]), true, 999); });
        Fake<KindBaseForm_routine.address>([](u32* r) { return r[0] >= 600 ? r[0] - 600 : r[0]; });
    }
    // Bonus table row t, column c = id - 118.
    void Bonus(u32 row, u32 column, s16 v) { Put16(kBonusTable + 36 * row + 2 * column, static_cast<u16>(v)); }
    std::pair<u32, u32> Pair() { return {Peek16(kPairOut), Peek16(kPairOut + 2)}; }
    std::map<s32, std::array<u32, 2>> typeBytes;
    s16 defHalf0 = 0;
    u32 maxByte = 0;
};

struct BoostCase {
    const char* what;
    u32 id;
    s16 bonus0, bonus1; // the table entries of the kind's two type bytes
    s16 value;
    u32 wantCategory;
    s16 wantValue;
};

TEST_F(RecBoostsTest, ValueGainAndCategory) {
    typeBytes[77] = {3, 5};
    const BoostCase cases[] = {
        {"the larger entry counts", 120, 9, 4, 100, 0, 109},
        {"both 0", 120, 0, 0, 100, 3, 100},
        {"8 is category 1", 125, -2, 8, 100, 1, 108},
        {"5 is category 1", 125, 5, 5, 100, 1, 105},
        {"4 is category 2", 135, 4, 1, 100, 2, 104},
        {"3 is category 2", 119, 3, 3, 100, 2, 103},
        {"capped at the maximum, category from the gain", 130, 50, 0, 590, 0, 600},
        {"below 1 stores 1", 121, -20, -30, 10, 3, 1},
        {"the gain wraps at 16 bits", 122, 100, 0, 32700, 3, 1},
        {"id 136: the fixed bonus", 136, 0, 0, 100, 0, 120},
    };
    for (const BoostCase& c : cases) {
        Bonus(3, c.id - 118, c.bonus0);
        Bonus(5, c.id - 118, c.bonus1);
        Put16(kRecord + 4, 77);
        Put16(kRecord + 8, static_cast<u16>(c.value));
        Call(RecBoostByIdA_routine, {kRecord, c.id, 1, kPairOut});
        EXPECT_EQ(Pair(), std::make_pair(c.wantCategory, 0u)) << c.what;
        EXPECT_EQ(PeekS16(kRecord + 8), c.wantValue) << c.what;
    }
}

TEST_F(RecBoostsTest, IdsOutsideTheRangeChangeNothing) {
    for (u32 id : {118u, 137u, 0u, 0xFFFFu}) {
        Plant32(kPairOut, 0xFFFFFFFF);
        Put16(kRecord + 8, 50);
        Call(RecBoostByIdA_routine, {kRecord, id, 0, kPairOut});
        EXPECT_EQ(Pair(), std::make_pair(0u, 0u)) << id;
        EXPECT_EQ(PeekS16(kRecord + 8), 50) << id;
    }
    EXPECT_TRUE(CallsTo(Rand16BelowAlt_routine.address).empty());
}

TEST_F(RecBoostsTest, ByteFieldsChosenAtRandom) {
    typeBytes[77] = {3, 3};
    Bonus(3, 2, 10); // id 120: category 0
    Bonus(3, 3, 1);  // id 121: category 3
    // clang-format off
    struct Case {
        const char* what;
        u32 id;
        std::vector<u32> draws, bounds;
        std::array<u8, 4> before, after;
        u32 mask;
    } cases[] = {
        {"category 0, roll 10: all four", 120, {10}, {16}, {10, 255, 20, 254}, {15, 255, 25, 255}, 0b1101},
        {"category 0, other roll: one from the table", 120, {9, 2}, {16, 4}, {10, 10, 10, 10}, {10, 10, 15, 10},
         0b0100},
        {"category 3: the table only", 121, {3}, {4}, {10, 10, 10, 10}, {10, 10, 10, 15}, 0b1000},
        {"a chosen field at 255 drops out", 121, {0}, {4}, {255, 10, 10, 10}, {255, 10, 10, 10}, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        Script<Rand16BelowAlt_routine.address>(c.draws);
        state2test::calls.clear();
        for (u32 i = 0; i < 4; i++) Put8(kRecord + 12 + i, c.before[i]);
        Put16(kRecord + 4, 77);
        Put16(kRecord + 8, 100);
        Call(RecBoostByIdA_routine, {kRecord, c.id, 0, kPairOut});
        EXPECT_EQ(Pair().second, c.mask) << c.what;
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek8(kRecord + 12 + i), c.after[i]) << c.what << " field " << i;
        std::vector<u32> bounds;
        for (const CallRecord& d : CallsTo(Rand16BelowAlt_routine.address)) bounds.push_back(d.r0);
        EXPECT_EQ(bounds, c.bounds) << c.what;
    }
}

TEST_F(RecBoostsTest, LayoutBReadsItsOwnFields) {
    typeBytes[88] = {1, 1};
    Bonus(1, 18, 6); // id 136 uses the fixed bonus instead
    Put16(kRecord + 12, 88);
    Put16(kRecord + 6, 40);
    for (u32 i = 0; i < 4; i++) Put8(kRecord + 18 + i, 100);
    Script<Rand16BelowAlt_routine.address>({10});
    Call(RecBoostByIdB_routine, {kRecord, 136, 0, kPairOut});
    EXPECT_EQ(PeekS16(kRecord + 6), 60);
    EXPECT_EQ(Pair(), std::make_pair(0u, 15u));
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek8(kRecord + 18 + i), 102u) << i;
}

struct FixedCase {
    const char* what;
    fen::Routine routine;
    u32 field;
    bool half;
    u32 pool; // the amount's cell pool word, 0 for the fixed 10
    s16 amount, before, after;
    s32 result;
};

TEST_F(RecBoostsTest, FixedBoostsReportAmountAndRealChange) {
    typeBytes.clear();
    const FixedCase cases[] = {
        {"half 10 A", RecBoostHalf10A_routine, 10, true, 0x020115B8, 7, 500, 507, 7},
        {"half 10 B at the top", RecBoostHalf10B_routine, 10, true, 0x020115F4, 7, 999, 999, 0},
        {"byte 12", RecBoostByte12_routine, 12, false, 0x02011744, 30, 240, 255, 15},
        {"byte 13 down", RecBoostByte13_routine, 13, false, 0x02011780, -30, 20, 1, -19},
        {"byte 14 at 255", RecBoostByte14_routine, 14, false, 0x020117BC, 5, 255, 255, 0},
        {"byte 15", RecBoostByte15_routine, 15, false, 0x020117F8, 5, 1, 6, 5},
        {"half 8 by 10", RecBoostHalf8By10_routine, 8, true, 0, 10, 995, 999, 4},
    };
    u32 cell = kAmountCells;
    for (const FixedCase& c : cases) {
        if (c.pool) {
            Plant32(c.pool, cell);
            Put16(cell, static_cast<u16>(c.amount));
            cell += 4;
        }
        for (u32 out : {kAmountOut, 0u}) {
            if (c.half)
                Put16(kRecord + c.field, static_cast<u16>(c.before));
            else
                Put8(kRecord + c.field, static_cast<u8>(c.before));
            Plant32(kAmountOut, 0xAAAA);
            EXPECT_EQ(static_cast<s32>(Call(c.routine, {kRecord, out}).r0), c.result) << c.what;
            EXPECT_EQ(c.half ? PeekS16(kRecord + c.field) : Peek8(kRecord + c.field), c.after) << c.what;
            EXPECT_EQ(Peek32(kAmountOut), out ? static_cast<u32>(static_cast<s32>(c.amount)) : 0xAAAAu) << c.what;
        }
    }
}

TEST_F(RecBoostsTest, Half8IfKindOnlyForTheTwoBaseKinds) {
    const struct {
        u32 kind;
        s16 after;
        u32 amount;
        s32 result;
    } cases[] = {
        {480, 510, 10, 10}, {185, 510, 10, 10}, {1080, 510, 10, 10}, {481, 500, 0, 0}, {0, 500, 0, 0},
    };
    for (auto c : cases) {
        Put16(kRecord + 4, c.kind);
        Put16(kRecord + 8, 500);
        EXPECT_EQ(Call(RecKindIs480Or185_routine, {kRecord}).r0, c.amount ? 1u : 0u) << c.kind;
        EXPECT_EQ(static_cast<s32>(Call(RecBoostHalf8IfKind_routine, {kRecord, kAmountOut}).r0), c.result) << c.kind;
        EXPECT_EQ(PeekS16(kRecord + 8), c.after) << c.kind;
        EXPECT_EQ(Peek32(kAmountOut), c.amount) << c.kind;
    }
    Put16(kRecord + 4, 12);
    Put16(kRecord + 8, 0);
    Call(RecBoostHalf8IfKind_routine, {kRecord, 0});
    EXPECT_EQ(PeekS16(kRecord + 8), 0) << "nothing is added, not even the clamp to 1";
}

struct LevelCase {
    const char* what;
    u32 roll;
    u32 firstUsed; // 4: none
    s16 defHalf0;
    u8 max, before, after;
    u32 result, amount;
};

TEST_F(RecBoostsTest, SlotLevelUp) {
    Plant32(0x02011708, kChance);
    Put16(kChance, 30);
    Fake<DefSlotHalf0_routine.address>([this](u32*) { return static_cast<u32>(static_cast<s32>(defHalf0)); });
    Fake<DefSlotByte14_routine.address>([this](u32*) { return maxByte; });
    const LevelCase cases[] = {
        {"a roll below the chance gives 3", 29, 0, 1, 50, 10, 13, 3, 3},
        {"a roll at the chance gives 1", 30, 0, 1, 50, 10, 11, 1, 1},
        {"slots 0 and 1 unused", 99, 2, 1, 50, 10, 11, 1, 1},
        {"definition halfword 0: no change, still reported", 0, 1, 0, 50, 10, 10, 0, 3},
        {"above the maximum: set to it", 50, 0, 1, 20, 40, 20, 1, 1},
        {"reaching the maximum", 50, 0, 1, 20, 19, 20, 1, 1},
        {"at the maximum: no change", 50, 0, 1, 20, 20, 20, 0, 1},
        {"254 + 3 wraps to 1", 0, 3, 1, 200, 254, 1, 3, 3},
        {"254 + 3 against a maximum of 1", 0, 3, 1, 1, 254, 1, 3, 3},
        {"no used slot", 0, 4, 1, 50, 10, 10, 0, 0},
    };
    for (const LevelCase& c : cases) {
        for (u32 j = 0; j < 4; j++) {
            const u32 s = kRecord + 34 + 6 * j;
            Put8(s, j == c.firstUsed ? 0x03 : (j > c.firstUsed ? 0x01 : 0x02));
            Put16(s + 2, 700 + j);
            Put8(s + 4, j == c.firstUsed ? c.before : 77);
        }
        defHalf0 = c.defHalf0;
        maxByte = c.max;
        Script<Rand16Below_routine.address>({c.roll});
        Put16(kIdOut, 0xFFFF);
        Plant32(kAmountOut, 0xAAAA);
        EXPECT_EQ(Call(RecSlotLevelUp_routine, {kRecord, kIdOut, kAmountOut}).r0, c.result) << c.what;
        EXPECT_EQ(Peek16(kIdOut), c.firstUsed < 4 ? 700 + c.firstUsed : 0u) << c.what;
        EXPECT_EQ(Peek32(kAmountOut), c.amount) << c.what;
        if (c.firstUsed < 4) {
            EXPECT_EQ(Peek8(kRecord + 34 + 6 * c.firstUsed + 4), c.after) << c.what;
        }
        ASSERT_FALSE(CallsTo(Rand16Below_routine.address).empty());
        EXPECT_EQ(CallsTo(Rand16Below_routine.address).back().r0, 100u);
    }
    Script<Rand16Below_routine.address>({0});
    Call(RecSlotLevelUp_routine, {kRecord, 0, 0}); // no outputs asked for
}

} // namespace
} // namespace rec_boosts_test
